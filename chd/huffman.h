// The CHD's own Huffman coding: canonical codes rebuilt from code lengths, the two ways a CHD stores
// those lengths, and the "huff" hunk codec built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chd/bit_reader.h"

namespace chd {

// Decodes symbols 0..codeCount-1 whose codes are at most maxBits (1 to 16) long. The code lengths
// come from one of the two imports; every function fails by its result on damaged input.
class HuffmanDecoder {
public:
    HuffmanDecoder(int codeCount, int maxBits);

    // Lengths stored as fixed-width fields with a run code (the hunk map's tree); false when they
    // overrun the symbol count or do not form a code.
    bool importRunLengthTree(BitReader& bits);
    // Lengths themselves Huffman-coded by a small tree of 24 symbols (the "huff" codec's tree);
    // false when they are damaged or do not form a code.
    bool importHuffmanTree(BitReader& bits);
    // Sets the lengths directly (0: no code); false when they do not form a code.
    bool setLengths(const std::vector<uint8_t>& lengths);

    // The next symbol; false when the bits match no code.
    bool decode(BitReader& bits, uint32_t& symbol) const;

private:
    bool assignCodes();

    static constexpr int kFastBits = 10;
    int codeCount_;
    int maxBits_;
    int fastBits_;
    std::vector<uint8_t> lengths_;
    // Per length: the first code, how many codes, where their symbols start in symbolsByCode_.
    uint32_t firstCode_[17] = {};
    uint32_t codesOfLength_[17] = {};
    uint32_t symbolStart_[17] = {};
    std::vector<uint16_t> symbolsByCode_;
    // The first fastBits_ bits -> symbol << 5 | length, or 0 for a longer code or none.
    std::vector<uint16_t> fastTable_;
};

// Decodes a "huff" hunk: `inSize` bytes at `in` into exactly `outSize` bytes at `out`; false, with
// the reason in `why`, when the tree or the codes are damaged or the input runs out.
bool decodeHuffHunk(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize, std::string& why);

}  // namespace chd
