// A player's image kept compressed (CHD), read as the plain image it holds.
#include "patchers/common/compressed_image.h"

#include <thread>

namespace {

// The CHD file itself, read through the same image access as an .iso.
class ChdFile final : public chd::ByteSource {
public:
    explicit ChdFile(std::unique_ptr<FileImageSource> file) : file_(std::move(file)) {}
    uint64_t size() const override { return file_->size(); }
    bool readAt(uint64_t offset, void* buffer, size_t count) override {
        auto* bytes = static_cast<unsigned char*>(buffer);
        while (count > 0) {
            const uint32_t piece = count > kMostPerRead ? kMostPerRead : static_cast<uint32_t>(count);
            if (!file_->read(offset, bytes, piece)) return false;
            offset += piece;
            bytes += piece;
            count -= piece;
        }
        return true;
    }

private:
    static constexpr uint32_t kMostPerRead = 1u << 30;
    std::unique_ptr<FileImageSource> file_;
};

class ChdImage final : public CompressedImage {
public:
    explicit ChdImage(std::unique_ptr<chd::Disc> disc) : disc_(std::move(disc)) {}

    uint64_t size() const override { return disc_->size(); }
    bool read(uint64_t offset, unsigned char* buffer, uint32_t count) override {
        return disc_->read(offset, buffer, count, problem_);
    }
    const chd::Problem& problem() const override { return problem_; }

    bool writeWhole(ImageSink& sink, const std::function<void(uint64_t done)>& progress) override {
        uint64_t done = 0;
        const auto take = [&](const unsigned char* bytes, size_t count) {
            while (count > 0) {
                const uint32_t piece = count > kMostPerAppend ? kMostPerAppend : static_cast<uint32_t>(count);
                if (!sink.append(bytes, piece)) return false;
                bytes += piece;
                count -= piece;
                done += piece;
            }
            if (progress) progress(done);
            return true;
        };
        return disc_->readAll(take, workers(), problem_);
    }

private:
    static constexpr uint32_t kMostPerAppend = 1u << 24;
    // Every core decodes; the calling thread reads the file and writes the image meanwhile.
    static unsigned workers() {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 1 : cores;
    }

    std::unique_ptr<chd::Disc> disc_;
    chd::Problem problem_;
};

}  // namespace

std::unique_ptr<CompressedImage> openChdImage(const char* path, platform::FileError& error, chd::Problem& problem) {
    problem = chd::Problem();
    auto file = std::make_unique<FileImageSource>();
    error = file->open(path);
    if (error != platform::FileError::None) return nullptr;
    std::unique_ptr<chd::Disc> disc = chd::Disc::open(std::make_unique<ChdFile>(std::move(file)), problem);
    if (!disc) return nullptr;
    return std::make_unique<ChdImage>(std::move(disc));
}
