// Mode 1 sector parity: two Reed-Solomon product codes over GF(2^8) (x^8+x^4+x^3+x^2+1), each
// vector closed by two parity bytes that make both syndromes (plain sum, and sum weighted by
// powers of alpha) zero.
#include "chd/cd_ecc.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace chd {
namespace {

constexpr size_t kParityRegionStart = 12;  // the parity covers everything after the sync pattern
constexpr size_t kPParityAt = 2076;
constexpr size_t kQParityAt = 2248;
constexpr size_t kPVectors = 86;     // one per byte column of the 2064 bytes seen as 24 rows
constexpr size_t kPDataBytes = 24;
constexpr size_t kQVectors = 52;     // diagonals through the 2236 bytes that P parity completes
constexpr size_t kQDataBytes = 43;
constexpr size_t kQRegionWords = 1118;

// Multiplication by alpha (x) in GF(2^8) modulo x^8+x^4+x^3+x^2+1.
uint8_t timesAlpha(uint8_t value) {
    return static_cast<uint8_t>((value << 1) ^ ((value & 0x80) ? 0x1D : 0));
}

struct GaloisTables {
    std::array<uint8_t, 256> exp{};
    std::array<uint8_t, 256> log{};
    GaloisTables() {
        uint8_t value = 1;
        for (unsigned power = 0; power < 255; ++power) {
            exp[power] = value;
            log[value] = static_cast<uint8_t>(power);
            value = timesAlpha(value);
        }
    }
    uint8_t times(uint8_t a, uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        return exp[(log[a] + log[b]) % 255];
    }
};

const GaloisTables& galois() {
    static const GaloisTables tables;
    return tables;
}

// The two parity bytes closing a vector of `count` data bytes, the i-th at sector[offsetOf(i)]:
// with n = count + 2 bytes in all, sum(v) = 0 and sum(alpha^(n-1-i) * v_i) = 0.
template <typename OffsetOf>
void parityOfVector(const unsigned char* sector, size_t count, OffsetOf offsetOf, uint8_t& first,
                    uint8_t& second) {
    const GaloisTables& gf = galois();
    uint8_t plainSum = 0;
    uint8_t weightedSum = 0;  // Horner: sum(alpha^(count-1-i) * v_i)
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = sector[offsetOf(i)];
        plainSum ^= byte;
        weightedSum = static_cast<uint8_t>(timesAlpha(weightedSum) ^ byte);
    }
    weightedSum = timesAlpha(timesAlpha(weightedSum));  // the two parity places after the data
    // first * alpha + second = weightedSum and first + second = plainSum, so
    // first = (plainSum + weightedSum) / (1 + alpha).
    const uint8_t inverseOfOnePlusAlpha = gf.exp[(255 - gf.log[3]) % 255];
    first = gf.times(static_cast<uint8_t>(plainSum ^ weightedSum), inverseOfOnePlusAlpha);
    second = static_cast<uint8_t>(plainSum ^ first);
}

void pParity(const unsigned char* sector, size_t column, uint8_t& first, uint8_t& second) {
    parityOfVector(sector, kPDataBytes,
                   [column](size_t row) { return kParityRegionStart + column + kPVectors * row; }, first,
                   second);
}

void qParity(const unsigned char* sector, size_t diagonal, uint8_t& first, uint8_t& second) {
    // Diagonals run over 16-bit words; the even and the odd bytes of a word form separate vectors.
    const size_t wordDiagonal = diagonal / 2;
    const size_t byteInWord = diagonal % 2;
    parityOfVector(sector, kQDataBytes,
                   [wordDiagonal, byteInWord](size_t step) {
                       const size_t word = (43 * wordDiagonal + 44 * step) % kQRegionWords;
                       return kParityRegionStart + 2 * word + byteInWord;
                   },
                   first, second);
}

}  // namespace

void writeCdSectorParity(unsigned char* sector) {
    // P first: Q's diagonals run through the P parity bytes.
    for (size_t column = 0; column < kPVectors; ++column) {
        uint8_t first = 0, second = 0;
        pParity(sector, column, first, second);
        sector[kPParityAt + column] = first;
        sector[kPParityAt + kPVectors + column] = second;
    }
    for (size_t diagonal = 0; diagonal < kQVectors; ++diagonal) {
        uint8_t first = 0, second = 0;
        qParity(sector, diagonal, first, second);
        sector[kQParityAt + diagonal] = first;
        sector[kQParityAt + kQVectors + diagonal] = second;
    }
}

bool cdSectorParityMatches(const unsigned char* sector) {
    for (size_t column = 0; column < kPVectors; ++column) {
        uint8_t first = 0, second = 0;
        pParity(sector, column, first, second);
        if (sector[kPParityAt + column] != first || sector[kPParityAt + kPVectors + column] != second)
            return false;
    }
    for (size_t diagonal = 0; diagonal < kQVectors; ++diagonal) {
        uint8_t first = 0, second = 0;
        qParity(sector, diagonal, first, second);
        if (sector[kQParityAt + diagonal] != first || sector[kQParityAt + kQVectors + diagonal] != second)
            return false;
    }
    return true;
}

}  // namespace chd
