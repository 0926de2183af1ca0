// The error-correcting parity (P and Q) of a Mode 1 CD-ROM sector, which CHD's CD codecs drop and rebuild.
#pragma once

#include <cstddef>

namespace chd {

constexpr size_t kCdSectorBytes = 2352;

// Writes the 172 P-parity bytes (at 2076) and the 104 Q-parity bytes (at 2248) of the 2352-byte
// `sector` from its bytes 12 to 2075 (header, user data, EDC, zero fill), as a CD-ROM's Mode 1
// sector carries them. The caller owns the sector.
void writeCdSectorParity(unsigned char* sector);

// Whether the P and Q parity stored in the 2352-byte `sector` are the ones its bytes call for.
bool cdSectorParityMatches(const unsigned char* sector);

}  // namespace chd
