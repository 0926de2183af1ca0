// SHA-1 over a stream of bytes: 64-byte blocks, 80 rounds, the length in bits at the end.
#include "chd/sha1.h"

#include <cstring>

namespace chd {

namespace {

uint32_t rotateLeft(uint32_t value, int bits) { return value << bits | value >> (32 - bits); }

}  // namespace

Sha1::Sha1() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::block(const unsigned char* data) {
    uint32_t words[80];
    for (int i = 0; i < 16; ++i)
        words[i] = uint32_t(data[4 * i]) << 24 | uint32_t(data[4 * i + 1]) << 16 | uint32_t(data[4 * i + 2]) << 8 |
                   uint32_t(data[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        words[i] = rotateLeft(words[i - 3] ^ words[i - 8] ^ words[i - 14] ^ words[i - 16], 1);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t mix, constant;
        if (i < 20) {
            mix = (b & c) | (~b & d);
            constant = 0x5A827999u;
        } else if (i < 40) {
            mix = b ^ c ^ d;
            constant = 0x6ED9EBA1u;
        } else if (i < 60) {
            mix = (b & c) | (b & d) | (c & d);
            constant = 0x8F1BBCDCu;
        } else {
            mix = b ^ c ^ d;
            constant = 0xCA62C1D6u;
        }
        uint32_t next = rotateLeft(a, 5) + mix + e + constant + words[i];
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void Sha1::add(const unsigned char* data, size_t count) {
    totalBytes_ += count;
    if (pendingCount_ > 0) {
        size_t taken = count < 64 - pendingCount_ ? count : 64 - pendingCount_;
        std::memcpy(pending_ + pendingCount_, data, taken);
        pendingCount_ += taken;
        data += taken;
        count -= taken;
        if (pendingCount_ < 64) return;
        block(pending_);
        pendingCount_ = 0;
    }
    for (; count >= 64; data += 64, count -= 64) block(data);
    std::memcpy(pending_, data, count);
    pendingCount_ = count;
}

Sha1Digest Sha1::finish() {
    uint64_t totalBits = totalBytes_ * 8;
    unsigned char tail[72] = {0x80};
    size_t padding = pendingCount_ < 56 ? 56 - pendingCount_ : 120 - pendingCount_;
    for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<unsigned char>(totalBits >> (56 - 8 * i));
    add(tail, padding + 8);
    Sha1Digest digest;
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(state_[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

}  // namespace chd
