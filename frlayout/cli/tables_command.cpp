// "frlayout GAME US EU [--out FOLDER]" and "frlayout check GAME US EU": the game's tables made from
// its two discs, then written to its data folder or compared with the tables built in.
#include <cinttypes>
#include <cstdio>

#include "frlayout/cli/command_line.h"
#include "frlayout/cli/commands.h"
#include "frlayout/cli/disc_reports.h"
#include "frlayout/support/data_folder.h"
#include "frlayout/tables/table_making.h"
#include "patchers/common/format_text.h"
#include "patchers/common/paths.h"

namespace {

// Writes the derived tables to the data folder, with a heading naming the two images they come from.
int writeTables(const Title& title, const TitleTables& tables, const std::pair<std::string, std::string>& images, const uint32_t crcs[2],
                const std::string& outFolder, bool warned) {
    // The CRCs are printed as eight upper-case hex digits, zero-padded: a CRC of 0x1ABCD prints as
    // 0001ABCD; crcs[0] is the US image, crcs[1] the European one.
    const std::vector<std::string> heading = {
        formatText("Made by frlayout from the file systems of the US image %s (CRC32 %08" PRIX32 ")", baseName(images.first).c_str(), crcs[0]),
        formatText("and the European image %s (CRC32 %08" PRIX32 ").", baseName(images.second).c_str(), crcs[1]),
    };
    std::vector<DataFile> files;
    std::vector<std::string> problems;
    std::string error;
    // All files are made in memory first, so a table that cannot be written leaves the folder
    // untouched.
    if (!titleDataFiles(title, tables, heading, files, problems)) {
        tell("The tables cannot be written:", problems);
        fprintf(stderr, "frlayout: nothing was written\n");
        return kRefused;
    }
    if (!replaceDataFiles(outFolder, files, error)) {
        fprintf(stderr, "frlayout: %s; nothing was written\n", error.c_str());
        return kRefused;
    }
    printf("Wrote %zu files to %s:\n", files.size(), outFolder.c_str());
    // The loop below prints files[run + 1], which takes the names file to be files[0], followed by
    // one file per sound run in the same order.
    printf("  %s: %zu destination rows, %zu source rows\n", title.namesFile, tables.names.destination.size(),
           tables.names.source.size());
    for (size_t run = 0; run < tables.sounds.size(); ++run) {
        printf("  %s: %zu streams, proved by a rebuild\n", files[run + 1].name.c_str(), tables.sounds[run].offsets.size());
    }
    // `warned` is true when a CRC32 differed from the published one; the tables are written
    // anyway.
    printf("Every published fact of the two layouts holds%s.\n", warned ? " (but see the WARNING above)" : "");
    printf("Next: build again, run the tests, then patch a European image with frpatch_%s.\n", title.name);
    return kDone;
}

// Tells whether the derived tables are those built into the patcher.
int compareWithBuiltIn(const Title& title, const TitleTables& tables) {
    // An empty list means every built-in table matches the derived one.
    const std::vector<std::string> differences = differencesFromBuiltIn(title, tables);
    if (differences.empty()) {
        printf("The %s tables built into the patcher are those of these two discs.\n", title.displayName);
        return kDone;
    }
    tell("The tables built into the patcher are NOT those of these two discs:", differences);
    return kRefused;
}

// The tables of the two images, written to `outFolder` or, when it is null, compared with those built in.
int runTitle(const Title& title, const std::string& usPath, const std::string& europeanPath, const std::string* outFolder) {
    // The pair is identified first, so a wrong game or a swapped order is refused before any
    // listing is read.
    if (!identifyPair(title, usPath, europeanPath)) return kRefused;
    DiscListing us, european;
    // A listing that cannot be read from a recognised image points to a damaged dump, so the
    // advice follows the refusal.
    if (!readListing(usPath, "US", us)) {
        tellDamagedDump(title, US, usPath);
        return kRefused;
    }
    if (!readListing(europeanPath, "European", european)) {
        tellDamagedDump(title, European, europeanPath);
        return kRefused;
    }

    Findings findings;
    FileImageSource usImage(usPath.c_str()), europeanImage(europeanPath.c_str());
    // Each stage is printed and flushed before its work starts, so the line shows while the long
    // derivation runs.
    const TitleTables tables = deriveTitleTables(title, usImage, us, europeanImage, european, findings, [](const std::string& what) {
        printf("Deriving the %s\n", what.c_str());
        fflush(stdout);
    });
    printf("\n");
    // Published facts are checked only when the model holds; otherwise `facts` stays empty and
    // only the model's problems are told.
    const std::vector<std::string> facts = findings.problems.empty() ? brokenFacts(title, tables) : std::vector<std::string>{};
    std::vector<std::string> warnings;
    uint32_t crcs[2] = {};
    // The CRCs are read after the derivation; a US image that cannot be read stops before the
    // European one is read, and a mismatch only adds a warning.
    if (!checkCrc32(title, US, usPath, crcs[0], warnings) || !checkCrc32(title, European, europeanPath, crcs[1], warnings)) {
        return kRefused;
    }
    // All four groups are told before the verdict, so one run shows every kind of trouble at once.
    tell("Notes:", findings.notes);
    tell("WARNING:", warnings);
    tell("The tables break their model:", findings.problems);
    tell("The tables break published facts of the two layouts:", facts);
    if (!findings.problems.empty() || !facts.empty()) {
        fprintf(stderr, "frlayout: nothing was written\n");
        return kRefused;
    }
    // A null folder marks the check command: nothing is written, only compared.
    if (!outFolder) return compareWithBuiltIn(title, tables);
    return writeTables(title, tables, {usPath, europeanPath}, crcs, *outFolder, !warnings.empty());
}

}  // namespace

CommandEnd runTables(const std::vector<std::string>& arguments, bool checking) {
    // With no arguments the message names "check" as the unknown word.
    const Title* title = arguments.empty() ? nullptr : findTitle(arguments[0]);
    if (!title) return CommandEnd::misused("unknown game or command " + (arguments.empty() ? std::string("check") : arguments[0]));
    CommandLine line;
    std::string misuse;
    // Only the writing command accepts --out; check treats it as a misuse.
    const std::vector<OptionRule> rules = checking ? std::vector<OptionRule>{} : std::vector<OptionRule>{{"--out", "a folder"}};
    // The game word is skipped, so line.words holds only the two images.
    if (!readCommandLine({arguments.begin() + 1, arguments.end()}, rules, line, misuse)) return CommandEnd::misused(misuse);
    if (line.words.size() != 2) return CommandEnd::misused("give two images: the US one, then the European one");
    if (checking) return {runTitle(*title, line.words[0], line.words[1], nullptr), {}};
    const std::string* out = line.option("--out");
    // Without --out the tables go to the game's data folder in the source tree named by
    // FRLAYOUT_SOURCE_DIR.
    const std::string outFolder = out ? *out : std::string(FRLAYOUT_SOURCE_DIR) + "/" + title->dataFolder;
    return {runTitle(*title, line.words[0], line.words[1], &outFolder), {}};
}
