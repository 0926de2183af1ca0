// Opening a CHD (header, map, metadata, each checked) and reading its disc at any offset through a
// small cache of decoded hunks.
#include "chd/chd_disc.h"

#include <algorithm>
#include <cstring>

#include "chd/hunk_decoding.h"

namespace chd {

std::unique_ptr<Disc> Disc::open(std::unique_ptr<ByteSource> file, Problem& problem) {
    // Cleared first, so a Problem reused across calls carries only this call's refusal.
    problem = Problem{};
    if (!file) {
        problem.refusal = Refusal::ReadFailed;
        problem.detail = "no file";
        return nullptr;
    }
    Header header;
    std::vector<HunkEntry> map;
    DiscLayout layout;
    // Each step reads what the header gave; the || chain stops at the first refusal, whose reason
    // stays in `problem`.
    if (!readHeader(*file, header, problem) || !readHunkMap(*file, header, map, problem) ||
        !readDiscLayout(*file, header, layout, problem))
        return nullptr;
    return std::make_unique<ChdDisc>(std::move(file), header, std::move(map), layout);
}

ChdDisc::ChdDisc(std::unique_ptr<ByteSource> file, const Header& header, std::vector<HunkEntry> map,
                 const DiscLayout& layout)
    : file_(std::move(file)), header_(header), map_(std::move(map)), layout_(layout), codecs_(header.hunkBytes) {}

const unsigned char* ChdDisc::hunkBytes(uint32_t hunk, Problem& problem) {
    const HunkEntry& entry = map_[hunk];
    // Keyed by the map entry's source, not the hunk number, so entries sharing a source share one
    // decoded copy; `slot` ends on the least recently used entry, and never-filled slots (lastUse
    // 0) are taken first.
    CachedHunk* slot = &cache_[0];
    for (CachedHunk& cached : cache_) {
        if (cached.source == entry.source) {
            cached.lastUse = ++useCounter_;
            return cached.bytes.data();
        }
        if (cached.lastUse < slot->lastUse) slot = &cached;
    }
    // Marked empty before decoding into it, so a failed read or decode leaves no stale tag over
    // half-written bytes.
    slot->source = -1;
    slot->bytes.resize(header_.hunkBytes);
    // Names the hunk in the refusals below; set back to -1 once it decodes.
    problem.hunk = entry.source;
    if (!readStoredBytes(*file_, entry, stored_)) {
        problem.refusal = Refusal::ReadFailed;
        problem.detail = "cannot read the hunk's bytes";
        return nullptr;
    }
    if (!decodeHunk(header_, entry, stored_, codecs_, slot->bytes.data(), problem.detail)) {
        problem.refusal = Refusal::Damaged;
        return nullptr;
    }
    problem.hunk = -1;
    slot->source = entry.source;
    slot->lastUse = ++useCounter_;
    return slot->bytes.data();
}

bool ChdDisc::read(uint64_t offset, unsigned char* buffer, size_t count, Problem& problem) {
    problem = Problem{};
    // Written as a subtraction, so offset + count cannot overflow; a read ending exactly at the
    // end of the disc is allowed.
    if (offset > layout_.discBytes || count > layout_.discBytes - offset) {
        problem.refusal = Refusal::ReadFailed;
        problem.detail = "read past the end of the disc";
        return false;
    }
    while (count > 0) {
        // Where the next piece is in the CHD's data, and how much of it lies in one hunk (or one frame).
        uint64_t position;
        size_t piece;
        if (layout_.kind == DiscKind::Cd) {
            // Offset 5000 is sector 2, byte 904; for MODE1_RAW, position = 2 * 2448 + 16 + 904 =
            // 5816, and the piece stops 1144 bytes on, at the sector's end, which never crosses a
            // hunk because hunks hold whole frames.
            uint64_t within = offset % kSectorBytes;
            position = offset / kSectorBytes * kCdFrameBytes + layout_.userOffset + within;
            piece = static_cast<size_t>(std::min<uint64_t>(count, kSectorBytes - within));
        } else {
            position = offset;
            // With 8192-byte hunks, offset 10000 yields at most 6384 bytes, up to the hunk
            // boundary.
            piece = static_cast<size_t>(std::min<uint64_t>(count, header_.hunkBytes - offset % header_.hunkBytes));
        }
        const unsigned char* hunk = hunkBytes(static_cast<uint32_t>(position / header_.hunkBytes), problem);
        if (!hunk) return false;
        std::memcpy(buffer, hunk + position % header_.hunkBytes, piece);
        buffer += piece;
        offset += piece;
        count -= piece;
    }
    return true;
}

}  // namespace chd
