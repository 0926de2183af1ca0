// Reading a CHD's bit streams (its compressed map, its "huff" hunks): most significant bit first,
// zeros past the end, with a count of what was read so an over-read is caught afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chd {

// Reads bits from `size` bytes at `data`, which the caller keeps alive.
class BitReader {
public:
    BitReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    // The next `bits` bits (0 to 32) without using them; zeros past the end.
    uint32_t peek(int bits) {
        if (bits <= 0) return 0;
        if (count_ < bits) refill();
        return static_cast<uint32_t>(buffer_ >> (64 - bits));
    }
    void skip(int bits) {
        if (bits <= 0) return;
        if (count_ < bits) refill();
        buffer_ <<= bits;
        count_ -= bits;
        consumed_ += static_cast<uint64_t>(bits);
    }
    uint32_t read(int bits) {
        uint32_t value = peek(bits);
        skip(bits);
        return value;
    }
    // Whether more bits were used than the bytes hold.
    bool overran() const { return consumed_ > static_cast<uint64_t>(size_) * 8; }

private:
    void refill() {
        while (count_ <= 56) {
            uint64_t byte = next_ < size_ ? data_[next_] : 0;
            ++next_;
            buffer_ |= byte << (56 - count_);
            count_ += 8;
        }
    }

    const unsigned char* data_;
    size_t size_;
    size_t next_ = 0;
    uint64_t buffer_ = 0;
    int count_ = 0;
    uint64_t consumed_ = 0;
};

}  // namespace chd
