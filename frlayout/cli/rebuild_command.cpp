// "frlayout rebuild GAME EU OUT": the temporary image of a European run, written as the patcher does.
#include <cstdio>

#include "frlayout/cli/command_line.h"
#include "frlayout/cli/commands.h"
#include "frlayout/cli/terminal_progress.h"
#include "frlayout/deltas/image_rebuild.h"
#include "frlayout/tables/disc_identity.h"
#include "patchers/common/rebuild.h"
#include "platform/platform.h"

namespace {

// The European image of `title`, recognised; false after saying why not.
bool isEuropeanImage(const Title& title, const std::string& path) {
    ImageIdentity identity{};
    std::string error;
    if (!identifyImage(path, identity, error)) {
        fprintf(stderr, "frlayout: %s\n", error.c_str());
        return false;
    }
    // Titles are compared by address, so the image matches only when identifyImage points at the
    // very Title object that findTitle gave.
    if (identity.title != &title || identity.release != European) {
        fprintf(stderr, "frlayout: %s is the %s image of %s; frlayout rebuild %s takes the European image of %s\n", path.c_str(),
                releaseName(identity.release), identity.title->displayName, title.name, title.displayName);
        return false;
    }
    return true;
}

int rebuild(const Title& title, const std::string& european, const std::string& out) {
    if (!isEuropeanImage(title, european)) return kRefused;
    TerminalProgress progress;
    progress.step("Rebuilding " + european + " into the US layout of " + title.displayName);
    // Interruptions are caught only while the image is written and released right after, whatever
    // the outcome.
    platform::catchInterruptions();
    // The rebuild reports 0 to 100, the progress line takes a share of 1: 42.5 becomes 0.425.
    const Outcome rebuilt = rebuildEuropeanImage(title, european, out, [&](double percent) { progress.share(percent / 100); });
    platform::releaseInterruptions();
    // step ends the share line first, so the verdict starts on a line of its own.
    progress.step(rebuilt.ok() ? "Wrote " + out + ": " + std::to_string(rebuiltSize(*title.plan)) +
                                     " bytes, the temporary image of a European run of frpatch_" + title.name
                               : "frlayout: " + rebuilt.message + "; nothing was written");
    return exitStatus(rebuilt);
}

}  // namespace

CommandEnd runRebuild(const std::vector<std::string>& arguments) {
    // The count is tested before the line is read, and no option is allowed, so exactly three
    // words are left: game, image, file.
    if (arguments.size() != 3) return CommandEnd::misused("rebuild takes a game, the European image and the file to write");
    CommandLine line;
    std::string misuse;
    if (!readCommandLine(arguments, {}, line, misuse)) return CommandEnd::misused(misuse);
    const Title* title = findTitle(line.words[0]);
    if (!title) return CommandEnd::misused("unknown game " + line.words[0]);
    return {rebuild(*title, line.words[1], line.words[2]), {}};
}
