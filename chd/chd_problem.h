// Why a CHD is not read, as every layer of the reader tells it.
#pragma once

#include <cstdint>
#include <string>

namespace chd {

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

}  // namespace chd
