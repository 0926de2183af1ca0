// One decoder per codec library, each keeping its library state from hunk to hunk; the CHD
// hunk layouts on top of them are in hunk_codecs.cpp. Not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>

struct ZSTD_DCtx_s;

namespace chd {

// Raw deflate (no zlib header or trailer).
class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    // Inflates all `inSize` bytes at `in` into exactly `outSize` bytes at `out`; false, with `why`,
    // when the stream is damaged, ends early, or holds more.
    bool decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize, std::string& why);

private:
    z_stream stream_{};
    bool ready_ = false;
};

// Raw LZMA1 with lc 3, lp 0, pb 2, no header and no end marker: the length decoded is the caller's.
class LzmaDecoder {
public:
    LzmaDecoder() = default;
    ~LzmaDecoder();
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;
    // The dictionary the CHD encoder sets for hunks of `hunkBytes` (level 9 would be 64 MiB, cut to
    // the hunk's length and at least 4 KiB): a match never reaches before the hunk's start.
    static uint32_t dictionaryFor(uint32_t hunkBytes);
    // Decodes all `inSize` bytes at `in` into exactly `outSize` bytes at `out`, with the dictionary
    // for `hunkBytes`; false, with `why`, on damaged input or another length.
    bool decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize, uint32_t hunkBytes,
                std::string& why);

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

// One zstd frame.
class ZstdDecoder {
public:
    ZstdDecoder();
    ~ZstdDecoder();
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;
    // Decodes the frame of exactly `inSize` bytes at `in` into exactly `outSize` bytes at `out`;
    // false, with `why`, on damaged input or another length.
    bool decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize, std::string& why);

private:
    ZSTD_DCtx_s* context_ = nullptr;
};

// FLAC frames of 16-bit stereo at 44.1 kHz with no stream header: the decoder is fed a STREAMINFO
// block made up from these facts and the block size the CHD encoder chose.
class FlacDecoder {
public:
    FlacDecoder();
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;
    // Decodes FLAC frames from `in` until `outSize` bytes (outSize / 4 stereo samples) are at `out`,
    // each sample big-endian when `bigEndian`, else little-endian; `consumed` is then the length of
    // the frames read. False, with `why`, on damaged input or too few samples.
    bool decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize, uint32_t blockSize,
                bool bigEndian, size_t& consumed, std::string& why);

    struct Feed;  // what the library's callbacks see; defined in flac_decoder.cpp

private:
    FLAC__StreamDecoder* decoder_ = nullptr;
};

}  // namespace chd
