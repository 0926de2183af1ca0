// Damaged and unreadable CHDs: each refused with its reason (and its hunk where one is at fault),
// never a crash, a hang or wrong bytes.
#include <gtest/gtest.h>

#include <functional>

#include "chd/crc16.h"
#include "chd/hunk_codecs.h"
#include "chd/hunk_map.h"
#include "chd/sha1.h"
#include "tests/chd/chd_maker.h"

namespace {

using chd::Refusal;
using chdtest::Bytes;

// Writes the low `count` bytes of value, most significant first: 0x0102 with count 3 at 5 gives 00
// 01 02 at bytes 5 to 7.
void putBigEndian(Bytes& bytes, size_t at, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i, value >>= 8) bytes[at + i] = static_cast<unsigned char>(value);
}

// The inverse of putBigEndian: reads `count` bytes at `at`, most significant first.
uint64_t bigEndianAt(const Bytes& bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + i];
    return value;
}

// Appends bits most significant first, as the CHD's coded map holds them.
struct BitWriter {
    Bytes bytes;
    // Bits written so far; a new zero byte starts at each multiple of 8, so put(5, 4) on an empty
    // writer gives the byte 0x50 and used 4.
    int used = 0;
    void put(uint32_t value, int bits) {
        for (int bit = bits - 1; bit >= 0; --bit) {
            if (used % 8 == 0) bytes.push_back(0);
            if (value >> bit & 1) bytes.back() |= static_cast<unsigned char>(0x80 >> (used % 8));
            ++used;
        }
    }
};

// A hunk's map entry for chdOfHunks: stored as it is (kind 4) or a copy of hunk `target` (kind 5).
struct MapItem {
    uint32_t kind;
    // Only read for kind 5.
    uint32_t target;
};

// A CHD of 4096-byte hunks with a coded map written here, so that entries chdman never writes can be
// tried. Stored hunks take `stored` in turn; the header's data SHA-1 is that of the hunks in order.
Bytes chdOfHunks(const std::vector<Bytes>& stored, const std::vector<MapItem>& items) {
    const uint32_t hunkBytes = 4096;
    // Room for the 124-byte header, filled in at the end once the map offset is known.
    Bytes chd(124, 0);
    std::vector<Bytes> decoded;
    size_t next = 0;
    for (const MapItem& item : items) {
        // Stored hunks follow the header in order, each taking the next of `stored`.
        if (item.kind == 4) {
            chd.insert(chd.end(), stored[next].begin(), stored[next].end());
            decoded.push_back(stored[next++]);
        } else {
            // A target that is not an earlier hunk (itself, a later one or past the end) counts as
            // zeros in the SHA-1.
            decoded.push_back(item.target < decoded.size() ? decoded[item.target] : Bytes(hunkBytes, 0));
        }
    }
    // The kinds' tree: all 16 codes 4 bits long, so a kind is written as its 4-bit value.
    BitWriter bits;
    for (int symbol = 0; symbol < 16; ++symbol) bits.put(4, 4);
    // Every hunk's kind comes before any hunk's own fields in the coded stream.
    for (const MapItem& item : items) bits.put(item.kind, 4);
    Bytes entries;
    // The first stored hunk sits right after the header.
    uint64_t offset = 124;
    for (size_t hunk = 0; hunk < items.size(); ++hunk) {
        // An entry of 12 bytes: kind, 3-byte length, 6-byte offset and 2-byte CRC. The entries are
        // gathered only for the map's CRC and are never written to the file.
        Bytes entry(12, 0);
        entry[0] = static_cast<unsigned char>(items[hunk].kind);
        if (items[hunk].kind == 4) {
            uint16_t crc = chd::crc16(decoded[hunk].data(), hunkBytes);
            bits.put(crc, 16);
            putBigEndian(entry, 1, hunkBytes, 3);
            putBigEndian(entry, 4, offset, 6);
            putBigEndian(entry, 10, crc, 2);
            offset += hunkBytes;
        } else {
            // The target goes in 8 bits, as the self bits at 334 say, so a target of up to 255 can
            // be written, 200 included.
            bits.put(items[hunk].target, 8);
            putBigEndian(entry, 4, items[hunk].target, 6);
        }
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    const uint64_t mapOffset = chd.size();
    Bytes mapHead(16, 0);
    // Coded length, first hunk offset and the CRC of the expanded entries; the coded bits follow
    // this 16-byte head.
    putBigEndian(mapHead, 0, bits.bytes.size(), 4);
    putBigEndian(mapHead, 4, 124, 6);
    putBigEndian(mapHead, 10, chd::crc16(entries.data(), entries.size()), 2);
    mapHead[12] = 16;  // length bits (no coded hunks here)
    mapHead[13] = 8;   // self bits
    mapHead[14] = 8;   // parent bits
    chd.insert(chd.end(), mapHead.begin(), mapHead.end());
    chd.insert(chd.end(), bits.bytes.begin(), bits.bytes.end());

    std::memcpy(chd.data(), "MComprHD", 8);
    // Header length 124, version 5, codec "huff", logical size, map offset, hunk bytes and unit
    // bytes. The metadata offset at 48 stays 0.
    putBigEndian(chd, 8, 124, 4);
    putBigEndian(chd, 12, 5, 4);
    putBigEndian(chd, 16, chd::codecTag("huff"), 4);
    putBigEndian(chd, 32, uint64_t(items.size()) * hunkBytes, 8);
    putBigEndian(chd, 40, mapOffset, 8);
    putBigEndian(chd, 56, hunkBytes, 4);
    putBigEndian(chd, 60, 2048, 4);
    chd::Sha1 sha1;
    for (const Bytes& hunk : decoded) sha1.add(hunk.data(), hunk.size());
    chd::Sha1Digest digest = sha1.finish();
    // The data's SHA-1 goes at byte 64 of the header.
    std::copy(digest.begin(), digest.end(), chd.begin() + 64);
    return chd;
}

struct Outcome {
    Refusal refusal;
    int64_t hunk;  // kAnyHunk: the map entry where its decoding went wrong may be named or not
};
// Distinct from -1, which the cases use where no hunk is to be named.
constexpr int64_t kAnyHunk = -2;

// Opens `chd`, then reads all of it by offsets and whole: the first refusal met, or None.
Outcome readEverything(const Bytes& chd) {
    chd::Problem problem;
    auto disc = chdtest::openDisc(chd, problem);
    // A refusal at opening ends the run; the reads are never tried.
    if (!disc) return {problem.refusal, problem.hunk};
    Bytes buffer(disc->size());
    // A read by offset of the whole disc in one call, then a readAll on 2 workers, so both ways of
    // reading meet the same damage.
    if (!disc->read(0, buffer.data(), buffer.size(), problem)) return {problem.refusal, problem.hunk};
    chdtest::readWhole(*disc, 2, problem);
    return {problem.refusal, problem.hunk};
}

TEST(ChdDamage, CraftedMapsAreReadOrRefused) {
    std::vector<Bytes> hunks;
    // Three different 4096-byte hunks, from seeds 100 to 102.
    for (uint32_t seed = 0; seed < 3; ++seed) hunks.push_back(chdtest::variedContent(4096, 100 + seed));
    struct Case {
        const char* what;
        std::vector<MapItem> items;
        Outcome expected;
    } cases[] = {
        {"copies of earlier hunks, a copy of a copy", {{4, 0}, {4, 0}, {5, 0}, {5, 2}, {4, 0}}, {Refusal::None, -1}},
        {"a hunk copying itself", {{4, 0}, {5, 1}, {4, 0}}, {Refusal::Damaged, 1}},
        {"two hunks copying each other", {{4, 0}, {5, 2}, {5, 1}}, {Refusal::Damaged, 1}},
        {"a copy of a hunk past the end", {{4, 0}, {5, 200}}, {Refusal::Damaged, 1}},
        {"a hunk from a parent", {{4, 0}, {6, 0}, {4, 0}}, {Refusal::NeedsParent, 1}},
        {"an unknown kind", {{4, 0}, {14, 0}}, {Refusal::Damaged, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = readEverything(chdOfHunks(hunks, c.items));
        EXPECT_EQ(outcome.refusal, c.expected.refusal);
        EXPECT_EQ(outcome.hunk, c.expected.hunk);
    }
    // The copies give their source's bytes.
    chd::Problem problem;
    // Hunk 3 is a copy of a copy of hunk 0, so its bytes must be those of hunks[0].
    auto disc = chdtest::openDisc(chdOfHunks(hunks, cases[0].items), problem);
    ASSERT_TRUE(disc) << problem.detail;
    Bytes copied(4096);
    ASSERT_TRUE(disc->read(3 * 4096, copied.data(), copied.size(), problem)) << problem.detail;
    EXPECT_TRUE(copied == hunks[0]);
}

// Where chdman put hunk `hunk` of `chd` (compressed map), through the reader's own map.
chd::HunkEntry entryOf(const Bytes& chd, uint32_t hunk) {
    // Each call reads the header and the whole map again.
    chdtest::MemorySource source(chd);
    chd::Header header;
    std::vector<chd::HunkEntry> map;
    chd::Problem problem;
    EXPECT_TRUE(chd::readHeader(source, header, problem) && chd::readHunkMap(source, header, map, problem));
    return hunk < map.size() ? map[hunk] : chd::HunkEntry{};
}

TEST(ChdDamage, ChangedBytesInAChdmanChdAreRefused) {
    if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed at " << chdtest::chdmanPath();
    std::string error;
    // 400 sectors of 2048 bytes make 200 hunks of 4096.
    const Bytes good = chdtest::makeDvdChd(chdtest::variedContent(400 * 2048, 11), "huff", 4096, error);
    ASSERT_FALSE(good.empty()) << error;
    ASSERT_EQ(readEverything(good).refusal, Refusal::None);
    // The header's map offset is at 40 and its metadata offset at 48, as chdOfHunks also writes
    // them.
    const uint64_t mapOffset = bigEndianAt(good, 40, 8);
    const uint64_t metaOffset = bigEndianAt(good, 48, 8);
    // A hunk in the middle that is its own source and Huffman-coded.
    uint32_t damagedHunk = 100;
    // From hunk 100 on, the first hunk that is its own source and Huffman-coded, so changing its
    // bytes damages only itself.
    while (entryOf(good, damagedHunk).source != damagedHunk || entryOf(good, damagedHunk).kind != chd::HunkKind::Codec0)
        ++damagedHunk;
    const chd::HunkEntry damagedEntry = entryOf(good, damagedHunk);

    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        Outcome expected;
    } cases[] = {
        {"signature", [](Bytes& b) { b[0] = 'X'; }, {Refusal::NotChd, -1}},
        {"version 4", [](Bytes& b) { putBigEndian(b, 12, 4, 4); }, {Refusal::OldVersion, -1}},
        {"version 6", [](Bytes& b) { putBigEndian(b, 12, 6, 4); }, {Refusal::NewerVersion, -1}},
        {"header length", [](Bytes& b) { putBigEndian(b, 8, 108, 4); }, {Refusal::Damaged, -1}},
        {"parent SHA-1 set", [](Bytes& b) { b[110] = 1; }, {Refusal::NeedsParent, -1}},
        {"unknown codec",
         [](Bytes& b) { putBigEndian(b, 16, chd::codecTag("abcd"), 4); },
         {Refusal::UnsupportedDisc, -1}},
        {"hunk size 0", [](Bytes& b) { putBigEndian(b, 56, 0, 4); }, {Refusal::Damaged, -1}},
        {"hunk size not whole units", [](Bytes& b) { putBigEndian(b, 56, 3000, 4); }, {Refusal::Damaged, -1}},
        {"hunk size 2 MiB", [](Bytes& b) { putBigEndian(b, 56, 2u << 20, 4); }, {Refusal::Damaged, -1}},
        {"unit size 0", [](Bytes& b) { putBigEndian(b, 60, 0, 4); }, {Refusal::Damaged, -1}},
        {"logical size of 2^40 hunks",
         [](Bytes& b) { putBigEndian(b, 32, uint64_t(1) << 52, 8); },
         {Refusal::Damaged, -1}},
        {"logical size one hunk more",
         [](Bytes& b) { putBigEndian(b, 32, bigEndianAt(b, 32, 8) + 4096, 8); },
         {Refusal::Damaged, kAnyHunk}},
        {"map offset past the end", [](Bytes& b) { putBigEndian(b, 40, b.size() + 5, 8); }, {Refusal::Damaged, -1}},
        {"metadata offset past the end", [](Bytes& b) { putBigEndian(b, 48, b.size(), 8); }, {Refusal::Damaged, -1}},
        {"metadata chain loops",
         [&](Bytes& b) { putBigEndian(b, metaOffset + 8, metaOffset, 8); },
         {Refusal::Damaged, -1}},
        {"metadata value past the end",
         [&](Bytes& b) { putBigEndian(b, metaOffset + 5, 0xFFFFFF, 3); },
         {Refusal::Damaged, -1}},
        {"map's coded length",
         [&](Bytes& b) { putBigEndian(b, mapOffset, 1u << 30, 4); },
         {Refusal::Damaged, kAnyHunk}},
        {"map's first hunk offset", [&](Bytes& b) { b[mapOffset + 9] ^= 4; }, {Refusal::Damaged, kAnyHunk}},
        {"map's CRC", [&](Bytes& b) { b[mapOffset + 11] ^= 1; }, {Refusal::Damaged, kAnyHunk}},
        {"map's coded bytes", [&](Bytes& b) { b[mapOffset + 30] ^= 0x5A; }, {Refusal::Damaged, kAnyHunk}},
        {"file cut inside the map", [](Bytes& b) { b.resize(b.size() - 3); }, {Refusal::Damaged, kAnyHunk}},
        {"file cut in half", [](Bytes& b) { b.resize(b.size() / 2); }, {Refusal::Damaged, -1}},
        {"file cut inside the header", [](Bytes& b) { b.resize(100); }, {Refusal::Damaged, -1}},
        {"a hunk's bytes",
         [&](Bytes& b) { b[damagedEntry.offset + damagedEntry.length / 2] ^= 0x10; },
         {Refusal::Damaged, damagedHunk}},
    };
    // Each case changes its own copy of the good CHD, so the cases never add up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes chd = good;
        c.change(chd);
        Outcome outcome = readEverything(chd);
        EXPECT_EQ(outcome.refusal, c.expected.refusal);
        // kAnyHunk leaves the named hunk unchecked: either -1 or the entry where the decoding
        // failed is accepted.
        if (c.expected.hunk != kAnyHunk) {
            EXPECT_EQ(outcome.hunk, c.expected.hunk);
        }
    }
}

TEST(ChdDamage, PlainMapEntriesOutsideTheFileAreRefused) {
    if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed at " << chdtest::chdmanPath();
    std::string error;
    const Bytes good = chdtest::makeDvdChd(chdtest::variedContent(100 * 2048, 12), "none", 4096, error);
    ASSERT_FALSE(good.empty()) << error;
    ASSERT_EQ(readEverything(good).refusal, Refusal::None);
    const uint64_t mapOffset = bigEndianAt(good, 40, 8);
    Bytes chd = good;
    // The value is the number of whole hunks in the file, so the hunk it points at ends past the
    // last byte however the size divides.
    putBigEndian(chd, mapOffset + 7 * 4, good.size() / 4096, 4);  // hunk 7 just past the end
    Outcome outcome = readEverything(chd);
    EXPECT_EQ(outcome.refusal, Refusal::Damaged);
    EXPECT_EQ(outcome.hunk, 7);
}

}  // namespace

namespace {

// Any byte of a CHD changed: refused, or read to exactly the bytes that went in.
TEST(ChdDamage, RandomChangesAreRefusedOrChangeNothing) {
    if (!chdtest::haveChdman()) GTEST_SKIP() << "chdman is not installed at " << chdtest::chdmanPath();
    std::string error;
    const Bytes iso = chdtest::variedContent(96 * 2048, 13);
    const Bytes good = chdtest::makeDvdChd(iso, "huff", 4096, error);
    ASSERT_FALSE(good.empty()) << error;
    // A fixed seed makes the 300 changes the same on every run.
    std::mt19937 random(2026);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes chd = good;
        size_t at = random() % chd.size();
        // XOR with a value from 1 to 255, so the byte always changes.
        chd[at] ^= static_cast<unsigned char>(1 + random() % 255);
        chd::Problem problem;
        auto disc = chdtest::openDisc(chd, problem);
        // When opening fails, no read is tried; either failure leaves its refusal in problem.
        Bytes whole = disc ? chdtest::readWhole(*disc, 2, problem) : Bytes();
        if (problem.refusal != Refusal::None) {
            ++refused;
            continue;
        }
        EXPECT_TRUE(whole == iso) << "byte " << at << " changed, read without a refusal, but the bytes differ";
    }
    // More than a third of the changes must be refused.
    EXPECT_GT(refused, 100);
}

}  // namespace
