// The one way the POSIX programs start another program, or run work in a forked copy of themselves,
// and follow it to its end; with the search path and the clock that go with it. The Windows
// programs start their decoder through "start /b" alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// What a child's standard stream is: ours, /dev/null, a pipe this side reads (output and errors
// only), or an open file that it shares with us (its position included).
enum class StreamUse { Inherit, Null, Pipe, File };
struct ChildStream {
    StreamUse use;
    FileHandle file = kNoFile;  // with File
};

struct ProgramLaunch {
    std::vector<std::string> arguments;          // [0]: the program's path, run as it is: no shell, no search
    std::string folder;                          // its current directory; empty: ours
    std::vector<std::string> withheldVariables;  // environment variables not passed on
    ChildStream input{StreamUse::Null}, output{StreamUse::Inherit}, errors{StreamUse::Inherit};
};

// How a child ended.
struct ChildStatus {
    bool exited = false;  // by exit(), with `code`
    int code = 0;
    int signal = 0;  // the signal that ended it otherwise
    // "ended with exit status 3", "was killed by signal 9 (Killed)".
    std::string describe() const;
};

// A child process, owned: it is ended outright and reaped if it still runs when this goes. Only
// descriptors 0 to 2 reach a program; every other one of ours is closed there.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts the program; false with `error` when it could not be (an exec that fails is told here,
    // never as an exit status).
    bool launch(const ProgramLaunch& launch, std::string& error);
    // Runs `work` in a forked copy of this process (every file of ours open in it too), which ends
    // with its result as exit status. The work writes to the handle it gets, which this side reads
    // as the output pipe.
    bool fork(const std::function<int(FileHandle toParent)>& work, std::string& error);

    // Waits at most `milliseconds` for its pipes and hands what they give to `take` (`fromErrors`:
    // the error pipe). False once every pipe is closed, at once.
    using PipeReader = std::function<void(bool fromErrors, const char* bytes, size_t count)>;
    bool readPipes(unsigned milliseconds, const PipeReader& take);
    // Whether it has ended; one that has is reaped and its status kept.
    bool ended();
    // Waits for its end and reaps it.
    void wait();
    void askToEnd();  // SIGTERM
    void endNow();    // SIGKILL; a stop with a grace time is stopProcess(), or the caller's own loop
    const ChildStatus& status() const { return status_; }
    // Hands the running child over to processEnded/stopProcess; this object then owns nothing.
    Process release();

private:
    bool start(const std::function<void(int outputEnd)>& inChild, const ProgramLaunch& launch, bool forWork, std::string& error);
    void closePipes();

    int process_ = -1;
    int output_ = -1, errors_ = -1;  // this side of the pipes; -1 when none or closed
    ChildStatus status_;
};

// Runs `work` in a forked copy of this process and reads what it writes, for at most `seconds`; a
// copy still running then is killed. It is always reaped before this returns. False when it did
// not end by returning 0 in time, with `how` saying how it ended otherwise ("it was ended by
// signal 11 (Segmentation fault)", "it did not end within 5 seconds").
bool runForked(const std::function<int(FileHandle toParent)>& work, unsigned seconds,
               const std::function<void(const char* bytes, size_t count)>& take, std::string& how);
// Writes all of `bytes` from the forked work; ends the copy (status 1) when it cannot.
void writeToParent(FileHandle toParent, const std::string& bytes);

// The position of an open file that a child shares with us (its standard input, say): how far it
// has read. False when unknown.
bool sharedFilePosition(FileHandle file, uint64_t& position);

// The first executable `program` on the search path (PATH, else "/bin:/usr/bin"); an empty entry
// is the current folder and a relative one is relative to it, as execvp takes them. The path is
// made absolute; empty when there is none.
std::string findOnSearchPath(const char* program);
// The full path of this program's own executable; empty when the system does not say.
std::string ownProgramPath();
// The folder of this program's own executable ("." when the system does not say).
std::string ownProgramFolder();
// Seconds on a clock that only goes forward, from an arbitrary start.
double monotonicSeconds();

}  // namespace platform
