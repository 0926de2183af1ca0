// Fuzzing of frlayout's checked UDF and ISO 9660 readers alone, on an image held in memory: no
// crash, no hang, a refusal always says why, and every file of a reading lies inside the image.
// Far faster than disc_listing_fuzz, which runs libcdio behind them; the same inputs and seeds.
//
// An input is an image in short: its length in sectors (4 bytes), then sectors that are not all
// zeros, each as its number (2 bytes) and its 2048 bytes.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>

#include "frlayout/disc/iso_tree.h"
#include "frlayout/disc/udf_tree.h"

namespace {

constexpr size_t kSector = 2048;
constexpr uint32_t kMostSectors = 1 << 16;

void require(bool condition) {
    if (!condition) abort();
}

// The image the input describes: zeros but for the sectors it gives, read where they lie in it.
class ShortImage final : public ImageSource {
public:
    ShortImage(const uint8_t* data, size_t size) {
        uint32_t sectors = 0;
        memcpy(&sectors, data, 4);
        size_ = uint64_t{sectors % kMostSectors + 1} * kSector;
        for (size_t at = 4; at + 2 + kSector <= size; at += 2 + kSector) {
            sectors_[(data[at] | data[at + 1] << 8) % (size_ / kSector)] = data + at + 2;
        }
    }
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, unsigned char* buffer, uint32_t count) override {
        if (offset > size_ || count > size_ - offset) return false;
        for (uint32_t done = 0; done < count;) {
            const uint64_t sector = (offset + done) / kSector, within = (offset + done) % kSector;
            const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(kSector - within, count - done));
            const auto given = sectors_.find(sector);
            if (given == sectors_.end()) memset(buffer + done, 0, piece);
            else memcpy(buffer + done, given->second + within, piece);
            done += piece;
        }
        return true;
    }

private:
    uint64_t size_ = 0;
    std::map<uint64_t, const uint8_t*> sectors_;
};

void requireSound(const TreeReading& reading, uint64_t imageSize) {
    require((reading.status == TreeStatus::Refused) == !reading.why.empty());
    if (reading.status != TreeStatus::Read) return;
    for (const DiscFile& file : reading.files) {
        require(file.size == 0 || uint64_t{file.sector} * kSector + file.size <= imageSize);
        require(!file.name.empty() && file.name.front() != '/' && file.name.back() != '/');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    ShortImage source(data, size);
    requireSound(readUdfTree(source), source.size());
    for (bool names : {true, false}) requireSound(readIsoTree(source, names), source.size());
    return 0;
}
