// The CHD hunk layouts on top of the codec libraries: the plain codecs, and the CD codecs that
// split frames into sector data and subcode and rebuild the sync pattern and parity of Mode 1
// sectors.
#include "chd/hunk_codecs.h"

#include <cstring>
#include <vector>

#include "chd/cd_ecc.h"
#include "chd/codec_engines.h"

namespace chd {
namespace {

constexpr size_t kCdFrameBytes = 2448;
constexpr size_t kCdSubcodeBytes = 96;
constexpr unsigned char kCdSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The FLAC block size the CHD encoder takes: a quarter of the bytes (one stereo sample is 4 bytes),
// halved until at most `largest`.
uint32_t flacBlockSize(size_t bytes, uint32_t largest) {
    size_t samples = bytes / 4;
    while (samples > largest) samples /= 2;
    return static_cast<uint32_t>(samples);
}

constexpr uint32_t kFlacLargestBlock = 2048;
constexpr uint32_t kCdFlacLargestBlock = static_cast<uint32_t>(kCdSectorBytes);

// Sector data and subcode, each compressed apart, put back into 2448-byte frames.
void interleaveFrames(const unsigned char* parts, size_t frames, unsigned char* out) {
    const unsigned char* subcode = parts + frames * kCdSectorBytes;
    for (size_t frame = 0; frame < frames; ++frame) {
        std::memcpy(out + frame * kCdFrameBytes, parts + frame * kCdSectorBytes, kCdSectorBytes);
        std::memcpy(out + frame * kCdFrameBytes + kCdSectorBytes, subcode + frame * kCdSubcodeBytes, kCdSubcodeBytes);
    }
}

}  // namespace

struct HunkCodecs::State {
    explicit State(uint32_t bytes) : hunkBytes(bytes) {}
    uint32_t hunkBytes;
    Inflater inflater;
    LzmaDecoder lzma;
    ZstdDecoder zstd;
    FlacDecoder flac;
    std::vector<unsigned char> cdParts;  // sector data of every frame, then every frame's subcode

    bool decodeFlac(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize, std::string& why);
    bool decodeCd(uint32_t tag, const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                  std::string& why);
    bool decodeCdFlac(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize, std::string& why);
    bool sizeCdParts(size_t outSize, std::string& why);
};

HunkCodecs::HunkCodecs(uint32_t hunkBytes) : state_(std::make_unique<State>(hunkBytes)) {}

HunkCodecs::~HunkCodecs() = default;

bool HunkCodecs::knows(uint32_t tag) {
    for (const uint32_t known : {codecTag("zlib"), codecTag("lzma"), codecTag("flac"), codecTag("zstd"),
                                 codecTag("cdzl"), codecTag("cdlz"), codecTag("cdfl"), codecTag("cdzs")})
        if (tag == known) return true;
    return false;
}

bool HunkCodecs::decode(uint32_t tag, const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                        std::string& why) {
    State& state = *state_;
    if (outSize > state.hunkBytes) {
        why = "hunk asked for past the hunk length";
        return false;
    }
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) {
        why = "no buffer";
        return false;
    }
    if (tag == codecTag("zlib")) return state.inflater.decode(in, inSize, out, outSize, why);
    if (tag == codecTag("lzma")) return state.lzma.decode(in, inSize, out, outSize, state.hunkBytes, why);
    if (tag == codecTag("zstd")) return state.zstd.decode(in, inSize, out, outSize, why);
    if (tag == codecTag("flac")) return state.decodeFlac(in, inSize, out, outSize, why);
    if (tag == codecTag("cdfl")) return state.decodeCdFlac(in, inSize, out, outSize, why);
    if (tag == codecTag("cdzl") || tag == codecTag("cdlz") || tag == codecTag("cdzs"))
        return state.decodeCd(tag, in, inSize, out, outSize, why);
    why = "unknown codec";
    return false;
}

// A first byte 'L' or 'B' says whether the samples are stored little- or big-endian; FLAC frames follow.
bool HunkCodecs::State::decodeFlac(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                                   std::string& why) {
    if (inSize < 1) {
        why = "FLAC hunk empty";
        return false;
    }
    if (in[0] != 'L' && in[0] != 'B') {
        why = "FLAC hunk has no byte order mark";
        return false;
    }
    size_t consumed = 0;
    return flac.decode(in + 1, inSize - 1, out, outSize, flacBlockSize(outSize, kFlacLargestBlock), in[0] == 'B',
                       consumed, why);
}

bool HunkCodecs::State::sizeCdParts(size_t outSize, std::string& why) {
    if (outSize == 0 || outSize % kCdFrameBytes != 0) {
        why = "CD hunk length is not a whole number of frames";
        return false;
    }
    if (cdParts.size() < outSize) cdParts.resize(hunkBytes);
    return true;
}

// Layout: a bitmap of the frames whose sync pattern and parity were dropped ((frames + 7) / 8 bytes,
// frame n at bit n % 8 of byte n / 8), the big-endian length of the sector data's part (2 bytes, 3
// for hunks of 64 KiB or more), that part (deflate, lzma or zstd), then the subcode's part (zstd for
// cdzs, else deflate) to the end.
bool HunkCodecs::State::decodeCd(uint32_t tag, const unsigned char* in, size_t inSize, unsigned char* out,
                                 size_t outSize, std::string& why) {
    if (!sizeCdParts(outSize, why)) return false;
    const size_t frames = outSize / kCdFrameBytes;
    const size_t bitmapBytes = (frames + 7) / 8;
    const size_t lengthBytes = outSize < 65536 ? 2 : 3;
    const size_t headerBytes = bitmapBytes + lengthBytes;
    if (inSize < headerBytes) {
        why = "CD hunk shorter than its header";
        return false;
    }
    size_t baseBytes = 0;
    for (size_t i = 0; i < lengthBytes; ++i) baseBytes = baseBytes << 8 | in[bitmapBytes + i];
    if (baseBytes > inSize - headerBytes) {
        why = "CD hunk's sector data runs past its end";
        return false;
    }
    const unsigned char* base = in + headerBytes;
    const unsigned char* subcode = base + baseBytes;
    const size_t subcodeBytes = inSize - headerBytes - baseBytes;
    unsigned char* sectors = cdParts.data();
    unsigned char* subcodeOut = sectors + frames * kCdSectorBytes;
    const size_t sectorBytes = frames * kCdSectorBytes;
    const size_t subcodeOutBytes = frames * kCdSubcodeBytes;

    std::string partWhy;
    bool ok = false;
    if (tag == codecTag("cdlz"))
        ok = lzma.decode(base, baseBytes, sectors, sectorBytes, static_cast<uint32_t>(sectorBytes), partWhy);
    else if (tag == codecTag("cdzs"))
        ok = zstd.decode(base, baseBytes, sectors, sectorBytes, partWhy);
    else
        ok = inflater.decode(base, baseBytes, sectors, sectorBytes, partWhy);
    if (!ok) {
        why = "CD sector data: " + partWhy;
        return false;
    }
    ok = tag == codecTag("cdzs") ? zstd.decode(subcode, subcodeBytes, subcodeOut, subcodeOutBytes, partWhy)
                                 : inflater.decode(subcode, subcodeBytes, subcodeOut, subcodeOutBytes, partWhy);
    if (!ok) {
        why = "CD subcode: " + partWhy;
        return false;
    }
    interleaveFrames(sectors, frames, out);
    for (size_t frame = 0; frame < frames; ++frame) {
        if ((in[frame / 8] & (1u << (frame % 8))) == 0) continue;
        unsigned char* sector = out + frame * kCdFrameBytes;
        std::memcpy(sector, kCdSync, sizeof kCdSync);
        writeCdSectorParity(sector);
    }
    return true;
}

// Layout: FLAC frames of the sector data as big-endian 16-bit stereo samples (no header, no parity
// bitmap: these are audio tracks), then the subcode deflated, from where the last FLAC frame ends.
bool HunkCodecs::State::decodeCdFlac(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                                     std::string& why) {
    if (!sizeCdParts(outSize, why)) return false;
    const size_t frames = outSize / kCdFrameBytes;
    const size_t sectorBytes = frames * kCdSectorBytes;
    unsigned char* sectors = cdParts.data();
    size_t flacBytes = 0;
    std::string partWhy;
    if (!flac.decode(in, inSize, sectors, sectorBytes, flacBlockSize(sectorBytes, kCdFlacLargestBlock), true,
                     flacBytes, partWhy)) {
        why = "CD audio: " + partWhy;
        return false;
    }
    if (!inflater.decode(in + flacBytes, inSize - flacBytes, sectors + sectorBytes, frames * kCdSubcodeBytes,
                         partWhy)) {
        why = "CD subcode: " + partWhy;
        return false;
    }
    interleaveFrames(sectors, frames, out);
    return true;
}

}  // namespace chd
