// How a piece of frlayout's work ended: one kind that the caller acts on, and the words for people.
#pragma once

#include <string>
#include <utility>

enum class OutcomeKind {
    Done,
    Refused,      // an input is not what it must be: the maintainer gives another
    Failed,       // the system or a tool failed on the way
    Interrupted,  // Ctrl-C, or the session ended: whatever was written is removed
};

struct Outcome {
    OutcomeKind kind = OutcomeKind::Done;
    std::string message;  // why, for the maintainer; empty when done

    static Outcome done() { return {}; }
    static Outcome refused(std::string why) { return {OutcomeKind::Refused, std::move(why)}; }
    static Outcome failed(std::string why) { return {OutcomeKind::Failed, std::move(why)}; }
    static Outcome interrupted() { return {OutcomeKind::Interrupted, "interrupted"}; }
    bool ok() const { return kind == OutcomeKind::Done; }
};
