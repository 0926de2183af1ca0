// Checks a CHD's version 5 header: signature, version, sizes and offsets, codecs, parent.
#include "chd/chd_header.h"

#include <cstring>

#include "chd/hunk_codecs.h"

namespace chd {

namespace {

// Sets the refusal and its detail and returns false, so each check can end with `return
// refuse(...)`.
bool refuse(Problem& problem, Refusal refusal, const std::string& detail) {
    problem.refusal = refusal;
    problem.detail = detail;
    return false;
}

// Tag 0 marks an unused compressor slot; huff is accepted here besides the codecs HunkCodecs
// knows.
bool codecIsReadable(uint32_t tag) { return tag == 0 || tag == codecTag("huff") || HunkCodecs::knows(tag); }

// Turns a tag's four bytes, most significant first, into text for the refusal, with '?' for any
// byte outside printable ASCII, so a damaged tag still reads as four characters.
std::string tagText(uint32_t tag) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>(tag >> shift & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

}  // namespace

bool readHeader(ByteSource& file, Header& header, Problem& problem) {
    uint64_t fileSize = file.size();
    unsigned char bytes[kHeaderBytes];
    // Only 16 bytes are read at first: the signature, header length and version decide NotChd or a
    // version refusal before the full 124-byte header is required.
    if (fileSize < 16) return refuse(problem, Refusal::NotChd, "shorter than a CHD header");
    if (!file.readAt(0, bytes, 16)) return refuse(problem, Refusal::ReadFailed, "cannot read the header");
    if (std::memcmp(bytes, "MComprHD", 8) != 0) return refuse(problem, Refusal::NotChd, "no MComprHD signature");
    uint64_t headerLength = readBigEndian(bytes + 8, 4);
    uint64_t version = readBigEndian(bytes + 12, 4);
    if (version >= 1 && version <= 4)
        return refuse(problem, Refusal::OldVersion, "CHD version " + std::to_string(version));
    if (version > 5) return refuse(problem, Refusal::NewerVersion, "CHD version " + std::to_string(version));
    // Version 0 is the only value left at this point.
    if (version != 5) return refuse(problem, Refusal::Damaged, "header version 0");
    if (headerLength != kHeaderBytes)
        return refuse(problem, Refusal::Damaged, "version 5 header length " + std::to_string(headerLength));
    if (fileSize < kHeaderBytes) return refuse(problem, Refusal::Damaged, "file cut inside the header");
    if (!file.readAt(0, bytes, kHeaderBytes)) return refuse(problem, Refusal::ReadFailed, "cannot read the header");

    for (int i = 0; i < 4; ++i) header.compressors[i] = static_cast<uint32_t>(readBigEndian(bytes + 16 + 4 * i, 4));
    header.logicalBytes = readBigEndian(bytes + 32, 8);
    header.mapOffset = readBigEndian(bytes + 40, 8);
    header.metaOffset = readBigEndian(bytes + 48, 8);
    header.hunkBytes = static_cast<uint32_t>(readBigEndian(bytes + 56, 4));
    header.unitBytes = static_cast<uint32_t>(readBigEndian(bytes + 60, 4));
    std::memcpy(header.rawSha1.data(), bytes + 64, 20);
    // A nonzero byte anywhere in the 20 bytes at 104 is taken as naming a parent.
    static const unsigned char noParent[20] = {};
    if (std::memcmp(bytes + 104, noParent, 20) != 0)
        return refuse(problem, Refusal::NeedsParent, "a child CHD: the header names a parent");

    // Zero sizes are refused here, before the modulo and the division below use them.
    if (header.unitBytes == 0) return refuse(problem, Refusal::Damaged, "unit size 0");
    if (header.hunkBytes == 0 || header.hunkBytes > kMaxHunkBytes)
        return refuse(problem, Refusal::Damaged, "hunk size " + std::to_string(header.hunkBytes));
    if (header.hunkBytes % header.unitBytes != 0)
        return refuse(problem, Refusal::Damaged, "hunk size is not a whole number of units");
    if (header.logicalBytes == 0) return refuse(problem, Refusal::Damaged, "logical size 0");
    // Rounds up: 10000 logical bytes in 4096-byte hunks give 9999 / 4096 + 1 = 3 hunks; the zero
    // check above keeps logicalBytes - 1 from wrapping.
    uint64_t hunkCount = (header.logicalBytes - 1) / header.hunkBytes + 1;
    if (hunkCount > kMaxHunkCount)
        return refuse(problem, Refusal::Damaged, std::to_string(hunkCount) + " hunks: more than a disc holds");
    header.hunkCount = static_cast<uint32_t>(hunkCount);
    // The map must start after the header and inside the file; a metaOffset of 0 means no metadata
    // chain, which readDiscLayout then never walks.
    if (header.mapOffset < kHeaderBytes || header.mapOffset >= fileSize)
        return refuse(problem, Refusal::Damaged, "map offset outside the file");
    if (header.metaOffset != 0 && (header.metaOffset < kHeaderBytes || header.metaOffset >= fileSize))
        return refuse(problem, Refusal::Damaged, "metadata offset outside the file");
    // Each of the four slots must be readable, empty ones (0) included.
    for (uint32_t tag : header.compressors)
        if (!codecIsReadable(tag))
            return refuse(problem, Refusal::UnsupportedDisc, "codec \"" + tagText(tag) + "\" is not built in");
    return true;
}

}  // namespace chd
