// The table of conformance checks, and running one of them.
#include "validator.h"

#include <algorithm>
#include <exception>

#include "check_run.h"
#include "checks.h"

namespace nwhost {

namespace {

// A check's description joined to the function that runs it on a fresh CheckRun.
struct Check {
    CheckInfo info;
    void (*run)(CheckRun &);
};

// Every check: its name, what it shows, the rules of the module contract it
// enforces (written beside the declarations they govern in the framework's
// headers), and the function that runs it. The host itself notes the rules
// on calls (host-call-own-record, known-host-opcodes, plug-exists, ...)
// during every check; a check names them where it sets out to exercise them.
const std::vector<Check> &checks() {
    // Built once, on the first call. Its order is the order validationChecks() reports, and
    // runValidationCheck takes the first entry whose name matches, so names must not repeat.
    static const std::vector<Check> all = {
        {{"exports", "the library loads and exports getModuleProperties and makeModule", "two-exports"},
         checkExports},
        {{"properties", "getModuleProperties writes only its fields, with sane texts, and answers 0 for other indexes",
          "properties-index-0-filled properties-texts-printable properties-own-fields-only "
          "properties-other-index-answers-0"},
         checkProperties},
        {{"make-module", "makeModule refuses unknown indexes and process types and hands out well-formed records",
          "make-module-refuses-others make-module-gives-record record-well-formed"},
         checkMakeModule},
        {{"close", "both halves answer 1 to their close opcode", "close-answers-1"}, checkClose},
        {{"unknown-opcodes", "unknown opcodes of both dispatchers answer 0 and call nothing",
          "unknown-opcode-answers-0"},
         checkUnknownOpcodes},
        {{"pins", "pin descriptions are well formed; none past the last pin or for -1",
          "pin-description-well-formed pin-past-last-answers-0 pins-below-4096"},
         checkPins},
        {{"audio-lifecycle", "the audio object opens, processes, takes events and closes within the rules",
          "open-may-repeat routine-descriptor-current record-fixed-but-process process-entry-never-null "
          "unknown-event-ignored pin-buffer-by-position send-to-gui-has-text add-event-has-event"},
         checkAudioLifecycle},
        {{"gui-plugs", "the GUI object adds plugs of known kinds and uses only plugs that exist",
          "add-plug-well-formed reinitialise-adds-no-plugs plug-exists get-value-has-word enum-list-room"},
         checkGuiPlugs},
        {{"plug-reports", "each plug-changed report ends, with the module's own writes reported at once",
          "plug-reports-end"},
         checkPlugReports},
        {{"random-walk", "a seeded random walk of plug values, lists, messages and opcodes breaks no rule",
          "host-call-own-record known-host-opcodes plug-exists message-text-may-be-null plug-reports-end"},
         checkRandomWalk},
        {{"cycles", "thousands of create/initialise/close cycles of each half",
          "make-module-gives-record record-well-formed close-answers-1"},
         checkCycles},
    };
    return all;
}

} // namespace

// A value outside the five cases falls through to "unknown".
const char *outcomeName(Outcome outcome) noexcept {
    switch (outcome) {
    case Outcome::Passed: return "passed";
    case Outcome::Failed: return "failed";
    case Outcome::Crashed: return "crashed";
    case Outcome::TimedOut: return "timed out";
    case Outcome::Skipped: return "skipped";
    }
    return "unknown";
}

const std::vector<CheckInfo> &validationChecks() {
    // Copied once from the table, so its order matches checks().
    static const std::vector<CheckInfo> infos = [] {
        std::vector<CheckInfo> list;
        for (const Check &check : checks())
            list.push_back(check.info);
        return list;
    }();
    return infos;
}

// A linear scan over the table.
bool isValidationCheck(const std::string &name) {
    return std::any_of(checks().begin(), checks().end(), [&](const Check &c) { return name == c.info.name; });
}

// Each check gets its own CheckRun, and so its own host when it calls load().
CheckResult runValidationCheck(const std::string &name, const ValidationOptions &options) {
    for (const Check &check : checks()) {
        if (name != check.info.name)
            continue;
        CheckRun run(options);
        try {
            check.run(run);
            // This picks up findings left after the check's own last takeFindings.
            run.takeFindings();
        } catch (const std::exception &e) {
            run.fail(std::string("the check stopped: ") + e.what());
        }
        return run.result(name);
    }
    // An unknown name yields a Failed result with a single detail and unloadable false, and no
    // library is loaded.
    CheckResult unknown{name, Outcome::Failed, {"no such check: " + name}, {}, false};
    return unknown;
}

} // namespace nwhost
