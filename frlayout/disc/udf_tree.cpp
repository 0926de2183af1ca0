// The UDF file system of a disc image, read and checked descriptor by descriptor (the ECMA-167
// structures as UDF 1.02 lays them out) before any library is trusted with it.
#include "frlayout/disc/udf_tree.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "patchers/common/byte_order.h"
#include "patchers/common/format_text.h"

namespace {

constexpr uint32_t kBlock = 2048;
constexpr uint64_t kAnchorSector = 256;
constexpr size_t kEntryHeader = 176;  // a File Entry before its extended attributes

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

enum FileType : uint8_t { kFolderType = 4, kFileType = 5 };
enum Characteristics : uint8_t { kIsFolder = 2, kIsDeleted = 4, kIsParent = 8 };
enum DescriptorForm : uint16_t { kShortForm = 0, kLongForm = 1, kEmbedded = 3 };

// The CRC that UDF descriptors carry (CCITT polynomial, starting from 0).
uint16_t descriptorCrc(const unsigned char* data, size_t count) {
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Whether the `room` bytes at `d` begin with a descriptor of `id` whose tag checksum and CRC hold.
bool holdsDescriptor(const unsigned char* d, size_t room, uint16_t id) {
    if (room < 16 || readLe16(d) != id) return false;
    unsigned sum = 0;
    for (size_t i = 0; i < 16; ++i) sum += i == 4 ? 0 : d[i];
    const size_t covered = readLe16(d + 10);
    return (sum & 0xFF) == d[4] && 16 + covered <= room && descriptorCrc(d + 16, covered) == readLe16(d + 8);
}

// Whether the volume recognition sequence after the system area names a UDF volume.
bool announcesUdf(TreeWalk& walk) {
    unsigned char sector[kBlock];
    for (uint64_t at = 16; at < 16 + 64 && walk.peekAt(at, sector, kBlock); ++at) {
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

struct Entry {
    uint8_t type;
    uint64_t length;  // information length, bytes
    bool embedded;    // the data lies inside the entry
    std::vector<Extent> extents;
};

// Decodes the File Entry that fills the block `d` of the entry shown as `shown`; false, with `why`,
// when it is no valid File Entry or its lengths and allocation descriptors do not hold.
bool decodeFileEntry(const unsigned char* d, const std::string& shown, Entry& entry, std::string& why) {
    if (!holdsDescriptor(d, kBlock, kFileEntry)) {
        why = "its UDF entry " + shown + " is damaged: no valid file entry lies where its folder points";
        return false;
    }
    const uint32_t attributes = readLe32(d + 168), descriptors = readLe32(d + 172);
    if (attributes > kBlock - kEntryHeader || descriptors > kBlock - kEntryHeader - attributes) {
        why = formatText("its UDF entry %s is damaged: its extended attributes (%" PRIu32
                         " bytes) and allocation descriptors (%" PRIu32 " bytes) overrun its block",
                         shown.c_str(), attributes, descriptors);
        return false;
    }
    entry.type = d[27];
    entry.length = readLe64(d + 56);
    const uint16_t form = readLe16(d + 34) & 7;
    entry.embedded = form == kEmbedded;
    if (entry.embedded) return true;
    if (form != kShortForm && form != kLongForm) {
        why = formatText("its UDF entry %s uses allocation descriptors of form %u", shown.c_str(), form);
        return false;
    }
    const size_t size = form == kShortForm ? 8 : 16;
    if (descriptors % size != 0) {
        why = "its UDF entry " + shown + " is damaged: a partial allocation descriptor";
        return false;
    }
    for (size_t at = kEntryHeader + attributes; at < kEntryHeader + attributes + descriptors; at += size) {
        const uint32_t length = readLe32(d + at) & 0x3FFFFFFF, kind = readLe32(d + at) >> 30;
        if (length == 0) break;
        if (kind != 0) {
            why = formatText("its UDF entry %s has an extent of kind %" PRIu32 ", not recorded data", shown.c_str(), kind);
            return false;
        }
        entry.extents.push_back({readLe32(d + at + 4), length});
    }
    return true;
}

// One File Identifier Descriptor of a folder's data.
struct FileIdentifier {
    uint8_t characteristics;
    uint32_t entryBlock;  // of its File Entry, from the start of the partition
    std::string name;     // UTF-8; empty for the parent and deleted entries
    size_t length;        // of the descriptor with its padding: where the next one starts
};

// A UDF name: 8 (one byte a character) or 16 (two, most significant first), then the characters.
bool decodeName(const unsigned char* d, size_t length, std::string& name) {
    if (length < 2 || (d[0] != 8 && d[0] != 16) || (d[0] == 16 && length % 2 == 0)) return false;
    for (size_t i = 1; i < length; i += d[0] / 8) appendUtf8(name, d[0] == 8 ? d[i] : uint32_t{d[i]} << 8 | d[i + 1]);
    return usableName(name);
}

// How the File Identifier Descriptor at `d`, within `room` bytes, fares.
enum class IdentifierRead { Read, Damaged, BadName };

IdentifierRead decodeFileIdentifier(const unsigned char* d, size_t room, FileIdentifier& identifier) {
    if (room < 38 || !holdsDescriptor(d, room, kFileIdentifier) || 38u + readLe16(d + 36) + d[19] > room) {
        return IdentifierRead::Damaged;
    }
    identifier.characteristics = d[18];
    identifier.entryBlock = readLe32(d + 24);
    const size_t nameLength = d[19], nameAt = 38u + readLe16(d + 36);
    identifier.length = (nameAt + nameLength + 3) / 4 * 4;
    if (identifier.characteristics & (kIsParent | kIsDeleted)) return IdentifierRead::Read;
    return decodeName(d + nameAt, nameLength, identifier.name) ? IdentifierRead::Read : IdentifierRead::BadName;
}

class UdfReader {
public:
    explicit UdfReader(TreeWalk& walk) : walk_(walk) {}

    bool read() {
        return readVolume() && readFolder(root_, "");
    }

private:
    bool refuse(std::string why) { return walk_.refuse(std::move(why)); }

    // The anchor, then the volume descriptor sequence it points to: the partition, the block size
    // and where the file set descriptor lies; then the root folder's entry from that descriptor.
    bool readVolume() {
        unsigned char sector[kBlock];
        if (!walk_.peekAt(kAnchorSector, sector, kBlock) || !holdsDescriptor(sector, kBlock, kAnchor)) {
            return refuse("its UDF volume has no anchor at sector 256, or a damaged one");
        }
        const uint32_t sequenceBytes = readLe32(sector + 16), sequenceStart = readLe32(sector + 20);
        const uint32_t sequenceSectors = sequenceBytes / kBlock;
        if (sequenceSectors == 0 || sequenceSectors > 256) {
            return refuse(formatText("its UDF anchor gives a volume descriptor sequence of %" PRIu32 " bytes", sequenceBytes));
        }
        uint32_t fileSetBlock = 0;
        if (!readSequence(sequenceStart, sequenceSectors, fileSetBlock)) return false;
        walk_.reading().declaredBytes = (uint64_t{partitionStart_} + partitionBlocks_) * kBlock;
        if (!readBlock(fileSetBlock, sector, "file set descriptor")) return false;
        if (!holdsDescriptor(sector, kBlock, kFileSet)) return refuse("its UDF file set descriptor is damaged");
        root_ = readLe32(sector + 404);  // the block of the root folder's entry
        return true;
    }

    bool readSequence(uint32_t start, uint32_t sectors, uint32_t& fileSetBlock) {
        unsigned char sector[kBlock];
        bool primary = false, partition = false, logical = false;
        for (uint64_t at = start; at < uint64_t{start} + sectors; ++at) {
            if (!walk_.readAt(at, sector, kBlock, "UDF volume descriptors")) return false;
            if (holdsDescriptor(sector, kBlock, kTerminating)) break;
            if (holdsDescriptor(sector, kBlock, kPrimaryVolume)) primary = true;
            if (holdsDescriptor(sector, kBlock, kPartition) && !partition) {
                partition = true;
                partitionStart_ = readLe32(sector + 188);
                partitionBlocks_ = readLe32(sector + 192);
            }
            if (holdsDescriptor(sector, kBlock, kLogicalVolume) && !logical) {
                logical = true;
                if (readLe32(sector + 212) != kBlock) {
                    return refuse(formatText("its UDF blocks are %" PRIu32 " bytes long, not 2048", readLe32(sector + 212)));
                }
                fileSetBlock = readLe32(sector + 252);
            }
        }
        if (primary && partition && logical) return true;
        return refuse(std::string("its UDF volume descriptors hold no readable ") +
                      (!primary ? "primary volume" : !partition ? "partition" : "logical volume") + " descriptor");
    }

    // Reads block `block` of the partition; `what` names it when it lies outside the image.
    bool readBlock(uint32_t block, unsigned char* sector, const std::string& what) {
        return walk_.readAt(uint64_t{partitionStart_} + block, sector, kBlock, "UDF " + what);
    }

    bool readEntry(uint32_t block, const std::string& path, Entry& entry) {
        const std::string shown = shownPath(path);
        unsigned char d[kBlock];
        if (!readBlock(block, d, "entry " + shown)) return false;
        std::string why;
        return decodeFileEntry(d, shown, entry, why) || refuse(why);
    }

    bool readFolder(uint32_t block, const std::string& path) {
        if (!walk_.enterFolder(block, path, "UDF")) return false;
        const std::string shown = shownPath(path);
        Entry entry;
        if (!readEntry(block, path, entry)) return false;
        if (entry.type != kFolderType) return refuse(formatText("its UDF folder %s has the entry of a file (type %u)", shown.c_str(), entry.type));
        if (entry.embedded || entry.extents.size() != 1 || entry.length > entry.extents[0].length || entry.length > kLargestFolder) {
            return refuse(formatText("its UDF folder %s is damaged: its entry lists %" PRIu64 " bytes in %zu extents",
                                     shown.c_str(), entry.length, entry.extents.size()));
        }
        std::vector<unsigned char> data(entry.length);
        const uint64_t start = uint64_t{partitionStart_} + entry.extents[0].block;
        if (!walk_.readAt(start, data.data(), static_cast<uint32_t>(data.size()), "UDF folder " + shown)) return false;
        for (size_t at = 0; at < data.size();) {
            FileIdentifier identifier;
            const IdentifierRead read = decodeFileIdentifier(data.data() + at, data.size() - at, identifier);
            if (read == IdentifierRead::Damaged) {
                return refuse(formatText("its UDF folder %s is damaged at byte %zu of its entries", shown.c_str(), at));
            }
            if (read == IdentifierRead::BadName) return refuse("its UDF folder " + shown + " holds an entry whose name is damaged");
            at += identifier.length;
            if (identifier.characteristics & (kIsParent | kIsDeleted)) continue;
            const std::string inner = path.empty() ? identifier.name : path + "/" + identifier.name;
            const bool isFolder = identifier.characteristics & kIsFolder;
            if (!(isFolder ? readFolder(identifier.entryBlock, inner) : readFile(identifier.entryBlock, inner))) return false;
        }
        walk_.leaveFolder();
        return true;
    }

    bool readFile(uint32_t block, const std::string& path) {
        Entry entry;
        if (!readEntry(block, path, entry)) return false;
        if (entry.type != kFileType) {
            return refuse(formatText("its UDF entry %s is no regular file (type %u)", path.c_str(), entry.type));
        }
        if (entry.length == 0) return walk_.addFile(path, 0, 0);
        if (entry.embedded || entry.extents.empty()) return refuse("the UDF file " + path + " keeps no extent of its own");
        if (entry.extents.size() > 1) {
            return refuse(formatText("its UDF file %s is in %zu extents: a file in pieces cannot be copied as one",
                                     path.c_str(), entry.extents.size()));
        }
        if (entry.extents[0].length < entry.length) {
            return refuse(formatText("its UDF file %s is %" PRIu64 " bytes long, but its extent holds %" PRIu32,
                                     path.c_str(), entry.length, entry.extents[0].length));
        }
        return walk_.addFile(path, uint64_t{partitionStart_} + entry.extents[0].block, entry.length);
    }

    TreeWalk& walk_;
    uint32_t partitionStart_ = 0;
    uint32_t partitionBlocks_ = 0;
    uint32_t root_ = 0;
};

}  // namespace

TreeReading readUdfTree(ImageSource& image) {
    TreeReading reading;
    reading.names = TreeNames::Udf;
    TreeWalk walk(image, reading);
    unsigned char sector[16];
    const bool anchored = walk.peekAt(kAnchorSector, sector, sizeof sector) && readLe16(sector) == kAnchor;
    if (!anchored && !announcesUdf(walk)) return reading;
    UdfReader reader(walk);
    reading.status = reader.read() ? TreeStatus::Read : TreeStatus::Refused;
    return reading;
}
