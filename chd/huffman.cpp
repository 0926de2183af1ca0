// Canonical Huffman decoding as the CHD format defines it: longer codes take the lower code values,
// codes of one length follow the symbol order.
#include "chd/huffman.h"

#include <algorithm>

namespace chd {

// fastBits_ is capped at 10: (256, 16) gets a 1024-entry table, while (16, 8) gets 256 entries
// that hold every code.
HuffmanDecoder::HuffmanDecoder(int codeCount, int maxBits)
    : codeCount_(codeCount),
      maxBits_(maxBits),
      fastBits_(std::min(maxBits, kFastBits)),
      lengths_(static_cast<size_t>(codeCount), 0) {}

bool HuffmanDecoder::setLengths(const std::vector<uint8_t>& lengths) {
    if (lengths.size() != lengths_.size()) return false;
    lengths_ = lengths;
    return assignCodes();
}

// Length 0 is counted in histogram[0] but never given a code; rejecting lengths above maxBits_
// also keeps every index within 16.
bool HuffmanDecoder::assignCodes() {
    uint32_t histogram[17] = {};
    for (uint8_t length : lengths_) {
        if (length > maxBits_) return false;
        ++histogram[length];
    }
    // From the longest length down, each length's codes start where the longer ones ended, halved.
    uint32_t start = 0;
    // Lengths {1, 2, 2} with maxBits 2: length 2 spans 0 to 2, so its codes are 00 and 01, and
    // start becomes 1. Length 1 then spans 1 to 2, so its code is 1. An odd count above length 1
    // leaves a code without a sibling and is rejected.
    for (int length = maxBits_; length > 0; --length) {
        uint32_t end = start + histogram[length];
        if (end > (1u << length)) return false;
        if (length != 1 && (end & 1)) return false;
        firstCode_[length] = start;
        codesOfLength_[length] = histogram[length];
        start = end >> 1;
    }
    // symbolsByCode_ groups symbols by ascending length; scanning symbols in order keeps each
    // length's symbols ascending, matching its codes.
    uint32_t position = 0;
    for (int length = 1; length <= maxBits_; ++length) {
        symbolStart_[length] = position;
        position += codesOfLength_[length];
    }
    symbolsByCode_.assign(position, 0);
    uint32_t next[17];
    std::copy(std::begin(symbolStart_), std::end(symbolStart_), next);
    for (int symbol = 0; symbol < codeCount_; ++symbol)
        if (lengths_[symbol] > 0) symbolsByCode_[next[lengths_[symbol]]++] = static_cast<uint16_t>(symbol);

    // Each code of length L fills 2^(fastBits-L) entries from code << spread, one for every
    // fastBits-bit prefix that starts with it. A length is never 0, so 0 can mean "not here".
    fastTable_.assign(size_t(1) << fastBits_, 0);
    for (int length = 1; length <= fastBits_; ++length) {
        int spread = fastBits_ - length;
        for (uint32_t i = 0; i < codesOfLength_[length]; ++i) {
            uint32_t code = firstCode_[length] + i;
            uint16_t entry = static_cast<uint16_t>(symbolsByCode_[symbolStart_[length] + i] << 5 | length);
            std::fill_n(fastTable_.begin() + (size_t(code) << spread), size_t(1) << spread, entry);
        }
    }
    return true;
}

bool HuffmanDecoder::decode(BitReader& bits, uint32_t& symbol) const {
    uint16_t entry = fastTable_[bits.peek(fastBits_)];
    if (entry != 0) {
        bits.skip(entry & 31);
        symbol = entry >> 5;
        return true;
    }
    for (int length = fastBits_ + 1; length <= maxBits_; ++length) {
        // Values below firstCode_ wrap to a huge unsigned index and fail the count check, so each
        // length accepts only its own code range.
        uint32_t index = bits.peek(length) - firstCode_[length];
        if (index < codesOfLength_[length]) {
            bits.skip(length);
            symbol = symbolsByCode_[symbolStart_[length] + index];
            return true;
        }
    }
    return false;
}

bool HuffmanDecoder::importRunLengthTree(BitReader& bits) {
    // The field width follows maxBits: 16 gives 5 bits, the map's 8 gives 4, and anything else 3.
    int fieldBits = maxBits_ >= 16 ? 5 : maxBits_ >= 8 ? 4 : 3;
    int symbol = 0;
    while (symbol < codeCount_) {
        uint32_t length = bits.read(fieldBits);
        if (length != 1) {
            lengths_[symbol++] = static_cast<uint8_t>(length);
            continue;
        }
        // A 1 escapes: 1 again is a real length of 1, anything else repeats that length.
        length = bits.read(fieldBits);
        if (length == 1) {
            lengths_[symbol++] = 1;
            continue;
        }
        // Fields 1, 4, 2 give five symbols of length 4; a run past codeCount_ fails instead of
        // writing out of range.
        uint32_t repeat = bits.read(fieldBits) + 3;
        if (repeat > static_cast<uint32_t>(codeCount_ - symbol)) return false;
        for (; repeat > 0; --repeat) lengths_[symbol++] = static_cast<uint8_t>(length);
    }
    // Lengths above maxBits_ from the fields are rejected in assignCodes.
    return !bits.overran() && assignCodes();
}

bool HuffmanDecoder::importHuffmanTree(BitReader& bits) {
    // The small tree's lengths: the first one, then from a starting symbol 3-bit fields, a 7 ending them.
    std::vector<uint8_t> smallLengths(24, 0);
    smallLengths[0] = static_cast<uint8_t>(bits.read(3));
    uint32_t start = bits.read(3) + 1;
    uint32_t field = 0;
    for (uint32_t index = 1; index < 24; ++index) {
        // Indices below `start` keep length 0; once a 7 is read, every later index stays 0.
        if (index < start || field == 7) continue;
        field = bits.read(3);
        smallLengths[index] = static_cast<uint8_t>(field == 7 ? 0 : field);
    }
    // The 3-bit fields give lengths up to 6, which fits this small tree's maxBits of 6.
    HuffmanDecoder small(24, 6);
    if (!small.setLengths(smallLengths)) return false;

    int repeatBits = 0;
    // The bit width of codeCount-9: for 256 that is 247, so 8 bits.
    for (uint32_t rest = static_cast<uint32_t>(codeCount_ - 9); rest != 0; rest >>= 1) ++repeatBits;
    // Small symbol 0 repeats the last length; any other is a length plus one.
    uint8_t last = 0;
    int symbol = 0;
    while (symbol < codeCount_) {
        uint32_t value;
        if (!small.decode(bits, value)) return false;
        if (value != 0) {
            last = static_cast<uint8_t>(value - 1);
            lengths_[symbol++] = last;
            continue;
        }
        // Repeats run from 2 to 9, and 9 takes repeatBits more; the run stops at codeCount_ rather
        // than failing. A leading repeat writes zeros, because `last` starts at 0.
        uint32_t repeat = bits.read(3) + 2;
        if (repeat == 9) repeat += bits.read(repeatBits);
        for (; repeat > 0 && symbol < codeCount_; --repeat) lengths_[symbol++] = last;
        if (bits.overran()) return false;
    }
    return !bits.overran() && assignCodes();
}

bool decodeHuffHunk(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize, std::string& why) {
    BitReader bits(in, inSize);
    HuffmanDecoder decoder(256, 16);
    if (!decoder.importHuffmanTree(bits)) {
        why = "huff: damaged code tree";
        return false;
    }
    for (size_t i = 0; i < outSize; ++i) {
        uint32_t symbol;
        if (!decoder.decode(bits, symbol)) {
            why = "huff: a code matches no byte";
            return false;
        }
        out[i] = static_cast<unsigned char>(symbol);
    }
    // Checked once after every byte is decoded; codes that ran past the input fail the hunk here.
    if (bits.overran()) {
        why = "huff: the hunk's bits run out";
        return false;
    }
    return true;
}

}  // namespace chd
