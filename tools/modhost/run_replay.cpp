// What `modhost run` does for shrinking: steps replayed in a quiet child,
// judged by its records alone, and `run --shrink`.
#include <ostream>
#include <sstream>

#include "child_channel.h"
#include "child_process.h"
#include "commands.h"
#include "run_command_line.h"
#include "shrinking.h"

namespace modhost {

// The replay of steps for shrinking: a quiet child, judged by its records alone.
ChildVerdict replaySteps(const std::string &library, double timeoutSeconds,
                         const std::vector<nwhost::Action> &actions, std::vector<std::string> &violations) {
    std::ostringstream timeout;
    timeout << timeoutSeconds;
    ChildLimits limits;
    limits.callSeconds = timeoutSeconds;
    ChildProcess child(childProgram(), {"run", library, "--child", "--quiet", "--timeout", timeout.str()}, limits);
    const auto untilDone = [&] {
        while (const std::optional<nlohmann::json> record = child.next()) {
            const std::string kind = record->value("record", "");
            if (kind == "findings")
                violations = record->value("violations", std::vector<std::string>());
            else if (kind == "done")
                return true;
        }
        return false;
    };
    bool running = untilDone();
    for (size_t i = 0; running && i < actions.size(); ++i)
        running = child.send({{"step", bytesAsJson(actions[i].text())}}) && untilDone();
    child.closeInput();
    while (untilDone()) {
    }
    return child.verdict();
}

// Plays the steps quietly in a child; when they fail, shrinks them as fuzz
// shrinks a failing run and shows the shortest command line that still fails.
int shrinkRunSteps(const std::string &library, double timeoutSeconds, const std::string &timeoutText,
                   const std::vector<nwhost::Action> &steps, std::ostream &out) {
    constexpr double shrinkSeconds = 30;
    RunReplayer replayer(library, timeoutSeconds);
    const Failure failure = replayer.replay(steps);
    if (!failure.failed()) {
        out << "the " << steps.size() << (steps.size() == 1 ? " step runs" : " steps run")
            << " without a failure\n";
        return exitOk;
    }
    out << "fails: " << nwhost::printable(failure.describe()) << "; shrinking...\n";
    out.flush();
    const std::vector<nwhost::Action> shrunk = shrink(steps, failure, replayer, shrinkSeconds);
    out << steps.size() << " steps, shrunk to " << shrunk.size() << (shrunk.size() == 1 ? " step:\n" : " steps:\n")
        << nwhost::runCommandLine(library, timeoutText, shrunk) << '\n';
    return exitModuleError;
}

} // namespace modhost
