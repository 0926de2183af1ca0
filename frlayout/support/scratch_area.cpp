// A folder of the delta making's own, on the images' file system.
#include "frlayout/support/scratch_area.h"

#include <filesystem>
#include <random>

#include "patchers/common/format_text.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Up to this many random names are tried before the scratch folder is given up on.
constexpr int kNameAttempts = 100;

}  // namespace

// An empty path means make() never made a folder, so there is nothing to remove. Otherwise the
// folder goes with all it holds, and a failure to remove it is ignored.
ScratchArea::~ScratchArea() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Outcome ScratchArea::make(const std::string& parent, uint64_t needed) {
    parent_ = parent;
    std::random_device random;
    std::error_code failure;
    // The loop stops once a folder is made or at the first real error. A name already taken by a
    // folder makes create_directory return false with no error, so another name is drawn.
    for (int attempt = 0; attempt < kNameAttempts && path_.empty(); ++attempt) {
        // The suffix is the random number modulo 1000000, from 0 to 999999, giving names such as
        // ".frlayout-deltas-42".
        const std::string candidate = parent + "/.frlayout-deltas-" + std::to_string(random() % 1000000);
        if (fs::create_directory(candidate, failure)) path_ = candidate;
        if (failure) break;
    }
    if (path_.empty()) {
        return Outcome::failed("cannot make a scratch folder in " + parent + (failure ? ": " + failure.message() : ""));
    }
    uint64_t free = 0;
    // The space is checked inside the new folder. When freeSpace itself fails, the check is
    // skipped and the area counts as made. On refusal the folder stays in path_ for the destructor
    // to remove.
    if (platform::freeSpace(path_.c_str(), free) && free < needed) {
        return Outcome::refused(formatText("%s has %s free, and making and proving the deltas needs %s there: free some space, or give "
                                           "--scratch a folder on another disk (on the file system of the images)",
                                           parent.c_str(), sizeText(free).c_str(), sizeText(needed).c_str()));
    }
    return Outcome::done();
}

Outcome ScratchArea::linkInto(const std::string& folder, const std::string& image, const std::string& name) {
    const std::string inside = path_ + "/" + folder;
    std::error_code failure;
    // A folder of that name already made in the area fails here, so each folder name is used once
    // per area.
    if (!fs::create_directory(inside, failure)) return Outcome::failed("cannot make " + inside + ": " + failure.message());
    fs::create_hard_link(image, inside + "/" + name, failure);
    // Only a link across file systems is refused, since another --scratch can cure it; any other
    // link error counts as a failure.
    if (failure == std::errc::cross_device_link) {
        return Outcome::refused("cannot hard-link " + image + " into " + parent_ +
                                ": they lie on different file systems; give --scratch a folder on the file system of the images");
    }
    if (failure) return Outcome::failed("cannot hard-link " + image + " into " + parent_ + ": " + failure.message());
    return Outcome::done();
}
