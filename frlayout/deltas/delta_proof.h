// The proof of new deltas: the built patcher, run on a release's image as a player has it, with the
// deltas and Debian's decoder beside it, must give the French image byte for byte.
#pragma once

#include <string>
#include <vector>

#include "frlayout/support/outcome.h"
#include "frlayout/support/step_clock.h"
#include "frlayout/tables/titles.h"

struct ProofSetting {
    const Title* title;
    std::string patcher;      // the built patcher's path
    std::string decoder;      // Debian's delta tool, linked beside the image as the patcher looks for it
    std::string frenchImage;  // what the run must give
    std::vector<std::string> deltas;  // the new delta files, put beside the image
};

// Runs the patcher in `folder`, which holds the release's image as `image`, and compares what it
// writes with the French image. It follows the run by the size of the files it writes (never by
// what it says to the player). Removes the French image it wrote, for the next run; refused when
// the run leaves any other file behind. `proof` gets a line saying what was proved.
Outcome proveRelease(const ProofSetting& setting, Release release, const std::string& folder, const std::string& image, StepClock& clock,
                     std::string& proof);

// The output of a patcher without its progress lines, indented, for a message.
std::string patcherWords(const std::string& output);
