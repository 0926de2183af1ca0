// frlayout: makes a game's layout tables from a US and a European disc, checks them against what is
// published of the two layouts, and writes them to the game's data folder (or compares them with
// the tables built in, or prints the name table of any area); rebuilds a European image as the
// patchers do, and makes and proves a game's delta files. This file only hands each command its
// arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "frlayout/cli/commands.h"

namespace {

const char* const kUsageText =
    "usage: frlayout elvane|velmora US.iso EU.iso [--out FOLDER]\n"
    "           makes the game's layout tables from its two discs and writes them to its data folder\n"
    "           (default: " FRLAYOUT_SOURCE_DIR "/patchers/GAME/data)\n"
    "       frlayout check elvane|velmora US.iso EU.iso\n"
    "           tells whether the tables built into the patcher are those of the two discs\n"
    "       frlayout names US.iso EU.iso --area FIRST:SECTORS --base SECTOR\n"
    "           prints the name table of that US area, with source rows from that European sector\n"
    "       frlayout rebuild elvane|velmora EU.iso OUT.iso\n"
    "           writes the European image rebuilt into the US layout, as the patcher's European run does\n"
    "       frlayout deltas elvane|velmora US.iso EU.iso FRENCH.iso --out DIR [--version TEXT] [--scratch FOLDER]\n"
    "           makes the game's delta files, proves them with the built patcher and writes them to DIR\n"
    "           (--version: in the Elvane delta names, default " FRLAYOUT_VERSION "; --scratch: where the\n"
    "           proof runs, on the file system of the images, default the European image's folder)\n";

int usage(const char* why) {
    fprintf(stderr, "frlayout: %s\n%s", why, kUsageText);
    return kUsage;
}

int finish(const CommandEnd& end) { return end.misuse.empty() ? end.status : usage(end.misuse.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage("no command");
    const std::string command = argv[1];
    const std::vector<std::string> rest(argv + 2, argv + argc);
    if (command == "names") return finish(runNames(rest));
    if (command == "rebuild") return finish(runRebuild(rest));
    if (command == "deltas") return finish(runDeltas(rest));
    if (command == "check") return finish(runTables(rest, true));
    return finish(runTables({argv + 1, argv + argc}, false));
}
