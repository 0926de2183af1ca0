// Which terminal window a program started without one opens for itself: a choice made from data.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The variable in the environment of the copy that runs inside the window: it never opens another.
constexpr const char kOwnTerminalMarker[] = "FRTOOLS_OWN_TERMINAL";

// What the choice depends on, as the program found it; a variable that is not set is nullptr.
struct TerminalStart {
    bool controllingTerminal;    // started from a terminal (even with its input or output redirected)
    const char* display;         // DISPLAY
    const char* waylandDisplay;  // WAYLAND_DISPLAY
    const char* terminal;        // TERMINAL: the player's own choice, a name or a full path
    const char* desktop;         // XDG_CURRENT_DESKTOP: "KDE", "ubuntu:GNOME"...
};

// Where a terminal program is: its path as it runs with the program's folder current, or empty when
// there is none. A name without a slash is looked for on the search path.
using LocateProgram = std::function<std::string(const std::string& name)>;

// The command line that runs `program` (a full path) inside a terminal window with `folder` current
// (the command is started there too): the terminal as `locate` gave it, then its own arguments and
// the program. Empty when the program runs in place: a controlling terminal, no display, or no
// terminal found. Tried in order: TERMINAL, the terminal of the desktop named by
// XDG_CURRENT_DESKTOP, the desktops' usual ones, common ones.
std::vector<std::string> ownTerminalCommand(const TerminalStart& start, const std::string& program,
                                            const std::string& folder, const LocateProgram& locate);

}  // namespace platform
