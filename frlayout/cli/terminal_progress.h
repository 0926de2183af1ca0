// frlayout's one progress printer: step lines on standard output, the share of a long step
// rewritten in place on a terminal.
#pragma once

#include <string>

#include "frlayout/support/step_clock.h"

// The share line is rewritten in place, so only a terminal gets it; the step lines always go out.
class TerminalProgress final : public DeltaProgress {
public:
    // `shareLabel` opens each share line ("  42 %").
    explicit TerminalProgress(std::string shareLabel = "  ");
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void step(const std::string& what) override;
    void share(double done) override;
    // Ends the share line, when one was shown.
    void endLine();

private:
    std::string shareLabel_;
    bool terminal_;
    int shown_ = -1;
};
