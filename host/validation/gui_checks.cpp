// The GUI side: the plugs an object adds, and the reports of their changes.
#include "checks.h"

#include <string>

#include "check_run.h"
#include "value_draws.h"

namespace nwhost {

void checkGuiPlugs(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    Session s = openSession(run);
    if (s.gui == nullptr)
        return;
    // Findings from setting up are taken under their own label, so they are not blamed on the
    // second initialise.
    run.takeFindings("initialising");
    const size_t plugs = s.gui->plugs().size();
    // The plug count must not change. The argument is the index 1 named in the message.
    s.gui->initialise(true);
    run.expect(s.gui->plugs().size() == plugs, "initialising again (index 1) added " +
                                                   std::to_string(s.gui->plugs().size() - plugs) + " plugs");
    run.takeFindings("initialising again");
    // Each plug is set to 1 and the findings are taken at once, so any fault carries that plug's
    // index.
    for (size_t p = 0; p < s.gui->plugs().size(); ++p) {
        s.gui->setPlugWord(static_cast<int32_t>(p), 1);
        run.takeFindings("after plug " + std::to_string(p) + " changed");
    }
    closeSession(s);
    run.takeFindings();
}

void checkPlugReports(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // This is set before the session opens, so writes made during set-up are reported as well.
    run.host->reportModuleWrites = true;
    Session s = openSession(run);
    if (s.gui == nullptr)
        return;
    constexpr size_t callLimit = 10000;
    for (size_t p = 0; p < s.gui->plugs().size(); ++p) {
        for (uint32_t word : interestingWords) {
            // The log is cleared per write, so the entry count measures only this one report
            // against callLimit.
            run.host->log().clear();
            const auto plug = static_cast<int32_t>(p);
            const std::string what = s.gui->plugLabel(plug) + " set to " + s.gui->valueText(plug, word);
            run.step(what);
            s.gui->setPlugWord(plug, word);
            run.expect(run.host->log().entries().size() <= callLimit,
                       what + ": the report took more than " + std::to_string(callLimit) + " calls");
            // After a fault, the rest of the words for this plug are skipped and the walk moves on
            // to the next plug.
            if (run.takeFindings(what))
                break;
        }
    }
    closeSession(s);
    run.takeFindings();
}

} // namespace nwhost
