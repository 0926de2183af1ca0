// How frlayout's commands end: their exit statuses and the lists they tell.
#include <cstdio>

#include "frlayout/cli/commands.h"

int exitStatus(const Outcome& outcome) {
    switch (outcome.kind) {
    case OutcomeKind::Done: return kDone;
    case OutcomeKind::Interrupted: return kInterrupted;
    case OutcomeKind::Refused:
    case OutcomeKind::Failed: break;
    }
    return kRefused;
}

void tell(const char* heading, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    fprintf(stderr, "%s\n", heading);
    for (const std::string& line : lines) fprintf(stderr, "  - %s\n", line.c_str());
}
