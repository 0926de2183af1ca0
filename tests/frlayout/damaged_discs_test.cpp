// Disc images that xorriso and genisoimage write, then damaged as a scratched disc or a bad dump
// would be: each is refused with a message naming what is wrong, or, for names, read right, or
// refused naming the file where libcdio cannot give its name as written.
#include "frlayout/disc/disc_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "tests/support/scratch_folder.h"
#include "disc_tools.h"

namespace {

using Bytes = std::vector<unsigned char>;
// The sector size of both ISO 9660 and UDF images; every sector number below is multiplied by it
// to give a byte offset.
constexpr size_t kSector = 2048;

uint32_t le32(const Bytes& b, size_t at) {
    // The top byte is widened before it is shifted by 24, since shifting a byte promoted to int
    // into the sign bit would overflow.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void putLe32(Bytes& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
// ISO 9660 writes its numbers twice: little-endian, then big-endian.
void putBoth32(Bytes& b, size_t at, uint32_t value) {
    putLe32(b, at, value);
    // The four bytes after the little-endian copy take the same value with its most significant
    // byte first.
    for (int i = 0; i < 4; ++i) b[at + 4 + i] = static_cast<unsigned char>(value >> (8 * (3 - i)));
}

// A UDF descriptor written again as a mastering tool would: its CRC, then its tag checksum.
void sealUdfTag(Bytes& image, size_t at) {
    // The CRC covers the descriptor's bytes after its 16-byte tag, as many as the 16-bit length at
    // at+10 gives, with polynomial 0x1021 and a start of zero. The checksum is the byte sum of the
    // tag's 16 bytes without byte 4 itself, so it is computed after the CRC is stored. For
    // example, bytes summing to 0x1A3 store 0xA3.
    const size_t length = le16(image, at + 10);
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint16_t>(image[at + 16 + i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    image[at + 8] = static_cast<unsigned char>(crc);
    image[at + 9] = static_cast<unsigned char>(crc >> 8);
    unsigned sum = 0;
    for (size_t i = 0; i < 16; ++i) sum += i == 4 ? 0 : image[at + i];
    image[at + 4] = static_cast<unsigned char>(sum);
}

uint32_t udfPartitionStart(const Bytes& image) {
    // The sector number at byte 20 of sector 256 starts the run of descriptors. The first of the
    // next 16 sectors whose tag identifier is 5 gives, at byte 188, the start that udfEntryOf adds
    // to a file's block number; zero means none was found.
    const uint32_t sequence = le32(image, 256 * kSector + 20);
    for (uint32_t sector = sequence; sector < sequence + 16; ++sector) {
        if (le16(image, sector * kSector) == 5) return le32(image, sector * kSector + 188);
    }
    return 0;
}

// The File Identifier Descriptor of `name` (8-bit UDF names), found in the folders' first sectors.
size_t udfIdentifier(const Bytes& image, const std::string& name) {
    // Every sector is scanned, but only from its start and only while identifiers with tag 257
    // follow one another, so the search stops at the first other descriptor in a sector.
    for (size_t sector = 0; sector < image.size() / kSector; ++sector) {
        size_t at = sector * kSector;
        while (at + 38 < (sector + 1) * kSector && le16(image, at) == 257) {
            // The name follows 38 fixed bytes and the implementation-use bytes, and its first byte
            // is skipped. A length of zero gives an empty string that never matches.
            const size_t implementationUse = le16(image, at + 36), length = image[at + 19];
            const std::string found(image.begin() + at + 38 + implementationUse + 1,
                                    image.begin() + at + 38 + implementationUse + std::max<size_t>(length, 1));
            if (length > 0 && found == name) return at;
            // Each identifier is padded to a multiple of four. For example, "x.txt" with its
            // leading byte has length 6, so 38 + 0 + 6 = 44, and (44 + 3) / 4 * 4 = 44.
            at += (38 + implementationUse + length + 3) / 4 * 4;
        }
    }
    // Returning 0 after recording the failure lets the damage go on, and the test fails on that
    // record.
    ADD_FAILURE() << "no UDF entry " << name;
    return 0;
}

size_t udfEntryOf(const Bytes& image, const std::string& name) {
    // The block number at byte 24 of the identifier counts from the partition's start, so that
    // start is added before sectors become a byte offset.
    return (udfPartitionStart(image) + le32(image, udfIdentifier(image, name) + 24)) * kSector;
}

// The directory record of `name` (a plain name, without its version) in the ISO 9660 tree below `folder`.
size_t isoRecord(const Bytes& image, const std::string& name, size_t folder = 16 * kSector + 156) {
    // By default the search starts from the root record at byte 156 of sector 16. Bytes 2 and 10
    // of a record give its extent's sector and its length.
    const size_t start = le32(image, folder + 2) * kSector, end = start + le32(image, folder + 10);
    for (size_t at = start; at < end;) {
        if (image[at] == 0) {
            // A zero length byte ends a sector's records, since records do not cross sectors, so
            // the search goes on at the next sector.
            at = (at / kSector + 1) * kSector;
            continue;
        }
        const std::string found(image.begin() + at + 33, image.begin() + at + 33 + image[at + 32]);
        // ISO names carry a version after a semicolon, so "TWO.BIN;1" matches "TWO.BIN"; callers
        // pass the upper-case form.
        if (found.substr(0, found.find(';')) == name) return at;
        // The one-byte names 0 and 1 are . and .., and stepping over them keeps the recursion from
        // looping. Zero can mean not found because no record lies in sector 0.
        if ((image[at + 25] & 2) && (image[at + 32] > 1 || image[at + 33] > 1)) {  // a folder, not . or ..
            if (const size_t inner = isoRecord(image, name, at)) return inner;
        }
        at += image[at];
    }
    return 0;
}

// One case: the command that writes the image, the files in it, the change to its bytes, and what
// the reader must then report.
struct Damage {
    const char* what;
    const char* write;  // the command, with IMG and TREE to fill in
    std::vector<std::pair<std::string, std::string>> tree;
    std::function<void(Bytes&)> damage;
    std::vector<std::string> told;   // each in the refusal; empty when the image must be read
    std::vector<std::string> names;  // the names a readable image must list
};

const char* const kBridge = "genisoimage -quiet -udf -R -J -o IMG TREE";
const char* const kRockRidge = "xorriso -as mkisofs -quiet -R -o IMG TREE";
const std::vector<std::pair<std::string, std::string>> kTree = {
    {"a/b/c/deep.bin", disc_tools::contents("deep", 10)},
    {"a/b/two.bin", disc_tools::contents("two", 5000)},
    {"x.txt", "xyz"},
};
const std::string kLongName(100, 'L');
// Longer than what of a Rock Ridge name fits in its record: the rest is continued elsewhere.
const std::string kLongerName = std::string(200, 'R') + ".bin";

std::vector<Damage> damages() {
    return {
        {"a UDF folder that is its own parent's child", kBridge, kTree,
         [](Bytes& image) {
             const size_t b = udfIdentifier(image, "b");
             // b's identifier now points at a's File Entry, so reading b leads back to a.
             // Resealing keeps the tag valid, so only the loop is wrong.
             putLe32(image, b + 24, le32(image, udfIdentifier(image, "a") + 24));
             sealUdfTag(image, b);
         },
         {"UDF folder a/b", "loop"}, {}},
        {"an ISO 9660 folder that is its own parent's child", kRockRidge, kTree,
         [](Bytes& image) { putBoth32(image, isoRecord(image, "B") + 2, le32(image, isoRecord(image, "A") + 2)); },
         {"ISO 9660 folder a/b", "loop"}, {}},
        {"a UDF entry past the image's end", kBridge, kTree,
         [](Bytes& image) {
             const size_t two = udfIdentifier(image, "two.bin");
             // The new block number lies past the image's end, and the reseal keeps this the only
             // fault.
             putLe32(image, two + 24, 0x00FFFFFF);
             sealUdfTag(image, two);
         },
         {"a/b/two.bin", "past the image's end"}, {}},
        {"an image cut inside its folders", kBridge, kTree,
         [](Bytes& image) { image.resize((udfPartitionStart(image) + 5) * kSector); },
         {"truncated", "bytes long", "declares"}, {}},
        {"a UDF file in two extents", kBridge, kTree,
         [](Bytes& image) {
             const size_t entry = udfEntryOf(image, "two.bin");
             // Allocation descriptors follow the 176-byte fixed part and the extended attributes
             // whose length is at byte 168. Their total length, at byte 172, becomes 16 for two
             // 8-byte descriptors.
             const size_t descriptors = entry + 176 + le32(image, entry + 168);
             const uint32_t first = le32(image, descriptors + 4);
             putLe32(image, entry + 172, 16);
             // The first extent keeps its start but holds 4096 bytes, which is two sectors. The
             // second holds the other 904 of the 5000 bytes, from the sector just after them, so
             // the file's bytes are unchanged.
             putLe32(image, descriptors, 4096);
             putLe32(image, descriptors + 8, 5000 - 4096);
             putLe32(image, descriptors + 12, first + 2);
             // The CRC length grows by the added 8-byte descriptor before the reseal computes the
             // CRC over it.
             image[entry + 10] = static_cast<unsigned char>(image[entry + 10] + 8);
             sealUdfTag(image, entry);
         },
         {"UDF file a/b/two.bin", "2 extents"}, {}},
        {"an ISO 9660 file in more than one extent", kRockRidge, kTree,
         [](Bytes& image) { image[isoRecord(image, "TWO.BIN") + 25] |= 0x80; },
         {"ISO 9660 file a/b/two.bin", "more than one extent"}, {}},
        {"a UDF bridge whose ISO 9660 tree puts a file elsewhere", kBridge, kTree,
         [](Bytes& image) {
             const size_t x = isoRecord(image, "X.TXT");
             // The ISO 9660 record of x.txt now starts one sector later, while its UDF entry is
             // unchanged.
             putBoth32(image, x + 2, le32(image, x + 2) + 1);
         },
         {"UDF and ISO 9660 trees disagree", "x.txt"}, {}},
        {"one byte of a UDF File Entry's extended-attribute length", kBridge, kTree,
         [](Bytes& image) {
             const size_t entry = udfEntryOf(image, "x.txt");
             // This adds 4096 to the extended-attribute length, which takes the allocation
             // descriptors past a 2048-byte sector. Resealing leaves only that length wrong.
             image[entry + 169] = 0x10;
             sealUdfTag(image, entry);
         },
         {"UDF entry x.txt", "damaged"}, {}},
        {"Rock Ridge names beside a Joliet tree that lacks a file",
         "xorriso -as mkisofs -quiet -R -J -joliet-long -hide-joliet TREE/hidden.bin -o IMG TREE",
         {{"colon:name.bin", "c"}, {kLongName + ".bin", "l"}, {"hidden.bin", "h"}},
         [](Bytes&) {}, {}, {"colon:name.bin", kLongName + ".bin", "hidden.bin"}},
        {"Rock Ridge names that differ only by a version", kRockRidge, {{"v", "one"}, {"v;1", "two"}},
         [](Bytes&) {}, {}, {"v", "v;1"}},
        {"a Rock Ridge name that libiso9660 cuts", kRockRidge, {{kLongerName, "r"}, {"x.txt", "xyz"}},
         [](Bytes&) {}, {"libiso9660 reads the Rock Ridge name of the file at sector", "where its structures say " + kLongerName}, {}},
    };
}

class DamagedDisc : public testing::TestWithParam<size_t> {};

TEST_P(DamagedDisc, IsRefusedNamingWhatIsWrongOrReadRight) {
    SKIP_WITHOUT("xorriso");
    SKIP_WITHOUT("genisoimage");
    // damages() builds the whole list again, and this test keeps its own copy of one case.
    const Damage c = damages()[GetParam()];
    ScratchFolder scratch;
    disc_tools::writeTree(scratch.path() / "tree", c.tree);
    std::string command = c.write;
    while (command.find("TREE") != std::string::npos) command.replace(command.find("TREE"), 4, disc_tools::quoted(scratch.file("tree")));
    command.replace(command.find("IMG"), 3, disc_tools::quoted(scratch.file("disc.iso")));
    ASSERT_TRUE(disc_tools::run(command)) << command;
    Bytes image = scratch.read("disc.iso");
    // The bytes are changed in memory and written back over the image before it is read.
    c.damage(image);
    scratch.write("disc.iso", image);

    DiscListing listing;
    std::string error;
    const bool read = readDiscFiles(scratch.file("disc.iso"), listing, error);
    if (!c.told.empty()) {
        EXPECT_FALSE(read) << c.what << ": read with " << listing.files.size() << " files";
        // Each expected text must appear somewhere in the refusal, in any order.
        for (const std::string& told : c.told) EXPECT_NE(error.find(told), std::string::npos) << c.what << ": " << error;
        return;
    }
    ASSERT_TRUE(read) << c.what << ": " << error;
    std::vector<std::string> names;
    for (const DiscFile& file : listing.files) names.push_back(file.name);
    // Sorting both lists means the order in which the reader gives files does not matter.
    std::sort(names.begin(), names.end());
    std::vector<std::string> wanted = c.names;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted) << c.what;
}

// The number of cases comes from building the list once, when the tests are registered.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedDisc, testing::Range<size_t>(0, damages().size()));

// A FIFO must be refused for what it is, because opening it to read would wait for a writer that
// never comes.
TEST(DamagedDisc, AFifoNamedLikeAnImageIsRefusedWithoutWaiting) {
    ScratchFolder scratch;
    ASSERT_EQ(mkfifo(scratch.file("fifo.iso").c_str(), 0600), 0);
    DiscListing listing;
    std::string error;
    EXPECT_FALSE(readDiscFiles(scratch.file("fifo.iso"), listing, error));
    EXPECT_NE(error.find("fifo.iso is a FIFO, not a disc image"), std::string::npos) << error;
}

}  // namespace
