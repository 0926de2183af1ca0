// Programs started on POSIX, and work run in a forked copy: no shell, every child known and reaped.
#include "platform/processes.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// The search path execvp takes when PATH is not set.
const char kDefaultSearchPath[] = "/bin:/usr/bin";
constexpr unsigned kReapPollMilliseconds = 10;

bool isExecutable(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The first executable `program` in a folder of the search path, as a folder current in `folder`
// names it (an empty entry is "."); empty when there is none.
std::string searchPathEntry(const char* program, const std::string& folder) {
    const std::string base = folder + "/";
    const char* searchPath = getenv("PATH");
    const std::string entries = searchPath ? searchPath : kDefaultSearchPath;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(entries.find(':', start), entries.size());
        std::string entry = entries.substr(start, end - start);
        if (entry.empty()) entry = ".";  // an empty entry is the current directory
        const std::string candidate = entry + "/" + program;
        if (isExecutable(candidate[0] == '/' ? candidate : base + candidate)) return candidate;
        if (end == entries.size()) return "";
        start = end + 1;
    }
}

ChildStatus statusOf(int status) {
    ChildStatus told;
    told.exited = WIFEXITED(status);
    told.code = told.exited ? WEXITSTATUS(status) : 0;
    told.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return told;
}

// Reaps the process if it has ended; true when it has (or is no child of ours any more).
bool reaped(pid_t process, int* status) {
    pid_t ended;
    do {
        ended = waitpid(process, status, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    return ended != 0;
}

void reapWaiting(pid_t process, int* status) {
    while (waitpid(process, status, 0) < 0 && errno == EINTR) {
    }
}

// Asks the process to end, waits up to the grace time, then kills it; it is reaped either way.
void stopPid(pid_t child, unsigned graceMilliseconds) {
    kill(child, SIGTERM);  // harmless once it has ended on its own
    for (unsigned waited = 0; waited < graceMilliseconds; waited += kReapPollMilliseconds) {
        if (reaped(child, nullptr)) return;
        sleepMilliseconds(kReapPollMilliseconds);
    }
    // A program that takes no notice of SIGTERM must not hold the run.
    kill(child, SIGKILL);
    reapWaiting(child, nullptr);
}

// Closes every descriptor from `first` on; between fork and exec, so only plain system calls.
void closeFrom(int first) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0) return;
#endif
    const long most = sysconf(_SC_OPEN_MAX);
    for (long descriptor = first; descriptor < (most > 0 ? most : 1024); ++descriptor) close(static_cast<int>(descriptor));
}

// The environment without the withheld variables.
std::vector<char*> environmentWithout(const std::vector<std::string>& withheld) {
    std::vector<char*> entries;
    for (char** entry = environ; *entry; ++entry) {
        const bool kept = std::none_of(withheld.begin(), withheld.end(), [&](const std::string& name) {
            return strncmp(*entry, name.c_str(), name.size()) == 0 && (*entry)[name.size()] == '=';
        });
        if (kept) entries.push_back(*entry);
    }
    entries.push_back(nullptr);
    return entries;
}

// The descriptor that becomes the child's stream `target`: the pipe's far end, a file, /dev/null.
int streamSource(const ChildStream& stream, int pipeEnd, int target) {
    switch (stream.use) {
    case StreamUse::Inherit: return target;
    case StreamUse::Null: return open("/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    case StreamUse::Pipe: return pipeEnd;
    case StreamUse::File: return static_cast<int>(stream.file.value);
    }
    return -1;
}

// Reads what a non-blocking pipe holds; false at its end.
bool drain(int pipe, bool fromErrors, const ChildProcess::PipeReader& take) {
    char bytes[65536];
    for (;;) {
        const ssize_t count = read(pipe, bytes, sizeof bytes);
        if (count > 0) {
            take(fromErrors, bytes, static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        return count < 0 && errno == EAGAIN;
    }
}

// In the child, between fork and exec: its streams, its folder, the report pipe at descriptor 3,
// nothing else of ours; then the exec. A failure writes errno to the report.
[[noreturn]] void becomeProgram(const std::function<void()>& exec, const ProgramLaunch& launch, int outputEnd, int errorsEnd, int reportEnd) {
    signal(SIGPIPE, SIG_DFL);
    const int streams[3] = {streamSource(launch.input, -1, STDIN_FILENO), streamSource(launch.output, outputEnd, STDOUT_FILENO),
                            streamSource(launch.errors, errorsEnd, STDERR_FILENO)};
    const int report = fcntl(reportEnd, F_DUPFD, 10);  // out of the way of descriptor 3 before it is placed
    bool ready = report >= 0;
    for (int target = 0; target < 3 && ready; ++target) {
        ready = streams[target] >= 0 && (streams[target] == target || dup2(streams[target], target) >= 0);
    }
    if (ready && !launch.folder.empty()) ready = chdir(launch.folder.c_str()) == 0;
    if (ready) ready = dup2(report, 3) >= 0 && fcntl(3, F_SETFD, FD_CLOEXEC) == 0;
    if (ready) {
        closeFrom(4);
        exec();
    }
    const int failure = errno;
    (void)!write(ready ? 3 : reportEnd, &failure, sizeof failure);
    _exit(127);
}

}  // namespace

std::string ChildStatus::describe() const {
    if (exited) return "ended with exit status " + std::to_string(code);
    return "was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

ChildProcess::~ChildProcess() {
    closePipes();
    if (process_ <= 0) return;
    kill(process_, SIGKILL);
    reapWaiting(process_, nullptr);
}

void ChildProcess::closePipes() {
    for (int* pipe : {&output_, &errors_}) {
        if (*pipe >= 0) close(*pipe);
        *pipe = -1;
    }
}

// Forks with the pipes of `launch`; the child runs `inChild` with the far end of the output pipe.
// A program's report pipe is closed by its exec, forked work's as it starts: until then this side
// waits, and an errno read from it is the failure. Forked work keeps every descriptor of ours.
bool ChildProcess::start(const std::function<void(int outputEnd)>& inChild, const ProgramLaunch& launch, bool forWork, std::string& error) {
    int output[2] = {-1, -1}, errors[2] = {-1, -1}, report[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int fd : {output[0], output[1], errors[0], errors[1], report[0], report[1]}) {
            if (fd >= 0) close(fd);
        }
    };
    if (((forWork || launch.output.use == StreamUse::Pipe) && pipe2(output, O_CLOEXEC) != 0) ||
        (launch.errors.use == StreamUse::Pipe && pipe2(errors, O_CLOEXEC) != 0) || pipe2(report, O_CLOEXEC) != 0) {
        error = strerror(errno);
        closeAll();
        return false;
    }
    fflush(nullptr);  // nothing buffered is written twice
    const pid_t child = ::fork();
    if (child == 0 && !forWork) becomeProgram([&] { inChild(-1); }, launch, output[1], errors[1], report[1]);
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        close(report[1]);
        inChild(output[1]);
        _exit(127);
    }
    for (int* fd : {&output[1], &errors[1], &report[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    int failure = 0;
    ssize_t got;
    do {
        got = child < 0 ? 0 : read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (child < 0 || got == sizeof failure) {
        error = strerror(child < 0 ? errno : failure);
        if (child > 0) reapWaiting(child, nullptr);
        closeAll();
        return false;
    }
    close(report[0]);
    process_ = child;
    output_ = output[0];
    errors_ = errors[0];
    for (int pipe : {output_, errors_}) {
        if (pipe >= 0) fcntl(pipe, F_SETFL, O_NONBLOCK);
    }
    return true;
}

bool ChildProcess::launch(const ProgramLaunch& launch, std::string& error) {
    if (launch.arguments.empty()) {
        error = "no program";
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& word : launch.arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const std::vector<char*> environment = environmentWithout(launch.withheldVariables);
    return start([&](int) { execve(argv[0], argv.data(), environment.data()); }, launch, false, error);
}

bool ChildProcess::fork(const std::function<int(FileHandle toParent)>& work, std::string& error) {
    ProgramLaunch launch;
    launch.input.use = StreamUse::Inherit;
    return start([&](int outputEnd) { _exit(work(FileHandle{outputEnd})); }, launch, true, error);
}

bool ChildProcess::readPipes(unsigned milliseconds, const PipeReader& take) {
    pollfd pipes[2];
    nfds_t count = 0;
    for (int pipe : {output_, errors_}) {
        if (pipe >= 0) pipes[count++] = {pipe, POLLIN, 0};
    }
    if (count == 0) return false;
    if (poll(pipes, count, static_cast<int>(milliseconds)) <= 0) return true;
    for (nfds_t i = 0; i < count; ++i) {
        if (!pipes[i].revents) continue;
        int& pipe = pipes[i].fd == output_ ? output_ : errors_;
        if (drain(pipe, &pipe == &errors_, take)) continue;
        close(pipe);
        pipe = -1;
    }
    return output_ >= 0 || errors_ >= 0;
}

bool ChildProcess::ended() {
    if (process_ <= 0) return true;
    int status = 0;
    if (!reaped(process_, &status)) return false;
    process_ = -1;
    status_ = statusOf(status);
    return true;
}

void ChildProcess::wait() {
    if (process_ <= 0) return;
    int status = 0;
    reapWaiting(process_, &status);
    process_ = -1;
    status_ = statusOf(status);
}

void ChildProcess::askToEnd() {
    if (process_ > 0) kill(process_, SIGTERM);
}

void ChildProcess::endNow() {
    if (process_ > 0) kill(process_, SIGKILL);
}

Process ChildProcess::release() {
    closePipes();
    const Process process{process_ > 0 ? process_ : 0};
    process_ = -1;
    return process;
}

bool runForked(const std::function<int(FileHandle toParent)>& work, unsigned seconds,
               const std::function<void(const char* bytes, size_t count)>& take, std::string& how) {
    ChildProcess child;
    std::string error;
    if (!child.fork(work, error)) {
        how = "no child process: " + error;
        return false;
    }
    const double deadline = monotonicSeconds() + seconds;
    bool open = true;
    while (open) {
        const double left = deadline - monotonicSeconds();
        if (left <= 0) break;
        open = child.readPipes(static_cast<unsigned>(left * 1000) + 1, [&](bool, const char* bytes, size_t count) { take(bytes, count); });
    }
    if (open) {
        child.endNow();
        child.wait();
        how = "it did not end within " + std::to_string(seconds) + " seconds";
        return false;
    }
    child.wait();
    const ChildStatus& status = child.status();
    if (status.exited && status.code == 0) return true;
    how = status.exited ? "it stopped with status " + std::to_string(status.code)
                        : "it was ended by signal " + std::to_string(status.signal) + " (" + strsignal(status.signal) + ")";
    return false;
}

void writeToParent(FileHandle toParent, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t done = write(static_cast<int>(toParent.value), bytes.data() + sent, bytes.size() - sent);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) _exit(1);
        sent += static_cast<size_t>(done);
    }
}

bool sharedFilePosition(FileHandle file, uint64_t& position) {
    const off_t at = lseek(static_cast<int>(file.value), 0, SEEK_CUR);
    if (at < 0) return false;
    position = static_cast<uint64_t>(at);
    return true;
}

std::string findProgram(const char* program, const char* folder) {
    // "./program" first, as the command processor looks in the current folder first.
    const std::string local = std::string("./") + program;
    if (isExecutable(std::string(folder) + "/" + local)) return local;
    return searchPathEntry(program, folder);
}

std::string findOnSearchPath(const char* program) {
    char current[PATH_MAX];
    if (!getcwd(current, sizeof current)) return "";
    const std::string found = searchPathEntry(program, current);
    if (found.empty() || found[0] == '/') return found;
    return std::string(current) + "/" + found;
}

std::string ownProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return "";
    return std::string(path, static_cast<size_t>(length));
}

std::string ownProgramFolder() {
    const std::string executable = ownProgramPath();
    if (executable.empty()) return ".";
    const size_t slash = executable.rfind('/');
    return slash == 0 ? "/" : executable.substr(0, slash);
}

double monotonicSeconds() {
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

Process startInBackground(const char* program, const ProgramArgument* arguments, int argumentCount, const char* folder) {
    const std::string found = findProgram(program, folder);
    if (found.empty()) return kNoProcess;
    ProgramLaunch launch;
    launch.arguments.push_back(found);
    for (int i = 0; i < argumentCount; ++i) launch.arguments.push_back(arguments[i].text);
    launch.folder = folder;
    // The key wait at the end stays ours; it shares the console and nothing else of ours.
    launch.input.use = StreamUse::Null;
    ChildProcess child;
    std::string error;
    if (!child.launch(launch, error)) return kNoProcess;
    return child.release();
}

bool processEnded(Process& process) {
    if (process == kNoProcess) return true;
    if (!reaped(static_cast<pid_t>(process.value), nullptr)) return false;
    process = kNoProcess;
    return true;
}

void stopProcess(Process& process, unsigned graceMilliseconds) {
    if (process == kNoProcess) return;
    const pid_t child = static_cast<pid_t>(process.value);
    process = kNoProcess;
    stopPid(child, graceMilliseconds);
}

void sleepMilliseconds(unsigned milliseconds) {
    struct timespec wait;
    wait.tv_sec = milliseconds / 1000;
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&wait, &wait) != 0) {
    }
}

}  // namespace platform
