// The temporary image of a European patcher run, written to a file of the maintainer's choosing.
#pragma once

#include <string>

#include "frlayout/support/outcome.h"
#include "frlayout/tables/titles.h"

// Rebuilds the European image at `europeanPath` into the US layout with the title's plan, through
// the patchers' own primitives, into `outPath`. The image is written under a temporary name
// beside `outPath` and renamed once whole, so `outPath` is either the whole image or as it was;
// nothing is left behind a failure or an interruption (platform::interrupted()). The caller has
// recognised the image. Refused or Failed, with a sentence, when the image cannot be written.
Outcome rebuildEuropeanImage(const Title& title, const std::string& europeanPath, const std::string& outPath,
                             const RebuildProgress& progress);

