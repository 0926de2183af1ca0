// PROVISIONAL: a HunkCodecs that knows no codec, until the codecs' own implementation replaces this file.
#include "chd/hunk_codecs.h"

namespace chd {

struct HunkCodecs::State {};

HunkCodecs::HunkCodecs(uint32_t) {}
HunkCodecs::~HunkCodecs() = default;

bool HunkCodecs::knows(uint32_t) { return false; }

bool HunkCodecs::decode(uint32_t, const unsigned char*, size_t, unsigned char*, size_t, std::string& why) {
    why = "codec not built";
    return false;
}

}  // namespace chd
