// Raw deflate hunks through zlib, one inflate state reset for every hunk.
#include <climits>

#include "chd/codec_engines.h"

namespace chd {

Inflater::Inflater() {
    // A negative window size makes zlib read raw deflate, with no zlib header or trailer. If setup
    // fails, ready_ stays false and every later decode refuses at once instead of using the
    // stream.
    ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
}

Inflater::~Inflater() {
    // Only a stream that inflateInit2 set up is ended.
    if (ready_) inflateEnd(&stream_);
}

bool Inflater::decode(const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                      std::string& why) {
    if (!ready_) {
        why = "zlib could not be set up";
        return false;
    }
    // zlib's avail_in and avail_out are uInt, so longer buffers would be cut short by the casts
    // below.
    if (inSize > UINT_MAX || outSize > UINT_MAX) {
        why = "deflate data too long";
        return false;
    }
    // Resetting keeps the state's window, so each hunk starts afresh without new allocations.
    if (inflateReset(&stream_) != Z_OK) {
        why = "zlib could not be reset";
        return false;
    }
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = static_cast<uInt>(inSize);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(outSize);
    const int result = inflate(&stream_, Z_FINISH);
    // With Z_FINISH and an output exactly the hunk's size, Z_BUF_ERROR with no output room left
    // means the data wants more output, and with room left it means the input ran out.
    if (result != Z_STREAM_END) {
        why = result == Z_BUF_ERROR && stream_.avail_out == 0 ? "deflate data decodes to more than expected"
              : result == Z_BUF_ERROR                          ? "deflate data ends early"
                                                               : "deflate data damaged";
        return false;
    }
    // A hunk must fill outSize exactly and use every input byte.
    if (stream_.avail_out != 0) {
        why = "deflate data decodes to less than expected";
        return false;
    }
    if (stream_.avail_in != 0) {
        why = "bytes left over after the deflate data";
        return false;
    }
    return true;
}

}  // namespace chd
