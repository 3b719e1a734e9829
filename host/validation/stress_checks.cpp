// Long runs: a seeded random walk of host actions, and create/close cycles.
#include "checks.h"

#include <random>
#include <string>

#include "check_run.h"
#include "host_actions.h"

namespace nwhost {

void checkRandomWalk(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    std::mt19937_64 random(run.options.seed);
    Session s = makePair(run);
    if (s.gui == nullptr)
        return;
    setUpSession(*run.host, s);
    run.takeFindings("setting up");
    const std::string seed = "seed " + std::to_string(run.options.seed);
    for (int step = 0; step < run.options.walkSteps && !run.failed(); ++step) {
        // Each step is chosen, announced, and only then taken, so that a step
        // the module does not survive is known.
        const Action action = Action::random(random, s.gui->plugs(), run.options.values);
        const std::string stepText = "step " + std::to_string(step) + " (" + action.text() + ")";
        run.step(stepText, action.text());
        const bool goesOn = action.perform(*run.host, s);
        run.takeFindings(seed + ", " + stepText);
        if (!goesOn)
            break;
    }
    closeSession(s);
    run.takeFindings(seed);
}

void checkCycles(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    for (int i = 0; i < run.options.cycles && !run.failed(); ++i) {
        run.step("cycle " + std::to_string(i));
        if (GuiObject *gui = run.host->createGui()) {
            gui->initialise();
            gui->close();
        }
        if (AudioObject *audio = run.host->createAudio()) {
            audio->open();
            audio->process(1);
            audio->close();
        }
        run.host->deliverMessages();
        run.host->log().clear();
        run.takeFindings("cycle " + std::to_string(i));
    }
}

} // namespace nwhost
