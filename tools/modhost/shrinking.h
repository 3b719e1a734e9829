// Shrinking a failing sequence of host actions: candidates with fewer and
// simpler steps are replayed, each in a child process, and kept while the same
// failure still happens.
#ifndef MODHOST_SHRINKING_H
#define MODHOST_SHRINKING_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

namespace modhost {

// What makes two failures the same: how the run ended and, for a violation,
// its text with the numbers taken out; for a crash or a hang, the operation of
// the call that did not return ("gui -> GUI_OP_AUDIO_MESSAGE").
struct Failure {
    enum class Outcome { None, Crash, Hang, Violation, Error };
    Outcome outcome = Outcome::None;
    std::string detail;

    bool failed() const noexcept { return outcome != Outcome::None; }
    bool operator==(const Failure &) const = default;
    // "crash in gui -> GUI_OP_AUDIO_MESSAGE", "violation: ..."
    std::string describe() const;
};

// The text with every run of digits written as '#'.
std::string withoutNumbers(std::string_view text);

// The failure of a modhost child that ran a session: read from its crash or
// hang line on standard error and its "!! violation:" lines on standard output.
// Error when it ended otherwise with status 1; None when it passed.
Failure failureOf(const ChildOutcome &outcome, std::string_view out, std::string_view err);

// The lines of what a child wrote, each without its line end ("\n" or, from
// a Windows program, "\r\n").
std::vector<std::string_view> linesOf(std::string_view text);

// What a fuzz child wrote on standard output about its batch of runs: each run
// announced as "run: N" before it starts, each step as "step: TEXT".
inline constexpr std::string_view runPrefix = "run: ";
inline constexpr std::string_view stepPrefix = "step: ";
struct BatchReport {
    uint64_t runs = 0;                  // the runs announced
    size_t actions = 0;                 // the steps announced, over all runs
    std::vector<std::string> lastSteps; // the steps of the last run announced
    std::string_view lastRunOutput;     // the output from the last run's announcement on
};
BatchReport readBatch(std::string_view output);

// Plays a sequence of steps in a fresh session and tells how it ended.
class Replayer {
public:
    virtual ~Replayer() = default;
    virtual Failure replay(const std::vector<std::string> &steps) = 0;
};

// Replays with `modhost run LIB --timeout S STEP...` in a child process.
class RunReplayer : public Replayer {
public:
    RunReplayer(std::string program, std::string library, double timeoutSeconds)
        : program(std::move(program)), library(std::move(library)), timeoutSeconds(timeoutSeconds) {}
    Failure replay(const std::vector<std::string> &steps) override;

private:
    std::string program;
    std::string library;
    double timeoutSeconds;
};

// Simpler forms of one step, each shorter than it: smaller numbers, shorter texts.
std::vector<std::string> simplerSteps(const std::string &step);

// The shortest and simplest sequence found within `seconds` that still fails
// as `failure` does: chunks of steps dropped (halves, quarters, ... single
// steps), then each step simplified, again while anything changes.
std::vector<std::string> shrink(std::vector<std::string> steps, const Failure &failure, Replayer &replayer,
                                double seconds);

// A word for a POSIX shell: as it is when that is safe, else single-quoted.
std::string shellQuoted(std::string_view word);

} // namespace modhost

#endif
