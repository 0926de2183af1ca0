// Compressed hunks for the codec tests: made by chdman (one-hunk CHDs, the hunk cut out between the
// first block's offset and the map) and by the zstd tool, each with the bytes it must decode to.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chd/cd_ecc.h"
#include "chd/hunk_codecs.h"
#include "tests/support/scratch_folder.h"

namespace hunk_samples {

using Bytes = std::vector<unsigned char>;

constexpr size_t kFrameBytes = 2448;
constexpr size_t kSectorBytes = 2352;

struct Sample {
    std::string name;
    uint32_t codec = 0;
    uint32_t hunkBytes = 0;
    Bytes compressed;
    Bytes decoded;  // what the hunk holds
};

inline bool haveTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline uint64_t bigEndian(const Bytes& bytes, size_t at, size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | bytes.at(at + i);
    return value;
}

// Text-like bytes that deflate and LZMA shrink well.
inline Bytes words(size_t count, unsigned seed) {
    static const char* const kWords[] = {"sector ", "track ", "hunk ", "frame ", "disc ", "map ", "zone "};
    Bytes bytes;
    unsigned state = seed;
    while (bytes.size() < count) {
        state = state * 1103515245u + 12345u;
        for (const char* c = kWords[(state >> 16) % 7]; *c && bytes.size() < count; ++c) bytes.push_back(*c);
    }
    return bytes;
}

// 16-bit stereo tones, each sample little- or big-endian.
inline Bytes tones(size_t count, bool bigEndianSamples) {
    Bytes bytes(count);
    for (size_t sample = 0; sample * 4 + 3 < count; ++sample) {
        for (int channel = 0; channel < 2; ++channel) {
            const double phase = static_cast<double>(sample) * (channel ? 0.031 : 0.017);
            const auto value = static_cast<uint16_t>(static_cast<int16_t>(9000 * std::sin(phase)));
            const auto high = static_cast<unsigned char>(value >> 8), low = static_cast<unsigned char>(value);
            bytes[sample * 4 + channel * 2] = bigEndianSamples ? high : low;
            bytes[sample * 4 + channel * 2 + 1] = bigEndianSamples ? low : high;
        }
    }
    return bytes;
}

// A Mode 1 sector at `lba` with sync, header, some user data and its parity.
inline Bytes mode1Sector(unsigned lba) {
    Bytes sector(kSectorBytes, 0);
    const unsigned char sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(sector.data(), sync, sizeof sync);
    const unsigned address = lba + 150;
    auto bcd = [](unsigned value) { return static_cast<unsigned char>((value / 10) << 4 | value % 10); };
    sector[12] = bcd(address / 4500);
    sector[13] = bcd(address / 75 % 60);
    sector[14] = bcd(address % 75);
    sector[15] = 1;
    const Bytes text = words(2048, lba + 1);
    std::copy(text.begin(), text.end(), sector.begin() + 16);
    chd::writeCdSectorParity(sector.data());
    return sector;
}

// Runs `command` in the current folder; false when it fails.
inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The one hunk of the CHD at `path` (made with a single codec), or empty when it is not one.
inline Sample cutOutHunk(const ScratchFolder& folder, const std::string& path, const std::string& name) {
    const Bytes file = folder.read(path);
    Sample sample;
    sample.name = name;
    if (file.size() < 124 || std::memcmp(file.data(), "MComprHD", 8) != 0 || bigEndian(file, 12, 4) != 5)
        return sample;
    sample.codec = static_cast<uint32_t>(bigEndian(file, 16, 4));
    sample.hunkBytes = static_cast<uint32_t>(bigEndian(file, 56, 4));
    const uint64_t mapAt = bigEndian(file, 40, 8);
    if (mapAt + 10 > file.size()) return sample;
    const uint64_t firstHunkAt = bigEndian(file, mapAt + 4, 6);
    if (firstHunkAt >= mapAt || mapAt - firstHunkAt >= sample.hunkBytes) return sample;  // stored as is
    sample.compressed.assign(file.begin() + static_cast<long>(firstHunkAt), file.begin() + static_cast<long>(mapAt));
    return sample;
}

// A one-hunk raw CHD of `data` with `codec`, cut out.
inline Sample chdmanRaw(const std::string& name, const std::string& codec, const Bytes& data) {
    ScratchFolder folder;
    folder.write("in.raw", data);
    if (!run("chdman createraw -f -i in.raw -o out.chd -us 512 -hs " + std::to_string(data.size()) + " -c " + codec))
        return {name, 0, 0, {}, {}};
    Sample sample = cutOutHunk(folder, "out.chd", name);
    sample.decoded = data;
    return sample;
}

// A one-hunk CD CHD of `frameCount` 2352-byte sectors in one track of `trackType` with `codec`, cut
// out; the hunk holds the sectors with zero subcode, audio samples turned big-endian.
inline Sample chdmanCd(const std::string& name, const std::string& codec, const std::string& trackType,
                       const Bytes& sectors) {
    ScratchFolder folder;
    const size_t frameCount = sectors.size() / kSectorBytes;
    folder.write("disc.bin", sectors);
    const std::string cue = "FILE \"disc.bin\" BINARY\n  TRACK 01 " + trackType + "\n    INDEX 01 00:00:00\n";
    folder.write("disc.cue", Bytes(cue.begin(), cue.end()));
    if (!run("chdman createcd -f -i disc.cue -o out.chd -hs " + std::to_string(frameCount * kFrameBytes) + " -c " +
             codec))
        return {name, 0, 0, {}, {}};
    Sample sample = cutOutHunk(folder, "out.chd", name);
    sample.decoded.assign(frameCount * kFrameBytes, 0);
    for (size_t frame = 0; frame < frameCount; ++frame) {
        std::memcpy(&sample.decoded[frame * kFrameBytes], &sectors[frame * kSectorBytes], kSectorBytes);
        if (trackType == "AUDIO")
            for (size_t i = 0; i < kSectorBytes; i += 2)
                std::swap(sample.decoded[frame * kFrameBytes + i], sample.decoded[frame * kFrameBytes + i + 1]);
    }
    return sample;
}

// `count` Mode 1 sectors; with `mixed`, the seventh has its Q parity off by a bit and the eighth is
// tones: sectors 0 to 5 are the ones the CD codecs strip of sync and parity.
inline Bytes mode1Sectors(unsigned count, bool mixed) {
    Bytes sectors;
    for (unsigned lba = 0; lba < count; ++lba) {
        Bytes sector = mixed && lba == 7 ? tones(kSectorBytes, false) : mode1Sector(lba);
        if (mixed && lba == 6) sector[2300] ^= 0x01;
        sectors.insert(sectors.end(), sector.begin(), sector.end());
    }
    return sectors;
}

// Every hunk chdman makes for the tests, made once per run; empty when chdman is missing.
inline const std::vector<Sample>& chdmanSamples() {
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> made;
        if (!haveTool("chdman")) return made;
        made.push_back(chdmanRaw("zlib", "zlib", words(8192, 7)));
        made.push_back(chdmanRaw("lzma", "lzma", words(8192, 8)));
        made.push_back(chdmanRaw("flac, little-endian samples", "flac", tones(16384, false)));
        made.push_back(chdmanRaw("flac, big-endian samples", "flac", tones(16384, true)));
        made.push_back(chdmanCd("cdzl", "cdzl", "MODE1/2352", mode1Sectors(8, true)));
        made.push_back(chdmanCd("cdlz", "cdlz", "MODE1/2352", mode1Sectors(8, true)));
        made.push_back(chdmanCd("cdzl, 28 frames: 3-byte length", "cdzl", "MODE1/2352", mode1Sectors(28, false)));
        made.push_back(chdmanCd("cdfl", "cdfl", "AUDIO", tones(8 * kSectorBytes, false)));
        return made;
    }();
    return samples;
}

// A zstd frame of `data` made by the zstd tool; empty when it fails.
inline Bytes zstdFrame(const Bytes& data) {
    ScratchFolder folder;
    folder.write("in", data);
    if (!run("zstd -q -f -19 in -o out.zst")) return {};
    return folder.read("out.zst");
}

// A cdzs hunk of the frames `decoded` (sectors with zero subcode), built as the CHD encoder lays it
// out, with the zstd tool compressing both parts: Mode 1 sectors whose parity checks lose their
// sync and parity, and their bits are set.
inline Bytes cdzsHunk(const Bytes& decoded) {
    const size_t frames = decoded.size() / kFrameBytes;
    Bytes bitmap((frames + 7) / 8, 0), sectorPart, subcodePart;
    for (size_t frame = 0; frame < frames; ++frame) {
        Bytes sector(decoded.begin() + static_cast<long>(frame * kFrameBytes),
                     decoded.begin() + static_cast<long>(frame * kFrameBytes + kSectorBytes));
        const unsigned char sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        if (std::memcmp(sector.data(), sync, sizeof sync) == 0 && chd::cdSectorParityMatches(sector.data())) {
            bitmap[frame / 8] |= static_cast<unsigned char>(1u << (frame % 8));
            std::fill(sector.begin(), sector.begin() + 12, 0);
            std::fill(sector.begin() + 2076, sector.end(), 0);
        }
        sectorPart.insert(sectorPart.end(), sector.begin(), sector.end());
        subcodePart.insert(subcodePart.end(), decoded.begin() + static_cast<long>(frame * kFrameBytes + kSectorBytes),
                           decoded.begin() + static_cast<long>((frame + 1) * kFrameBytes));
    }
    const Bytes base = zstdFrame(sectorPart), subcode = zstdFrame(subcodePart);
    if (base.empty() || subcode.empty()) return {};
    Bytes hunk = bitmap;
    if (decoded.size() >= 65536) hunk.push_back(static_cast<unsigned char>(base.size() >> 16));
    hunk.push_back(static_cast<unsigned char>(base.size() >> 8));
    hunk.push_back(static_cast<unsigned char>(base.size()));
    hunk.insert(hunk.end(), base.begin(), base.end());
    hunk.insert(hunk.end(), subcode.begin(), subcode.end());
    return hunk;
}

// The zstd and cdzs hunks, made once per run; empty when the zstd tool is missing.
inline const std::vector<Sample>& zstdSamples() {
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> made;
        if (!haveTool("zstd")) return made;
        const Bytes text = words(8192, 9);
        made.push_back({"zstd", chd::codecTag("zstd"), 8192, zstdFrame(text), text});
        for (const size_t frames : {size_t{8}, size_t{28}}) {
            const Bytes sectors = mode1Sectors(static_cast<unsigned>(frames), frames == 8);
            Bytes decoded(frames * kFrameBytes, 0);
            for (size_t frame = 0; frame < frames; ++frame) {
                std::memcpy(&decoded[frame * kFrameBytes], &sectors[frame * kSectorBytes], kSectorBytes);
                for (size_t i = 0; i < 96; ++i)  // a little subcode, so that it is not all zero
                    decoded[frame * kFrameBytes + kSectorBytes + i] = static_cast<unsigned char>(frame + i / 12);
            }
            made.push_back({"cdzs, " + std::to_string(frames) + " frames", chd::codecTag("cdzs"),
                            static_cast<uint32_t>(decoded.size()), cdzsHunk(decoded), decoded});
        }
        return made;
    }();
    return samples;
}

}  // namespace hunk_samples
