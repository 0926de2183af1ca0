// Running another program to its end: the delta tool, or a patcher proving the deltas.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

// How long a program asked to end (SIGTERM) as frlayout is interrupted may take before it is ended
// outright: a delta tool or a patcher that removes its multi-GB output on the way out.
constexpr unsigned kChildStopGraceMilliseconds = 10000;

struct ChildRun {
    std::vector<std::string> argv;                // argv[0] is the program's path; no shell reads any of it
    std::string folder;                           // its current directory; empty: ours
    platform::FileHandle input = platform::kNoFile;   // what it reads on standard input; none: nothing (/dev/null)
    platform::FileHandle output = platform::kNoFile;  // where its standard output goes; none: to onOutput
    std::function<void(const char* bytes, size_t count)> onOutput;
    std::function<void()> onTick;  // called about every 200 ms while it runs
};

struct ChildEnd {
    bool started = false;      // false: it could not be started (`errors` says why)
    bool exited = false;       // it ended by exit(), with `status`
    int status = 0;
    std::string how;           // how it ended: "ended with exit status 3", "was killed by signal 9 (Killed)"
    bool interrupted = false;  // we were interrupted, and stopped it
    std::string errors;        // the end of what it wrote to standard error

    bool succeeded() const { return started && exited && status == 0 && !interrupted; }
    // "ended with exit status 3", "was killed by signal 9", "could not be started: ...".
    std::string describe() const;
};

// Runs the program to its end. The variable XDELTA, through which the delta tool takes options
// from its environment, is not passed on: every option is on the command line. When the run is
// interrupted (platform::interrupted()) the program is asked to end, and killed if it has not
// within kChildStopGraceMilliseconds.
ChildEnd runChild(const ChildRun& run);
