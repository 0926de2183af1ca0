// Reading a whole CHD on worker threads: a damaged hunk named, the receiver stopping, the data's
// SHA-1 checked.
#include <gtest/gtest.h>

#include "chd/hunk_map.h"
#include "tests/chd/chd_maker.h"

namespace {

using chdtest::Bytes;

class ChdReadAll : public ::testing::Test {
protected:
    void SetUp() override {
        if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed at " << chdtest::chdmanPath();
        std::string error;
        // 1200 sectors of 2048 bytes: 600 hunks of 4096.
        iso_ = chdtest::variedContent(1200 * 2048, 21);
        chd_ = chdtest::makeDvdChd(iso_, "huff", 4096, error);
        ASSERT_FALSE(chd_.empty()) << error;
    }
    Bytes iso_;
    Bytes chd_;
};

TEST_F(ChdReadAll, ADamagedHunkInTheMiddleIsNamedWithAnyNumberOfWorkers) {
    chdtest::MemorySource source(chd_);
    chd::Header header;
    std::vector<chd::HunkEntry> map;
    chd::Problem problem;
    ASSERT_TRUE(chd::readHeader(source, header, problem) && chd::readHunkMap(source, header, map, problem));
    // Two damaged hunks, far apart: the first in disc order is the one named.
    std::vector<uint32_t> damaged;
    // From hunk 300 on, two hunks at least 200 apart, each its own source and Huffman-coded, so
    // each change damages only its own hunk.
    for (uint32_t hunk = 300; hunk < map.size() && damaged.size() < 2; ++hunk) {
        bool farEnough = damaged.empty() || hunk >= damaged[0] + 200;
        if (farEnough && map[hunk].source == hunk && map[hunk].kind == chd::HunkKind::Codec0) damaged.push_back(hunk);
    }
    ASSERT_EQ(damaged.size(), 2u);
    Bytes chd = chd_;
    // One byte a third of the way into each hunk's compressed bytes.
    for (uint32_t hunk : damaged) chd[map[hunk].offset + map[hunk].length / 3] ^= 0x21;

    for (unsigned workers : {1u, 2u, 3u}) {
        SCOPED_TRACE(workers);
        auto disc = chdtest::openDisc(chd, problem);
        ASSERT_TRUE(disc) << problem.detail;
        size_t delivered = 0;
        bool read = disc->readAll(
            [&](const unsigned char* data, size_t count) {
                // Each piece must equal the ISO at its place: the pieces come in disc order and
                // undamaged.
                EXPECT_TRUE(std::equal(data, data + count, iso_.begin() + delivered));
                delivered += count;
                return true;
            },
            workers, problem);
        EXPECT_FALSE(read);
        EXPECT_EQ(problem.refusal, chd::Refusal::Damaged);
        // The damaged hunk nearer the start is named, even with workers that may reach the later
        // one first.
        EXPECT_EQ(problem.hunk, damaged[0]);
        // Nothing from the damaged hunk or after it is delivered.
        EXPECT_LE(delivered, size_t(damaged[0]) * 4096);
    }
}

TEST_F(ChdReadAll, AReceiverThatStopsStopsTheRead) {
    for (unsigned workers : {1u, 2u}) {
        chd::Problem problem;
        auto disc = chdtest::openDisc(chd_, problem);
        ASSERT_TRUE(disc) << problem.detail;
        int pieces = 0;
        // The receiver returns true for the first piece and false for the second; the read then
        // stops, with no third piece.
        EXPECT_FALSE(disc->readAll([&](const unsigned char*, size_t) { return ++pieces < 2; }, workers, problem));
        EXPECT_EQ(problem.refusal, chd::Refusal::Stopped);
        EXPECT_EQ(pieces, 2);
    }
}

TEST_F(ChdReadAll, DataThatDiffersFromTheHeadersSha1IsRefused) {
    Bytes chd = chd_;
    // Byte 71 lies inside the 20-byte SHA-1 at 64; the hunks decode as before, so the mismatch
    // names no hunk.
    chd[64 + 7] ^= 1;  // the data's SHA-1
    chd::Problem problem;
    auto disc = chdtest::openDisc(chd, problem);
    ASSERT_TRUE(disc) << problem.detail;
    EXPECT_TRUE(chdtest::readWhole(*disc, 2, problem).empty());
    EXPECT_EQ(problem.refusal, chd::Refusal::Damaged);
    EXPECT_EQ(problem.hunk, -1);
}

}  // namespace
