// zstd hunks: one frame each, through one decompression context kept for every hunk.
#include <zstd.h>

#include "chd/codec_engines.h"

namespace chd {

// ZSTD_createDCtx can return null. decode checks for that, so a failed setup shows up on the first
// hunk.
ZstdDecoder::ZstdDecoder() : context_(ZSTD_createDCtx()) {}

ZstdDecoder::~ZstdDecoder() {
    ZSTD_freeDCtx(context_);
}

bool ZstdDecoder::decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                         std::string& why) {
    if (context_ == nullptr) {
        why = "zstd could not be set up";
        return false;
    }
    // The first frame's size has to equal inSize, which refuses trailing bytes and a second frame
    // that ZSTD_decompressDCtx would otherwise decode as well.
    const size_t frameBytes = ZSTD_findFrameCompressedSize(in, inSize);
    if (ZSTD_isError(frameBytes)) {
        why = std::string("zstd frame damaged: ") + ZSTD_getErrorName(frameBytes);
        return false;
    }
    if (frameBytes != inSize) {
        why = "bytes left over after the zstd frame";
        return false;
    }
    // A session-only reset clears whatever an earlier failed hunk left in the context and keeps
    // its parameters.
    ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
    const size_t decoded = ZSTD_decompressDCtx(context_, out, outSize, in, inSize);
    if (ZSTD_isError(decoded)) {
        why = std::string("zstd frame damaged: ") + ZSTD_getErrorName(decoded);
        return false;
    }
    // zstd reports output longer than outSize as an error, so only short output reaches this
    // check.
    if (decoded != outSize) {
        why = "zstd frame decodes to less than expected";
        return false;
    }
    return true;
}

}  // namespace chd
