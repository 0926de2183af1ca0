// Checks between file lists: two readings of the same files must place them alike, a library's
// reading must be the checked one, and a list names each file once.
#include "frlayout/disc/listing_checks.h"

#include <algorithm>
#include <cinttypes>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "patchers/common/format_text.h"

namespace {

// Caps how many files a message names; with 8 unmatched files, nameUnmatched names the first 5 by
// name and adds "3 more ... files alike".
constexpr size_t kMostNamed = 5;

using ExtentCount = std::map<std::pair<uint32_t, uint64_t>, size_t>;

// Counts the files per (first sector, length) pair, so two files sharing one extent count 2. Empty
// files are left out, as they have no extent to match.
ExtentCount extentsOf(const std::vector<DiscFile>& files) {
    ExtentCount count;
    for (const DiscFile& file : files) {
        if (file.size > 0) ++count[{file.sector, file.size}];
    }
    return count;
}

// The files of `files` whose extent `other` holds fewer times, named in order.
void nameUnmatched(const std::vector<DiscFile>& files, const ExtentCount& own, const ExtentCount& other,
                   const char* system, const char* otherSystem, std::vector<std::string>& told) {
    std::vector<const DiscFile*> unmatched;
    for (const DiscFile& file : files) {
        if (file.size == 0) continue;
        const auto found = other.find({file.sector, file.size});
        // `own` was built from these same files, so `at` always finds the key. When `files` holds
        // an extent twice and `other` once, every file of that extent is named, since none can say
        // which one is unmatched.
        if (found == other.end() || found->second < own.at({file.sector, file.size})) unmatched.push_back(&file);
    }
    // Sorted by name, so the message does not depend on the order the readers listed the files in.
    std::sort(unmatched.begin(), unmatched.end(), [](const DiscFile* a, const DiscFile* b) { return a->name < b->name; });
    for (size_t i = 0; i < unmatched.size() && i < kMostNamed; ++i) {
        told.push_back(formatText("the %s file %s (sector %" PRIu32 ", %" PRIu64 " bytes) has no %s file of that extent", system,
                                  unmatched[i]->name.c_str(), unmatched[i]->sector, unmatched[i]->size, otherSystem));
    }
    if (unmatched.size() > kMostNamed) told.push_back(formatText("%zu more %s files alike", unmatched.size() - kMostNamed, system));
}

using Listed = std::tuple<std::string, uint32_t, uint64_t>;  // name, first sector, length

// A name as it can be shown: a control, or a byte outside any whole UTF-8 character, as \xNN.
std::string shownName(const std::string& name) {
    std::string shown;
    for (size_t at = 0; at < name.size();) {
        const unsigned char first = static_cast<unsigned char>(name[at]);
        // The lead byte gives the character's length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4. A continuation byte or 0xF8 and above gives 0, which is never whole.
        const size_t length = first < 0x80 ? 1 : first >> 5 == 6 ? 2 : first >> 4 == 14 ? 3 : first >> 3 == 30 ? 4 : 0;
        bool whole = length > 0 && at + length <= name.size() && first >= 0x20 && first != 0x7F;
        // Each following byte must be 10xxxxxx. For "é" as C3 A9, C3 >> 5 is 6, so the length is
        // 2, and A9 & 0xC0 is 0x80, so both bytes are kept as written.
        for (size_t i = 1; whole && i < length; ++i) whole = (static_cast<unsigned char>(name[at + i]) & 0xC0) == 0x80;
        // A broken character escapes only its first byte, and the scan goes on at the next byte. A
        // lone A9 becomes "\xa9".
        shown += whole ? name.substr(at, length) : formatText("\\x%02x", first);
        at += whole ? length : 1;
    }
    return shown;
}

std::string extentText(uint32_t sector, uint64_t size) {
    return formatText("sector %" PRIu32 ", %" PRIu64 " bytes", sector, size);
}

}  // namespace

std::string extentDisagreement(const std::vector<DiscFile>& a, const char* first, const std::vector<DiscFile>& b,
                               const char* second) {
    const ExtentCount inA = extentsOf(a), inB = extentsOf(b);
    // An empty result is how callers learn the two lists agree.
    if (inA == inB) return "";
    std::vector<std::string> told;
    nameUnmatched(a, inA, inB, first, second, told);
    nameUnmatched(b, inB, inA, second, first, told);
    std::string sentence;
    for (const std::string& line : told) sentence += (sentence.empty() ? "" : "; ") + line;
    return sentence;
}

std::string libraryDisagreement(const std::vector<DiscFile>& read, const char* library, const char* names,
                                const std::vector<DiscFile>& checked) {
    // Multisets keep duplicates, so set_difference counts them. Two identical library entries
    // against one checked entry leave one in libraryOnly.
    std::multiset<Listed> byLibrary, byStructures;
    for (const DiscFile& file : read) byLibrary.emplace(file.name, file.sector, file.size);
    for (const DiscFile& file : checked) byStructures.emplace(file.name, file.sector, file.size);
    // What both readings list alike is set aside; each file left is told with what each reader says.
    std::vector<Listed> libraryOnly, structuresOnly;
    // Tuples order by name, then sector, then length, so both differences come out in name order.
    std::set_difference(byLibrary.begin(), byLibrary.end(), byStructures.begin(), byStructures.end(), std::back_inserter(libraryOnly));
    std::set_difference(byStructures.begin(), byStructures.end(), byLibrary.begin(), byLibrary.end(), std::back_inserter(structuresOnly));
    std::vector<std::string> told;
    for (const Listed& file : libraryOnly) {
        const std::string name = std::get<0>(file), extent = extentText(std::get<1>(file), std::get<2>(file));
        // A matching name comes first, so the message says the file was misplaced rather than that
        // one file was added and another dropped.
        auto other = std::find_if(structuresOnly.begin(), structuresOnly.end(), [&](const Listed& f) { return std::get<0>(f) == name; });
        if (other != structuresOnly.end()) {
            told.push_back(formatText("%s places the file %s at %s where its structures say %s", library, shownName(name).c_str(),
                                      extent.c_str(), extentText(std::get<1>(*other), std::get<2>(*other)).c_str()));
            // Erased so each checked entry accounts for at most one library entry. Whatever stays
            // in structuresOnly is reported as unlisted below.
            structuresOnly.erase(other);
            continue;
        }
        // A file of data is known by its extent too; an empty one is not.
        other = std::find_if(structuresOnly.begin(), structuresOnly.end(), [&](const Listed& f) {
            // Empty files all share sector 0 and length 0, so pairing them by extent would match
            // unrelated names.
            return std::get<2>(file) > 0 && std::get<1>(f) == std::get<1>(file) && std::get<2>(f) == std::get<2>(file);
        });
        if (other != structuresOnly.end()) {
            told.push_back(formatText("%s reads the %s name of the file at %s as %s where its structures say %s", library, names,
                                      extent.c_str(), shownName(name).c_str(), shownName(std::get<0>(*other)).c_str()));
            structuresOnly.erase(other);
            continue;
        }
        told.push_back(formatText("%s lists a file %s (%s) that its structures do not hold", library, shownName(name).c_str(), extent.c_str()));
    }
    for (const Listed& file : structuresOnly) {
        told.push_back(formatText("%s does not list the file %s (%s) that its structures hold", library,
                                  shownName(std::get<0>(file)).c_str(), extentText(std::get<1>(file), std::get<2>(file)).c_str()));
    }
    std::string sentence;
    // The cap applies to all differences together, not per side as in extentDisagreement. With 7
    // differences, 5 are told, followed by "; and 2 more differences".
    for (size_t i = 0; i < told.size() && i < kMostNamed; ++i) sentence += (i == 0 ? "" : "; ") + told[i];
    if (told.size() > kMostNamed) sentence += formatText("; and %zu more differences", told.size() - kMostNamed);
    return sentence;
}

std::vector<std::string> repeatedNames(const std::vector<DiscFile>& files) {
    std::map<std::string, size_t> count;
    for (const DiscFile& file : files) ++count[file.name];
    std::vector<std::string> repeated;
    // The map iterates in name order, which gives the order promised.
    for (const auto& [name, times] : count) {
        // The count goes on past the cap, but only the first five repeated names are kept, and
        // nothing tells how many were left out.
        if (times > 1 && repeated.size() < kMostNamed) repeated.push_back(name);
    }
    return repeated;
}
