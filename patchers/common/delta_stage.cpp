// One delta stage: the outside decoder started in the background and its output followed.
#include "patchers/common/delta_stage.h"

namespace {

constexpr unsigned kPollMilliseconds = 10;
constexpr int kOpenAttempts = 500;
constexpr int kStallPolls = 500;
constexpr int kRemoveAttempts = 50;
constexpr unsigned kRemoveRetryMilliseconds = 100;
// A decoder that has written its whole output ends at once; one that does not is stopped.
constexpr int kEndPolls = 500;

// Opens the output once it has appeared; false when it never did or the run was interrupted.
bool waitForOutput(const DeltaStage& stage, StageSystem& system) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        system.pause(kPollMilliseconds);
        if (system.interrupted()) return false;
        if (system.openOutput(stage.output)) return true;
    }
    return false;
}

// Follows the output until it reaches the expected size (true), stalls or the run is interrupted.
bool followOutput(const DeltaStage& stage, StageSystem& system) {
    int64_t lastSize = -1;  // the first reading always counts as a change
    int stalls = 0;
    // The decoder grows its output in many small writes.
    while (!system.interrupted()) {
        uint64_t length = 0;
        const int64_t size = system.outputSize(length) ? static_cast<int64_t>(length) : -1;
        if (size == lastSize) {
            system.pause(kPollMilliseconds);
            if (++stalls >= kStallPolls) return false;
            continue;
        }
        lastSize = size;
        stalls = 0;
        const double percent = static_cast<double>(static_cast<long double>(size) / stage.expectedSize * 100);
        system.showProgress(percent / stage.shownDivisor + stage.shownOffset);
        if (size == static_cast<int64_t>(stage.expectedSize)) return true;
    }
    return false;
}

// Gives a decoder that has written its output time to end on its own; one that does not is stopped.
void awaitDecoder(StageSystem& system) {
    for (int poll = 0; poll < kEndPolls && !system.decoderEnded(); ++poll) system.pause(kPollMilliseconds);
    system.stopDecoder();
}

}  // namespace

StageOutcome runDeltaStage(const DeltaStage& stage, StageSystem& system) {
    // An old output that stays (held open by another program, or not a file at all) would be
    // measured in place of the decoder's and, at its full size, pass for success: the stage fails.
    if (!system.removeFile(stage.output)) return StageOutcome::Failed;
    system.startDecoder(stage);
    const bool done = waitForOutput(stage, system) && followOutput(stage, system);
    system.closeOutput();
    if (done) {
        awaitDecoder(system);
        return StageOutcome::Done;
    }
    // Stopped before it writes on, into an output that the run is about to remove.
    system.stopDecoder();
    return system.interrupted() ? StageOutcome::Interrupted : StageOutcome::Failed;
}

bool removeWhenReleased(const char* path) {
    for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
        const platform::FileError error = platform::removeFile(path);
        if (error == platform::FileError::None || error == platform::FileError::Missing) return true;
        // Only a file that another program holds may come free by waiting.
        if (error != platform::FileError::Busy && error != platform::FileError::Denied) return false;
        platform::sleepMilliseconds(kRemoveRetryMilliseconds);
    }
    return false;
}
