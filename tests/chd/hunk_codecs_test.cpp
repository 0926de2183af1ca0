// The hunk codecs on hunks that chdman and the zstd tool made: each decodes to the bytes it holds.
#include "chd/hunk_codecs.h"

#include <gtest/gtest.h>

#include <lzma.h>

#include "tests/chd/hunk_samples.h"

namespace {

using hunk_samples::Bytes;
using hunk_samples::Sample;

void expectDecodes(const Sample& sample) {
    SCOPED_TRACE(sample.name);
    ASSERT_FALSE(sample.compressed.empty()) << "the tool made no compressed hunk";
    ASSERT_EQ(sample.decoded.size(), sample.hunkBytes);
    chd::HunkCodecs codecs(sample.hunkBytes);
    Bytes out(sample.hunkBytes, 0xA5);
    std::string why;
    // Twice: the second run goes through the state the first one left.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(codecs.decode(sample.codec, sample.compressed.data(), sample.compressed.size(), out.data(),
                                  out.size(), why))
            << why;
        EXPECT_TRUE(out == sample.decoded);
    }
}

TEST(HunkCodecs, ChdmanHunksDecodeToTheirInput) {
    if (hunk_samples::chdmanSamples().empty()) GTEST_SKIP() << "chdman is not installed";
    for (const Sample& sample : hunk_samples::chdmanSamples()) expectDecodes(sample);
}

TEST(HunkCodecs, ChdmanChoseBothFlacByteOrders) {
    if (hunk_samples::chdmanSamples().empty()) GTEST_SKIP() << "chdman is not installed";
    std::string marks;
    for (const Sample& sample : hunk_samples::chdmanSamples())
        if (sample.codec == chd::codecTag("flac") && !sample.compressed.empty()) marks += char(sample.compressed[0]);
    EXPECT_EQ(marks, "LB");
}

// chdman sets a frame's bit only when the sector's sync and stored parity check, by its own sums:
// the six sectors whose parity we wrote, not the one with a flipped Q byte, not the audio.
TEST(HunkCodecs, ChdmanAgreesWithOurSectorParity) {
    if (hunk_samples::chdmanSamples().empty()) GTEST_SKIP() << "chdman is not installed";
    for (const Sample& sample : hunk_samples::chdmanSamples()) {
        if (sample.codec != chd::codecTag("cdzl") && sample.codec != chd::codecTag("cdlz")) continue;
        SCOPED_TRACE(sample.name);
        ASSERT_FALSE(sample.compressed.empty());
        const bool mixed = sample.hunkBytes == 8 * hunk_samples::kFrameBytes;
        EXPECT_EQ(sample.compressed[0], mixed ? 0x3F : 0xFF);
    }
}

TEST(HunkCodecs, ZstdToolFramesDecodeToTheirInput) {
    if (hunk_samples::zstdSamples().empty()) GTEST_SKIP() << "the zstd tool is not installed";
    for (const Sample& sample : hunk_samples::zstdSamples()) expectDecodes(sample);
}

// The CHD encoder writes LZMA1 with lc 3, lp 0, pb 2 and no end marker; a stream with an end
// marker, or with other literal settings, is not one of its hunks.
TEST(HunkCodecs, LzmaHunksAreRawWithoutEndMarker) {
    const Bytes data = hunk_samples::words(6000, 3);
    struct Case {
        const char* name;
        lzma_vli filter;
        uint32_t lc, lp;
        bool decodes;
    };
    const Case cases[] = {
        {"no end marker", LZMA_FILTER_LZMA1EXT, 3, 0, true},
        {"end marker", LZMA_FILTER_LZMA1, 3, 0, false},
        {"lc 0 lp 2", LZMA_FILTER_LZMA1EXT, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lzma_options_lzma options{};
        ASSERT_FALSE(lzma_lzma_preset(&options, 9));
        options.dict_size = 8192;
        options.lc = c.lc;
        options.lp = c.lp;
        const lzma_filter filters[] = {{c.filter, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        Bytes packed(data.size() + 1024);
        size_t packedSize = 0;
        ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), packed.data(), &packedSize,
                                         packed.size()),
                  LZMA_OK);
        chd::HunkCodecs codecs(8192);
        Bytes out(data.size());
        std::string why;
        const bool decoded = codecs.decode(chd::codecTag("lzma"), packed.data(), packedSize, out.data(), out.size(), why);
        EXPECT_EQ(decoded && out == data, c.decodes) << why;
    }
}

}  // namespace
