// One delta stage: the outside decoder started in the background and its output followed.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct DeltaStage {
    const char* folder;                // where the decoder runs: the delta file's folder
    const char* source;                // what the decoder reads, a full path
    platform::ProgramArgument delta;   // the delta file, named in `folder`
    const char* output;                // what the decoder writes, a full path
    uint64_t expectedSize;             // the output's size when the stage has succeeded
    double shownDivisor;               // progress shown = percent / divisor + offset
    double shownOffset;
};

enum class StageOutcome { Done, Failed, Interrupted };

// What a delta stage asks of the system: the decoder, its output, a pause, the progress line and
// the interruption. The run's system is the platform layer; a test plays a decoder in memory.
class StageSystem {
public:
    virtual ~StageSystem() = default;
    // Removes a file that a decoder may still hold for a moment; false when it stays.
    virtual bool removeFile(const char* path) = 0;
    // Starts the decoder in the background, in the stage's folder: "-d -fs SOURCE DELTA OUTPUT",
    // the paths quoted. One that cannot start shows as an output that never appears.
    virtual void startDecoder(const DeltaStage& stage) = 0;
    // Whether the decoder has ended on its own.
    virtual bool decoderEnded() = 0;
    // Asks the decoder to end and ends it outright after its grace time; nothing when it is over.
    virtual void stopDecoder() = 0;
    // Opens the decoder's output to measure it; false while it has not appeared.
    virtual bool openOutput(const char* path) = 0;
    // The open output's size; false when it cannot be told.
    virtual bool outputSize(uint64_t& size) = 0;
    virtual void closeOutput() = 0;
    virtual void pause(unsigned milliseconds) = 0;
    // The run's progress line, at `percent` of the whole run.
    virtual void showProgress(double percent) = 0;
    virtual bool interrupted() = 0;
};

// Removes any old output, starts the decoder, waits for its output to appear (500 tries, 10 ms
// apart) and follows its growth on the progress line. Done when the output has reached exactly the
// expected size; Failed when it never appeared or stopped growing for 500 polls in a row, or when an
// old output could not be removed (the decoder is then not started); Interrupted as soon as the run
// is. The decoder is over when this returns: after success it is given a few seconds to end on its
// own, otherwise it is stopped at once.
StageOutcome runDeltaStage(const DeltaStage& stage, StageSystem& system);

// Removes a file that the decoder may still hold open (Windows refuses the removal until it lets
// go), trying again for a few seconds; false when the file is still there.
bool removeWhenReleased(const char* path);
