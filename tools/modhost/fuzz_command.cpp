// modhost fuzz: random sequences of host actions, played in child processes,
// the failures found shrunk to short `modhost run` command lines.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <optional>
#include <random>
#include <sstream>

#include <CLI/CLI.hpp>

#include "author_values.h"
#include "call_watchdog.h"
#include "child_channel.h"
#include "child_process.h"
#include "commands.h"
#include "host_actions.h"
#include "json_document.h"
#include "process_notes.h"
#include "run_command_line.h"
#include "shrinking.h"

namespace modhost {

namespace {

// The hidden options that make modhost the child that plays runs R, R+1, ...:
// at most the given number of them, and none begun after batchSeconds; with
// --child-steps, each step is announced too (a run played again alone, for
// its steps).
constexpr std::string_view childOption = "--child-run";
constexpr std::string_view childRunsOption = "--child-runs";
constexpr std::string_view childStepsOption = "--child-steps";
constexpr uint64_t batchRuns = 100000;
constexpr double batchSeconds = 0.5;
// How often the parent reads a child's announcements: a child announces
// thousands of runs a second, and waits for no answer.
constexpr double readPeriod = 0.01;

struct FuzzOptions {
    std::string library;
    std::optional<double> seconds;
    std::optional<uint64_t> runs;
    std::optional<uint64_t> maxFailures; // stop once this many are found
    uint64_t seed = 0;
    uint64_t steps = 20;
    double timeoutSeconds = 5;
    std::string timeoutText = "5"; // as given, for the children and the command lines
    double shrinkSeconds = 30;
    std::optional<std::string> jsonPath;
    std::optional<uint64_t> childRun;
    uint64_t childRuns = 1;
    bool childSteps = false;
    ChildLimits limits;
    AuthorValues authorValues; // --value and --dictionary
    nwhost::ValueDraws values;
};

// A 64-bit word whose every bit depends on every bit of `word`.
uint64_t mixed(uint64_t word) noexcept {
    word += 0x9E3779B97F4A7C15u;
    word = (word ^ (word >> 30)) * 0xBF58476D1CE4E5B9u;
    word = (word ^ (word >> 27)) * 0x94D049BB133111EBu;
    return word ^ (word >> 31);
}

// The generator of one run: the same seed and run number give the same
// sequence, and neighbouring runs unrelated ones. Seeded with one word, the
// seed and the run mixed, which takes well under a microsecond; a seed
// sequence took several, in runs of a few microseconds each.
std::mt19937_64 runRandom(uint64_t seed, uint64_t run) { return std::mt19937_64(mixed(seed ^ mixed(run))); }

// One run in a fresh session on a fresh host. The module's violations, as
// shown; the count of actions taken into `actions`. `keptLoaded` holds the
// library from the first run on, and each run's host takes it from there
// (ModuleLibrary::again), so that no run loads it afresh (and runs its static
// constructors again): a child's runs share the module's static state, and
// each batch of runs is a child of its own.
std::vector<std::string> playRun(const FuzzOptions &options, uint64_t run, CallWatchdog *watchdog,
                                 const ChildChannel &channel, std::unique_ptr<nwhost::ModuleLibrary> &keptLoaded,
                                 uint64_t &actions) {
    const std::string load = "the load of " + options.library;
    // Made first, so that it still times the calls that close the objects
    // and unload the library as the host goes.
    CallsInProgress calls(watchdog);
    if (watchdog != nullptr)
        watchdog->callBegun(load);
    if (keptLoaded == nullptr) {
        std::string error;
        keptLoaded = nwhost::ModuleLibrary::load(options.library, error);
        if (keptLoaded == nullptr)
            throw moduleError(error);
    }
    std::unique_ptr<nwhost::ModuleLibrary> library = keptLoaded->again();
    if (library == nullptr)
        throw moduleError("cannot load " + options.library + " again");
    auto host = std::make_unique<nwhost::Host>(std::move(library));
    if (watchdog != nullptr)
        watchdog->callFinished();
    host->log().watch(&calls);
    nwhost::Session session;
    std::tie(session.audio, session.gui) = host->createPair();
    if (session.audio == nullptr || session.gui == nullptr)
        throw moduleError("the module did not give both objects");
    nwhost::setUpSession(*host, session);
    std::mt19937_64 random = runRandom(options.seed, run);
    for (size_t step = 0; step < options.steps; ++step) {
        host->log().clear();
        const nwhost::Action action = nwhost::Action::random(random, session.gui->plugs(), options.values);
        if (options.childSteps) {
            const std::string stage = "step " + std::to_string(step + 1) + " (" + action.text() + ")";
            noteStage(nwhost::printable(stage));
            channel.send("stage", {{"text", nwhost::printable(stage)}, {"action", bytesAsJson(action.text())}});
        }
        ++actions;
        if (!action.perform(*host, session))
            throw moduleError("the module did not give an object again");
    }
    std::vector<std::string> violations;
    for (const std::string &violation : host->violations())
        violations.push_back(nwhost::printable(violation));
    return violations;
}

// The runs of one child, back to back, each announced before it begins; the
// child stops at the first run that fails, so its failure is the last run's.
int childRuns(const FuzzOptions &options) {
    using Clock = std::chrono::steady_clock;
    ChildChannel channel;
    std::optional<ExitGuard> exitGuard(std::in_place);
    const Clock::time_point start = Clock::now();
    std::optional<CallWatchdog> watchdog;
    if (options.timeoutSeconds > 0)
        watchdog.emplace(options.timeoutSeconds, [&channel] { channel.alive(); });
    const uint64_t first = *options.childRun;
    std::unique_ptr<nwhost::ModuleLibrary> keptLoaded;
    uint64_t actions = 0;
    uint64_t run = first;
    std::vector<std::string> violations;
    int code = exitOk;
    std::string error;
    try {
        for (; run - first < options.childRuns && violations.empty(); ++run) {
            if (run > first && Clock::now() - start >= std::chrono::duration<double>(batchSeconds))
                break;
            channel.send("run", {{"run", run}});
            noteStage("run " + std::to_string(run));
            violations = playRun(options, run, watchdog ? &*watchdog : nullptr, channel, keptLoaded, actions);
        }
        // The library's last unload, while the last run's stage still names where a fault came from.
        keptLoaded.reset();
    } catch (const CommandError &e) {
        code = e.exitCode();
        error = e.what();
    }
    if (!violations.empty())
        code = exitModuleError;
    exitGuard.reset();
    channel.send("end", {{"exitCode", code},
                         {"error", bytesAsJson(error)},
                         {"actions", actions},
                         {"violations", violations}});
    return code;
}

// A batch of runs played in one child: how many were announced, how many
// actions were taken, and how the last one ended.
struct Batch {
    uint64_t runs = 0;
    uint64_t actions = 0;
    Failure failure;
    std::vector<nwhost::Action> steps; // announced with --child-steps
    int exitCode = exitOk;          // of a child that closed, with its error
    std::string error;
};

Batch playBatch(const FuzzOptions &options, uint64_t first, uint64_t count, bool announceSteps) {
    std::vector<std::string> args{"fuzz",         options.library,      std::string(childOption),
                                  std::to_string(first), std::string(childRunsOption), std::to_string(count),
                                  "--seed",       std::to_string(options.seed), "--steps",
                                  std::to_string(options.steps), "--timeout", options.timeoutText};
    if (announceSteps)
        args.emplace_back(childStepsOption);
    args.insert(args.end(), options.authorValues.arguments.begin(), options.authorValues.arguments.end());
    ChildProcess child(childProgram(), args, options.limits);
    child.readInBatches(readPeriod);
    Batch batch;
    while (const std::optional<nlohmann::json> record = child.next()) {
        const std::string kind = record->value("record", "");
        if (kind == "run")
            ++batch.runs;
        else if (kind == "stage")
            batch.steps.push_back(announcedAction(bytesFromJson(record->value("action", ""))));
    }
    const ChildVerdict &verdict = child.verdict();
    if (verdict.kind == ChildVerdict::Kind::NotStarted)
        throw moduleError(verdict.describe());
    const std::vector<std::string> violations = verdict.closing.value("violations", std::vector<std::string>());
    batch.failure = failureOf(verdict, violations);
    if (verdict.kind == ChildVerdict::Kind::Closed) {
        batch.actions = verdict.closing.value("actions", uint64_t(0));
        batch.exitCode = verdict.closing.value("exitCode", exitModuleError);
        batch.error = bytesFromJson(verdict.closing.value("error", ""));
    } else {
        // The runs before the last one took all their actions.
        batch.actions = (batch.runs > 0 ? batch.runs - 1 : 0) * options.steps + batch.steps.size();
    }
    return batch;
}

struct FoundFailure {
    Failure failure;
    uint64_t run = 0;
    size_t originalSteps = 0;
    std::vector<nwhost::Action> shrunk;
    std::string command;
    std::string note; // why it was not shrunk, if it was not
};

struct Progress {
    uint64_t runs = 0;
    uint64_t actions = 0;
    double seconds = 0;
    double actionsPerSecond() const noexcept { return seconds > 0 ? static_cast<double>(actions) / seconds : 0; }
};

void printProgress(const Progress &progress, size_t failures, std::ostream &out) {
    out << "== " << progress.runs << (progress.runs == 1 ? " run, " : " runs, ") << std::fixed
        << std::setprecision(1) << progress.actionsPerSecond() << " actions/s, " << failures
        << (failures == 1 ? " failure" : " failures") << " found\n"
        << std::defaultfloat;
    out.flush();
}

nlohmann::ordered_json jsonDocument(const FuzzOptions &options, const Progress &progress,
                                    const std::vector<FoundFailure> &failures) {
    nlohmann::ordered_json found = nlohmann::ordered_json::array();
    for (const FoundFailure &failure : failures) {
        std::vector<std::string> shrunk;
        for (const std::string &step : stepTexts(failure.shrunk))
            shrunk.push_back(nwhost::printable(step));
        found.push_back({{"outcome", failure.failure.name()},
                         {"detail", nwhost::printable(failure.failure.detail)},
                         {"run", failure.run},
                         {"steps", failure.originalSteps},
                         {"shrunk", failure.command.empty() ? nlohmann::ordered_json()
                                                            : nlohmann::ordered_json{{"steps", shrunk},
                                                                                     {"command", failure.command}}},
                         {"note", textOrNull(nwhost::printable(failure.note))}});
    }
    return {{"tool", std::string("modhost ") + MODHOST_VERSION},
            {"formatVersion", 1},
            {"library", nwhost::printable(options.library)},
            {"seed", options.seed},
            {"stepsPerRun", options.steps},
            {"runs", progress.runs},
            {"actions", progress.actions},
            {"seconds", std::round(progress.seconds * 1000) / 1000},
            {"actionsPerSecond", std::round(progress.actionsPerSecond() * 10) / 10},
            {"failures", found},
            {"passed", failures.empty()}};
}

// A new failure, found in a batch: its run played again alone, announcing its
// steps, then those shrunk while the same failure still happens.
FoundFailure pinDown(const FuzzOptions &options, const Failure &failure, uint64_t run, RunReplayer &replayer) {
    FoundFailure found{failure, run, 0, {}, {}, {}};
    const Batch alone = playBatch(options, run, 1, true);
    found.originalSteps = alone.steps.size();
    if (!(alone.failure == failure)) {
        found.note = "played alone, the run ended otherwise (" + alone.failure.describe() +
                     "): the module keeps state from run to run";
        return found;
    }
    found.shrunk = alone.steps.empty() ? alone.steps : shrink(alone.steps, failure, replayer, options.shrinkSeconds);
    found.command = nwhost::runCommandLine(options.library, options.timeoutText, found.shrunk);
    return found;
}

class FuzzCommand : public Subcommand {
public:
    void define(CLI::App &command) override {
        defineHelp(command, "play random sequences of host actions and shrink each failure to a short run command line",
                   fuzzText);
        addLibrary(command, options.library);
        CLI::Option *time = addSeconds(command, "--time", options.seconds, "", "fuzz for this long (default 60)");
        CLI::Option *runs = addCount(command, "--runs", options.runs, 1, "N", "play N runs instead");
        time->excludes(runs);
        runs->excludes(time);
        addCount(command, "--max-failures", options.maxFailures, 1, "N",
                 "stop once N different failures are found (default: go on for the time or the runs)");
        seed = addSeed(command, options.seed, "seed of the runs (default: a fresh one, printed)");
        addCount(command, "--steps", options.steps, 1, "N", "actions a run (default 20)");
        addTimeout(command, options.timeoutSeconds, options.timeoutText,
                   "a call into the module that has not returned within SECONDS hangs (default 5; 0: no limit; at "
                   "most 86400); shrinking a hang waits this long for each candidate");
        addShrinkTime(command, options.shrinkSeconds);
        command
            .add_option_function<std::string>("--json", [this](const std::string &path) { options.jsonPath = path; },
                                              "also write the counts and the failures, with their shrunk command "
                                              "lines, as JSON; \"-\" writes the JSON to standard output and the "
                                              "report to standard error")
            ->type_name("FILE");
        addChildLimits(command, options.limits);
        addAuthorValues(command, options.authorValues);
        hidden(addCount(command, std::string(childOption), options.childRun, 0, "R", ""));
        hidden(addCount(command, std::string(childRunsOption), options.childRuns, 1, "N", ""));
        hidden(command.add_flag(std::string(childStepsOption), options.childSteps));
    }

    int run(std::ostream &out, std::ostream &err) override;

private:
    FuzzOptions options;
    const CLI::Option *seed = nullptr;
};

} // namespace

std::unique_ptr<Subcommand> fuzzCommand() { return std::make_unique<FuzzCommand>(); }

int FuzzCommand::run(std::ostream &out, std::ostream &err) {
    options.limits.callSeconds = options.timeoutSeconds;
    options.values = nwhost::ValueDraws(options.authorValues.values);
    if (options.childRun)
        return childRuns(options);
    const JsonDestination json(options.jsonPath);
    std::ostream &report = json.toStandardOutput() ? err : out;
    if (seed->count() == 0)
        options.seed = std::random_device()() | (static_cast<uint64_t>(std::random_device()()) << 32);
    if (!options.runs && !options.seconds)
        options.seconds = 60;

    report << "== fuzzing " << nwhost::printable(options.library) << " (seed " << options.seed << ", "
           << options.steps << " steps a run)\n";
    report.flush();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    Clock::time_point lastShown = start;
    Progress progress;
    std::vector<FoundFailure> failures;
    RunReplayer replayer(options.library, options.timeoutSeconds);
    const auto goesOn = [&](uint64_t first) {
        if (options.maxFailures && failures.size() >= *options.maxFailures)
            return false;
        return options.runs ? first < *options.runs : elapsed() < *options.seconds;
    };
    for (uint64_t first = 0; goesOn(first);) {
        const uint64_t count = options.runs ? std::min(*options.runs - first, batchRuns) : batchRuns;
        const Batch batch = playBatch(options, first, count, false);
        if (batch.exitCode == exitUsageError)
            throw moduleError("a run could not be played: " + batch.error);
        // The runs before the last one announced passed; the last one is the one that failed, if any.
        const uint64_t run = first + (batch.runs > 0 ? batch.runs - 1 : 0);
        first = run + 1;
        progress.runs += std::max<uint64_t>(batch.runs, 1);
        progress.actions += batch.actions;
        // A module that fails before its first action fails every run the same way.
        if (batch.failure.outcome == Failure::Outcome::Error && run == 0 && batch.actions == 0)
            throw moduleError(batch.error);
        if (batch.failure.failed() &&
            std::none_of(failures.begin(), failures.end(),
                         [&](const FoundFailure &found) { return found.failure == batch.failure; })) {
            report << "== failure " << failures.size() + 1 << ": " << nwhost::printable(batch.failure.describe())
                   << " (seed " << options.seed << ", run " << run << "); shrinking...\n";
            report.flush();
            FoundFailure found = pinDown(options, batch.failure, run, replayer);
            if (!found.note.empty())
                report << "   " << nwhost::printable(found.note) << '\n';
            else
                report << "   " << found.originalSteps << " steps, shrunk to " << found.shrunk.size()
                       << (found.shrunk.size() == 1 ? " step:\n" : " steps:\n") << "   " << found.command << '\n';
            failures.push_back(std::move(found));
        }
        if (Clock::now() - lastShown >= std::chrono::seconds(3)) {
            lastShown = Clock::now();
            progress.seconds = elapsed();
            printProgress(progress, failures.size(), report);
        }
    }
    progress.seconds = elapsed();
    printProgress(progress, failures.size(), report);
    json.write(jsonDocument(options, progress, failures), out);
    if (failures.empty())
        return exitOk;
    throw moduleError("the fuzzer found " + std::to_string(failures.size()) +
                      (failures.size() == 1 ? " failure" : " failures") + ", shown above");
}

} // namespace modhost
