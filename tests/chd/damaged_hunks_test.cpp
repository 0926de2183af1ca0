// Damaged hunks for every codec: cut short, bytes changed, lengths that lie. Each is refused with a
// reason or decodes, but never reads past its input (which ends at an unreadable page: the codec
// libraries are not built with AddressSanitizer) nor writes past its buffer (guard bytes).
#include "chd/hunk_codecs.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "tests/chd/hunk_samples.h"

namespace {

using hunk_samples::Bytes;
using hunk_samples::Sample;

constexpr size_t kGuardBytes = 64;
constexpr unsigned char kGuard = 0x5A;

struct Outcome {
    bool decoded = false;
    bool matches = false;
    std::string why;
};

// A copy of some bytes that ends where an unreadable page begins: reading past it crashes.
class FencedInput {
public:
    explicit FencedInput(const Bytes& bytes) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        length_ = (bytes.size() + page - 1) / page * page + page;
        void* mapped = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return;
        base_ = static_cast<unsigned char*>(mapped);
        if (mprotect(base_ + length_ - page, page, PROT_NONE) != 0) return;
        data_ = base_ + length_ - page - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~FencedInput() {
        if (base_ != nullptr) munmap(base_, length_);
    }
    FencedInput(const FencedInput&) = delete;
    FencedInput& operator=(const FencedInput&) = delete;
    const unsigned char* data() const { return data_; }

private:
    unsigned char* base_ = nullptr;
    unsigned char* data_ = nullptr;
    size_t length_ = 0;
};

// Decodes `compressed`, fenced, into a guarded buffer.
Outcome decodeGuarded(chd::HunkCodecs& codecs, const Sample& sample, const Bytes& compressed) {
    const FencedInput input(compressed);
    Bytes out(sample.hunkBytes + kGuardBytes, kGuard);
    Outcome outcome;
    if (input.data() == nullptr) {
        ADD_FAILURE() << "no fenced memory";
        return outcome;
    }
    outcome.decoded = codecs.decode(sample.codec, input.data(), compressed.size(), out.data(), sample.hunkBytes, outcome.why);
    for (size_t i = sample.hunkBytes; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << "written past the hunk";
    out.resize(sample.hunkBytes);
    outcome.matches = out == sample.decoded;
    return outcome;
}

std::vector<Sample> allSamples() {
    std::vector<Sample> samples = hunk_samples::chdmanSamples();
    for (const Sample& sample : hunk_samples::zstdSamples()) samples.push_back(sample);
    return samples;
}

// Every codec needs its whole hunk: a hunk cut short anywhere is refused, and the codec state
// still decodes the whole hunk afterwards.
TEST(DamagedHunks, CutShortIsRefused) {
    const std::vector<Sample> samples = allSamples();
    if (samples.empty()) GTEST_SKIP() << "neither chdman nor the zstd tool is installed";
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        ASSERT_FALSE(sample.compressed.empty());
        chd::HunkCodecs codecs(sample.hunkBytes);
        const size_t size = sample.compressed.size();
        for (const size_t kept : {size_t{0}, size_t{1}, size_t{3}, size / 3, size / 2, size - 2, size - 1}) {
            SCOPED_TRACE("kept " + std::to_string(kept) + " of " + std::to_string(size));
            const Outcome outcome =
                decodeGuarded(codecs, sample, Bytes(sample.compressed.begin(), sample.compressed.begin() + long(kept)));
            EXPECT_FALSE(outcome.decoded);
            EXPECT_FALSE(outcome.why.empty());
        }
        EXPECT_TRUE(decodeGuarded(codecs, sample, sample.compressed).matches);
    }
}

// Changed bytes all over each hunk: refused with a reason, or decoded within the buffer (raw
// deflate has no checksum: the container's hunk CRC catches those); and the codecs' state, after
// all that, still decodes the intact hunk.
TEST(DamagedHunks, ChangedBytesStayInTheBuffer) {
    const std::vector<Sample> samples = allSamples();
    if (samples.empty()) GTEST_SKIP() << "neither chdman nor the zstd tool is installed";
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        chd::HunkCodecs codecs(sample.hunkBytes);
        for (size_t at = 0; at < sample.compressed.size(); at += 1 + sample.compressed.size() / 40) {
            for (const unsigned char mask : {0x01, 0x80, 0xFF}) {
                Bytes changed = sample.compressed;
                changed[at] ^= mask;
                const Outcome outcome = decodeGuarded(codecs, sample, changed);
                if (!outcome.decoded) {
                    EXPECT_FALSE(outcome.why.empty());
                }
            }
        }
        EXPECT_TRUE(decodeGuarded(codecs, sample, sample.compressed).matches);
    }
}

// A CD hunk whose sector data length runs past its end, and any hunk asked of codecs set up for
// shorter hunks.
TEST(DamagedHunks, LengthsThatLieAreRefused) {
    const std::vector<Sample> samples = allSamples();
    if (samples.empty()) GTEST_SKIP() << "neither chdman nor the zstd tool is installed";
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        std::string why;
        chd::HunkCodecs shorter(sample.hunkBytes - 4);
        Bytes out(sample.hunkBytes);
        EXPECT_FALSE(shorter.decode(sample.codec, sample.compressed.data(), sample.compressed.size(), out.data(),
                                    out.size(), why));
        if (sample.codec == chd::codecTag("cdfl") || sample.codec == chd::codecTag("flac") ||
            sample.codec == chd::codecTag("zlib") || sample.codec == chd::codecTag("lzma") ||
            sample.codec == chd::codecTag("zstd"))
            continue;
        const size_t frames = sample.hunkBytes / hunk_samples::kFrameBytes;
        const size_t bitmapBytes = (frames + 7) / 8, lengthBytes = sample.hunkBytes < 65536 ? 2 : 3;
        const size_t rest = sample.compressed.size() - bitmapBytes - lengthBytes;
        for (const size_t length : {rest + 1, size_t{0xFFFFFF}}) {
            Bytes lying = sample.compressed;
            for (size_t i = 0; i < lengthBytes; ++i)
                lying[bitmapBytes + i] = static_cast<unsigned char>(length >> (8 * (lengthBytes - 1 - i)));
            chd::HunkCodecs codecs(sample.hunkBytes);
            const Outcome outcome = decodeGuarded(codecs, sample, lying);
            EXPECT_FALSE(outcome.decoded);
            EXPECT_FALSE(outcome.why.empty());
        }
    }
}

// Good hunks asked for what they cannot give: a FLAC hunk without its byte order mark or cut
// inside a sample, a CD hunk cut inside a frame, a codec this reader does not hold.
TEST(DamagedHunks, ImpossibleRequestsAreRefused) {
    if (hunk_samples::chdmanSamples().empty()) GTEST_SKIP() << "chdman is not installed";
    for (const Sample& sample : hunk_samples::chdmanSamples()) {
        SCOPED_TRACE(sample.name);
        const bool flac = sample.codec == chd::codecTag("flac");
        const bool cd = sample.hunkBytes % hunk_samples::kFrameBytes == 0;
        Bytes withoutMark = sample.compressed;
        withoutMark[0] = 'X';
        struct Case {
            const char* name;
            bool applies;
            uint32_t codec;
            const Bytes& input;
            size_t outSize;
        };
        const Case cases[] = {
            {"no byte order mark", flac, sample.codec, withoutMark, sample.hunkBytes},
            {"part of a sample", flac, sample.codec, sample.compressed, sample.hunkBytes - 2},
            {"part of a frame", cd, sample.codec, sample.compressed, sample.hunkBytes - 100},
            {"Huffman, the container's own", true, chd::codecTag("huff"), sample.compressed, sample.hunkBytes},
        };
        for (const Case& c : cases) {
            if (!c.applies) continue;
            SCOPED_TRACE(c.name);
            chd::HunkCodecs codecs(sample.hunkBytes);
            Bytes out(c.outSize + kGuardBytes, kGuard);
            std::string why;
            EXPECT_FALSE(codecs.decode(c.codec, c.input.data(), c.input.size(), out.data(), c.outSize, why));
            EXPECT_FALSE(why.empty());
            for (size_t i = c.outSize; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard);
        }
    }
}

}  // namespace
