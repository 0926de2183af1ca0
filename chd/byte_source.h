// Where a CHD's own bytes come from, for every layer of the reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chd {

// Where the CHD's own bytes come from: a file read at offsets, or memory in a test or a fuzzer.
// Used by one thread at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly `count` bytes at `offset`; false when they cannot all be read.
    virtual bool readAt(uint64_t offset, void* buffer, size_t count) = 0;
};

}  // namespace chd
