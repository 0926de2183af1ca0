// Which delta files a game's patcher decodes, between which images, and how the delta tool makes them.
#include "frlayout/deltas/delta_jobs.h"

#include <cctype>
#include <cstring>

// The tool reads these in order, so each value stays right after its flag: "djw" belongs to -S and
// the byte count to -B.
const char* const kEncoderOptions[] = {"-e", "-c", "-A", "-S", "djw", "-B", "2147483648"};
// Taken from the array's size, so an option added above is counted without touching this line.
const size_t kEncoderOptionCount = sizeof kEncoderOptions / sizeof kEncoderOptions[0];

namespace {

// Reads exactly `count` bytes of each string and does not stop at a NUL, so both must hold at
// least `count` bytes. The cast to unsigned char keeps bytes above 127 out of tolower's undefined
// range.
bool sameCaseless(const char* one, const char* other, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (tolower(static_cast<unsigned char>(one[i])) != tolower(static_cast<unsigned char>(other[i]))) return false;
    }
    return true;
}

// The size test comes first so the pointer into `text` never starts before its first byte;
// "A.XDELTA" ends with ".xdelta", and ".xdelta" ends with itself.
bool endsWithCaseless(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && sameCaseless(text.c_str() + text.size() - end.size(), end.c_str(), end.size());
}

}  // namespace

// The European path is never handed out here: no DeltaImage names it. An enum value outside the
// three cases falls to the French path.
const std::string& DeltaImages::pathOf(DeltaImage image) const {
    switch (image) {
    case DeltaImage::Us: return us;
    case DeltaImage::RebuiltEuropean: return rebuiltEuropean;
    case DeltaImage::French: return french;
    }
    return french;
}

// Each release's stages form a chain in which every stage decodes from what the one before made. A
// rebuilt release of two stages gives RebuiltEuropean→Us, then Us→French; a US release of one
// stage gives Us→French. A stage that names no delta of its own takes the release's prefix, the
// version and ".xdelta", so releases that share a prefix share that file.
std::vector<DeltaJob> deltaJobs(const Game& game, const std::string& version) {
    std::vector<DeltaJob> jobs;
    for (int release = 0; release < game.releaseCount; ++release) {
        const ReleasePlan& plan = game.releases[release];
        DeltaImage from = plan.rebuild ? DeltaImage::RebuiltEuropean : DeltaImage::Us;
        for (int stage = 0; stage < plan.stageCount; ++stage) {
            const StagePlan& step = plan.stages[stage];
            const DeltaImage to = stage + 1 == plan.stageCount ? DeltaImage::French : DeltaImage::Us;
            // A stage before the last makes the exact US image, and nothing else.
            if (to == DeltaImage::Us && step.expectedSize != game.signatures[US].imageSize) return {};
            const std::string name = step.deltaName ? step.deltaName : std::string(plan.deltaPrefix) + version + ".xdelta";
            bool known = false;
            // A name met again with the same pair adds no job, so a shared delta is made once, at
            // its first place in the order.
            for (const DeltaJob& job : jobs) {
                if (job.name != name) continue;
                if (job.from != from || job.to != to) return {};
                known = true;
            }
            if (!known) jobs.push_back({name, from, to});
            // The next stage decodes from this stage's output.
            from = to;
        }
    }
    return jobs;
}

const char* deltaImageName(DeltaImage image) {
    switch (image) {
    case DeltaImage::Us: return "the US image";
    case DeltaImage::RebuiltEuropean: return "the rebuilt European image";
    case DeltaImage::French: return "the French image";
    }
    return "";
}

// The prefix test is case-sensitive (strncmp) while the ".xdelta" ending and the named deltas are
// compared caselessly. Any version after the prefix matches, which is how older versions' files
// are caught.
bool isDeltaOfGame(const Game& game, const std::string& fileName) {
    for (int release = 0; release < game.releaseCount; ++release) {
        const ReleasePlan& plan = game.releases[release];
        if (plan.deltaPrefix && strncmp(fileName.c_str(), plan.deltaPrefix, strlen(plan.deltaPrefix)) == 0 &&
            endsWithCaseless(fileName, ".xdelta")) {
            return true;
        }
        for (int stage = 0; stage < plan.stageCount; ++stage) {
            const char* deltaName = plan.stages[stage].deltaName;
            // Lengths are compared first, so sameCaseless reads no further than either string.
            if (deltaName && fileName.size() == strlen(deltaName) && sameCaseless(fileName.c_str(), deltaName, fileName.size())) return true;
        }
    }
    return false;
}
