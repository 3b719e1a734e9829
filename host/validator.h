// Conformance checks for any module library built on this interface. Each
// check loads the library afresh in a headless host, drives it, and reports
// what broke the contract.
#ifndef NWHOST_VALIDATOR_H
#define NWHOST_VALIDATOR_H

#include <cstdint>
#include <string>
#include <vector>

namespace nwhost {

enum class Outcome { Passed, Failed, Crashed, TimedOut, Skipped };

// "passed", "failed", "crashed", "timed out", "skipped".
const char *outcomeName(Outcome outcome) noexcept;

struct CheckResult {
    std::string check;
    Outcome outcome = Outcome::Passed;
    std::string detail; // what showed the fault: expected against seen, the call that broke the rule
};

struct ValidationOptions {
    std::string libraryPath;
    uint64_t seed = 1;     // for the random checks; printed so a run can be replayed
    int cycles = 2000;     // create/initialise/close cycles of each half
    int walkSteps = 3000;  // steps of the random walk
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
