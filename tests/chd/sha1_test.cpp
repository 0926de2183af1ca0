// SHA-1 against the standard test vectors, fed whole and in uneven pieces.
#include "chd/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Turns each digest byte into two lowercase hex digits; the three-byte buffer holds the two digits
// and the null that snprintf writes.
std::string hex(const chd::Sha1Digest& digest) {
    std::string text;
    char pair[3];
    for (unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

TEST(Sha1, KnownVectorsWholeAndInPieces) {
    const std::string million(1000000, 'a');
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
        {million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.input.data());
        chd::Sha1 whole;
        whole.add(bytes, c.input.size());
        EXPECT_EQ(hex(whole.finish()), c.digest) << c.input.size() << " bytes whole";
        chd::Sha1 pieces;
        // Piece sizes run 1, 4, 13, 40, 121, 110, 77 and so on, always between 1 and 127, so
        // pieces start and end at many offsets within 64-byte blocks. The empty input adds nothing
        // before finish.
        for (size_t at = 0, piece = 1; at < c.input.size(); at += piece, piece = piece * 3 % 127 + 1)
            pieces.add(bytes + at, std::min(piece, c.input.size() - at));
        EXPECT_EQ(hex(pieces.finish()), c.digest) << c.input.size() << " bytes in pieces";
    }
}

}  // namespace
