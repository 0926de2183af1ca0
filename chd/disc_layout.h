// What a CHD holds and where its disc bytes sit in the decoded hunks, from its metadata chain.
#pragma once

#include <cstdint>

#include "chd/chd_header.h"
#include "chd/disc_kind.h"

namespace chd {

constexpr uint32_t kSectorBytes = 2048;
constexpr uint32_t kCdFrameBytes = 2448;  // 2352 bytes of sector, 96 of subcode
constexpr uint32_t kMaxMetadataEntries = 256;

// A disc's sectors inside the CHD's data: for a CD, one 2048-byte sector per stored frame at
// `userOffset` in it; otherwise the data is the disc itself.
struct DiscLayout {
    DiscKind kind = DiscKind::Raw;
    uint64_t discBytes = 0;
    uint64_t frames = 0;      // CD only: frames of the track, without the padding after it
    uint32_t userOffset = 0;  // CD only: 0 for MODE1, 16 for MODE1_RAW (after sync and header)
};

// Walks the metadata chain (bounded, no loops, every entry inside the file) and decides the disc's
// kind. False, with `problem` (UnsupportedDisc with what is unsupported, Damaged, ReadFailed), when
// the CHD holds nothing this reader can give as 2048-byte sectors.
bool readDiscLayout(ByteSource& file, const Header& header, DiscLayout& layout, Problem& problem);

}  // namespace chd
