// What the checked readers of a disc's two file systems share: how a reading ends, the one checked
// walk through the folders (its trail, its refusals, the bounds of what it reads), and the names.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "patchers/common/image_access.h"

// One file of a disc image.
struct DiscFile {
    std::string name;  // its path from the root, with '/' between folders: "res/Map/m012.map.lzr"
    uint32_t sector;   // where its data starts, in sectors from the start of the image
    uint64_t size;     // its length in bytes; an empty file's sector means nothing
};

enum class TreeStatus { Absent, Read, Refused };

// Which names a tree gives: UDF's, or of ISO 9660 the Rock Ridge, Joliet or plain ones.
enum class TreeNames { Udf, RockRidge, Joliet, Plain };

struct TreeReading {
    TreeStatus status = TreeStatus::Absent;
    TreeNames names = TreeNames::Plain;
    std::vector<DiscFile> files;  // every file below the root: what a library's reading must equal
    uint64_t declaredBytes = 0;   // where the volume ends, as its descriptors say; 0 when unknown
    std::string why;              // when refused: a sentence about the image, "its UDF folder a/b ..."
};

// No folder of a mastered disc lies this deep; a walk that gets there has met damage.
constexpr size_t kDeepestFolder = 64;
// The largest folder read in one piece: far above what a disc's folders hold.
constexpr uint32_t kLargestFolder = 16u << 20;

// The folders from the root down to the one being read, each by its place on the disc, and every
// folder met so far: a folder met twice on one path is a loop, and met twice anywhere it would make
// the walk grow without bound.
class FolderTrail {
public:
    // False, with `why`, when the folder at `place` closes a loop, was met before, or lies too deep.
    bool enter(uint64_t place, const std::string& path, const char* system, std::string& why);
    void leave() { trail_.pop_back(); }

private:
    std::vector<std::pair<uint64_t, std::string>> trail_;
    std::set<uint64_t> met_;
};

// One walk of a tree through an image: each reader decodes its own structures and leaves to the
// walk the reads, the folder trail, the bounds of each file against the image and the refusal.
// The image and the reading stay the caller's; the walk writes the files and the reason into it.
class TreeWalk {
public:
    TreeWalk(ImageSource& image, TreeReading& out) : image_(image), out_(out) {}

    // Always false, with `why` as the reading's reason: a reader returns it at once.
    bool refuse(std::string why);

    // `count` bytes from sector `sector` on; false, refused with "its WHAT lies at sector N, past
    // the image's end at sector M" when they reach past the image's end, or with the sector when
    // the read fails.
    bool readAt(uint64_t sector, unsigned char* bytes, uint32_t count, const std::string& what);
    // The same, unrefused: a probe that may find nothing there.
    bool peekAt(uint64_t sector, unsigned char* bytes, uint32_t count);

    // Enters the folder at `place` ("ISO 9660", "UDF" as `system`); false, refused, when it closes
    // a loop, was met before, or lies too deep. Each folder entered is left once read.
    bool enterFolder(uint64_t place, const std::string& path, const char* system);
    void leaveFolder() { trail_.leave(); }
    // Starts again from no folder met: the second tree of one image.
    void restartTrail() { trail_ = FolderTrail(); }

    // Lists the file of `length` bytes at `sector`; an empty file's sector is kept as 0. False,
    // refused, when it reaches past the image's end.
    bool addFile(const std::string& path, uint64_t sector, uint64_t length);

    TreeReading& reading() { return out_; }

private:
    uint64_t imageSectors() const;

    ImageSource& image_;
    TreeReading& out_;
    FolderTrail trail_;
};

// The path as a message shows it: "/" for the root.
inline std::string shownPath(const std::string& path) {
    return path.empty() ? "/" : path;
}

// The UTF-8 form of one character.
void appendUtf8(std::string& text, uint32_t character);

// Whether a name read from a disc can be a path component: not empty, ".", "..", no '/' or NUL.
bool usableName(const std::string& name);

// A plain ISO 9660 name without its version: "NAME.EXT;1" is "NAME.EXT", and "NAME.;1" is "NAME".
std::string withoutVersion(std::string name);

// "UDF", "Rock Ridge", "Joliet" or "ISO 9660".
const char* namesName(TreeNames names);
