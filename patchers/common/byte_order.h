// Little-endian numbers read from bytes: disc structures and the tables inside the images.
#pragma once

#include <cstdint>

inline uint16_t readLe16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

inline uint32_t readLe32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

inline uint64_t readLe64(const unsigned char* at) {
    return readLe32(at) | static_cast<uint64_t>(readLe32(at + 4)) << 32;
}
