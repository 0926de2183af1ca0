// The opened CHD behind chd::Disc: its checked header, map and layout, a few decoded hunks kept
// for reads at offsets, and the whole-disc read on worker threads.
#pragma once

#include <memory>
#include <vector>

#include "chd/chd_header.h"
#include "chd/chd_reader.h"
#include "chd/disc_layout.h"
#include "chd/hunk_codecs.h"
#include "chd/hunk_map.h"

namespace chd {

class ChdDisc final : public Disc {
public:
    ChdDisc(std::unique_ptr<ByteSource> file, const Header& header, std::vector<HunkEntry> map,
            const DiscLayout& layout);

    DiscKind kind() const override { return layout_.kind; }
    uint64_t size() const override { return layout_.discBytes; }
    bool read(uint64_t offset, unsigned char* buffer, size_t count, Problem& problem) override;
    bool readAll(const std::function<bool(const unsigned char*, size_t)>& take, unsigned workers,
                 Problem& problem) override;

private:
    struct CachedHunk {
        int64_t source = -1;
        uint64_t lastUse = 0;
        std::vector<unsigned char> bytes;
    };
    static constexpr size_t kCachedHunks = 4;

    // The decoded bytes of hunk `hunk`, from the cache or decoded into it; null, with `problem`, when
    // the hunk cannot be read or fails its checks.
    const unsigned char* hunkBytes(uint32_t hunk, Problem& problem);

    std::unique_ptr<ByteSource> file_;
    Header header_;
    std::vector<HunkEntry> map_;
    DiscLayout layout_;
    HunkCodecs codecs_;
    CachedHunk cache_[kCachedHunks];
    uint64_t useCounter_ = 0;
    std::vector<unsigned char> stored_;
};

}  // namespace chd
