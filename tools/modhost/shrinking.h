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
#include "host_actions.h"

namespace modhost {

// What makes two failures the same: how the run ended and, for a violation,
// its text with the numbers taken out; for a crash, a hang or an exit, the
// operation of the call that did not return ("gui -> GUI_OP_AUDIO_MESSAGE").
struct Failure {
    enum class Outcome { None, Crash, Hang, Exit, Violation, Error };
    Outcome outcome = Outcome::None;
    std::string detail;

    bool failed() const noexcept { return outcome != Outcome::None; }
    bool operator==(const Failure &) const = default;
    // "crash in gui -> GUI_OP_AUDIO_MESSAGE", "violation: ..."
    std::string describe() const;
    // "crash", "hang", "exit", "violation", "error", "none".
    const char *name() const noexcept;
};

// The text with every run of digits written as '#'.
std::string withoutNumbers(std::string_view text);

// The failure of a child that played a session, from its records: how it
// ended, and the module's violations it reported (as shown).
Failure failureOf(const ChildVerdict &verdict, const std::vector<std::string> &violations);

// An action a child announced by its step text, read back; a text that does
// not read back (the child wrote it with Action::text) ends the command.
nwhost::Action announcedAction(const std::string &step);

// Plays a sequence of actions in a fresh session and tells how it ended.
class Replayer {
public:
    virtual ~Replayer() = default;
    virtual Failure replay(const std::vector<nwhost::Action> &actions) = 0;
};

// Replays in a quiet child of `modhost run`, steps sent one at a time.
class RunReplayer : public Replayer {
public:
    RunReplayer(std::string library, double timeoutSeconds)
        : library(std::move(library)), timeoutSeconds(timeoutSeconds) {}
    Failure replay(const std::vector<nwhost::Action> &actions) override;

private:
    std::string library;
    double timeoutSeconds;
};

// Simpler forms of one action, each written shorter than it: smaller
// numbers, shorter texts.
std::vector<nwhost::Action> simplerActions(const nwhost::Action &action);

// The shortest and simplest sequence found within `seconds` that still fails
// as `failure` does: chunks of steps dropped (halves, quarters, ... single
// steps), then each step simplified, again while anything changes.
std::vector<nwhost::Action> shrink(std::vector<nwhost::Action> actions, const Failure &failure, Replayer &replayer,
                                   double seconds);

// The actions as steps, each as Action::text writes it.
std::vector<std::string> stepTexts(const std::vector<nwhost::Action> &actions);

} // namespace modhost

#endif
