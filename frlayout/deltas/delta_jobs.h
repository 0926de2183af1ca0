// Which delta files a game's patcher decodes, between which images, and how the delta tool makes them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frlayout/tables/titles.h"

// The images between which a delta is made.
enum class DeltaImage { Us, RebuiltEuropean, French };

struct DeltaJob {
    std::string name;  // as the patcher looks for it
    DeltaImage from;
    DeltaImage to;
};

// The files behind the images of the jobs. The player's European image is here to be read and
// rebuilt, never to be a delta's source: a European run decodes from the rebuilt image.
struct DeltaImages {
    std::string us, european, rebuiltEuropean, french;
    const std::string& pathOf(DeltaImage image) const;
};

// The delta files that the game's patcher decodes, in the order its runs first need them, each
// with the images it lies between: a release's first stage decodes from the player's image or, for
// a rebuilt release, from the rebuilt image; a stage before the last makes the US image, the last
// one the French image. A delta that two stages share is made once. Empty when the game's data
// names one delta file for two pairs of images, or a stage before the last does not make the US image.
std::vector<DeltaJob> deltaJobs(const Game& game, const std::string& version);

// "the US image", "the rebuilt European image", "the French image".
const char* deltaImageName(DeltaImage image);

// The options with which the delta tool makes every delta. DJW, not LZMA, as secondary compressor:
// the players' Windows decoder is built without LZMA. Window checksums stay on (no -n), so that a
// decoder fed the wrong source stops instead of writing a wrong image. No application header: the
// delta does not carry the maintainer's file names. A source window of 2 GiB, the tool's largest,
// finds the data of files that moved across most of an image; the decoder does not need it (it
// reads the source through its own 64 MiB window), only the encoder, which takes about 3 GiB.
extern const char* const kEncoderOptions[];
extern const size_t kEncoderOptionCount;

// Whether a file of the old delta folder is one that the game's patcher could take for one of its
// own deltas (an older version's, say): such files are not carried into the new folder.
bool isDeltaOfGame(const Game& game, const std::string& fileName);
