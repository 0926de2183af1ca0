// What the delta making is given, checked before anything is made.
#include "frlayout/deltas/delta_inputs.h"

#include <algorithm>
#include <cinttypes>
#include <filesystem>

#include "frlayout/tables/disc_identity.h"
#include "patchers/common/format_text.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Records size, modification time and identity; one error code serves both the size and time reads
// and is tested once after them.
Outcome stampOf(const std::string& path, ImageStamp& stamp) {
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    if (failure) return Outcome::refused(path + " cannot be read: " + failure.message());
    // A pipe or a device would block the reads below, or never end: refused before any open.
    if (!fs::is_regular_file(status)) return Outcome::refused(path + " is no plain file (a folder, a pipe or a device), not a disc image");
    stamp.size = fs::file_size(path, failure);
    stamp.modified = fs::last_write_time(path, failure).time_since_epoch().count();
    stamp.identity = platform::folderIdentity(path.c_str());
    if (failure) return Outcome::refused(path + " cannot be read: " + failure.message());
    return Outcome::done();
}

bool isExecutableFile(const std::string& path) {
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    // Only the owner's execute bit is tested.
    return !failure && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

}  // namespace

const std::string* CheckedImages::image(int index) const {
    // Index 0 is the US, 1 the European and 2 the French image, the same order as stamps_; the
    // index must lie in 0 to 2.
    const std::string* images[3] = {&request_.usImage, &request_.europeanImage, &request_.frenchImage};
    return images[index];
}

Outcome CheckedImages::check() {
    for (int i = 0; i < 3; ++i) {
        const Outcome stamped = stampOf(*image(i), stamps_[i]);
        if (!stamped.ok()) return stamped;
        for (int j = 0; j < i; ++j) {
            // An identity of 0 counts as unknown, so two images whose identities are both 0 are
            // not called the same file.
            if (stamps_[i].identity != 0 && stamps_[i].identity == stamps_[j].identity) {
                return Outcome::refused(*image(j) + " and " + *image(i) + " are the same file: give the US, the European and the French image");
            }
        }
    }
    // Release values index image() as they index stamps_; the French image is not identified here,
    // only measured below.
    for (Release release : {US, European}) {
        const Outcome recognised = checkImage(*image(release), release);
        if (!recognised.ok()) return recognised;
    }
    const ReleasePlan& us = title_.game->releases[US];
    // The French image's size is taken from the last stage of the US release plan.
    const uint64_t frenchSize = us.stages[us.stageCount - 1].expectedSize;
    if (stamps_[2].size != frenchSize) {
        return Outcome::refused(formatText("%s is %" PRIu64 " bytes long; the French image of %s is %" PRIu64 " bytes: is it the finished French image?",
                                           request_.frenchImage.c_str(), stamps_[2].size, title_.displayName, frenchSize));
    }
    if (!isExecutableFile(patcher())) {
        return Outcome::refused(patcher() + " is missing: build the programs first (cmake --build build), as the deltas are proved with it");
    }
    // Reached only when every earlier check has passed.
    return outFolderApart();
}

// The output folder is replaced whole: it must hold neither an image nor the scratch folder.
Outcome CheckedImages::outFolderApart() {
    std::error_code failure;
    // weakly_canonical resolves a folder that does not exist yet, and dot segments, so paths
    // compare in their resolved form.
    const fs::path out = fs::weakly_canonical(request_.outFolder, failure);
    const auto inside = [&](const fs::path& path) {
        const fs::path canonical = fs::weakly_canonical(path, failure);
        // A path is inside when every component of the output folder is a leading component of it:
        // /a/b holds /a/b/c.iso but not /a/bc.iso, since components compare whole.
        const auto [end, rest] = std::mismatch(out.begin(), out.end(), canonical.begin(), canonical.end());
        return end == out.end();
    };
    for (int i = 0; i < 3; ++i) {
        if (inside(*image(i))) {
            return Outcome::refused(request_.outFolder + " holds " + *image(i) + ": give --out a folder of its own for the delta files");
        }
    }
    if (inside(request_.scratchParent)) {
        return Outcome::refused("the scratch folder would lie inside " + request_.outFolder + ": give --scratch a folder outside it");
    }
    return Outcome::done();
}

// The image is the release it must be, as frlayout tells it and as the patcher recognises it.
Outcome CheckedImages::checkImage(const std::string& path, Release release) {
    ImageIdentity identity{};
    std::string error;
    if (!identifyImage(path, identity, error)) return Outcome::refused(error);
    if (identity.title != &title_) {
        return Outcome::refused(formatText("%s is a %s image; frlayout deltas %s takes %s images", path.c_str(), identity.title->displayName,
                                           title_.name, title_.displayName));
    }
    if (identity.release != release) {
        return Outcome::refused(formatText("%s is the %s image of %s where the %s one is due: give the US, the European and the French image, in that order",
                                           path.c_str(), releaseName(identity.release), title_.displayName, releaseName(release)));
    }
    return Outcome::done();
}

Outcome CheckedImages::readCrc32s(StepClock& clock, std::vector<std::string>& notes, std::vector<std::string>& warnings) {
    clock.begin("reading the three images for their CRC32");
    // Progress spans all three images: with three 600 MB images, the first read fully and half of
    // the second gives 900/1800 = 0.5.
    const uint64_t total = stamps_[0].size + stamps_[1].size + stamps_[2].size;
    uint64_t before = 0;
    uint32_t crcs[3] = {};
    for (int i = 0; i < 3; ++i) {
        std::string unread;  // the step's own words say what failed
        const bool read = imageFileCrc32(*image(i), crcs[i], unread, [&](double share) {
            clock.share((static_cast<double>(before) + share * static_cast<double>(stamps_[i].size)) / static_cast<double>(total));
            // Returning false stops the read as soon as an interruption is seen.
            return !platform::interrupted();
        });
        if (!read) return platform::interrupted() ? Outcome::interrupted() : Outcome::failed(*image(i) + " cannot be read to its end");
        before += stamps_[i].size;
        // Only the US and European images have published signatures, so the French one is never
        // warned about.
        const uint32_t published = i < 2 ? title_.game->signatures[i].crc32 : 0;
        if (i == 2 || crcs[i] == published) continue;
        warnings.push_back(formatText("the CRC32 of %s is %08" PRIX32 ", not %08" PRIX32 ", the published one of the %s %s disc: "
                                      "this disc is another revision, or a damaged dump, and the deltas fit only it",
                                      image(i)->c_str(), crcs[i], published, releaseName(static_cast<Release>(i)), title_.displayName));
    }
    // A French image with the US image's CRC32 and size is taken to be the unpatched US image.
    if (crcs[2] == crcs[0] && stamps_[2].size == stamps_[0].size) {
        return Outcome::refused(request_.frenchImage + " has the CRC32 of the US image " + request_.usImage + ": give the finished French image");
    }
    const auto verdict = [&](int i) { return crcs[i] == title_.game->signatures[i].crc32 ? ", the published one" : ", not the published one"; };
    notes.push_back(formatText("CRC32 of the US image %08" PRIX32 "%s, of the European image %08" PRIX32 "%s, of the French image %08" PRIX32,
                               crcs[0], verdict(0), crcs[1], verdict(1), crcs[2]));
    return Outcome::done();
}

Outcome CheckedImages::unchanged() const {
    for (int i = 0; i < 3; ++i) {
        ImageStamp now;
        // A file that can no longer be stamped counts as changed too.
        if (!stampOf(*image(i), now).ok() || !(now == stamps_[i])) {
            return Outcome::refused(*image(i) + " changed while the deltas were made: nothing was written, run again");
        }
    }
    return Outcome::done();
}
