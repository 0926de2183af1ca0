// Decoding the version 5 hunk map, plain or compressed, and checking every entry against the file.
#include "chd/hunk_map.h"

#include <string>

#include "chd/crc16.h"
#include "chd/huffman.h"

namespace chd {

namespace {

// The kinds as the compressed map codes them; 7 to 13 exist only inside the coded stream.
enum MapCode : uint32_t {
    kCodeStored = 4,
    kCodeSelf = 5,
    kCodeParent = 6,
    kCodeRepeatShort = 7,
    kCodeRepeatLong = 8,
    kCodeSelfSame = 9,
    kCodeSelfNext = 10,
    kCodeParentSameHunk = 11,
    kCodeParentSame = 12,
    kCodeParentNext = 13,
};

constexpr uint32_t kMapHeaderBytes = 16;
constexpr uint32_t kMaxCompressedMapBytes = 64u << 20;
constexpr uint64_t kOffsetLimit = uint64_t(1) << 48;  // what a map entry holds

bool refuse(Problem& problem, Refusal refusal, int64_t hunk, const std::string& detail) {
    problem.refusal = refusal;
    problem.hunk = hunk;
    problem.detail = detail;
    return false;
}

void putBigEndian(unsigned char* out, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<unsigned char>(value);
}

// Every stored hunk inside the file, every copy of an earlier hunk resolved to that hunk's source.
bool checkEntries(const Header& header, uint64_t fileSize, std::vector<HunkEntry>& map, Problem& problem) {
    uint64_t maxLength = uint64_t(header.hunkBytes) * 2;
    for (uint32_t hunk = 0; hunk < map.size(); ++hunk) {
        HunkEntry& entry = map[hunk];
        if (entry.source != hunk) {
            if (entry.source >= hunk)
                return refuse(problem, Refusal::Damaged, hunk,
                              "hunk copies hunk " + std::to_string(entry.source) + ", not an earlier one");
            entry = map[entry.source];
            continue;
        }
        if (entry.kind == HunkKind::Zero) continue;
        if (int(entry.kind) < 4 && header.compressors[int(entry.kind)] == 0)
            return refuse(problem, Refusal::Damaged, hunk, "hunk uses a codec slot the header leaves empty");
        if (entry.length == 0 || entry.length > maxLength)
            return refuse(problem, Refusal::Damaged, hunk, "hunk length " + std::to_string(entry.length));
        if (entry.offset < kHeaderBytes || entry.offset > fileSize || entry.length > fileSize - entry.offset)
            return refuse(problem, Refusal::Damaged, hunk, "hunk bytes outside the file");
    }
    return true;
}

bool readPlainMap(ByteSource& file, const Header& header, std::vector<HunkEntry>& map, Problem& problem) {
    uint64_t mapBytes = uint64_t(header.hunkCount) * 4;
    if (mapBytes > file.size() - header.mapOffset) return refuse(problem, Refusal::Damaged, -1, "map cut short");
    std::vector<unsigned char> raw(mapBytes);
    if (!file.readAt(header.mapOffset, raw.data(), raw.size()))
        return refuse(problem, Refusal::ReadFailed, -1, "cannot read the map");
    for (uint32_t hunk = 0; hunk < header.hunkCount; ++hunk) {
        HunkEntry& entry = map[hunk];
        entry.source = hunk;
        uint64_t slot = readBigEndian(&raw[size_t(hunk) * 4], 4);
        if (slot == 0) continue;  // Zero: no parent, so the hunk is all zeros
        if (slot * header.hunkBytes >= kOffsetLimit)
            return refuse(problem, Refusal::Damaged, hunk, "hunk bytes outside the file");
        entry.kind = HunkKind::Stored;
        entry.offset = slot * header.hunkBytes;
        entry.length = header.hunkBytes;
    }
    return true;
}

bool readCompressedMap(ByteSource& file, const Header& header, std::vector<HunkEntry>& map, Problem& problem) {
    uint64_t fileSize = file.size();
    unsigned char head[kMapHeaderBytes];
    if (kMapHeaderBytes > fileSize - header.mapOffset)
        return refuse(problem, Refusal::Damaged, -1, "map header cut short");
    if (!file.readAt(header.mapOffset, head, sizeof head))
        return refuse(problem, Refusal::ReadFailed, -1, "cannot read the map header");
    uint64_t codedBytes = readBigEndian(head, 4);
    uint64_t firstOffset = readBigEndian(head + 4, 6);
    uint16_t mapCrc = static_cast<uint16_t>(readBigEndian(head + 10, 2));
    int lengthBits = head[12], selfBits = head[13], parentBits = head[14];
    if (codedBytes > kMaxCompressedMapBytes || codedBytes > fileSize - header.mapOffset - kMapHeaderBytes)
        return refuse(problem, Refusal::Damaged, -1, "coded map runs past the end of the file");
    if (lengthBits > 24 || selfBits > 32 || parentBits > 32)
        return refuse(problem, Refusal::Damaged, -1, "map field widths out of range");
    std::vector<unsigned char> coded(codedBytes);
    if (!file.readAt(header.mapOffset + kMapHeaderBytes, coded.data(), coded.size()))
        return refuse(problem, Refusal::ReadFailed, -1, "cannot read the map");

    BitReader bits(coded.data(), coded.size());
    HuffmanDecoder kinds(16, 8);
    if (!kinds.importRunLengthTree(bits)) return refuse(problem, Refusal::Damaged, -1, "map: damaged code tree");

    // First every hunk's kind, with repeat codes carrying the previous kind on.
    std::vector<uint8_t> codes(header.hunkCount);
    uint32_t last = 0;
    uint64_t repeats = 0;
    for (uint32_t hunk = 0; hunk < header.hunkCount; ++hunk) {
        if (repeats > 0) {
            codes[hunk] = static_cast<uint8_t>(last);
            --repeats;
            continue;
        }
        uint32_t value, high, low;
        if (!kinds.decode(bits, value)) return refuse(problem, Refusal::Damaged, hunk, "map: no kind matches the bits");
        if (value == kCodeRepeatShort) {
            if (!kinds.decode(bits, low)) return refuse(problem, Refusal::Damaged, hunk, "map: damaged repeat");
            repeats = 2 + low;
        } else if (value == kCodeRepeatLong) {
            if (!kinds.decode(bits, high) || !kinds.decode(bits, low))
                return refuse(problem, Refusal::Damaged, hunk, "map: damaged repeat");
            repeats = 2 + 16 + (high << 4) + low;
        } else {
            last = value;
        }
        codes[hunk] = static_cast<uint8_t>(last);
        if (bits.overran()) return refuse(problem, Refusal::Damaged, hunk, "map: coded kinds run out");
    }

    // Then each hunk's fields, rebuilt as the 12-byte entries the map's CRC covers.
    std::vector<unsigned char> entries(size_t(header.hunkCount) * 12);
    uint64_t nextOffset = firstOffset;
    uint64_t lastSelf = 0, lastParent = 0;
    uint64_t unitsPerHunk = header.hunkBytes / header.unitBytes;
    int64_t parentHunk = -1;
    for (uint32_t hunk = 0; hunk < header.hunkCount; ++hunk) {
        HunkEntry& entry = map[hunk];
        entry.source = hunk;
        uint32_t code = codes[hunk];
        uint64_t offset = nextOffset;
        uint32_t length = 0;
        uint16_t crc = 0;
        if (code <= 3) {
            length = bits.read(lengthBits);
            nextOffset += length;
            crc = static_cast<uint16_t>(bits.read(16));
            entry.kind = static_cast<HunkKind>(code);
        } else if (code == kCodeStored) {
            length = header.hunkBytes;
            nextOffset += length;
            crc = static_cast<uint16_t>(bits.read(16));
            entry.kind = HunkKind::Stored;
        } else if (code == kCodeSelf || code == kCodeSelfSame || code == kCodeSelfNext) {
            if (code == kCodeSelf)
                lastSelf = bits.read(selfBits);
            else if (code == kCodeSelfNext)
                ++lastSelf;
            offset = lastSelf;
            code = kCodeSelf;
            if (offset >= hunk)
                return refuse(problem, Refusal::Damaged, hunk,
                              "hunk copies hunk " + std::to_string(offset) + ", not an earlier one");
            entry.source = static_cast<uint32_t>(offset);
        } else if (code == kCodeParent || (code >= kCodeParentSameHunk && code <= kCodeParentNext)) {
            if (code == kCodeParent)
                lastParent = bits.read(parentBits);
            else if (code == kCodeParentSameHunk)
                lastParent = uint64_t(hunk) * unitsPerHunk;
            else if (code == kCodeParentNext)
                lastParent += unitsPerHunk;
            offset = lastParent;
            code = kCodeParent;
            if (parentHunk < 0) parentHunk = hunk;
        } else {
            return refuse(problem, Refusal::Damaged, hunk, "map: unknown hunk kind " + std::to_string(code));
        }
        if (offset >= kOffsetLimit || length > uint64_t(header.hunkBytes) * 2)
            return refuse(problem, Refusal::Damaged, hunk, "hunk bytes outside the file");
        entry.offset = offset;
        entry.length = length;
        entry.crc = crc;
        entry.hasCrc = code <= kCodeStored;
        unsigned char* raw = &entries[size_t(hunk) * 12];
        raw[0] = static_cast<unsigned char>(code);
        putBigEndian(raw + 1, length, 3);
        putBigEndian(raw + 4, offset, 6);
        putBigEndian(raw + 10, crc, 2);
    }
    if (bits.overran()) return refuse(problem, Refusal::Damaged, -1, "map: coded fields run out");
    if (crc16(entries.data(), entries.size()) != mapCrc)
        return refuse(problem, Refusal::Damaged, -1, "map CRC mismatch");
    if (parentHunk >= 0) return refuse(problem, Refusal::NeedsParent, parentHunk, "hunk comes from a parent CHD");
    return true;
}

}  // namespace

bool readHunkMap(ByteSource& file, const Header& header, std::vector<HunkEntry>& map, Problem& problem) {
    map.assign(header.hunkCount, HunkEntry{0, 0, 0, 0, 0, HunkKind::Zero});
    bool read = header.compressors[0] == 0 ? readPlainMap(file, header, map, problem)
                                           : readCompressedMap(file, header, map, problem);
    return read && checkEntries(header, file.size(), map, problem);
}

}  // namespace chd
