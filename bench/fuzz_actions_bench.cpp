// Random host actions played in-process on each module, as `modhost fuzz`
// plays them in its children: runs of 20 actions, each run on a host of its
// own in a fresh session, the library kept loaded from run to run, the call
// log cleared before each action. The figure is actions per second
// (items_per_second), the ceiling of what fuzz can reach on that module before
// its process and pipe costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "host.h"
#include "host_actions.h"

namespace {

constexpr int actionsPerRun = 20;

void playRandomActions(benchmark::State &state, const char *path) {
    std::mt19937_64 random(7);
    int64_t actions = 0;
    std::string error;
    const std::unique_ptr<nwhost::ModuleLibrary> keptLoaded = nwhost::ModuleLibrary::load(path, error);
    for (auto _ : state) {
        const std::unique_ptr<nwhost::Host> host = nwhost::Host::load(path, error);
        if (host == nullptr) {
            state.SkipWithError(error.c_str());
            return;
        }
        nwhost::Session session;
        std::tie(session.audio, session.gui) = host->createPair();
        if (session.audio == nullptr || session.gui == nullptr) {
            state.SkipWithError("the module did not give both objects");
            return;
        }
        nwhost::setUpSession(*host, session);
        for (int step = 0; step < actionsPerRun; ++step) {
            host->log().clear();
            const nwhost::Action action = nwhost::Action::random(random, session.gui->plugs());
            if (!action.perform(*host, session)) {
                state.SkipWithError("the module did not give an object again");
                return;
            }
            ++actions;
        }
    }
    state.SetItemsProcessed(actions);
}

BENCHMARK_CAPTURE(playRandomActions, bool_to_float, BOOL_TO_FLOAT_MODULE);
BENCHMARK_CAPTURE(playRandomActions, float_divide, FLOAT_DIVIDE_MODULE);
BENCHMARK_CAPTURE(playRandomActions, int_to_list, INT_TO_LIST_MODULE);

} // namespace

BENCHMARK_MAIN();
