// A program double-clicked on a desktop runs again inside a terminal window of its own.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal_choice.h"

namespace platform {
namespace {

// A process without a controlling terminal cannot open /dev/tty (ENXIO). Any other failure is no
// proof of that, and the program then runs as it always has.
bool hasControllingTerminal() {
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) {
        close(tty);
        return true;
    }
    return errno != ENXIO;
}

// The full path of the running program; empty when the system does not say.
std::string ownPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return "";
    return std::string(path, static_cast<size_t>(length));
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Runs `command` with `folder` current, no shell involved, and waits for it to end. False only when
// it could not be started at all (exit status 127: the child's exec failed).
bool runInFolderAndWait(const std::vector<std::string>& command, const std::string& folder) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (chdir(folder.c_str()) == 0) execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return true;
    }
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

}  // namespace

bool restartInOwnTerminal() {
    const std::string program = ownPath();
    if (program.empty()) return false;
    const std::string folder = folderOf(program);
    const char* marker = getenv(kOwnTerminalMarker);
    if (marker && *marker) return false;  // the copy inside the window
    const TerminalStart start = {hasControllingTerminal(), getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"), getenv("TERMINAL"),
                                 getenv("XDG_CURRENT_DESKTOP")};
    const LocateProgram locate = [&folder](const std::string& name) -> std::string {
        if (name.find('/') == std::string::npos) return findProgram(name.c_str(), folder.c_str());
        return name[0] == '/' && access(name.c_str(), X_OK) == 0 ? name : "";
    };
    const std::vector<std::string> command = ownTerminalCommand(start, program, folder, locate);
    if (command.empty()) return false;
    // Inherited by the terminal and by the copy it runs, which therefore never opens a third window.
    setenv(kOwnTerminalMarker, "1", 1);
    if (runInFolderAndWait(command, folder)) return true;
    unsetenv(kOwnTerminalMarker);
    return false;
}

}  // namespace platform
