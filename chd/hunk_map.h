// A CHD's hunk map: where each hunk's bytes are in the file and how they are coded, read from the
// compressed map (Huffman-coded kinds, then lengths, offsets and CRCs) or the plain one.
#pragma once

#include <cstdint>
#include <vector>

#include "chd/chd_header.h"

namespace chd {

enum class HunkKind : uint8_t {
    Codec0 = 0,  // compressed with compressors[0..3]
    Codec1 = 1,
    Codec2 = 2,
    Codec3 = 3,
    Stored = 4,  // hunkBytes bytes as they are
    Zero = 5,    // no bytes in the file: all zeros (a plain map's empty slot)
};

// Where one hunk's decoded bytes come from. A copy of another hunk points at that hunk's own entry
// (`source`), so no chain is ever followed while reading. Packed (16 bytes with GCC's layout): a
// DVD-9 of 4 KiB hunks has two million of them.
struct HunkEntry {
    uint64_t offset : 48;
    uint64_t crc : 16;
    uint32_t source;       // the hunk whose bytes these are: itself unless a copy
    uint32_t length : 23;  // at most twice kMaxHunkBytes
    uint32_t hasCrc : 1;
    HunkKind kind;
};
static_assert(sizeof(HunkEntry) <= 24, "hunk map entries stay small");

// Reads and checks the map of the CHD `header` describes: every hunk's bytes inside the file, copies
// pointing at earlier hunks, the map's CRC. False, with `problem` (Damaged or NeedsParent, with the
// hunk when one is at fault; ReadFailed), when it is refused. `map` gets one entry per hunk.
bool readHunkMap(ByteSource& file, const Header& header, std::vector<HunkEntry>& map, Problem& problem);

}  // namespace chd
