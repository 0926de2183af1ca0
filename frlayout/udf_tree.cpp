// The UDF file system of a disc image, read and checked descriptor by descriptor (the ECMA-167
// structures as UDF 1.02 lays them out) before any library is trusted with it.
#include "frlayout/udf_tree.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "patchers/common/format_text.h"

namespace {

// Size of one sector and one UDF logical block; every sector or block number is multiplied by it
// to get a byte offset, and readVolume refuses a logical volume whose blocks have any other size.
constexpr uint32_t kBlock = 2048;
// The anchor volume descriptor pointer is looked for at this sector alone, both by readUdfTree's
// quick test and by readVolume.
constexpr uint64_t kAnchorSector = 256;
// A File Entry keeps the length of its extended attributes at byte 168 and of its allocation
// descriptors at byte 172; the attributes begin at byte 176, and the descriptors follow them.
constexpr size_t kEntryHeader = 176;  // a File Entry before its extended attributes

// Tag identifiers held in the first two bytes of each descriptor; holdsDescriptor compares them
// before it checks anything else.
enum Tag : uint16_t {
    kPrimaryVolume = 1,
    kAnchor = 2,
    kPartition = 5,
    kLogicalVolume = 6,
    kTerminating = 8,
    kFileSet = 256,
    kFileIdentifier = 257,
    kFileEntry = 261,
};

// The file type is byte 27 of a File Entry, the characteristics flags are byte 18 of a File
// Identifier Descriptor, and the descriptor form is the low three bits of the entry's ICB flags at
// byte 34.
enum FileType : uint8_t { kFolderType = 4, kFileType = 5 };
enum Characteristics : uint8_t { kIsFolder = 2, kIsDeleted = 4, kIsParent = 8 };
enum DescriptorForm : uint16_t { kShortForm = 0, kLongForm = 1, kEmbedded = 3 };

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const unsigned char* p) {
    // The top byte is widened before its shift so that a value of 0x80 or more is not shifted into
    // the sign bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t le64(const unsigned char* p) {
    return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

// The CRC that UDF descriptors carry (CCITT polynomial, starting from 0).
uint16_t descriptorCrc(const unsigned char* data, size_t count) {
    // Most significant bit first: each byte is XORed into the high byte, then eight shifts each
    // XOR in 0x1021 whenever the bit shifted out is set.
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Whether the `room` bytes at `d` begin with a descriptor of `id` whose tag checksum and CRC hold.
bool holdsDescriptor(const unsigned char* d, size_t room, uint16_t id) {
    // The tag is 16 bytes long. Byte 4 must equal the low byte of the sum of the other fifteen,
    // and byte 8 holds the CRC of the `covered` bytes after the tag (length at byte 10). A covered
    // length of 496 needs room of at least 512, so the CRC never reads past the buffer.
    if (room < 16 || le16(d) != id) return false;
    unsigned sum = 0;
    for (size_t i = 0; i < 16; ++i) sum += i == 4 ? 0 : d[i];
    const size_t covered = le16(d + 10);
    return (sum & 0xFF) == d[4] && 16 + covered <= room && descriptorCrc(d + 16, covered) == le16(d + 8);
}

// Whether the volume recognition sequence after the system area names a UDF volume.
bool announcesUdf(const ImageFile& image) {
    // The sequence starts at sector 16, after the 16-sector system area, and at most 64 sectors
    // are looked at. The scan stops at the first sector that cannot be read, and any identifier
    // outside the known list ends it with false; an all-zero sector does this.
    unsigned char sector[kBlock];
    for (uint64_t at = 16; at < 16 + 64 && image.read(at * kBlock, sector, kBlock); ++at) {
        const std::string ident(reinterpret_cast<const char*>(sector) + 1, 5);
        if (ident == "NSR02" || ident == "NSR03") return true;
        if (ident != "CD001" && ident != "BEA01" && ident != "TEA01" && ident != "BOOT2" && ident != "CDW02") return false;
    }
    return false;
}

struct Extent {
    uint32_t block;   // from the start of the partition
    uint32_t length;  // bytes
};

// Filled by readEntry. `extents` stays empty when the data is embedded; readFolder and readFile
// both refuse that case for any entry that holds data.
struct Entry {
    uint8_t type;
    uint64_t length;  // information length, bytes
    bool embedded;    // the data lies inside the entry
    std::vector<Extent> extents;
};

// Reads the volume descriptors, then walks the folders depth-first from the root entry and appends
// each regular file to out_.files. The first refusal stores its reason in out_.why, and the false
// it returns is passed up unchanged, so the whole reading stops there.
class UdfReader {
public:
    UdfReader(const ImageFile& image, TreeReading& out) : image_(image), out_(out) {}

    bool read() {
        return readVolume() && readFolder(root_, "");
    }

private:
    // Always returns false, so a failing check can end its method with `return refuse(...)`.
    bool refuse(std::string why) {
        out_.why = std::move(why);
        return false;
    }

    // Rounds down, so a partial last sector does not count as part of the image.
    uint64_t imageSectors() const { return image_.size() / kBlock; }

    bool readVolume() {
        unsigned char sector[kBlock];
        if (!image_.read(kAnchorSector * kBlock, sector, kBlock) || !holdsDescriptor(sector, kBlock, kAnchor)) {
            return refuse("its UDF volume has no anchor at sector 256, or a damaged one");
        }
        // The anchor holds the extent of the main volume descriptor sequence, with its length in
        // bytes at 16 and its first sector at 20. A length of 32768 bytes gives 16 sectors, and
        // anything below 2048 gives 0, which is refused.
        const uint32_t sequenceBytes = le32(sector + 16), sequenceStart = le32(sector + 20);
        const uint32_t sequenceSectors = sequenceBytes / kBlock;
        if (sequenceSectors == 0 || sequenceSectors > 256) {
            return refuse(formatText("its UDF anchor gives a volume descriptor sequence of %" PRIu32 " bytes", sequenceBytes));
        }
        bool primary = false, partition = false, logical = false;
        uint32_t fileSetBlock = 0;
        // The end is computed in 64 bits, so a start near UINT32_MAX cannot wrap around.
        for (uint64_t at = sequenceStart; at < uint64_t{sequenceStart} + sequenceSectors; ++at) {
            if (!image_.read(at * kBlock, sector, kBlock)) {
                return refuse(formatText("its UDF volume descriptors reach sector %" PRIu64 ", past the image's end", at));
            }
            // A terminating descriptor ends the sequence early; nothing after it is read.
            if (holdsDescriptor(sector, kBlock, kTerminating)) break;
            if (holdsDescriptor(sector, kBlock, kPrimaryVolume)) primary = true;
            // Only the first valid partition descriptor counts. Its starting sector is at 188 and
            // its length in blocks at 192.
            if (holdsDescriptor(sector, kBlock, kPartition) && !partition) {
                partition = true;
                partitionStart_ = le32(sector + 188);
                partitionBlocks_ = le32(sector + 192);
            }
            if (holdsDescriptor(sector, kBlock, kLogicalVolume) && !logical) {
                logical = true;
                // The logical block size sits at 212. Bytes 248 on hold the long_ad of the file
                // set descriptor, whose block number is at 252; its partition reference is not
                // read.
                if (le32(sector + 212) != kBlock) {
                    return refuse(formatText("its UDF blocks are %" PRIu32 " bytes long, not 2048", le32(sector + 212)));
                }
                fileSetBlock = le32(sector + 252);
            }
        }
        // The message names the first kind of descriptor that is missing, in the order primary,
        // partition, logical.
        if (!primary || !partition || !logical) {
            return refuse(std::string("its UDF volume descriptors hold no readable ") +
                          (!primary ? "primary volume" : !partition ? "partition" : "logical volume") + " descriptor");
        }
        // The byte just past the partition's end. A start of 262 and 100000 blocks give 100262 ×
        // 2048 bytes.
        out_.declaredBytes = (uint64_t{partitionStart_} + partitionBlocks_) * kBlock;
        if (!readBlock(fileSetBlock, sector, "file set descriptor")) return false;
        if (!holdsDescriptor(sector, kBlock, kFileSet)) return refuse("its UDF file set descriptor is damaged");
        // The root folder's ICB is a long_ad at byte 400, so its block number lies at 404.
        root_ = le32(sector + 404);  // the block of the root folder's entry
        return true;
    }

    // Reads block `block` of the partition; `what` names it when it lies outside the image.
    bool readBlock(uint32_t block, unsigned char* sector, const std::string& what) {
        // Blocks are counted from the partition's start. The sum is taken in 64 bits and checked
        // against the image's whole sectors before any read.
        const uint64_t at = uint64_t{partitionStart_} + block;
        if (at >= imageSectors()) {
            return refuse(formatText("its UDF %s lies at sector %" PRIu64 ", past the image's end at sector %" PRIu64,
                                     what.c_str(), at, imageSectors()));
        }
        if (!image_.read(at * kBlock, sector, kBlock)) return refuse(formatText("sector %" PRIu64 " cannot be read", at));
        return true;
    }

    bool readEntry(uint32_t block, const std::string& path, Entry& entry) {
        const std::string shown = path.empty() ? "/" : path;
        unsigned char d[kBlock];
        if (!readBlock(block, d, "entry " + shown)) return false;
        if (!holdsDescriptor(d, kBlock, kFileEntry)) {
            return refuse("its UDF entry " + shown + " is damaged: no valid file entry lies where its folder points");
        }
        // attributes is checked first, so `kBlock - kEntryHeader - attributes` cannot underflow.
        // With no attributes, up to 1872 bytes of descriptors are allowed.
        const uint32_t attributes = le32(d + 168), descriptors = le32(d + 172);
        if (attributes > kBlock - kEntryHeader || descriptors > kBlock - kEntryHeader - attributes) {
            return refuse(formatText("its UDF entry %s is damaged: its extended attributes (%" PRIu32
                                     " bytes) and allocation descriptors (%" PRIu32 " bytes) overrun its block",
                                     shown.c_str(), attributes, descriptors));
        }
        // The information length, at byte 56, may be less than the extent that holds it;
        // readFolder and readFile compare the two.
        entry.type = d[27];
        entry.length = le64(d + 56);
        const uint16_t form = le16(d + 34) & 7;
        entry.embedded = form == kEmbedded;
        if (entry.embedded) return true;
        if (form != kShortForm && form != kLongForm) {
            return refuse(formatText("its UDF entry %s uses allocation descriptors of form %u", shown.c_str(), form));
        }
        // short_ad is 8 bytes and long_ad is 16, and both begin with a length and then a block
        // number, so the same offsets serve both forms. The long form's partition reference is
        // ignored.
        const size_t size = form == kShortForm ? 8 : 16;
        if (descriptors % size != 0) return refuse("its UDF entry " + shown + " is damaged: a partial allocation descriptor");
        for (size_t at = kEntryHeader + attributes; at < kEntryHeader + attributes + descriptors; at += size) {
            // The top two bits give the extent type and the low 30 bits its length; a zero length
            // ends the list before the descriptor area's end.
            const uint32_t length = le32(d + at) & 0x3FFFFFFF, kind = le32(d + at) >> 30;
            if (length == 0) break;
            if (kind != 0) return refuse(formatText("its UDF entry %s has an extent of kind %" PRIu32 ", not recorded data", shown.c_str(), kind));
            entry.extents.push_back({le32(d + at + 4), length});
        }
        return true;
    }

    bool readFolder(uint32_t block, const std::string& path) {
        // enter and leave bracket each folder's walk; a false from enter ends the reading with the
        // reason it leaves in out_.why.
        if (!trail_.enter(block, path, "UDF", out_.why)) return false;
        const std::string shown = path.empty() ? "/" : path;
        Entry entry;
        if (!readEntry(block, path, entry)) return false;
        if (entry.type != kFolderType) return refuse(formatText("its UDF folder %s has the entry of a file (type %u)", shown.c_str(), entry.type));
        // A folder must be one recorded extent that holds its whole information length, and no
        // larger than kLargestFolder; only those information-length bytes are read.
        if (entry.embedded || entry.extents.size() != 1 || entry.length > entry.extents[0].length || entry.length > kLargestFolder) {
            return refuse(formatText("its UDF folder %s is damaged: its entry lists %" PRIu64 " bytes in %zu extents",
                                     shown.c_str(), entry.length, entry.extents.size()));
        }
        const uint64_t start = uint64_t{partitionStart_} + entry.extents[0].block;
        std::vector<unsigned char> data(entry.length);
        if (!image_.read(start * kBlock, data.data(), data.size())) {
            return refuse(formatText("its UDF folder %s lies at sector %" PRIu64 ", past the image's end at sector %" PRIu64,
                                     shown.c_str(), start, imageSectors()));
        }
        for (size_t at = 0; at < data.size();) {
            const unsigned char* d = data.data() + at;
            const size_t room = data.size() - at;
            // A File Identifier Descriptor has a 38-byte fixed part, the implementation-use length
            // at 36 and the name length at 19. Each is checked against the room left before the
            // name is used.
            if (room < 38 || !holdsDescriptor(d, room, kFileIdentifier) || 38u + le16(d + 36) + d[19] > room) {
                return refuse(formatText("its UDF folder %s is damaged at byte %zu of its entries", shown.c_str(), at));
            }
            const uint8_t characteristics = d[18];
            const size_t nameLength = d[19], nameAt = 38u + le16(d + 36);
            // Each identifier is padded to a multiple of four bytes. With no implementation use
            // and a 9-byte name, (38 + 9 + 3) / 4 × 4 gives 48. The step comes before the skip, so
            // skipped entries are stepped over as well.
            at += (nameAt + nameLength + 3) / 4 * 4;
            // The parent entry points back up the tree, and deleted entries are ignored; neither
            // is listed.
            if (characteristics & (kIsParent | kIsDeleted)) continue;
            std::string name;
            if (!decodeName(d + nameAt, nameLength, name)) {
                return refuse("its UDF folder " + shown + " holds an entry whose name is damaged");
            }
            const std::string inner = path.empty() ? name : path + "/" + name;
            // The entry's ICB is a long_ad at byte 20, with its block number at 24.
            const uint32_t innerBlock = le32(d + 24);
            if (!((characteristics & kIsFolder) ? readFolder(innerBlock, inner) : readFile(innerBlock, inner))) return false;
        }
        // Reached only when every entry of the folder was read; after a refusal the walk stops
        // without leaving.
        trail_.leave();
        return true;
    }

    bool readFile(uint32_t block, const std::string& path) {
        Entry entry;
        if (!readEntry(block, path, entry)) return false;
        if (entry.type != kFileType) {
            return refuse(formatText("its UDF entry %s is no regular file (type %u)", path.c_str(), entry.type));
        }
        // An empty file is recorded at sector 0 without any look at its extents.
        if (entry.length == 0) {
            out_.files.push_back({path, 0, 0});
            return true;
        }
        if (entry.embedded || entry.extents.empty()) return refuse("the UDF file " + path + " keeps no extent of its own");
        if (entry.extents.size() > 1) {
            return refuse(formatText("its UDF file %s is in %zu extents: a file in pieces cannot be copied as one",
                                     path.c_str(), entry.extents.size()));
        }
        if (entry.extents[0].length < entry.length) {
            return refuse(formatText("its UDF file %s is %" PRIu64 " bytes long, but its extent holds %" PRIu32,
                                     path.c_str(), entry.length, entry.extents[0].length));
        }
        const uint64_t sector = uint64_t{partitionStart_} + entry.extents[0].block;
        const uint64_t end = sector * kBlock + entry.length;
        // The sector must fit the 32-bit field it is stored in, and the file's last byte must lie
        // within the image.
        if (sector > UINT32_MAX || end > image_.size()) {
            return refuse(formatText("its file %s reaches to byte %" PRIu64 ", past the image's end at byte %" PRIu64 ": the image is truncated",
                                     path.c_str(), end, image_.size()));
        }
        out_.files.push_back({path, static_cast<uint32_t>(sector), entry.length});
        return true;
    }

    // A UDF name: 8 (one byte a character) or 16 (two, most significant first), then the characters.
    static bool decodeName(const unsigned char* d, size_t length, std::string& name) {
        // The first byte is the compression ID: 8 means one byte per character, 16 means two. With
        // 16 the length must be odd (the ID plus pairs), so a length of 5 gives two characters.
        if (length < 2 || (d[0] != 8 && d[0] != 16) || (d[0] == 16 && length % 2 == 0)) return false;
        // The step d[0] / 8 is 1 or 2, matching the width of a character.
        for (size_t i = 1; i < length; i += d[0] / 8) appendUtf8(name, d[0] == 8 ? d[i] : uint32_t{d[i]} << 8 | d[i + 1]);
        return usableName(name);
    }

    const ImageFile& image_;
    TreeReading& out_;
    FolderTrail trail_;
    // Set by readVolume and added to every block number read after it.
    uint32_t partitionStart_ = 0;
    uint32_t partitionBlocks_ = 0;
    // The block of the root folder's entry, taken from the file set descriptor.
    uint32_t root_ = 0;
};

}  // namespace

TreeReading readUdfTree(const ImageFile& image) {
    TreeReading reading;
    reading.names = TreeNames::Udf;
    unsigned char sector[16];
    // Only the 16-byte tag is read, and only its identifier is compared: no checksum is checked
    // here, since readVolume checks it.
    const bool anchored = image.read(kAnchorSector * kBlock, sector, sizeof sector) && le16(sector) == kAnchor;
    // An image with neither an anchor tag nor a UDF recognition sequence comes back with `names`
    // set but its status left as constructed.
    if (!anchored && !announcesUdf(image)) return reading;
    UdfReader reader(image, reading);
    reading.status = reader.read() ? TreeStatus::Read : TreeStatus::Refused;
    return reading;
}
