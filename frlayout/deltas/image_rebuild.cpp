// The temporary image of a European patcher run, written to a file of the maintainer's choosing.
#include "frlayout/deltas/image_rebuild.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "patchers/common/image_access.h"
#include "patchers/common/format_text.h"
#include "patchers/common/paths.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Each attempt draws a new six-digit-or-shorter number, so a clash with an existing file only
// costs another try.
constexpr int kNameAttempts = 100;

// None is not a failure the rebuild reports; it falls through to the general sentence, as does any
// value outside the switch.
std::string failureText(RebuildFailure failure, const std::string& europeanPath, const std::string& outPath) {
    switch (failure) {
    case RebuildFailure::Allocation: return "out of memory while rebuilding " + europeanPath;
    case RebuildFailure::ReadSource: return "cannot read " + europeanPath + " to its end";
    case RebuildFailure::WriteTarget: return "cannot write beside " + outPath + " (is the disk full?)";
    case RebuildFailure::BadStep: return "the layout tables built in do not fit the rebuild plan: build frlayout again";
    case RebuildFailure::None: break;
    }
    return "the rebuild stopped";
}

// A new, empty file of a name of its own beside `outPath`; empty when none can be made.
std::string makeTemporaryBeside(const std::string& outPath) {
    // Creation with FileCreation::New fails with Exists on a taken name, which is retried. Any
    // other error gives up at once. The file is closed right after it is made, and FileImageSink
    // opens it again by name. The leading dot keeps it out of plain listings of the folder.
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = folderOf(outPath) + "/." + baseName(outPath) + "." + std::to_string(random() % 1000000);
        platform::FileHandle made = platform::kNoFile;
        const platform::FileError error = platform::openFile(candidate.c_str(), platform::FileAccess::Write, platform::FileCreation::New,
                                                             platform::FileSharing::Exclusive, false, made);
        platform::closeFile(made);
        if (error == platform::FileError::None) return candidate;
        if (error != platform::FileError::Exists) return "";
    }
    return "";
}

// What keeps the image from being written to `outPath` at all.
Outcome refusedTarget(const std::string& europeanPath, const std::string& outPath, uint64_t size) {
    // A missing `outPath` passes: status reports it absent, and equivalent fails into `failure`
    // and returns false. The free-space test is skipped when the query itself fails.
    std::error_code failure;
    const fs::file_status existing = fs::status(outPath, failure);
    if (fs::exists(existing) && !fs::is_regular_file(existing)) return Outcome::refused(outPath + " exists and is no plain file");
    if (fs::equivalent(europeanPath, outPath, failure)) return Outcome::refused(outPath + " is the European image itself: name another file");
    uint64_t free = 0;
    if (platform::freeSpace(folderOf(outPath).c_str(), free) && free < size) {
        return Outcome::refused(formatText("the rebuilt image takes %s, and %s has only %s free: free some space or write it to another disk",
                                           sizeText(size).c_str(), folderOf(outPath).c_str(), sizeText(free).c_str()));
    }
    return Outcome::done();
}

}  // namespace

Outcome rebuildEuropeanImage(const Title& title, const std::string& europeanPath, const std::string& outPath,
                             const RebuildProgress& progress) {
    // The size is known before anything is read, so the space check and the context's expected
    // length share one figure.
    const uint64_t size = rebuiltSize(*title.plan);
    const Outcome refused = refusedTarget(europeanPath, outPath, size);
    if (!refused.ok()) return refused;
    FileImageSource source(europeanPath.c_str());
    if (!source.isOpen()) return Outcome::failed(europeanPath + " cannot be opened for reading");
    const std::string temporary = makeTemporaryBeside(outPath);
    if (temporary.empty()) return Outcome::failed("cannot create a file beside " + outPath);
    FileImageSink target(temporary.c_str());
    // The rebuilt image takes no more bytes once frlayout is interrupted.
    StoppableSink appending(target, [] { return platform::interrupted(); });
    RebuildContext context{source, appending, static_cast<uint32_t>(size), 1};
    context.progress = progress;
    // If the temporary could not be opened, the plan never runs and the failure is whatever
    // `context.failure` holds.
    const bool rebuilt = target.isOpen() && runRebuildPlan(*title.plan, context);
    // Closed before the rename or removal, so all its bytes are in the file first.
    target.close();
    std::error_code failure;
    if (!rebuilt) {
        fs::remove(temporary, failure);
        // An interruption shows up as a failed append, so it is checked first; otherwise the
        // plan's own failure is put in words.
        return platform::interrupted() ? Outcome::interrupted() : Outcome::failed(failureText(context.failure, europeanPath, outPath));
    }
    // The temporary sits in `outPath`'s folder, so the rename moves no data and replaces any file
    // already there in one step.
    fs::rename(temporary, outPath, failure);
    if (failure) {
        fs::remove(temporary, failure);
        return Outcome::failed("cannot rename the rebuilt image to " + outPath + ": " + failure.message());
    }
    return Outcome::done();
}
