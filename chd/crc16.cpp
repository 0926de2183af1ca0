// CRC-16/CCITT of the CHD map and hunks, a byte at a time through a table.
#include "chd/crc16.h"

#include <array>

namespace chd {

namespace {

std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t value = static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            value = static_cast<uint16_t>((value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1);
        table[byte] = value;
    }
    return table;
}

}  // namespace

uint16_t crc16(const unsigned char* data, size_t count) {
    static const std::array<uint16_t, 256> table = makeTable();
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) crc = static_cast<uint16_t>(crc << 8 ^ table[(crc >> 8 ^ data[i]) & 0xFF]);
    return crc;
}

}  // namespace chd
