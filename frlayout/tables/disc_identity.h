// Which release of which game a disc image is, and the CRC32 of the whole image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frlayout/tables/titles.h"
#include "patchers/common/image_access.h"

struct ImageIdentity {
    const Title* title;
    Release release;
};

// Recognises `image`, named `name` in messages, as the patchers do (recogniseRelease: the size
// first, then the boot path and the marker) over both games. When it is no release, the error
// says why: the boot path of a release lies in its place but the image is shorter (truncated) or
// of another length, or lacks the release's marker; or no boot path of either game is there.
bool identifyImage(ImageSource& image, const std::string& name, ImageIdentity& identity, std::string& error);
// The same for the image file at `path`; false, with a sentence, when it cannot be opened.
bool identifyImage(const std::string& path, ImageIdentity& identity, std::string& error);

// "US", "European".
const char* releaseName(Release release);

// The CRC32 of the whole image at `path` (imageCrc32, with its progress contract: `progress`
// hears the share read so far and stops the reading by returning false). False, with `error`,
// when it cannot be opened or read to its end.
bool imageFileCrc32(const std::string& path, uint32_t& crc, std::string& error, const std::function<bool(double share)>& progress);
