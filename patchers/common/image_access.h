// Disc images as recognition and the rebuild see them: a source read by byte ranges, a sink appended to.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

// An image read by byte ranges: the player's image held open once, or bytes in memory in a test.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // The image's full 64-bit length.
    virtual uint64_t size() const = 0;
    // Reads exactly `count` bytes from `offset` into `buffer`; false when they cannot all be read
    // (the image ending first included). Reads and appends fail by their bool: the patchers' contract.
    virtual bool read(uint64_t offset, unsigned char* buffer, uint32_t count) = 0;
    // Says that these bytes will be read soon; a hint a source may ignore.
    virtual void willRead(uint64_t /*offset*/, uint32_t /*count*/) {}
    // The open file that holds the image's bytes as they are, offset for offset, for the system to
    // copy from; kNoFile when the bytes are not a plain file's (a compressed image, memory). The
    // source keeps owning it.
    virtual platform::FileHandle plainFile() const { return platform::kNoFile; }
};

// How a sink took a range of a source.
enum class RangeAppend {
    Appended,  // every byte is appended
    NotTaken,  // nothing is appended: the caller reads the bytes and appends them itself
    Failed,    // the bytes could not all be written (a full disk, an interrupted run)
};

// Where a rebuild appends: the temporary image, or memory in a test.
class ImageSink {
public:
    virtual ~ImageSink() = default;
    // Appends all `count` bytes; false when they cannot all be written.
    virtual bool append(const unsigned char* bytes, uint32_t count) = 0;
    // Appends `count` bytes of `source` from `offset` without the caller reading them, where the
    // sink can take them so; NotTaken by default.
    virtual RangeAppend appendRange(ImageSource& /*source*/, uint64_t /*offset*/, uint32_t /*count*/) {
        return RangeAppend::NotTaken;
    }
    // Appends `count` zero bytes without writing them (a hole), where the sink can; false when it
    // did not, having appended nothing: the caller then appends zeros.
    virtual bool appendHole(uint32_t /*count*/) { return false; }
    // Whether taking bytes of a source from `offset` as a range, `ahead` bytes past the sink's end,
    // will read them. Where the sink shares the source's blocks instead, a read announced for them
    // would only keep the disk from the reads that are needed.
    virtual bool readsRange(uint64_t /*offset*/, uint64_t /*ahead*/) const { return true; }
};

// A sink that takes no more bytes once `stopped` says so: the temporary image of a run that was
// interrupted. The sink it passes appends to stays its owner's.
class StoppableSink final : public ImageSink {
public:
    StoppableSink(ImageSink& sink, std::function<bool()> stopped) : sink_(sink), stopped_(std::move(stopped)) {}
    bool append(const unsigned char* bytes, uint32_t count) override { return !stopped_() && sink_.append(bytes, count); }
    RangeAppend appendRange(ImageSource& source, uint64_t offset, uint32_t count) override {
        return stopped_() ? RangeAppend::Failed : sink_.appendRange(source, offset, count);
    }
    // A stopped sink takes no hole either; the zeros the caller then appends are refused too.
    bool appendHole(uint32_t count) override { return !stopped_() && sink_.appendHole(count); }
    bool readsRange(uint64_t offset, uint64_t ahead) const override { return sink_.readsRange(offset, ahead); }

private:
    ImageSink& sink_;
    std::function<bool()> stopped_;
};

// An image file opened once for reading, shared with other readers, and closed with the object.
class FileImageSource final : public ImageSource {
public:
    FileImageSource() = default;
    explicit FileImageSource(const char* path) { open(path); }
    ~FileImageSource() override { close(); }
    FileImageSource(const FileImageSource&) = delete;
    FileImageSource& operator=(const FileImageSource&) = delete;

    // Opens `path` in place of any image held before; the reason when it cannot be opened.
    platform::FileError open(const char* path);
    void close();
    bool isOpen() const { return file_ != platform::kNoFile; }

    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, unsigned char* buffer, uint32_t count) override;
    void willRead(uint64_t offset, uint32_t count) override;
    platform::FileHandle plainFile() const override { return file_; }

private:
    platform::FileHandle file_ = platform::kNoFile;
    uint64_t size_ = 0;
};

// How a file sink has the system copy a range; platform::copyFileRange but in tests.
using RangeCopier = platform::RangeCopy (*)(platform::FileHandle from, uint64_t offset, platform::FileHandle to,
                                            uint64_t count, platform::FileError& error);

// A file created (or emptied) for the rebuild to append to, closed with the object. Ranges of a
// plain file are copied by the system; zeros are left as holes.
class FileImageSink final : public ImageSink {
public:
    explicit FileImageSink(const char* path, RangeCopier copier = platform::copyFileRange);
    ~FileImageSink() override { close(); }
    FileImageSink(const FileImageSink&) = delete;
    FileImageSink& operator=(const FileImageSink&) = delete;

    bool isOpen() const { return file_ != platform::kNoFile; }
    void close();
    bool append(const unsigned char* bytes, uint32_t count) override;
    RangeAppend appendRange(ImageSource& source, uint64_t offset, uint32_t count) override;
    bool appendHole(uint32_t count) override;
    bool readsRange(uint64_t offset, uint64_t ahead) const override;

private:
    platform::FileHandle file_ = platform::kNoFile;
    RangeCopier copier_;
    uint64_t size_ = 0;            // bytes appended: where the next ones go
    bool copiesRefused_ = false;   // the system refused a range once: it is not asked again
    uint64_t sharedBlock_ = 0;     // once the file system has shared a range's blocks: their size
};
