// A program double-clicked on a desktop runs again inside a terminal window of its own.
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/processes.h"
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

// Runs `command` in a terminal window with `folder` current, no shell involved, and waits for the
// window to close. False only when the terminal could not be started at all.
bool runInFolderAndWait(const std::vector<std::string>& command, const std::string& folder) {
    ProgramLaunch launch;
    launch.arguments = command;
    launch.folder = folder;
    launch.input = launch.output = launch.errors = {StreamUse::Inherit};
    ChildProcess terminal;
    std::string error;
    if (!terminal.launch(launch, error)) return false;
    terminal.wait();
    return true;
}

}  // namespace

bool restartInOwnTerminal() {
    const std::string program = ownProgramPath();
    if (program.empty()) return false;
    const std::string folder = ownProgramFolder();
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
