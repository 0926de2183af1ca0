// The metadata chain of a CHD (tag, flags, length, next offset; then the value) and the disc kinds
// read from it: DVD, hard disk, raw data, a single-data-track CD.
#include "chd/disc_layout.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "chd/hunk_codecs.h"

namespace chd {

namespace {

// An entry's head: a 4-byte tag, a flags byte, a 3-byte value length and the 8-byte offset of the
// next entry.
constexpr uint32_t kMetadataHeadBytes = 16;
// Caps the buffer for the values that are read; the 3-byte length field alone would allow almost
// 16 MiB.
constexpr uint32_t kMaxValueBytes = 64 * 1024;
constexpr uint32_t kCdTrackTypeMode1 = 0;     // binary track records: 2048-byte sectors
constexpr uint32_t kCdTrackTypeMode1Raw = 1;  // binary track records: 2352-byte sectors

bool refuse(Problem& problem, Refusal refusal, const std::string& detail) {
    problem.refusal = refusal;
    problem.detail = detail;
    return false;
}

// One track as the metadata describes it; the binary records fill only type and frames.
struct CdTrack {
    std::string type;
    uint64_t frames = 0;
    bool pregapStored = false;
    uint64_t pregapFrames = 0;
};

// The value of `key:` in a track text ("TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:37 ..."), or "".
std::string textField(const std::string& text, const std::string& key) {
    // A match counts only at the start or after a space or comma, so looking up TYPE skips the
    // TYPE inside PGTYPE: and the search resumes past it; the value runs to the next space, comma
    // or the end, so a missing key and an empty value both give "".
    size_t at = 0;
    while ((at = text.find(key + ":", at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == ' ' || text[at - 1] == ',') {
            size_t start = at + key.size() + 1;
            size_t end = text.find_first_of(" ,", start);
            return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        at += key.size();
    }
    return "";
}

bool parseCount(const std::string& text, uint64_t& value) {
    // At most 9 digits keeps the value under 10^9, so strtoull cannot overflow; a sign, a space or
    // an empty string is refused.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

bool parseTrackText(const std::string& text, CdTrack& track) {
    track.type = textField(text, "TYPE");
    // TYPE and FRAMES are required; PREGAP may be absent, leaving pregapFrames at 0, but one that
    // is present must be a count.
    if (track.type.empty() || !parseCount(textField(text, "FRAMES"), track.frames)) return false;
    std::string pregap = textField(text, "PREGAP");
    if (!pregap.empty() && !parseCount(pregap, track.pregapFrames)) return false;
    // A pregap type starting with V is one whose frames are in the data.
    track.pregapStored = textField(text, "PGTYPE").rfind("V", 0) == 0;
    return true;
}

// Binary track records: a track count, then per track type, subtype, data size, subcode size,
// frames, extra frames (4 bytes each).
bool parseTrackRecords(const std::vector<unsigned char>& value, std::vector<CdTrack>& tracks) {
    // The count is at most 99, so 4 + count * 24 cannot overflow; records are appended, so they
    // add to tracks found in earlier entries.
    if (value.size() < 4) return false;
    uint64_t count = readBigEndian(value.data(), 4);
    if (count == 0 || count > 99 || value.size() < 4 + count * 24) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* record = value.data() + 4 + i * 24;
        uint64_t type = readBigEndian(record, 4);
        CdTrack track;
        // Type numbers other than 0 and 1 become text such as "type 5", which cdLayout then
        // refuses by name.
        track.type = type == kCdTrackTypeMode1      ? "MODE1"
                     : type == kCdTrackTypeMode1Raw ? "MODE1_RAW"
                                                    : "type " + std::to_string(type);
        // Frames is the fifth 4-byte field of the record.
        track.frames = readBigEndian(record + 16, 4);
        tracks.push_back(track);
    }
    return true;
}

bool tagIs(uint32_t tag, const char (&name)[5]) { return tag == codecTag(name); }

bool cdLayout(const Header& header, const std::vector<CdTrack>& tracks, DiscLayout& layout, Problem& problem) {
    // Tracks from every track entry are counted together; only a disc of exactly one track is
    // read.
    if (tracks.size() != 1)
        return refuse(problem, Refusal::UnsupportedDisc,
                      "CD with " + std::to_string(tracks.size()) + " tracks; one data track is read");
    const CdTrack& track = tracks[0];
    if (track.type == "AUDIO") return refuse(problem, Refusal::UnsupportedDisc, "CD whose first track is audio");
    if (track.type != "MODE1" && track.type != "MODE1_RAW")
        return refuse(problem, Refusal::UnsupportedDisc,
                      "CD track type " + track.type + "; MODE1 or MODE1_RAW is read");
    if (track.pregapStored && track.pregapFrames > 0)
        return refuse(problem, Refusal::UnsupportedDisc, "CD track with its pregap stored before the data");
    // Hunks of whole frames let read() take each sector's user bytes from one hunk.
    if (header.unitBytes != kCdFrameBytes || header.hunkBytes % kCdFrameBytes != 0)
        return refuse(problem, Refusal::Damaged, "CD whose hunks do not hold whole 2448-byte frames");
    // Every frame must lie within the logical data: with 244800 logical bytes (100 frames), up to
    // 100 frames are accepted.
    if (track.frames == 0 || track.frames > header.logicalBytes / kCdFrameBytes)
        return refuse(problem, Refusal::Damaged,
                      "CD track of " + std::to_string(track.frames) + " frames does not fit the data");
    layout.kind = DiscKind::Cd;
    layout.frames = track.frames;
    // MODE1 stores the 2048 user bytes at the frame's start; MODE1_RAW stores the 2352-byte
    // sector, whose user data follows 12 sync and 4 header bytes.
    layout.userOffset = track.type == "MODE1" ? 0 : 16;
    // Only user bytes count: 37 frames give a 75776-byte disc.
    layout.discBytes = track.frames * kSectorBytes;
    return true;
}

// What the metadata chain says of the disc, entry after entry.
struct DiscMetadata {
    bool dvd = false;
    bool hardDisk = false;
    uint64_t hardDiskSectorBytes = 0;
    std::vector<CdTrack> tracks;
};

// One metadata entry at `offset`: its tag, the offset of the next, and its value when the tag is
// one whose value is read (`wanted`).
bool readMetadataEntry(ByteSource& file, uint64_t offset, uint32_t& tag, uint64_t& next,
                       std::vector<unsigned char>& value, Problem& problem) {
    uint64_t fileSize = file.size();
    unsigned char head[kMetadataHeadBytes];
    // Offset is compared with the file size before it is subtracted from it, so fileSize - offset
    // cannot wrap.
    if (offset < kHeaderBytes || offset > fileSize || kMetadataHeadBytes > fileSize - offset)
        return refuse(problem, Refusal::Damaged, "metadata entry outside the file");
    if (!file.readAt(offset, head, sizeof head)) return refuse(problem, Refusal::ReadFailed, "cannot read metadata");
    tag = static_cast<uint32_t>(readBigEndian(head, 4));
    uint64_t length = readBigEndian(head + 5, 3);
    next = readBigEndian(head + 8, 8);
    // Every entry's length is checked against the file, even when its value is skipped.
    if (length > fileSize - offset - kMetadataHeadBytes)
        return refuse(problem, Refusal::Damaged, "metadata value runs past the end of the file");
    // Cleared so a skipped entry never hands noteMetadata the previous entry's value; a DVD entry
    // needs only its tag.
    value.clear();
    bool wanted = tagIs(tag, "CHT2") || tagIs(tag, "CHTR") || tagIs(tag, "CHCD") || tagIs(tag, "GDDD");
    if (!wanted) return true;
    // The cap applies only to values that are read into memory.
    if (length > kMaxValueBytes) return refuse(problem, Refusal::Damaged, "metadata value too long");
    value.resize(length);
    if (!file.readAt(offset + kMetadataHeadBytes, value.data(), value.size()))
        return refuse(problem, Refusal::ReadFailed, "cannot read metadata");
    return true;
}

// What one entry says of the disc, into `metadata`; false for a disc that is refused.
bool noteMetadata(uint32_t tag, const std::vector<unsigned char>& value, DiscMetadata& metadata, Problem& problem) {
    std::string text(value.begin(), value.end());
    // The text ends at the first NUL, so anything after it is ignored.
    text = text.substr(0, text.find('\0'));
    if (tagIs(tag, "DVD ")) {
        metadata.dvd = true;
    } else if (tagIs(tag, "GDDD")) {
        metadata.hardDisk = true;
        if (!parseCount(textField(text, "BPS"), metadata.hardDiskSectorBytes))
            return refuse(problem, Refusal::Damaged, "hard disk metadata without a sector size");
    } else if (tagIs(tag, "CHT2") || tagIs(tag, "CHTR")) {
        CdTrack track;
        if (!parseTrackText(text, track)) return refuse(problem, Refusal::Damaged, "unreadable CD track metadata");
        metadata.tracks.push_back(track);
    } else if (tagIs(tag, "CHCD")) {
        if (!parseTrackRecords(value, metadata.tracks))
            return refuse(problem, Refusal::Damaged, "unreadable CD track records");
    } else if (tagIs(tag, "CHGT") || tagIs(tag, "CHGD") || tagIs(tag, "AVAV")) {
        // GD-ROM and A/V tags refuse the whole disc as soon as they appear; entries with tags not
        // named here are passed over.
        return refuse(problem, Refusal::UnsupportedDisc, "GD-ROM or A/V CHD");
    }
    return true;
}

}  // namespace

bool readDiscLayout(ByteSource& file, const Header& header, DiscLayout& layout, Problem& problem) {
    std::set<uint64_t> visited;
    DiscMetadata metadata;
    std::vector<unsigned char> value;
    for (uint64_t offset = header.metaOffset; offset != 0;) {
        // The visited set catches a chain that points back at an earlier entry;
        // kMaxMetadataEntries bounds a long chain that never repeats.
        if (!visited.insert(offset).second) return refuse(problem, Refusal::Damaged, "metadata chain loops");
        if (visited.size() > kMaxMetadataEntries) return refuse(problem, Refusal::Damaged, "metadata chain too long");
        uint32_t tag = 0;
        // `offset` is passed by value and then overwritten through `next`, so the loop follows the
        // chain; a next offset of 0 ends it.
        if (!readMetadataEntry(file, offset, tag, offset, value, problem)) return false;
        if (!noteMetadata(tag, value, metadata, problem)) return false;
    }

    // Any track metadata makes the disc a CD, whatever DVD or hard disk tags say.
    if (!metadata.tracks.empty()) return cdLayout(header, metadata.tracks, layout, problem);
    // Every other kind is read as 2048-byte sectors mapped one to one onto the logical data.
    if (header.unitBytes != kSectorBytes || header.hunkBytes % kSectorBytes != 0)
        return refuse(problem, Refusal::UnsupportedDisc,
                      "unit size " + std::to_string(header.unitBytes) + "; 2048-byte sectors are read");
    if (metadata.hardDisk && metadata.hardDiskSectorBytes != kSectorBytes)
        return refuse(problem, Refusal::UnsupportedDisc,
                      "hard disk of " + std::to_string(metadata.hardDiskSectorBytes) + "-byte sectors");
    if (header.logicalBytes % kSectorBytes != 0)
        return refuse(problem, Refusal::Damaged, "data size is not a whole number of sectors");
    // DVD takes precedence over hard disk; with neither tag the data is read as raw sectors.
    layout.kind = metadata.dvd ? DiscKind::Dvd : metadata.hardDisk ? DiscKind::HardDisk : DiscKind::Raw;
    layout.discBytes = header.logicalBytes;
    return true;
}

}  // namespace chd
