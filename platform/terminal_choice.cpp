// The choice of a terminal window for a program started without one: a table and its order.
#include "platform/terminal_choice.h"

#include <cstring>

namespace platform {
namespace {

// The display a terminal draws on.
enum class DisplayNeed { Either, X11, Wayland };

// A terminal and how it is told to run a program: its own words, then the program.
struct KnownTerminal {
    const char* name;
    const char* desktop;  // the desktop (as XDG_CURRENT_DESKTOP names it) whose own terminal it is
    DisplayNeed display;
    // How it is told the folder to run the program in, followed by the folder: as a word of its own,
    // or joined to the option when that ends in '='. nullptr for a terminal that runs its program in
    // its own current folder; these others may start in a folder that a profile names, or hand the
    // window to a server of theirs that runs elsewhere.
    const char* folderOption;
    const char* options[3];  // up to the first nullptr
};

// In the order they are tried after the player's and the desktop's own: the desktops' usual ones
// (x-terminal-emulator is Debian's choice of the system's terminal), then common ones. xterm is
// told the program's output is UTF-8 whatever the locale of the session.
const KnownTerminal kTerminals[] = {
    {"x-terminal-emulator", nullptr, DisplayNeed::Either, nullptr, {"-e"}},
    {"konsole", "KDE", DisplayNeed::Either, "--workdir", {"-e"}},
    {"gnome-terminal", "GNOME", DisplayNeed::Either, "--working-directory=", {"--"}},
    {"xfce4-terminal", "XFCE", DisplayNeed::Either, "--working-directory=", {"-x"}},
    {"kitty", nullptr, DisplayNeed::Either, nullptr, {}},
    {"alacritty", nullptr, DisplayNeed::Either, nullptr, {"-e"}},
    {"foot", nullptr, DisplayNeed::Wayland, nullptr, {}},
    {"xterm", nullptr, DisplayNeed::X11, nullptr, {"-u8", "-e"}},
};
// A terminal named by the player that the table does not know: "-e" is the word that Debian asks
// of every x-terminal-emulator, and that most others take.
const KnownTerminal kUnknownTerminal = {nullptr, nullptr, DisplayNeed::Either, nullptr, {"-e"}};

bool isSet(const char* value) {
    return value && *value;
}

bool canDraw(DisplayNeed need, const TerminalStart& start) {
    switch (need) {
    case DisplayNeed::X11:
        return isSet(start.display);
    case DisplayNeed::Wayland:
        return isSet(start.waylandDisplay);
    case DisplayNeed::Either:
        break;
    }
    return isSet(start.display) || isSet(start.waylandDisplay);
}

const KnownTerminal& conventionOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    const std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
    for (const KnownTerminal& terminal : kTerminals) {
        if (bare == terminal.name) return terminal;
    }
    return kUnknownTerminal;
}

// Whether `desktop` is one of the colon-separated names of XDG_CURRENT_DESKTOP.
bool desktopIs(const char* desktops, const char* desktop) {
    if (!isSet(desktops)) return false;
    const size_t length = strlen(desktop);
    for (const char* at = desktops;; ++at) {
        if (strncmp(at, desktop, length) == 0 && (at[length] == ':' || at[length] == '\0')) return true;
        at = strchr(at, ':');
        if (!at) return false;
    }
}

// The words that tell `terminal` the folder to run its program in, if it needs them.
void appendFolder(const KnownTerminal& terminal, const std::string& folder, std::vector<std::string>& command) {
    const char* option = terminal.folderOption;
    if (!option) return;
    if (option[strlen(option) - 1] == '=') {
        command.push_back(option + folder);
        return;
    }
    command.push_back(option);
    command.push_back(folder);
}

struct Candidate {
    std::string name;
    const KnownTerminal* terminal;
};

std::vector<Candidate> candidatesInOrder(const TerminalStart& start) {
    std::vector<Candidate> candidates;
    if (isSet(start.terminal)) candidates.push_back({start.terminal, &conventionOf(start.terminal)});
    for (const KnownTerminal& terminal : kTerminals) {
        if (terminal.desktop && desktopIs(start.desktop, terminal.desktop)) candidates.push_back({terminal.name, &terminal});
    }
    for (const KnownTerminal& terminal : kTerminals) candidates.push_back({terminal.name, &terminal});
    return candidates;
}

}  // namespace

std::vector<std::string> ownTerminalCommand(const TerminalStart& start, const std::string& program,
                                            const std::string& folder, const LocateProgram& locate) {
    if (start.controllingTerminal) return {};
    for (const Candidate& candidate : candidatesInOrder(start)) {
        if (!canDraw(candidate.terminal->display, start)) continue;
        const std::string located = locate(candidate.name);
        if (located.empty()) continue;
        std::vector<std::string> command = {located};
        appendFolder(*candidate.terminal, folder, command);
        for (const char* option : candidate.terminal->options) {
            if (!option) break;
            command.push_back(option);
        }
        command.push_back(program);
        return command;
    }
    return {};
}

}  // namespace platform
