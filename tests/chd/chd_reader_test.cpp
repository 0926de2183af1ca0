// The CHD reader against CHDs chdman makes: every disc kind read back by offsets and whole, equal to
// what went in.
#include <gtest/gtest.h>

#include "chd/hunk_codecs.h"
#include "tests/chd/chd_maker.h"

namespace {

using chdtest::Bytes;

// Reads `disc` by offsets in pieces that cross hunk and sector edges, then whole with one and two
// workers, and compares every way with `expected`.
void expectDiscBytes(chd::Disc& disc, const Bytes& expected) {
    // The size is checked first because every buffer below is sized from `expected`.
    ASSERT_EQ(disc.size(), expected.size());
    chd::Problem problem;
    // The piece sizes are one byte, a sector less one, a whole sector, 5000 (which crosses
    // 4096-byte hunk edges) and 70000 (which spans many hunks).
    const size_t pieces[] = {1, 2047, 2048, 5000, 70000};
    for (size_t piece : pieces) {
        Bytes read(expected.size());
        for (size_t at = 0; at < expected.size(); at += piece) {
            // The last piece is clipped to what remains; with 1,228,800 bytes and pieces of 70000,
            // the last read at 1,190,000 asks for 38,800.
            size_t count = std::min(piece, expected.size() - at);
            // Each read lands at its own offset in `read`, so any hunk or sector mapping error
            // shows as a mismatch in the compare that follows.
            ASSERT_TRUE(disc.read(at, read.data() + at, count, problem)) << problem.detail << " at " << at;
        }
        ASSERT_TRUE(read == expected) << "pieces of " << piece;
    }
    for (unsigned workers : {1u, 2u}) {
        Bytes whole = chdtest::readWhole(disc, workers, problem);
        EXPECT_EQ(problem.refusal, chd::Refusal::None) << problem.detail;
        EXPECT_TRUE(whole == expected) << workers << " workers";
    }
    unsigned char byte;
    // A one-byte read that starts exactly at the end must fail: reads never reach past the disc's
    // size.
    EXPECT_FALSE(disc.read(expected.size(), &byte, 1, problem));
}

// One case: a label for the trace, the CHD's bytes, the bytes the disc must read as, and the kind
// the reader must report.
struct Made {
    const char* what;
    Bytes chd;
    Bytes expected;
    chd::DiscKind kind;
};

// Each case is opened from memory and checked for kind and bytes, under a trace naming the case.
void expectAllRead(const std::vector<Made>& cases) {
    for (const Made& made : cases) {
        SCOPED_TRACE(made.what);
        chd::Problem problem;
        auto disc = chdtest::openDisc(made.chd, problem);
        ASSERT_TRUE(disc) << problem.detail;
        EXPECT_EQ(disc->kind(), made.kind);
        expectDiscBytes(*disc, made.expected);
    }
}

TEST(ChdReader, DiscsWithoutOtherCodecsReadBackWhatWentIn) {
    if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed at " << chdtest::chdmanPath();
    // 600 sectors of 2048 bytes make 1,228,800 bytes, which is 300 hunks of 4096 in the DVD CHD.
    const Bytes iso = chdtest::variedContent(600 * 2048, 1);
    const Bytes track = chdtest::variedContent(301 * 2048, 2);  // 301 frames: padded to 304 in the CHD
    std::vector<Made> cases;
    // One error string is shared by every maker call and checked only once, after all the CHDs are
    // made, so a failed make stops the test before any read.
    std::string error;
    // Each disc kind is made twice, stored as is and Huffman-coded, so both hunk paths are read
    // back.
    for (const char* codecs : {"none", "huff"}) {
        cases.push_back({"DVD", chdtest::makeDvdChd(iso, codecs, 4096, error), iso, chd::DiscKind::Dvd});
        cases.push_back(
            {"CD MODE1/2048", chdtest::makeCdChd(track, "MODE1/2048", codecs, error), track, chd::DiscKind::Cd});
        // The CHD holds full 2352-byte frames built around `track`, yet the disc must read as the
        // 2048-byte user data alone.
        cases.push_back({"CD MODE1/2352",
                         chdtest::makeCdChd(chdtest::rawFramesAround(track), "MODE1/2352", codecs, error), track,
                         chd::DiscKind::Cd});
        cases.push_back({"hard disk", chdtest::makePlainChd(iso, "createhd -ss 2048", codecs, error), iso,
                         chd::DiscKind::HardDisk});
        cases.push_back(
            {"raw", chdtest::makePlainChd(iso, "createraw -hs 8192 -us 2048", codecs, error), iso, chd::DiscKind::Raw});
    }
    ASSERT_TRUE(error.empty()) << error;
    expectAllRead(cases);
}

// REAL CODECS: these run once the codecs are built in (skipped while HunkCodecs knows none).
TEST(ChdReaderRealCodecs, DiscsWithEveryCodecReadBackWhatWentIn) {
    if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed at " << chdtest::chdmanPath();
    // The test runs only when every tag is known; each four-letter name is copied into a
    // zero-ended array for codecTag.
    for (const char* tag : {"zlib", "lzma", "flac", "cdlz", "cdzl", "cdfl"})
        if (!chd::HunkCodecs::knows(chd::codecTag({tag[0], tag[1], tag[2], tag[3], 0})))
            GTEST_SKIP() << "codec " << tag << " is not built in yet";
    const Bytes iso = chdtest::variedContent(600 * 2048, 3);
    const Bytes track = chdtest::variedContent(301 * 2048, 4);
    std::vector<Made> cases;
    std::string error;
    for (const char* codecs : {"zlib", "lzma", "flac", "lzma,zlib,huff,flac"})
        cases.push_back({codecs, chdtest::makeDvdChd(iso, codecs, 4096, error), iso, chd::DiscKind::Dvd});
    cases.push_back({"CD default codecs", chdtest::makeCdChd(track, "MODE1/2048", "cdlz,cdzl,cdfl", error), track,
                     chd::DiscKind::Cd});
    cases.push_back({"raw CD default codecs",
                     chdtest::makeCdChd(chdtest::rawFramesAround(track), "MODE1/2352", "cdlz,cdzl,cdfl", error), track,
                     chd::DiscKind::Cd});
    ASSERT_TRUE(error.empty()) << error;
    expectAllRead(cases);
}

// Each CHD here is made and opened, and the reader must refuse it as an unsupported disc with a
// reason, rather than read it.
TEST(ChdReader, DiscsThatAreNotOneDataTrackOfSectorsAreRefused) {
    if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed at " << chdtest::chdmanPath();
    chdtest::TempFolder folder;
    const Bytes sectors = chdtest::variedContent(64 * 2352, 5);
    ASSERT_TRUE(chdtest::writeFile(folder.file("a.bin"), sectors));
    const std::string audioFirst =
        "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 MODE1/2352\n    INDEX 01 "
        "00:00:20\n";
    const std::string twoData =
        "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 MODE1/2352\n    INDEX 01 "
        "00:00:20\n";
    const std::string mode2 = "FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    const std::string storedPregap =
        "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 00 00:00:00\n    INDEX 01 00:00:10\n";
    // A null `create` means the disc is made by createcd from disc.cue; the hard-disk and raw
    // cases give their own chdman line.
    struct Case {
        const char* what;
        std::string cue;
        const char* create;
    } cases[] = {
        {"audio first", audioFirst, nullptr},
        {"two data tracks", twoData, nullptr},
        {"MODE2", mode2, nullptr},
        {"pregap frames stored before the data", storedPregap, nullptr},
        {"512-byte hard disk", "", "createhd -ss 512 -i a.bin -o out.chd -c none"},
        {"512-byte raw units", "", "createraw -hs 4096 -us 512 -i a.bin -o out.chd -c none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        std::string create = c.create ? c.create : "createcd -i disc.cue -o out.chd -c none";
        // disc.cue is written for every case, empty for the hard-disk and raw ones, which read
        // a.bin directly.
        ASSERT_TRUE(chdtest::writeFile(folder.file("disc.cue"), Bytes(c.cue.begin(), c.cue.end())));
        // "-f" lets chdman overwrite out.chd, since every case shares one folder.
        ASSERT_TRUE(chdtest::runChdman(folder, create + " -f", error)) << error;
        chd::Problem problem;
        EXPECT_FALSE(chdtest::openDisc(chdtest::readFile(folder.file("out.chd")), problem));
        EXPECT_EQ(problem.refusal, chd::Refusal::UnsupportedDisc) << problem.detail;
        // The refusal must carry a reason, not just the refusal kind.
        EXPECT_FALSE(problem.detail.empty());
    }
}

}  // namespace

namespace {

// CD track metadata as older CHDs hold it: text "CHTR" and binary "CHCD" records (track count,
// then type, subtype, data size, subcode size, frames, extra frames per track; type 0 is MODE1,
// 1 MODE1_RAW), put by chdman on a CHD of 2448-byte frames.
TEST(ChdReader, OlderCdTrackMetadataIsRead) {
    if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed at " << chdtest::chdmanPath();
    // 301 frames of track, padded to 304 stored frames, as chdman pads CD tracks.
    const uint32_t trackFrames = 301, storedFrames = 304;
    const Bytes sectors = chdtest::variedContent(trackFrames * 2048, 6);
    const Bytes raw = chdtest::rawFramesAround(sectors);
    auto record = [](uint32_t type) {
        Bytes value;
        // Seven 32-bit big-endian fields make 28 bytes: one track, the type, subtype 0, 2048 or
        // 2352 bytes of data, no subcode, 301 frames and no extra frames.
        for (uint32_t field : {1u, type, 0u, type == 0 ? 2048u : 2352u, 0u, trackFrames, 0u})
            for (int shift = 24; shift >= 0; shift -= 8) value.push_back(static_cast<unsigned char>(field >> shift));
        return value;
    };
    auto text = [](const std::string& type) {
        std::string value = "TRACK:1 TYPE:" + type + " SUBTYPE:NONE FRAMES:" + std::to_string(trackFrames);
        return Bytes(value.begin(), value.end() + 1);
    };
    struct Case {
        const char* tag;
        Bytes value;
        bool rawFrames;
    } cases[] = {
        {"CHCD", record(0), false},
        {"CHCD", record(1), true},
        {"CHTR", text("MODE1"), false},
        {"CHTR", text("MODE1_RAW"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + (c.rawFrames ? " raw" : ""));
        // Frames are 2448 bytes, 2352 of sector and 96 of subcode; the subcode and the three
        // padding frames stay zero.
        Bytes frames(size_t(storedFrames) * 2448, 0);
        for (uint32_t frame = 0; frame < trackFrames; ++frame) {
            // Raw cases store the full 2352-byte frames, the others only the 2048-byte user data
            // at the start of each frame.
            if (c.rawFrames)
                std::copy_n(raw.begin() + frame * 2352, 2352, frames.begin() + frame * 2448);
            else
                std::copy_n(sectors.begin() + frame * 2048, 2048, frames.begin() + frame * 2448);
        }
        chdtest::TempFolder folder;
        std::string error;
        ASSERT_TRUE(chdtest::writeFile(folder.file("frames.bin"), frames) &&
                    chdtest::writeFile(folder.file("value"), c.value));
        // A 19584-byte hunk holds 8 frames of 2448, so the 304 frames fill 38 hunks exactly.
        ASSERT_TRUE(
            chdtest::runChdman(folder, "createraw -i frames.bin -o out.chd -hs 19584 -us 2448 -c none", error) &&
            chdtest::runChdman(folder, std::string("addmeta -i out.chd --tag ") + c.tag + " --valuefile value", error))
            << error;
        chd::Problem problem;
        auto disc = chdtest::openDisc(chdtest::readFile(folder.file("out.chd")), problem);
        ASSERT_TRUE(disc) << problem.detail;
        EXPECT_EQ(disc->kind(), chd::DiscKind::Cd);
        // Whichever record was added and whichever frame layout it describes, the disc must read
        // as the 2048-byte sectors alone.
        expectDiscBytes(*disc, sectors);
    }
}

}  // namespace
