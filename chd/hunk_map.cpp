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

// The compressed map's own header: the coded stream's length, the first compressed hunk's offset,
// the CRC of the decoded entries and the widths of the coded fields.
struct MapLayout {
    uint64_t codedBytes;
    uint64_t firstOffset;
    uint16_t mapCrc;
    int lengthBits, selfBits, parentBits;
};

bool readMapLayout(ByteSource& file, const Header& header, MapLayout& layout, Problem& problem) {
    uint64_t fileSize = file.size();
    unsigned char head[kMapHeaderBytes];
    if (kMapHeaderBytes > fileSize - header.mapOffset)
        return refuse(problem, Refusal::Damaged, -1, "map header cut short");
    if (!file.readAt(header.mapOffset, head, sizeof head))
        return refuse(problem, Refusal::ReadFailed, -1, "cannot read the map header");
    layout = {readBigEndian(head, 4), readBigEndian(head + 4, 6), static_cast<uint16_t>(readBigEndian(head + 10, 2)),
              head[12], head[13], head[14]};
    if (layout.codedBytes > kMaxCompressedMapBytes || layout.codedBytes > fileSize - header.mapOffset - kMapHeaderBytes)
        return refuse(problem, Refusal::Damaged, -1, "coded map runs past the end of the file");
    if (layout.lengthBits > 24 || layout.selfBits > 32 || layout.parentBits > 32)
        return refuse(problem, Refusal::Damaged, -1, "map field widths out of range");
    return true;
}

// Every hunk's kind, with repeat codes carrying the previous kind on.
bool decodeKinds(BitReader& bits, HuffmanDecoder& kinds, uint32_t hunkCount, std::vector<uint8_t>& codes,
                 Problem& problem) {
    codes.assign(hunkCount, 0);
    uint32_t last = 0;
    uint64_t repeats = 0;
    for (uint32_t hunk = 0; hunk < hunkCount; ++hunk) {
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
    return true;
}

// One hunk's fields as the 12-byte entry that the map's CRC covers holds them.
struct MapFields {
    uint32_t code;
    uint64_t offset;
    uint32_t length;
    uint16_t crc;
};

// What later hunks' fields are coded against: the next compressed hunk's offset, the last copied
// hunk, the last parent unit.
struct FieldState {
    uint64_t nextOffset;
    uint64_t lastSelf;
    uint64_t lastParent;
};

// Decodes the fields of `hunk`, whose kind is `fields.code`, resolving the codes that repeat or
// follow an earlier value into the plain kinds (Self, Parent); false on an unknown kind or a copy
// of a hunk that is not an earlier one.
bool decodeFields(BitReader& bits, const Header& header, const MapLayout& layout, uint32_t hunk, FieldState& state,
                  MapFields& fields, Problem& problem) {
    const uint64_t unitsPerHunk = header.hunkBytes / header.unitBytes;
    const uint32_t code = fields.code;
    fields.offset = state.nextOffset;
    if (code <= kCodeStored) {
        fields.length = code == kCodeStored ? header.hunkBytes : static_cast<uint32_t>(bits.read(layout.lengthBits));
        state.nextOffset += fields.length;
        fields.crc = static_cast<uint16_t>(bits.read(16));
    } else if (code == kCodeSelf || code == kCodeSelfSame || code == kCodeSelfNext) {
        if (code == kCodeSelf)
            state.lastSelf = bits.read(layout.selfBits);
        else if (code == kCodeSelfNext)
            ++state.lastSelf;
        fields.offset = state.lastSelf;
        fields.code = kCodeSelf;
        if (fields.offset >= hunk)
            return refuse(problem, Refusal::Damaged, hunk,
                          "hunk copies hunk " + std::to_string(fields.offset) + ", not an earlier one");
    } else if (code == kCodeParent || (code >= kCodeParentSameHunk && code <= kCodeParentNext)) {
        if (code == kCodeParent)
            state.lastParent = bits.read(layout.parentBits);
        else if (code == kCodeParentSameHunk)
            state.lastParent = uint64_t(hunk) * unitsPerHunk;
        else if (code == kCodeParentNext)
            state.lastParent += unitsPerHunk;
        fields.offset = state.lastParent;
        fields.code = kCodeParent;
    } else {
        return refuse(problem, Refusal::Damaged, hunk, "map: unknown hunk kind " + std::to_string(code));
    }
    return true;
}

// Each hunk's fields into its entry, the 12-byte entries rebuilt for the map's CRC on the way.
bool decodeEntries(BitReader& bits, const Header& header, const MapLayout& layout, const std::vector<uint8_t>& codes,
                   std::vector<HunkEntry>& map, Problem& problem) {
    std::vector<unsigned char> entries(size_t(header.hunkCount) * 12);
    FieldState state{layout.firstOffset, 0, 0};
    int64_t parentHunk = -1;
    for (uint32_t hunk = 0; hunk < header.hunkCount; ++hunk) {
        MapFields fields{codes[hunk], 0, 0, 0};
        if (!decodeFields(bits, header, layout, hunk, state, fields, problem)) return false;
        if (fields.offset >= kOffsetLimit || fields.length > uint64_t(header.hunkBytes) * 2)
            return refuse(problem, Refusal::Damaged, hunk, "hunk bytes outside the file");
        if (fields.code == kCodeParent && parentHunk < 0) parentHunk = hunk;
        HunkEntry& entry = map[hunk];
        entry.source = fields.code == kCodeSelf ? static_cast<uint32_t>(fields.offset) : hunk;
        if (fields.code <= kCodeStored) entry.kind = static_cast<HunkKind>(fields.code);
        entry.offset = fields.offset;
        entry.length = fields.length;
        entry.crc = fields.crc;
        entry.hasCrc = fields.code <= kCodeStored;
        unsigned char* raw = &entries[size_t(hunk) * 12];
        raw[0] = static_cast<unsigned char>(fields.code);
        putBigEndian(raw + 1, fields.length, 3);
        putBigEndian(raw + 4, fields.offset, 6);
        putBigEndian(raw + 10, fields.crc, 2);
    }
    if (bits.overran()) return refuse(problem, Refusal::Damaged, -1, "map: coded fields run out");
    if (crc16(entries.data(), entries.size()) != layout.mapCrc)
        return refuse(problem, Refusal::Damaged, -1, "map CRC mismatch");
    if (parentHunk >= 0) return refuse(problem, Refusal::NeedsParent, parentHunk, "hunk comes from a parent CHD");
    return true;
}

// The compressed map: its header, the Huffman-coded kinds, then each hunk's fields.
bool readCompressedMap(ByteSource& file, const Header& header, std::vector<HunkEntry>& map, Problem& problem) {
    MapLayout layout{};
    if (!readMapLayout(file, header, layout, problem)) return false;
    std::vector<unsigned char> coded(layout.codedBytes);
    if (!file.readAt(header.mapOffset + kMapHeaderBytes, coded.data(), coded.size()))
        return refuse(problem, Refusal::ReadFailed, -1, "cannot read the map");
    BitReader bits(coded.data(), coded.size());
    HuffmanDecoder kinds(16, 8);
    if (!kinds.importRunLengthTree(bits)) return refuse(problem, Refusal::Damaged, -1, "map: damaged code tree");
    std::vector<uint8_t> codes;
    return decodeKinds(bits, kinds, header.hunkCount, codes, problem) &&
           decodeEntries(bits, header, layout, codes, map, problem);
}

}  // namespace

bool readHunkMap(ByteSource& file, const Header& header, std::vector<HunkEntry>& map, Problem& problem) {
    map.assign(header.hunkCount, HunkEntry{0, 0, 0, 0, 0, HunkKind::Zero});
    bool read = header.compressors[0] == 0 ? readPlainMap(file, header, map, problem)
                                           : readCompressedMap(file, header, map, problem);
    return read && checkEntries(header, file.size(), map, problem);
}

}  // namespace chd
