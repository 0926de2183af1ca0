// Running another program to its end: the delta tool, or a patcher proving the deltas.
#include "frlayout/support/child_process.h"

#include "platform/processes.h"

namespace {

constexpr unsigned kTickMilliseconds = 200;
constexpr size_t kErrorsKept = 4096;

platform::ProgramLaunch launchOf(const ChildRun& run) {
    platform::ProgramLaunch launch;
    launch.arguments = run.argv;
    launch.folder = run.folder;
    // The delta tool reads options from XDELTA; a patcher given a display and no terminal would open
    // a window of its own for the proof.
    launch.withheldVariables = {"XDELTA", "DISPLAY", "WAYLAND_DISPLAY"};
    if (run.input != platform::kNoFile) launch.input = {platform::StreamUse::File, run.input};
    launch.output = run.output != platform::kNoFile ? platform::ChildStream{platform::StreamUse::File, run.output}
                                                   : platform::ChildStream{platform::StreamUse::Pipe};
    launch.errors.use = platform::StreamUse::Pipe;
    return launch;
}

}  // namespace

std::string ChildEnd::describe() const {
    if (!started) return "could not be started: " + errors;
    if (interrupted) return "was stopped, as frlayout was interrupted";
    return how;
}

ChildEnd runChild(const ChildRun& run) {
    ChildEnd end;
    platform::ChildProcess child;
    if (!child.launch(launchOf(run), end.errors)) return end;
    end.started = true;
    const auto take = [&](bool fromErrors, const char* bytes, size_t count) {
        if (!fromErrors) {
            if (run.onOutput) run.onOutput(bytes, count);
            return;
        }
        end.errors.append(bytes, count);
        if (end.errors.size() > kErrorsKept) end.errors.erase(0, end.errors.size() - kErrorsKept);
    };
    double lastTick = platform::monotonicSeconds(), stopAsked = 0;
    bool pipesOpen = true;
    while (!child.ended()) {
        if (pipesOpen) {
            pipesOpen = child.readPipes(kTickMilliseconds, take);
        } else {
            platform::sleepMilliseconds(kTickMilliseconds / 4);
        }
        const double now = platform::monotonicSeconds();
        if (now - lastTick >= kTickMilliseconds / 1000.0) {
            lastTick = now;
            if (run.onTick) run.onTick();
        }
        if (!platform::interrupted()) continue;
        if (stopAsked == 0) {
            end.interrupted = true;
            stopAsked = now;
            child.askToEnd();
        } else if (now - stopAsked > kChildStopGraceMilliseconds / 1000.0) {
            child.endNow();
        }
    }
    // What it wrote before it ended; a program it started and left running may hold the pipes
    // open, so nothing more is waited for.
    if (pipesOpen) child.readPipes(0, take);
    end.exited = child.status().exited;
    end.status = child.status().code;
    end.how = child.status().describe();
    end.interrupted = end.interrupted || platform::interrupted();
    return end;
}
