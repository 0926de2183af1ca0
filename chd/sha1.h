// SHA-1, for the check of a CHD's whole data against the digest its header holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace chd {

using Sha1Digest = std::array<unsigned char, 20>;

// Digests bytes fed in pieces of any length; finish() gives the digest once.
class Sha1 {
public:
    Sha1();
    void add(const unsigned char* data, size_t count);
    Sha1Digest finish();

private:
    void block(const unsigned char* data);
    uint32_t state_[5];
    unsigned char pending_[64];
    size_t pendingCount_ = 0;
    uint64_t totalBytes_ = 0;
};

}  // namespace chd
