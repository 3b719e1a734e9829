// The parts of modhost validate (validate_command.cpp): its options, what a
// check shows beyond its result, running a check (validate_check_run.cpp) and
// reporting the run (validate_report.cpp).
#ifndef MODHOST_VALIDATE_PARTS_H
#define MODHOST_VALIDATE_PARTS_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "author_values.h"
#include "child_process.h"
#include "host_actions.h"
#include "validator.h"

namespace modhost::validating {

// An operation that did not return in an earlier check, which later checks
// must not enter: "audio AUDIO_OP_OPEN" (the side and the call's first word).
struct HungOperation {
    std::string operation;
    std::string check;
};

struct ValidateOptions {
    std::string library;
    std::vector<std::string> checks;
    nwhost::ValidationOptions validation;
    std::optional<std::string> jsonPath; // "-": standard output, and the report goes to standard error
    double callLimitSeconds = 5;
    std::string callLimitText = "5"; // as given, for a child and a replay
    bool inProcess = false;
    bool child = false; // run one check, streaming its calls and result to a parent
    bool list = false;
    bool strict = false;
    double shrinkSeconds = 30;       // 0: a failed random walk is not shrunk
    std::vector<HungOperation> hung; // operations that hung: later checks leave their calls out
    ChildLimits limits;
    AuthorValues authorValues; // --value and --dictionary, for the random walk
};

// What a check shows beyond its result, for reading and replaying it.
struct CheckReport {
    nwhost::CheckResult result;
    std::vector<HungOperation> leftOut; // operations that had hung before it ran
    double seconds = 0;
    std::string step;                      // the step in progress, of a check that has steps
    std::vector<std::string> lastCalls;    // of a check that crashed or hung, the last one unfinished
    std::vector<std::string> moduleOutput; // the last lines its process wrote to standard error
    uint64_t outputBytes = 0;              // what the module wrote in all
    uint64_t outputLines = 0;
    uint64_t calls = 0;                    // calls into the module, of a check that ended
    std::optional<HungOperation> hung;     // the operation that did not return
    bool loadFailed = false;               // the module failed while the library was loaded
    std::vector<nwhost::Action> actions;   // the host actions the check announced, in order
    std::vector<nwhost::Action> shrunk;    // a random walk's failing actions, shrunk
    std::string shrunkCommand;             // the `modhost run` command line that replays them
};

constexpr std::string_view randomWalk = "random-walk";
inline const std::string loadStage = "the load of ";

// validate_check_run.cpp

// A check in a child process, which streams what it does to this one.
CheckReport runInChild(const ValidateOptions &options, const std::string &check);
// A check in this process; one that hangs ends the process, naming the call.
CheckReport runHere(const ValidateOptions &options, const std::string &check);
// The child's side of runInChild: runs the one check of `options`.
int runChild(const ValidateOptions &options);
// Shrinks a random walk that crashed or failed in a child to a `modhost run` command.
void shrinkRandomWalk(const ValidateOptions &options, CheckReport &report);

// validate_report.cpp

// "1 check", "2 checks".
std::string plural(size_t count, const std::string &one, const std::string &many);

// What a run comes to, counted.
struct Totals {
    size_t outcomes[5] = {};
    size_t warnings = 0;
    size_t run = 0;
    size_t notRun = 0;

    size_t of(nwhost::Outcome outcome) const noexcept { return outcomes[static_cast<size_t>(outcome)]; }
    bool bad() const noexcept {
        return of(nwhost::Outcome::Failed) + of(nwhost::Outcome::Crashed) + of(nwhost::Outcome::TimedOut) > 0;
    }

    std::string summary() const {
        std::string text = plural(run + notRun, "check", "checks") + ": " + std::to_string(of(nwhost::Outcome::Passed)) +
                           " passed, " + std::to_string(of(nwhost::Outcome::Failed)) + " failed, " +
                           std::to_string(of(nwhost::Outcome::Crashed)) + " crashed, " +
                           std::to_string(of(nwhost::Outcome::TimedOut)) + " timed out, " +
                           std::to_string(of(nwhost::Outcome::Skipped)) + " skipped";
        if (notRun > 0)
            text += ", " + std::to_string(notRun) + " not run";
        if (warnings > 0)
            text += "; " + plural(warnings, "warning", "warnings");
        return text;
    }
};

// With --strict, what the host could not judge fails the check.
void applyStrictness(const ValidateOptions &options, nwhost::CheckResult &result);
void printReport(const ValidateOptions &options, const CheckReport &report, std::ostream &out);
nlohmann::ordered_json jsonDocument(const ValidateOptions &options, const std::vector<CheckReport> &reports,
                                    const std::vector<std::string> &notRun, const Totals &tally,
                                    const std::string &error);

} // namespace modhost::validating

#endif
