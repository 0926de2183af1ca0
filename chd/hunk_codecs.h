// The codecs a CHD's hunks are compressed with, as its header names them; one set per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace chd {

// A codec's four-character name as the header stores it, big-endian ("zlib", "cdlz").
constexpr uint32_t codecTag(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(name[3]));
}

// Decodes the hunks of one CHD with every codec but "huff" (the container's own Huffman coding):
// zlib, lzma, flac, zstd, and the CD codecs cdzl, cdlz, cdfl and cdzs. Holds each codec's state
// between hunks; not shared between threads.
class HunkCodecs {
public:
    // `hunkBytes`: the length of every decoded hunk (a whole number of 2448-byte CD frames for a
    // CD codec).
    explicit HunkCodecs(uint32_t hunkBytes);
    ~HunkCodecs();
    HunkCodecs(const HunkCodecs&) = delete;
    HunkCodecs& operator=(const HunkCodecs&) = delete;

    // Whether `tag` is one of the codecs above.
    static bool knows(uint32_t tag);
    // Decodes the `inSize` bytes at `in` with the codec `tag` into exactly `outSize` bytes at `out`
    // (at most hunkBytes); false, with the reason in English in `why`, when the codec is unknown,
    // the data is damaged, or it decodes to another length.
    bool decode(uint32_t tag, const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                std::string& why);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace chd
