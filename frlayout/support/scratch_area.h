// A folder of the delta making's own, on the images' file system: the rebuilt image and each
// release's proof run live in it, with hard links of the images, never copies.
#pragma once

#include <cstdint>
#include <string>

#include "frlayout/support/outcome.h"

// Made in a parent folder after a check that the parent's disk has room; removed with everything
// in it when this goes, however the run ends.
class ScratchArea {
public:
    ScratchArea() = default;
    ScratchArea(const ScratchArea&) = delete;
    ScratchArea& operator=(const ScratchArea&) = delete;
    ~ScratchArea();

    // Makes the folder in `parent`; refused when the disk there has less than `needed` bytes free.
    Outcome make(const std::string& parent, uint64_t needed);
    // Makes the folder `folder` inside and hard-links `image` into it as `name`: refused when the
    // image lies on another file system.
    Outcome linkInto(const std::string& folder, const std::string& image, const std::string& name);
    const std::string& path() const { return path_; }

private:
    std::string parent_;
    std::string path_;
};
