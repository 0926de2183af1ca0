// Disc images as recognition and the rebuild see them: a source read by byte ranges, a sink appended to.
#include "patchers/common/image_access.h"

using platform::FileError;

namespace {

// The most bytes handed to the system in one write. On Linux a write of a megabyte or more into the
// page cache costs several times what the same bytes cost in pieces of this size (measured on a
// 2.6 GB image: about 4 s against under 1 s), and wine writes through the same calls.
constexpr uint32_t kAppendPiece = 262144;

}  // namespace

FileError FileImageSource::open(const char* path) {
    close();
    const FileError error = platform::openFile(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting,
                                               platform::FileSharing::Shared, false, file_);
    if (error != FileError::None) return error;
    if (!platform::fileSize(file_, size_)) {
        close();
        return FileError::Other;
    }
    return FileError::None;
}

void FileImageSource::close() {
    platform::closeFile(file_);
    size_ = 0;
}

bool FileImageSource::read(uint64_t offset, unsigned char* buffer, uint32_t count) {
    return isOpen() && platform::seekFile(file_, offset) && platform::readFile(file_, buffer, count) == FileError::None;
}

void FileImageSource::willRead(uint64_t offset, uint32_t count) {
    if (isOpen()) platform::adviseWillRead(file_, offset, count);
}

FileImageSink::FileImageSink(const char* path, RangeCopier copier) : copier_(copier) {
    platform::openFile(path, platform::FileAccess::Write, platform::FileCreation::Truncate, platform::FileSharing::Shared,
                       false, file_);
}

void FileImageSink::close() {
    platform::closeFile(file_);
}

bool FileImageSink::append(const unsigned char* bytes, uint32_t count) {
    if (!isOpen()) return false;
    for (uint32_t done = 0; done < count;) {
        const uint32_t piece = count - done < kAppendPiece ? count - done : kAppendPiece;
        if (platform::writeFile(file_, bytes + done, piece) != FileError::None) return false;
        done += piece;
    }
    size_ += count;
    return true;
}

RangeAppend FileImageSink::appendRange(ImageSource& source, uint64_t offset, uint32_t count) {
    if (!isOpen()) return RangeAppend::Failed;
    const platform::FileHandle from = source.plainFile();
    if (from == platform::kNoFile || copiesRefused_) return RangeAppend::NotTaken;
    FileError error = FileError::None;
    switch (copier_(from, offset, file_, count, error)) {
    case platform::RangeCopy::Shared:
        if (sharedBlock_ == 0) sharedBlock_ = platform::fileSystemBlock(file_);
        [[fallthrough]];
    case platform::RangeCopy::Copied:
        size_ += count;
        return RangeAppend::Appended;
    case platform::RangeCopy::Failed:
        return RangeAppend::Failed;
    case platform::RangeCopy::Refused:
        break;
    }
    // Part of the range may be written already: the caller's bytes go over it from the same place.
    copiesRefused_ = true;
    return platform::seekFile(file_, size_) ? RangeAppend::NotTaken : RangeAppend::Failed;
}

bool FileImageSink::readsRange(uint64_t offset, uint64_t ahead) const {
    return sharedBlock_ == 0 || offset % sharedBlock_ != (size_ + ahead) % sharedBlock_;
}

bool FileImageSink::appendHole(uint32_t count) {
    if (!isOpen() || !platform::appendHole(file_, count)) return false;
    size_ += count;
    return true;
}
