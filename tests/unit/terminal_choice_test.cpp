// The terminal window a program started without one chooses, from its environment and the search path.
#include "platform/terminal_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Working folder given to the chooser; it shows up only in the commands for terminals that take a
// folder option (konsole's --workdir, gnome-terminal's --working-directory).
const char kFolder[] = "/home/player/frpatch";
// Program to open; every non-empty expected command ends with it.
const char kProgram[] = "/home/player/frpatch/frpatch_elvane";

// One scenario: how the program was started, what the search path holds, and the command expected
// back.
struct Choice {
    const char* what;
    // From the initializers below, in order: whether the start already has a terminal, the X
    // display, the Wayland display, the player's own terminal, and the desktop list, which may be
    // colon-separated as in "ubuntu:GNOME".
    platform::TerminalStart start;
    std::set<std::string> installed;  // names on the search path, or full paths that exist
    std::vector<std::string> command;  // empty: the program runs in place
};

// A search path that holds `installed`: names are found in /usr/bin, full paths as they are.
platform::LocateProgram searchPathWith(const std::set<std::string>& installed) {
    // The set is captured by value, so the returned lookup stays valid after the caller's set is
    // gone.
    return [installed](const std::string& name) -> std::string {
        // Anything not in the set is reported as an empty path.
        if (!installed.count(name)) return "";
        // "kitty" comes back as "/usr/bin/kitty", while "/opt/t/bin/alacritty" comes back
        // unchanged.
        return name[0] == '/' ? name : "/usr/bin/" + name;
    };
}

TEST(TerminalChoice, OpensTheFirstTerminalFoundOnlyForAStartWithoutTerminalOnADisplay) {
    const char* const x = ":0";
    const char* const wayland = "wayland-0";
    // "GNOME-Flashback-X:KDEX" picks x-terminal-emulator, not gnome-terminal or konsole, because a
    // desktop entry that only begins with a known name does not count as that desktop.
    const Choice cases[] = {
        {"a start from a terminal", {true, x, wayland, "xterm", "KDE"}, {"xterm", "konsole"}, {}},
        {"no display", {false, nullptr, nullptr, "xterm", nullptr}, {"xterm", "x-terminal-emulator"}, {}},
        {"displays set but empty", {false, "", "", nullptr, nullptr}, {"x-terminal-emulator"}, {}},
        {"no terminal installed", {false, x, wayland, "kitty", "GNOME"}, {}, {}},
        {"the player's own first", {false, x, nullptr, "kitty", "KDE"}, {"kitty", "konsole", "xterm"},
         {"/usr/bin/kitty", kProgram}},
        {"the player's own, unknown to the table", {false, x, nullptr, "myterm", nullptr}, {"myterm", "xterm"},
         {"/usr/bin/myterm", "-e", kProgram}},
        {"the player's own as a full path", {false, x, nullptr, "/opt/t/bin/alacritty", nullptr},
         {"/opt/t/bin/alacritty", "xterm"}, {"/opt/t/bin/alacritty", "-e", kProgram}},
        {"the player's own missing", {false, x, nullptr, "alacritty", nullptr}, {"konsole", "xterm"},
         {"/usr/bin/konsole", "--workdir", kFolder, "-e", kProgram}},
        {"the desktop's own before the system's", {false, x, nullptr, nullptr, "ubuntu:GNOME"},
         {"x-terminal-emulator", "konsole", "gnome-terminal"},
         {"/usr/bin/gnome-terminal", "--working-directory=/home/player/frpatch", "--", kProgram}},
        {"a desktop's name only begins like another's", {false, x, nullptr, nullptr, "GNOME-Flashback-X:KDEX"},
         {"x-terminal-emulator", "konsole", "gnome-terminal"}, {"/usr/bin/x-terminal-emulator", "-e", kProgram}},
        {"the system's before the desktops' usual ones", {false, x, nullptr, nullptr, nullptr},
         {"xterm", "gnome-terminal", "x-terminal-emulator"}, {"/usr/bin/x-terminal-emulator", "-e", kProgram}},
        {"the common ones in order", {false, x, nullptr, nullptr, nullptr}, {"xterm", "alacritty", "kitty"},
         {"/usr/bin/kitty", kProgram}},
        {"X alone: foot cannot draw", {false, x, nullptr, nullptr, nullptr}, {"foot", "xterm"},
         {"/usr/bin/xterm", "-u8", "-e", kProgram}},
        {"Wayland alone: foot", {false, nullptr, wayland, nullptr, nullptr}, {"foot", "xterm"}, {"/usr/bin/foot", kProgram}},
        {"Wayland alone: xterm cannot draw", {false, nullptr, wayland, "xterm", nullptr}, {"xterm"}, {}},
    };
    // Each case builds its own search path, and its description goes into the failure message so a
    // mismatch names the case.
    for (const Choice& c : cases) {
        EXPECT_EQ(platform::ownTerminalCommand(c.start, kProgram, kFolder, searchPathWith(c.installed)), c.command) << c.what;
    }
}

}  // namespace
