// frlayout's commands, each run on the arguments after its name, and how each one ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "frlayout/support/outcome.h"

constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;
constexpr int kInterrupted = 130;

// How a command ended: its exit status, or `misuse` (not empty) when its arguments were wrong, for
// the caller to show with the usage text.
struct CommandEnd {
    int status = kDone;
    std::string misuse;

    static CommandEnd misused(std::string why) { return {kUsage, std::move(why)}; }
};

// "frlayout GAME US EU [--out FOLDER]" (`checking` false) and "frlayout check GAME US EU"
// (`checking` true); `arguments` starts with the game, when one was given.
CommandEnd runTables(const std::vector<std::string>& arguments, bool checking);
CommandEnd runNames(const std::vector<std::string>& arguments);
CommandEnd runRebuild(const std::vector<std::string>& arguments);
// `arguments` starts with the game, when one was given.
CommandEnd runDeltas(const std::vector<std::string>& arguments);

// The exit status of a piece of work that ended so.
int exitStatus(const Outcome& outcome);

// Prints `heading` and the lines as a list on standard error; nothing when there are none.
void tell(const char* heading, const std::vector<std::string>& lines);
