// Making each delta with the delta tool, and decoding it back to its target before it is believed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frlayout/deltas/delta_jobs.h"
#include "frlayout/support/outcome.h"
#include "frlayout/support/step_clock.h"

// The delta tool as the making needs it: Debian's xdelta3 plays it, a test a fake.
class DeltaTool {
public:
    virtual ~DeltaTool() = default;
    // Makes `deltaPath`, a new file, that turns `source` into `target`; `share` hears how much of
    // the target it has read (0 to 1). Failed with "it ended with ...; it said: ..." otherwise.
    virtual Outcome encode(const std::string& source, const std::string& target, const std::string& deltaPath,
                           const std::function<void(double share)>& share) = 0;
    // Decodes `deltaPath` against `source`, handing what it writes to `take`; `tick` now and then.
    virtual Outcome decode(const std::string& source, const std::string& deltaPath,
                           const std::function<void(const char* bytes, size_t count)>& take, const std::function<void()>& tick) = 0;
};

// The delta tool at `path`, run as a child process with kEncoderOptions.
class DeltaToolProgram final : public DeltaTool {
public:
    explicit DeltaToolProgram(std::string path) : path_(std::move(path)) {}
    Outcome encode(const std::string& source, const std::string& target, const std::string& deltaPath,
                   const std::function<void(double share)>& share) override;
    Outcome decode(const std::string& source, const std::string& deltaPath, const std::function<void(const char* bytes, size_t count)>& take,
                   const std::function<void()>& tick) override;

private:
    std::string path_;
};

struct MadeDelta {
    DeltaJob job;
    uint64_t bytes;
};

// Makes each job's delta into `folder`, requires a header that the players' decoders read, and
// decodes it back: it must give its target byte for byte, so that a wrong delta is named here,
// before any patcher run.
class DeltaEncoder {
public:
    DeltaEncoder(DeltaTool& tool, const DeltaImages& images, const std::string& folder, StepClock& clock)
        : tool_(tool), images_(images), folder_(folder), clock_(clock) {}
    Outcome make(const DeltaJob& job, MadeDelta& made);

private:
    Outcome encode(const DeltaJob& job, MadeDelta& made);
    Outcome decodeBack(const DeltaJob& job);

    DeltaTool& tool_;
    const DeltaImages& images_;
    std::string folder_;
    StepClock& clock_;
};
