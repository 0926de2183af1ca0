// "frlayout names US EU --area FIRST:SECTORS --base SECTOR": the name table of any US area, printed.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frlayout/cli/command_line.h"
#include "frlayout/cli/commands.h"
#include "frlayout/cli/disc_reports.h"
#include "frlayout/tables/table_making.h"
#include "frlayout/tables/table_text.h"
#include "patchers/common/format_text.h"
#include "patchers/common/paths.h"

namespace {

// Only plain decimal digits pass the first test, so an empty text, a sign, a space or "0x10" is
// refused before strtoull runs; errno catches overflow past unsigned long long, and the bound
// catches what fits 64 bits but not 32, e.g. "4294967296" is refused while "4294967295" is kept.
bool parseNumber(const std::string& text, uint32_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long parsed = strtoull(text.c_str(), nullptr, 10);
    if (errno || parsed > UINT32_MAX) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// The area of "--area FIRST:SECTORS --base SECTOR"; an empty text, or why not. A value given is
// checked before what is missing.
std::string readArea(const CommandLine& line, NameArea& area) {
    const std::string* areaText = line.option("--area");
    const std::string* baseText = line.option("--base");
    if (areaText) {
        // Only the first colon splits the text: "10:20:30" leaves "20:30" for the sector count,
        // which parseNumber refuses since a colon is no digit.
        const size_t colon = areaText->find(':');
        if (colon == std::string::npos || !parseNumber(areaText->substr(0, colon), area.firstSector) ||
            !parseNumber(areaText->substr(colon + 1), area.sectors)) {
            return "--area takes FIRST:SECTORS, two decimal sector numbers";
        }
    }
    if (baseText && !parseNumber(*baseText, area.baseSector)) return "--base takes a decimal sector number";
    // The count of words is checked here, so printNameTable can index images[0] and images[1]
    // without a test.
    if (line.words.size() != 2 || !areaText || !baseText) return "names takes two images, --area and --base";
    return {};
}

// Both listings; false after saying why not, and whether a recognised image is a damaged dump.
bool readBothListings(const std::vector<std::string>& images, DiscListing& us, DiscListing& european) {
    std::string error;
    // The US listing is read first, and the first failure ends the loop, so a bad US image keeps
    // the European one from being read.
    for (const auto& [path, listing] : {std::pair{images[0], &us}, std::pair{images[1], &european}}) {
        if (readDiscFiles(path, *listing, error)) continue;
        fprintf(stderr, "frlayout: %s\n", error.c_str());
        ImageIdentity identity;
        // The error of a failed identification overwrites `error` but is not printed: only an
        // image that is recognised gets the damaged-dump advice.
        if (identifyImage(path, identity, error)) tellDamagedDump(*identity.title, identity.release, path);
        return false;
    }
    return true;
}

int printNameTable(const std::vector<std::string>& images, const NameArea& area) {
    DiscListing us, european;
    if (!readBothListings(images, us, european)) return kRefused;
    Findings findings;
    // Derivation fills `findings` with notes and problems; rendering the text can add more
    // problems.
    const NameRows rows = deriveNameRows(us.files, european.files, area, findings);
    std::string text;
    const std::vector<std::string> heading = {
        formatText("Name table made by frlayout from %s and %s:", baseName(images[0]).c_str(), baseName(images[1]).c_str()),
        formatText("the US area of %" PRIu32 " sectors from sector %" PRIu32 ", source rows from European sector %" PRIu32 ".",
                   area.sectors, area.firstSector, area.baseSector),
    };
    // Rendering comes before the problem test, so a problem found while laying out the text also
    // keeps the table from standard output.
    nameTableText(rows, heading, text, findings.problems);
    // Notes are told whether or not the table is refused.
    tell("Notes:", findings.notes);
    if (!findings.problems.empty()) {
        tell("The table breaks its model:", findings.problems);
        return kRefused;
    }
    fputs(text.c_str(), stdout);
    return kDone;
}

}  // namespace

CommandEnd runNames(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string misuse;
    if (!readCommandLine(arguments, {{"--area"}, {"--base"}}, line, misuse)) return CommandEnd::misused(misuse);
    // The three numbers are zeroed so that a parse that fails halfway leaves defined values;
    // readArea fills them.
    NameArea area{0, 0, 0, true};
    misuse = readArea(line, area);
    if (!misuse.empty()) return CommandEnd::misused(misuse);
    return {printNameTable(line.words, area), {}};
}
