// The version 5 CHD header: its fields, read and checked against the file they come from.
#pragma once

#include <cstdint>

#include "chd/byte_source.h"
#include "chd/chd_problem.h"
#include "chd/sha1.h"

namespace chd {

constexpr uint32_t kHeaderBytes = 124;
constexpr uint32_t kMaxHunkBytes = 1u << 20;
// Keeps the in-memory hunk map of a refused-as-absurd header from costing more than tens of MiB.
constexpr uint32_t kMaxHunkCount = 1u << 22;

struct Header {
    uint32_t compressors[4] = {};
    uint64_t logicalBytes = 0;
    uint64_t mapOffset = 0;
    uint64_t metaOffset = 0;
    uint32_t hunkBytes = 0;
    uint32_t unitBytes = 0;
    uint32_t hunkCount = 0;
    Sha1Digest rawSha1{};
};

// Reads the header at the start of `file`; false, with `problem` (NotChd, OldVersion, NewerVersion,
// NeedsParent, UnsupportedDisc for an unknown codec, Damaged, ReadFailed), when it is refused.
bool readHeader(ByteSource& file, Header& header, Problem& problem);

inline uint64_t readBigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace chd
