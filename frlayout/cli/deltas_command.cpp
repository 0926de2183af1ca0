// "frlayout deltas GAME US EU FR --out DIR [--version TEXT] [--scratch FOLDER]": the game's delta
// files made, proved with the built patcher, and written whole.
#include <cstdio>

#include "frlayout/cli/command_line.h"
#include "frlayout/cli/commands.h"
#include "frlayout/cli/terminal_progress.h"
#include "frlayout/deltas/delta_making.h"
#include "patchers/common/format_text.h"
#include "patchers/common/paths.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace {

// A version that can stand in a file name on every system: letters, digits, '.', '_' and '-'.
bool isVersionText(const std::string& text) {
    // Up to 40 characters, none outside the listed set; an empty text is refused.
    return !text.empty() && text.size() <= 40 &&
           text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") == std::string::npos;
}

// The request of the command's arguments, the game's already found; an empty text, or why not.
std::string readDeltaRequest(const CommandLine& line, DeltaRequest& request) {
    // Exactly three positional words are needed after the game, taken in the order US, European,
    // French.
    if (line.words.size() != 3) return "give three images: the US one, the European one and the French one";
    const std::string* out = line.option("--out");
    // An empty --out value is treated the same as leaving it out.
    if (!out || out->empty()) return "deltas needs --out DIR, the folder of the delta files";
    const std::string* version = line.option("--version");
    // The default version goes through the same check as one that was given.
    request.version = version ? *version : FRLAYOUT_VERSION;
    if (!isVersionText(request.version)) return "--version takes up to 40 letters, digits, '.', '_' or '-'";
    // Only an explicit --version is refused for a game whose US release has no delta prefix; the
    // default is still accepted there.
    if (version && request.title->game->releases[US].deltaPrefix == nullptr) {
        return std::string("the delta files of ") + request.title->displayName + " have fixed names: leave --version out";
    }
    request.outFolder = *out;
    request.usImage = line.words[0];
    request.europeanImage = line.words[1];
    request.frenchImage = line.words[2];
    const std::string* scratch = line.option("--scratch");
    // An empty --scratch also falls back to the folder of the European image.
    request.scratchParent = scratch && !scratch->empty() ? *scratch : folderOf(request.europeanImage);
    return {};
}

// Notes and warnings go to standard error through tell; the table, timings and proof go to
// standard output.
void printDeltaReport(const DeltaRequest& request, const DeltaReport& report) {
    tell("Notes:", report.notes);
    tell("WARNING:", report.warnings);
    printf("\nDelta files of %s in %s:\n", request.title->displayName, request.outFolder.c_str());
    for (const MadeDelta& made : report.deltas) {
        printf("  %-32s %10s  from %s to %s\n", made.job.name.c_str(), sizeText(made.bytes).c_str(), deltaImageName(made.job.from),
               deltaImageName(made.job.to));
    }
    printf("Made with %s", baseName(request.decoder).c_str());
    for (size_t i = 0; i < kEncoderOptionCount; ++i) printf(" %s", kEncoderOptions[i]);
    printf(": no LZMA, window checksums on.\nTime of each step:\n");
    for (const StepTime& step : report.steps) printf("  %7.1f s  %s\n", step.seconds, step.what.c_str());
    printf("Proof:\n");
    for (const std::string& line : report.proof) printf("  %s\n", line.c_str());
}

int makeAndTell(DeltaRequest& request) {
    // An empty path means xdelta3 was not found, and the command refuses before anything is made.
    request.decoder = platform::findOnSearchPath("xdelta3");
    if (request.decoder.empty()) {
        fprintf(stderr, "frlayout: xdelta3 is not on the search path: install Debian's xdelta3 (bash tools/setup.sh does)\n");
        return kRefused;
    }
    request.programFolder = platform::ownProgramFolder();
    DeltaReport report;
    {
        // The progress object lives only in this block, so it is gone before any report or error
        // is printed.
        TerminalProgress progress;
        makeDeltas(request, progress, report);
    }
    if (report.outcome.ok()) {
        printDeltaReport(request, report);
        printf("Next: bash tools/package.sh --with-delta %s\n", request.outFolder.c_str());
        return kDone;
    }
    // Warnings are shown even when the deltas could not be made.
    tell("WARNING:", report.warnings);
    if (report.outcome.kind == OutcomeKind::Interrupted) {
        fprintf(stderr, "frlayout: interrupted; %s is as it was, and the scratch files are removed\n", request.outFolder.c_str());
    } else {
        fprintf(stderr, "frlayout: %s\nNothing was written: %s is as it was.\n", report.outcome.message.c_str(), request.outFolder.c_str());
    }
    // An interrupted run exits with kInterrupted; a refused or failed one exits with kRefused.
    return exitStatus(report.outcome);
}

}  // namespace

CommandEnd runDeltas(const std::vector<std::string>& arguments) {
    // The game must come first. It is looked up before the options are read, so an unknown game is
    // reported ahead of any option error.
    if (arguments.empty()) return CommandEnd::misused("deltas takes a game");
    DeltaRequest request;
    request.title = findTitle(arguments[0]);
    if (!request.title) return CommandEnd::misused("unknown game " + arguments[0]);
    CommandLine line;
    std::string misuse;
    // Each of the three options takes a value, and each uses the default "a value" text in its
    // message.
    if (!readCommandLine({arguments.begin() + 1, arguments.end()}, {{"--out"}, {"--version"}, {"--scratch"}}, line, misuse)) {
        return CommandEnd::misused(misuse);
    }
    misuse = readDeltaRequest(line, request);
    if (!misuse.empty()) return CommandEnd::misused(misuse);
    // An empty misuse means the status is a real exit status, not a usage error.
    return {makeAndTell(request), {}};
}
