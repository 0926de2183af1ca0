// Which release of which game a disc image is, and the CRC32 of the whole image.
#include "frlayout/tables/disc_identity.h"

#include <cinttypes>

#include "frlayout/disc/disc_files.h"
#include "patchers/common/format_text.h"
#include "patchers/common/image_crc.h"
#include "patchers/common/recognition.h"

namespace {

// Why an image that holds the boot path of `signature` is not that release.
std::string notTheRelease(ImageSource& image, const std::string& name, const std::string& what, const ReleaseSignature& signature) {
    // The cases are tried in order. An image shorter than the release, for example 2000 bytes
    // against 4000, is called truncated. Any other length gets the length message. Only an image
    // of exactly the right size is told it lacks the marker.
    if (image.size() < signature.imageSize) {
        return formatText("%s is a truncated %s image: %" PRIu64 " bytes of %" PRIu64, name.c_str(), what.c_str(), image.size(),
                          signature.imageSize);
    }
    if (image.size() != signature.imageSize) {
        return formatText("%s holds the boot path of the %s release, but is %" PRIu64 " bytes long, not %" PRIu64, name.c_str(),
                          what.c_str(), image.size(), signature.imageSize);
    }
    return name + " holds the boot path of the " + what + " release, but not its marker";
}

}  // namespace

const char* releaseName(Release release) {
    // Any release other than US is named European.
    return release == US ? "US" : "European";
}

bool identifyImage(ImageSource& image, const std::string& name, ImageIdentity& identity, std::string& error) {
    // The first pass stops at the first title, in kTitles order, for which recogniseRelease gives
    // a release of zero or more.
    for (const Title& title : kTitles) {
        const int release = recogniseRelease(image, title.game->signatures, 2);
        if (release < 0) continue;
        identity = {&title, static_cast<Release>(release)};
        return true;
    }
    // The second pass runs only to explain a failure. The first title and release, US before
    // European, whose boot path is found decide the message.
    for (const Title& title : kTitles) {
        for (Release release : {US, European}) {
            const ReleaseSignature& signature = title.game->signatures[release];
            if (!holdsBootPath(image, signature)) continue;
            error = notTheRelease(image, name, std::string(title.displayName) + " " + releaseName(release), signature);
            return false;
        }
    }
    error = name + " is no Elvane or Velmora disc image: no boot path of their releases lies in its place";
    return false;
}

bool identifyImage(const std::string& path, ImageIdentity& identity, std::string& error) {
    FileImageSource image;
    // When the file cannot be opened, openDiscImage's error stands and recognition is not tried.
    return openDiscImage(path, image, error) && identifyImage(image, path, identity, error);
}

bool imageFileCrc32(const std::string& path, uint32_t& crc, std::string& error, const std::function<bool(double share)>& progress) {
    FileImageSource image;
    if (!openDiscImage(path, image, error)) return false;
    uint64_t done = 0;
    const bool read = imageCrc32(image, crc, [&](double share) {
        // The last share heard is kept as a byte count, so the error message can tell how far the
        // reading got. For example, 0.25 of 8000 bytes gives 2000.
        done = static_cast<uint64_t>(share * static_cast<double>(image.size()));
        return progress(share);
    });
    if (!read) {
        error = formatText("%s cannot be read to its end: %" PRIu64 " bytes of %" PRIu64 " read", path.c_str(), done, image.size());
        return false;
    }
    return true;
}
