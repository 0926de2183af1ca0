// What a CHD holds, as the reader and its metadata layer name it.
#pragma once

namespace chd {

// What the CHD holds.
enum class DiscKind { Dvd, Raw, HardDisk, Cd };

}  // namespace chd
