// One hunk from its stored bytes: the codec its map entry names, then its CRC-16.
#include "chd/hunk_decoding.h"

#include <cstring>

#include "chd/crc16.h"
#include "chd/huffman.h"

namespace chd {

// An empty vector, whether from a Zero hunk or a zero length, succeeds without touching the file.
bool readStoredBytes(ByteSource& file, const HunkEntry& entry, std::vector<unsigned char>& stored) {
    stored.resize(entry.kind == HunkKind::Zero ? 0 : entry.length);
    return stored.empty() || file.readAt(entry.offset, stored.data(), stored.size());
}

bool decodeHunk(const Header& header, const HunkEntry& entry, const std::vector<unsigned char>& stored,
                HunkCodecs& codecs, unsigned char* out, std::string& why) {
    size_t hunkBytes = header.hunkBytes;
    if (entry.kind == HunkKind::Zero) {
        std::memset(out, 0, hunkBytes);
    } else if (entry.kind == HunkKind::Stored) {
        if (stored.size() != hunkBytes) {
            why = "stored hunk of the wrong length";
            return false;
        }
        std::memcpy(out, stored.data(), hunkBytes);
    } else {
        // Other kinds index the header's compressor slots; "huff" is decoded here because
        // HunkCodecs leaves it out.
        uint32_t tag = header.compressors[static_cast<int>(entry.kind)];
        bool decoded = tag == codecTag("huff") ? decodeHuffHunk(stored.data(), stored.size(), out, hunkBytes, why)
                                               : codecs.decode(tag, stored.data(), stored.size(), out, hunkBytes, why);
        if (!decoded) return false;
    }
    // The CRC-16 covers all hunkBytes of output and is checked only when the entry carries one.
    if (entry.hasCrc && crc16(out, hunkBytes) != entry.crc) {
        why = "decoded hunk fails its CRC";
        return false;
    }
    return true;
}

}  // namespace chd
