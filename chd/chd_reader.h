// Reading a compressed disc image (CHD, version 5) as the plain image it holds: the disc's
// 2048-byte sectors, checked hunk by hunk. Depends on the codec libraries only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "chd/byte_source.h"
#include "chd/chd_problem.h"
#include "chd/disc_kind.h"

namespace chd {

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
