// Raw LZMA1 hunks through liblzma, whose LZMA1EXT decoder takes the known length of a stream that
// has no end marker.
#include "chd/codec_engines.h"

namespace chd {

LzmaDecoder::~LzmaDecoder() {
    lzma_end(&stream_);
}

uint32_t LzmaDecoder::dictionaryFor(uint32_t hunkBytes) {
    constexpr uint32_t kSmallest = 1u << 12;
    constexpr uint32_t kLevelNine = 1u << 26;
    if (hunkBytes < kSmallest) return kSmallest;
    return hunkBytes < kLevelNine ? hunkBytes : kLevelNine;
}

bool LzmaDecoder::decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                         uint32_t hunkBytes, std::string& why) {
    lzma_options_lzma options{};
    options.dict_size = dictionaryFor(hunkBytes);
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.ext_flags = 0;  // an end marker is damage: the CHD encoder writes none
    lzma_set_ext_size(options, static_cast<uint64_t>(outSize));
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Set up again on the same stream: liblzma keeps its allocations when the filter is the same.
    if (lzma_raw_decoder(&stream_, filters) != LZMA_OK) {
        why = "liblzma could not be set up";
        return false;
    }
    stream_.next_in = in;
    stream_.avail_in = inSize;
    stream_.next_out = out;
    stream_.avail_out = outSize;
    const lzma_ret result = lzma_code(&stream_, LZMA_FINISH);
    if (result != LZMA_STREAM_END) {
        why = result == LZMA_BUF_ERROR ? "lzma data ends early" : "lzma data damaged";
        return false;
    }
    if (stream_.avail_out != 0) {
        why = "lzma data decodes to less than expected";
        return false;
    }
    if (stream_.avail_in != 0) {
        why = "bytes left over after the lzma data";
        return false;
    }
    return true;
}

}  // namespace chd
