// Holding bytes as they come (from the decoder's output, or a file) against a file on disk.
#include "frlayout/support/image_compare.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr size_t kBlock = 16 * 1024 * 1024;

// Opens the file for one pass from front to back; false when it cannot be read.
bool openForPass(const std::string& path, platform::FileHandle& file, uint64_t& size) {
    const platform::FileError error = platform::openFile(path.c_str(), platform::FileAccess::Read, platform::FileCreation::OpenExisting,
                                                         platform::FileSharing::Shared, true, file);
    if (error == platform::FileError::None && platform::fileSize(file, size)) return true;
    platform::closeFile(file);
    return false;
}

// Reads up to `count` bytes from `position`, which it moves on; fewer only at the end of the file
// (or where it cannot be read).
size_t readUpTo(platform::FileHandle file, uint64_t size, uint64_t& position, char* bytes, size_t count) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, size - std::min(size, position)));
    if (wanted == 0 || platform::readFile(file, bytes, static_cast<uint32_t>(wanted)) != platform::FileError::None) return 0;
    position += wanted;
    return wanted;
}

}  // namespace

StreamComparison::~StreamComparison() {
    platform::closeFile(file_);
}

bool StreamComparison::open(const std::string& path, std::string& error) {
    path_ = path;
    if (!openForPass(path, file_, size_)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

void StreamComparison::take(const char* bytes, size_t count) {
    if (!differs_) {
        if (expected_.size() < count) expected_.resize(count);
        // Past the file's end there is nothing to compare: the lengths tell that.
        const size_t got = readUpTo(file_, size_, position_, expected_.data(), count);
        if (memcmp(bytes, expected_.data(), got) != 0) {
            size_t at = 0;
            while (bytes[at] == expected_[at]) ++at;
            differs_ = true;
            firstDifference_ = compared_ + at;
        }
    }
    compared_ += count;
}

std::string StreamComparison::difference() const {
    if (differs_) return "differs from " + path_ + " from byte " + std::to_string(firstDifference_) + " on";
    if (compared_ < size_) return "ends at byte " + std::to_string(compared_) + ", short of the " + std::to_string(size_) + " bytes of " + path_;
    if (compared_ > size_) return "is " + std::to_string(compared_) + " bytes long, longer than the " + std::to_string(size_) + " bytes of " + path_;
    return "";
}

std::string compareFiles(const std::string& path, const std::string& expectedPath,
                         const std::function<bool(double share)>& progress, bool& stopped) {
    stopped = false;
    StreamComparison comparison;
    std::string error;
    if (!comparison.open(expectedPath, error)) return error;
    platform::FileHandle file = platform::kNoFile;
    uint64_t size = 0, position = 0;
    if (!openForPass(path, file, size)) return "cannot be read";
    std::vector<char> block(kBlock);
    for (;;) {
        const size_t got = readUpTo(file, size, position, block.data(), block.size());
        if (got == 0) break;
        comparison.take(block.data(), got);
        if (progress && !progress(comparison.fileSize() ? static_cast<double>(comparison.compared()) / comparison.fileSize() : 1)) {
            stopped = true;
            break;
        }
    }
    platform::closeFile(file);
    if (stopped) return "the comparison was stopped";
    return comparison.equal() ? "" : comparison.difference();
}
