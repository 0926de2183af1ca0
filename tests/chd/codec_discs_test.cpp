// Whole CHDs that chdman compresses with each codec, read back through the container: every byte
// of the image, under the hunks' CRC-16 and the data's SHA-1.
#include <gtest/gtest.h>

#include "tests/chd/chd_maker.h"
#include "tests/chd/hunk_samples.h"

namespace {

using chdtest::Bytes;

// Mode 1 sectors with their sync, header and parity, as a MODE1/2352 track holds them, user data
// from `content`.
Bytes mode1Track(const Bytes& content) {
    Bytes track;
    for (unsigned sector = 0; sector * 2048 < content.size(); ++sector) {
        Bytes raw = hunk_samples::mode1Sector(sector);
        std::copy(content.begin() + sector * 2048, content.begin() + (sector + 1) * 2048, raw.begin() + 16);
        chd::writeCdSectorParity(raw.data());
        track.insert(track.end(), raw.begin(), raw.end());
    }
    return track;
}

// What the disc reads as: the whole image, through readAll (SHA-1 checked) and through read.
void expectReadsAs(const Bytes& chd, const Bytes& expected, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(chd.empty());
    chd::Problem problem;
    auto disc = chdtest::openDisc(chd, problem);
    ASSERT_TRUE(disc) << problem.detail;
    ASSERT_EQ(disc->size(), expected.size());
    EXPECT_TRUE(chdtest::readWhole(*disc, 2, problem) == expected) << problem.detail << " hunk " << problem.hunk;
    Bytes some(5000);
    ASSERT_TRUE(disc->read(expected.size() / 3, some.data(), some.size(), problem)) << problem.detail;
    EXPECT_TRUE(std::equal(some.begin(), some.end(), expected.begin() + expected.size() / 3));
}

TEST(CodecDiscs, RawChdsWithEachCodec) {
    if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed";
    const Bytes image = chdtest::variedContent(96 * 1024, 11);
    for (const char* codecs : {"zlib", "lzma", "flac", "lzma,zlib,flac"}) {
        std::string error;
        expectReadsAs(chdtest::makePlainChd(image, "createraw -hs 4096 -us 2048", codecs, error), image,
                      std::string(codecs) + error);
    }
}

TEST(CodecDiscs, CdChdsWithEachCodec) {
    if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed";
    // 320 sectors: chdman 0.251 cannot open the CD CHDs it makes of only a few hunks.
    const Bytes content = chdtest::variedContent(320 * 2048, 12);
    for (const char* codecs : {"cdzl", "cdlz", "cdfl", "cdlz,cdzl,cdfl"}) {
        std::string error;
        expectReadsAs(chdtest::makeCdChd(mode1Track(content), "MODE1/2352", codecs, error), content,
                      std::string(codecs) + error);
    }
}

}  // namespace
