// Making a game's delta files from the team's US, European and French images, and proving them
// with the game's own patcher before they are written.
#pragma once

#include <string>
#include <vector>

#include "frlayout/deltas/delta_encoding.h"
#include "frlayout/deltas/delta_inputs.h"
#include "frlayout/deltas/delta_jobs.h"
#include "frlayout/support/outcome.h"
#include "frlayout/support/step_clock.h"

struct DeltaReport {
    std::vector<MadeDelta> deltas;
    std::vector<StepTime> steps;
    std::vector<std::string> notes;     // what was found of the images, a line each
    std::vector<std::string> warnings;  // images whose CRC32 is not the published one
    std::vector<std::string> proof;     // each release's patcher run that gave the French image
    Outcome outcome;                    // why nothing was written, when it was not done
};

// Checks the three images (each the release it must be, the French one of the French size, the
// CRC32s against the published ones), rebuilds the European image in a scratch folder, makes every
// delta of the game and decodes each back to its target, then runs the built patcher on a hard link
// of each release's image with the new deltas and requires the French image byte for byte. Only
// then is the output folder replaced, whole, keeping its other files (the other game's deltas, the
// decoders) but no older delta of this game. The images are never changed, and the scratch folder
// is removed on every path, an interruption included. When anything failed or was refused,
// `report.outcome` says so and why: the output folder is then as it was.
void makeDeltas(const DeltaRequest& request, DeltaProgress& progress, DeltaReport& report);
