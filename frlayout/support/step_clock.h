// The steps of a long piece of work, each timed, and told to whoever shows where the work is.
#pragma once

#include <string>
#include <vector>

struct StepTime {
    std::string what;
    double seconds;
};

// Hears where the work is: each step as it starts, then the share of it done (0 to 1).
class DeltaProgress {
public:
    virtual ~DeltaProgress() = default;
    virtual void step(const std::string& what) = 0;
    virtual void share(double done) = 0;
};

// Times each step from its beginning to the next one's (or finish()), into `steps`.
class StepClock {
public:
    StepClock(DeltaProgress& progress, std::vector<StepTime>& steps) : progress_(progress), steps_(steps) {}
    void begin(const std::string& what);
    void share(double done) { progress_.share(done); }
    void finish();

private:
    DeltaProgress& progress_;
    std::vector<StepTime>& steps_;
    double started_ = 0;
    bool open_ = false;
};
