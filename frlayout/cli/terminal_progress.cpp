// frlayout's one progress printer.
#include "frlayout/cli/terminal_progress.h"

#include <cstdio>
#include <utility>

#include "platform/platform.h"

TerminalProgress::TerminalProgress(std::string shareLabel)
    : shareLabel_(std::move(shareLabel)), terminal_(platform::standardErrorIsTerminal()) {}

TerminalProgress::~TerminalProgress() { endLine(); }

void TerminalProgress::step(const std::string& what) {
    endLine();
    printf("%s\n", what.c_str());
    fflush(stdout);
}

void TerminalProgress::share(double done) {
    // The share is truncated, 0.429 giving 42, and a percentage already shown prints nothing.
    const int percent = static_cast<int>(done * 100);
    if (!terminal_ || percent == shown_) return;
    shown_ = percent;
    // The carriage return without a newline lets the next share overwrite this line.
    fprintf(stderr, "%s%d %%\r", shareLabel_.c_str(), percent);
}

void TerminalProgress::endLine() {
    // shown_ of -1 means no share line is open, so a step line never gets an extra blank line.
    if (terminal_ && shown_ >= 0) fprintf(stderr, "\n");
    shown_ = -1;
}
