// What the delta making is given, checked before anything is made: three images that are each the
// release they must be, an output folder apart from them, and the built patcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frlayout/support/outcome.h"
#include "frlayout/support/step_clock.h"
#include "frlayout/tables/titles.h"

struct DeltaRequest {
    const Title* title = nullptr;
    std::string usImage, europeanImage, frenchImage;
    std::string outFolder;      // written whole, and only once the deltas are proved
    std::string version;        // in the names of the delta files that a patcher finds by prefix
    std::string scratchParent;  // the scratch folder is made in it, on the file system of the images
    std::string decoder;        // the delta tool: it makes the deltas, and decodes them in the proof
    std::string programFolder;  // where the built patchers are
};

// What is known of an input image, to tell afterwards that it was not changed.
struct ImageStamp {
    uint64_t size = 0;
    int64_t modified = 0;  // the file system's modification time, in its own ticks
    uint64_t identity = 0;  // the file's, as platform::folderIdentity tells it of any path
    bool operator==(const ImageStamp& other) const {
        return size == other.size && modified == other.modified && identity == other.identity;
    }
};

class CheckedImages {
public:
    explicit CheckedImages(const DeltaRequest& request) : request_(request), title_(*request.title) {}
    // Three distinct plain files, the US and the European one recognised as those releases of the
    // title (by frlayout and by the patcher), the French one of the French size; the patcher built,
    // and the output folder apart from the images and the scratch folder.
    Outcome check();
    // Reads the three images for their CRC32: a note, and a warning for each that is not published.
    Outcome readCrc32s(StepClock& clock, std::vector<std::string>& notes, std::vector<std::string>& warnings);
    // The images are as check() found them.
    Outcome unchanged() const;
    std::string patcher() const { return request_.programFolder + "/frpatch_" + title_.name; }

private:
    Outcome checkImage(const std::string& path, Release release);
    Outcome outFolderApart();
    const std::string* image(int index) const;

    const DeltaRequest& request_;
    const Title& title_;
    ImageStamp stamps_[3];  // US, European, French
};
