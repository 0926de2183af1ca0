// Turning one hunk's stored bytes into its decoded bytes, with its length and CRC checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chd/chd_header.h"
#include "chd/hunk_codecs.h"
#include "chd/hunk_map.h"

namespace chd {

// The stored bytes `entry` names (none for an all-zero hunk); false when the file cannot give them.
bool readStoredBytes(ByteSource& file, const HunkEntry& entry, std::vector<unsigned char>& stored);

// Decodes `stored` (what readStoredBytes gave for `entry`) into header.hunkBytes bytes at `out`,
// through "huff", a plain copy or `codecs`, then checks the map's CRC. False, with the reason in
// `why`, on a damaged hunk.
bool decodeHunk(const Header& header, const HunkEntry& entry, const std::vector<unsigned char>& stored,
                HunkCodecs& codecs, unsigned char* out, std::string& why);

}  // namespace chd
