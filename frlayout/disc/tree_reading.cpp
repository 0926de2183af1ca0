// What the checked readers of a disc's two file systems share: how a reading ends, the one checked
// walk through the folders (its trail, its refusals, the bounds of what it reads), and the names.
#include "frlayout/disc/tree_reading.h"

#include <cinttypes>

#include "patchers/common/format_text.h"

namespace {

// Sector offsets here are the sector number times these 2048 bytes; imageSectors rounds down, so a
// partial last sector is not counted.
constexpr uint32_t kSector = 2048;

}  // namespace

bool FolderTrail::enter(uint64_t place, const std::string& path, const char* system, std::string& why) {
    const std::string shown = path.empty() ? "/" : path;
    // The trail is searched before met_ because every folder on the trail is also in met_; this
    // order gives a loop its own message, naming the folder above whose place recurs.
    for (const auto& [onTrail, name] : trail_) {
        if (onTrail != place) continue;
        why = std::string("its ") + system + " folder " + shown + " is the folder " + (name.empty() ? "/" : name) +
              " above it again: its folders loop";
        return false;
    }
    if (met_.count(place)) {
        why = std::string("its ") + system + " folder " + shown + " is a folder met before elsewhere in the tree";
        return false;
    }
    // The root enters with an empty trail, so at most 64 folders can stand on it; entering a 65th
    // level is refused.
    if (trail_.size() >= kDeepestFolder) {
        why = std::string("its ") + system + " folder " + shown + " lies more than " + std::to_string(kDeepestFolder) +
              " folders deep";
        return false;
    }
    // met_ keeps each place after leave() pops it from the trail, so a folder reached by a second
    // path is refused as well.
    met_.insert(place);
    trail_.emplace_back(place, path);
    return true;
}

bool TreeWalk::refuse(std::string why) {
    out_.why = std::move(why);
    return false;
}

uint64_t TreeWalk::imageSectors() const {
    return image_.size() / kSector;
}

bool TreeWalk::peekAt(uint64_t sector, unsigned char* bytes, uint32_t count) {
    const uint64_t size = image_.size();
    // Requiring sector to be at most size / 2048 keeps sector * 2048 within the image, so the
    // subtraction cannot wrap; with a 4196-byte image, sector 2 leaves 100 bytes and a count of
    // 2048 fails.
    if (sector > size / kSector || count > size - sector * kSector) return false;
    return image_.read(sector * kSector, bytes, count);
}

bool TreeWalk::readAt(uint64_t sector, unsigned char* bytes, uint32_t count, const std::string& what) {
    const uint64_t size = image_.size();
    if (sector > size / kSector || count > size - sector * kSector) {
        return refuse(formatText("its %s lies at sector %" PRIu64 ", past the image's end at sector %" PRIu64, what.c_str(),
                                 sector, imageSectors()));
    }
    if (!image_.read(sector * kSector, bytes, count)) return refuse(formatText("sector %" PRIu64 " cannot be read", sector));
    return true;
}

bool TreeWalk::enterFolder(uint64_t place, const std::string& path, const char* system) {
    return trail_.enter(place, path, system, out_.why);
}

bool TreeWalk::addFile(const std::string& path, uint64_t sector, uint64_t length) {
    const uint64_t end = sector * kSector + length;
    // Only non-empty files are bounded; sector is tested against UINT32_MAX first, so end is
    // compared only when sector * 2048 cannot overflow and the sector fits DiscFile's 32-bit
    // field.
    if (length > 0 && (sector > UINT32_MAX || end > image_.size())) {
        return refuse(formatText("its file %s reaches to byte %" PRIu64 ", past the image's end at byte %" PRIu64
                                 ": the image is truncated",
                                 path.c_str(), end, image_.size()));
    }
    out_.files.push_back({path, static_cast<uint32_t>(length > 0 ? sector : 0), length});
    return true;
}

// Characters from 0x800 up take three bytes; 0xE9 takes two, 0xC3 0xA9.
void appendUtf8(std::string& text, uint32_t character) {
    if (character < 0x80) {
        text += static_cast<char>(character);
    } else if (character < 0x800) {
        text += static_cast<char>(0xC0 | character >> 6);
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | character >> 12);
        text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    }
}

bool usableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string withoutVersion(std::string name) {
    const size_t semicolon = name.rfind(';');
    // An empty suffix also passes the digit test, so "NAME;" loses its semicolon, while "A;B"
    // stays whole; the dot dropped after the cut turns "NAME.;1" into "NAME".
    if (semicolon == std::string::npos || name.find_first_not_of("0123456789", semicolon + 1) != std::string::npos) return name;
    name.erase(semicolon);
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

const char* namesName(TreeNames names) {
    switch (names) {
        case TreeNames::Udf: return "UDF";
        case TreeNames::RockRidge: return "Rock Ridge";
        case TreeNames::Joliet: return "Joliet";
        case TreeNames::Plain: break;
    }
    // Plain, and any value outside the four, falls through to this name.
    return "ISO 9660";
}
