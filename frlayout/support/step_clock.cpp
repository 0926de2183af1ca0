// The steps of a long piece of work, each timed, and told to whoever shows where the work is.
#include "frlayout/support/step_clock.h"

#include "platform/processes.h"

void StepClock::begin(const std::string& what) {
    finish();
    started_ = platform::monotonicSeconds();
    open_ = true;
    steps_.push_back({what, 0});
    progress_.step(what);
}

void StepClock::finish() {
    if (open_) steps_.back().seconds = platform::monotonicSeconds() - started_;
    open_ = false;
}
