// The CRC-16 a CHD keeps for its hunk map and for every decoded hunk (CCITT: polynomial 0x1021,
// start 0xFFFF, most significant bit first, no final inversion).
#pragma once

#include <cstddef>
#include <cstdint>

namespace chd {

uint16_t crc16(const unsigned char* data, size_t count);

}  // namespace chd
