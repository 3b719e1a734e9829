// The host's validation layer, on the actions (host/actions) and the runtime
// below them. Conformance checks for any module library built on this
// interface. Each check loads the library afresh in a headless host, drives
// it, and reports what broke the contract.
#ifndef NWHOST_VALIDATOR_H
#define NWHOST_VALIDATOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "call_log.h"
#include "value_draws.h"

namespace nwhost {

enum class Outcome { Passed, Failed, Crashed, TimedOut, Skipped };

// "passed", "failed", "crashed", "timed out", "skipped".
const char *outcomeName(Outcome outcome) noexcept;

struct CheckResult {
    std::string check;
    Outcome outcome = Outcome::Passed;
    // What showed the fault, one finding each (expected against seen, the call
    // that broke the rule), or why the check was skipped. A finding seen more
    // than once says how often.
    std::vector<std::string> details;
    // What the headless host could not judge (a request it does not know),
    // each with how often it was seen: no fault of the module's unless asked.
    std::vector<std::string> warnings;
    // The library could not be loaded, so no check can run.
    bool libraryUnloadable = false;

    // The details as lines of one text.
    std::string detailText() const;
};

// Told what a check does as it goes, on the thread that does it, before it is
// done: every call between host and module, and each step of a long check.
// A caller that runs a check in a child process hears of everything up to a
// crash or a hang this way.
class CheckListener : public CallWatcher {
public:
    // "step 17 (set Gain=1.5)", "cycle 40"; with the host action the step
    // takes, as `modhost run` writes it, when it takes one ("set Gain=1.5").
    virtual void stepBegun(const std::string &step, const std::string &action) = 0;
    // The library is loaded (its constructors run, its DllMain) between these.
    virtual void loadBegun(const std::string &path) = 0;
    virtual void loadFinished() = 0;
};

struct ValidationOptions {
    std::string libraryPath;
    uint64_t seed = 1;     // for the random checks; printed so a run can be replayed
    int cycles = 2000;     // create/initialise/close cycles of each half
    int walkSteps = 3000;  // steps of the random walk
    ValueDraws values;     // what the random walk gives plugs, with the author's own values
    CheckListener *listener = nullptr; // told of every call and step, if set
};

struct CheckInfo {
    const char *name;
    const char *description;
    const char *rules; // the contract rules it enforces, by name, separated by spaces
};

// Every check, in the order a validation runs them.
const std::vector<CheckInfo> &validationChecks();
bool isValidationCheck(const std::string &name);

// Runs one check in this process. A crash or hang of the module is not caught
// here: run the check in a child process for that.
CheckResult runValidationCheck(const std::string &name, const ValidationOptions &options);

} // namespace nwhost

#endif
