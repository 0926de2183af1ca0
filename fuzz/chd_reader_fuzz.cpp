// Fuzzing of the CHD reader (header, hunk map, metadata, every codec) on damaged small CHDs in
// memory: no crash, no hang, and a disc read whole gives the bytes its reads by offset give.
//
// tools/run_fuzzers.sh makes the seeds: small CHDs that chdman writes with each codec.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "chd/chd_reader.h"

namespace {

// Discs larger than this are only sampled: a header may claim gigabytes of copies of one hunk.
constexpr uint64_t kMostReadWhole = 4u << 20;

void require(bool condition) {
    if (!condition) abort();
}

class MemoryFile final : public chd::ByteSource {
public:
    MemoryFile(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    uint64_t size() const override { return bytes_.size(); }
    bool readAt(uint64_t offset, void* buffer, size_t count) override {
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        if (count > 0) memcpy(buffer, bytes_.data() + offset, count);
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
};

std::unique_ptr<chd::Disc> open(const uint8_t* data, size_t size) {
    chd::Problem problem;
    std::unique_ptr<chd::Disc> disc = chd::Disc::open(std::make_unique<MemoryFile>(data, size), problem);
    require(disc ? problem.refusal == chd::Refusal::None : problem.refusal != chd::Refusal::None);
    return disc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<chd::Disc> disc = open(data, size);
    if (!disc) return 0;
    const uint64_t discSize = disc->size();
    chd::Problem problem;
    unsigned char past[1];
    require(!disc->read(discSize, past, 1, problem));  // past the end is always refused
    if (discSize > kMostReadWhole) {
        std::vector<unsigned char> sample(4096);
        problem = {};
        disc->read(0, sample.data(), std::min<uint64_t>(sample.size(), discSize), problem);
        return 0;
    }

    // By offset, in pieces that cross hunks, then whole on two workers: the same bytes when both
    // succeed.
    std::vector<unsigned char> byOffset(discSize);
    bool offsetsRead = true;
    for (uint64_t at = 0; at < discSize && offsetsRead; at += 3000) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(3000, discSize - at));
        problem = {};
        offsetsRead = disc->read(at, byOffset.data() + at, piece, problem);
        require(offsetsRead || problem.refusal != chd::Refusal::None);
    }
    std::unique_ptr<chd::Disc> again = open(data, size);
    require(again != nullptr);
    std::vector<unsigned char> whole;
    problem = {};
    const bool wholeRead = again->readAll(
        [&](const unsigned char* bytes, size_t count) {
            require(whole.size() + count <= discSize);
            whole.insert(whole.end(), bytes, bytes + count);
            return true;
        },
        2, problem);
    require(wholeRead || problem.refusal != chd::Refusal::None);
    // Every hunk that decodes whole decodes by offset too, to the same bytes.
    if (wholeRead) require(offsetsRead && whole == byOffset);
    return 0;
}
