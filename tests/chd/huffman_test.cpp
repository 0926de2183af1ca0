// The CHD's Huffman coding: which code lengths form a code, and the "huff" hunk codec on a hunk
// chdman coded, whole and damaged.
#include "chd/huffman.h"

#include <gtest/gtest.h>

#include "chd/hunk_map.h"
#include "tests/chd/chd_maker.h"

namespace {

using chdtest::Bytes;

TEST(Huffman, OnlyLengthsThatFormACodeAreTaken) {
    struct Case {
        std::vector<uint8_t> lengths;
        bool taken;
    } cases[] = {
        {{1, 2, 3, 3}, true},  {{2, 2, 2, 2}, true}, {{1, 0, 0, 0}, true},  // a single symbol
        {{1, 1, 1, 0}, false},                                              // more codes than one bit holds
        {{2, 2, 2, 0}, false},                                              // a code left over
        {{9, 1, 0, 0}, false},                                              // longer than the decoder's 8 bits
    };
    for (const Case& c : cases) {
        chd::HuffmanDecoder decoder(4, 8);
        EXPECT_EQ(decoder.setLengths(c.lengths), c.taken)
            << int(c.lengths[0]) << int(c.lengths[1]) << int(c.lengths[2]);
    }
}

TEST(Huffman, HuffHunkFromChdmanWholeAndDamaged) {
    if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed at " << chdtest::chdmanPath();
    std::string error;
    const Bytes iso = chdtest::variedContent(64 * 2048, 31);
    const Bytes chd = chdtest::makeDvdChd(iso, "huff", 4096, error);
    ASSERT_FALSE(chd.empty()) << error;
    chdtest::MemorySource source(chd);
    chd::Header header;
    std::vector<chd::HunkEntry> map;
    chd::Problem problem;
    ASSERT_TRUE(chd::readHeader(source, header, problem) && chd::readHunkMap(source, header, map, problem));
    uint32_t hunk = 0;  // the first text hunk chdman coded with "huff"
    while (hunk < map.size() && map[hunk].kind != chd::HunkKind::Codec0) ++hunk;
    ASSERT_LT(hunk, map.size());
    const Bytes coded(chd.begin() + map[hunk].offset, chd.begin() + map[hunk].offset + map[hunk].length);

    Bytes out(4096);
    ASSERT_TRUE(chd::decodeHuffHunk(coded.data(), coded.size(), out.data(), out.size(), error)) << error;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), iso.begin() + size_t(hunk) * 4096));

    struct Case {
        const char* what;
        Bytes input;
    } cases[] = {
        {"cut in half", Bytes(coded.begin(), coded.begin() + coded.size() / 2)},
        {"only the start of the tree", Bytes(coded.begin(), coded.begin() + 3)},
        {"nothing", Bytes()},
        {"all ones", Bytes(coded.size(), 0xFF)},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(chd::decodeHuffHunk(c.input.data(), c.input.size(), out.data(), out.size(), error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
