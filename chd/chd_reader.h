// Reading a compressed disc image (CHD, version 5) as the plain image it holds: the disc's
// 2048-byte sectors, checked hunk by hunk. Depends on the codec libraries only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace chd {

// Where the CHD's own bytes come from: a file read at offsets, or memory in a test or a fuzzer.
// Used by one thread at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly `count` bytes at `offset`; false when they cannot all be read.
    virtual bool readAt(uint64_t offset, void* buffer, size_t count) = 0;
};

// Why a CHD is not read.
enum class Refusal {
    None,
    NotChd,           // no CHD signature: not a CHD at all
    OldVersion,       // versions 1 to 4: the CHD must be made again
    NewerVersion,     // a version after 5
    NeedsParent,      // a child CHD: its parent holds part of its hunks
    UnsupportedDisc,  // audio first, several data tracks, another sector or unit size, an unknown codec
    Damaged,          // a check failed: header, map, metadata, a hunk (named), or the data's SHA-1
    ReadFailed,       // the file itself could not be read
    Stopped,          // the caller's sink asked to stop (a full disk, an interruption)
};

// A refusal, the hunk at fault when there is one, and the failed check in English for logs and
// maintainers (the players' messages are the caller's).
struct Problem {
    Refusal refusal = Refusal::None;
    int64_t hunk = -1;
    std::string detail;
};

// What the CHD holds.
enum class DiscKind { Dvd, Raw, HardDisk, Cd };

// An opened, checked CHD. Owns its source; not copyable; one caller at a time.
class Disc {
public:
    // Checks the header, the hunk map and the metadata; null, with `problem` set, when the CHD is
    // refused.
    static std::unique_ptr<Disc> open(std::unique_ptr<ByteSource> file, Problem& problem);
    virtual ~Disc() = default;

    virtual DiscKind kind() const = 0;
    // The disc's bytes as an .iso holds them: for a CD, 2048 user bytes of every sector.
    virtual uint64_t size() const = 0;
    // Reads exactly `count` bytes of the disc from `offset`; false, with `problem`, when they are
    // past the end or a hunk on the way cannot be read or fails its checks.
    virtual bool read(uint64_t offset, unsigned char* buffer, size_t count, Problem& problem) = 0;
    // Reads the whole disc from the start, decompressing on `workers` threads, and hands its bytes
    // to `take` in order, in pieces; then checks the data's SHA-1 from the header. False, with
    // `problem`, on a failed check, or Refusal::Stopped when `take` returned false.
    virtual bool readAll(const std::function<bool(const unsigned char*, size_t)>& take, unsigned workers,
                         Problem& problem) = 0;
};

}  // namespace chd
