// SHA-1 over a stream of bytes: 64-byte blocks, 80 rounds, the length in bits at the end.
#include "chd/sha1.h"

#include <cstring>

namespace chd {

namespace {

// bits is always 5, 30 or 1 here, so the right shift by 32 - bits stays below 32.
uint32_t rotateLeft(uint32_t value, int bits) { return value << bits | value >> (32 - bits); }

// Takes c's bit where b's bit is set and d's bit where it is clear, without needing ~b.
uint32_t choose(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
uint32_t parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
// Each result bit is set where at least two of b, c and d have it set.
uint32_t majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

// One round with the five working values named in their rotated order, so nothing is moved.
template <uint32_t (*Mix)(uint32_t, uint32_t, uint32_t)>
void round(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t constant, uint32_t word) {
    // Only e and b change in a round. The caller passes the five values in shifted order, so after
    // five rounds the names line up again and no values are moved.
    e += rotateLeft(a, 5) + Mix(b, c, d) + constant + word;
    b = rotateLeft(b, 30);
}

// Twenty rounds of one kind, five at a time, the message schedule kept as its last 16 words.
template <uint32_t (*Mix)(uint32_t, uint32_t, uint32_t)>
void twentyRounds(uint32_t* v, uint32_t* words, int first, uint32_t constant) {
    uint32_t &a = v[0], &b = v[1], &c = v[2], &d = v[3], &e = v[4];
    auto word = [&](int i) {
        // words is a ring of 16. For i >= 16 the slot i & 15 still holds word i - 16 and is
        // overwritten with word i. For example, i = 16 mixes words[13], words[8], words[2] and
        // words[0], then stores the result in words[0].
        if (i < 16) return words[i];
        uint32_t& slot = words[i & 15];
        slot = rotateLeft(words[(i - 3) & 15] ^ words[(i - 8) & 15] ^ words[(i - 14) & 15] ^ slot, 1);
        return slot;
    };
    // The ring is shared across the four calls, so they must run with first at 0, 20, 40 and 60 in
    // that order.
    for (int i = first; i < first + 20; i += 5) {
        round<Mix>(a, b, c, d, e, constant, word(i));
        round<Mix>(e, a, b, c, d, constant, word(i + 1));
        round<Mix>(d, e, a, b, c, constant, word(i + 2));
        round<Mix>(c, d, e, a, b, constant, word(i + 3));
        round<Mix>(b, c, d, e, a, constant, word(i + 4));
    }
}

}  // namespace

Sha1::Sha1() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::block(const unsigned char* data) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = uint32_t(data[4 * i]) << 24 | uint32_t(data[4 * i + 1]) << 16 | uint32_t(data[4 * i + 2]) << 8 |
                   uint32_t(data[4 * i + 3]);
    // The rounds work on a copy, which is added back into state_ once all 80 rounds are done.
    uint32_t v[5] = {state_[0], state_[1], state_[2], state_[3], state_[4]};
    twentyRounds<choose>(v, words, 0, 0x5A827999u);
    twentyRounds<parity>(v, words, 20, 0x6ED9EBA1u);
    twentyRounds<majority>(v, words, 40, 0x8F1BBCDCu);
    twentyRounds<parity>(v, words, 60, 0xCA62C1D6u);
    for (int i = 0; i < 5; ++i) state_[i] += v[i];
}

void Sha1::add(const unsigned char* data, size_t count) {
    totalBytes_ += count;
    if (pendingCount_ > 0) {
        // A partly filled block is completed first. If the new bytes still do not fill it, they
        // just wait in pending_.
        size_t taken = count < 64 - pendingCount_ ? count : 64 - pendingCount_;
        std::memcpy(pending_ + pendingCount_, data, taken);
        pendingCount_ += taken;
        data += taken;
        count -= taken;
        if (pendingCount_ < 64) return;
        block(pending_);
        pendingCount_ = 0;
    }
    // Whole blocks are hashed straight from the caller's data without being copied.
    for (; count >= 64; data += 64, count -= 64) block(data);
    std::memcpy(pending_, data, count);
    pendingCount_ = count;
}

Sha1Digest Sha1::finish() {
    // The length is taken before add(tail), because add raises totalBytes_.
    uint64_t totalBits = totalBytes_ * 8;
    unsigned char tail[72] = {0x80};
    // 0x80 and zeros bring the pending bytes to 56 mod 64, leaving 8 bytes for the big-endian
    // length. With 60 pending, padding is 60 and 60 + 60 + 8 = 128, two blocks. With 56 pending,
    // padding is 64, which fills all 72 bytes of tail.
    size_t padding = pendingCount_ < 56 ? 56 - pendingCount_ : 120 - pendingCount_;
    for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<unsigned char>(totalBits >> (56 - 8 * i));
    add(tail, padding + 8);
    Sha1Digest digest;
    // Each state word is written big-endian, so the digest is 5 words times 4 bytes.
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<unsigned char>(state_[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

}  // namespace chd
