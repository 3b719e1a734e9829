// modhost fuzz: random sequences of host actions, each run in a child process,
// the failures found shrunk to short `modhost run` command lines.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <random>
#include <sstream>

#include "call_watchdog.h"
#include "child_process.h"
#include "commands.h"
#include "host_actions.h"
#include "shrinking.h"

namespace modhost {

namespace {

// The hidden options that make modhost the child that plays runs R, R+1, ...:
// at most the given number of them, and none begun after batchSeconds.
constexpr std::string_view childOption = "--child-run";
constexpr std::string_view childRunsOption = "--child-runs";
constexpr uint64_t batchRuns = 1000;
constexpr double batchSeconds = 0.5;

struct FuzzOptions {
    std::string library;
    std::optional<double> seconds;
    std::optional<uint64_t> runs;
    uint64_t seed = 0;
    size_t steps = 20;
    double timeoutSeconds = 5;
    double shrinkSeconds = 30;
    std::optional<std::string> jsonPath;
    std::optional<uint64_t> childRun;
    uint64_t childRuns = 1;
};

uint64_t parseCount(const std::string &option, const std::string &text, uint64_t least) {
    try {
        size_t used = 0;
        const unsigned long long count = std::stoull(text, &used);
        if (used == text.size() && !text.starts_with('-') && count >= least)
            return count;
    } catch (const std::exception &) {
    }
    throw usageError(option + " takes a whole number" + (least > 0 ? " above 0" : "") + ", not '" + text +
                     "'");
}

double parseSeconds(const std::string &option, const std::string &text) {
    try {
        return parseTimeout(text);
    } catch (const CommandError &) {
        throw usageError(option + " takes a number of seconds above 0, not '" + text + "'");
    }
}

FuzzOptions parseOptions(const std::vector<std::string> &args, bool &seeded) {
    FuzzOptions options;
    std::optional<std::string> library;
    for (size_t position = 0; position < args.size(); ++position) {
        const std::string &arg = args[position];
        const auto value = [&]() -> const std::string & {
            if (++position == args.size())
                throw usageError(arg + " needs a value");
            return args[position];
        };
        if (arg == "--time")
            options.seconds = parseSeconds(arg, value());
        else if (arg == "--runs")
            options.runs = parseCount(arg, value(), 1);
        else if (arg == "--seed") {
            options.seed = parseCount(arg, value(), 0);
            seeded = true;
        } else if (arg == "--steps")
            options.steps = parseCount(arg, value(), 1);
        else if (arg == "--timeout")
            options.timeoutSeconds = parseTimeout(value());
        else if (arg == "--shrink-time")
            options.shrinkSeconds = parseSeconds(arg, value());
        else if (arg == "--json")
            options.jsonPath = value();
        else if (arg == childOption)
            options.childRun = parseCount(arg, value(), 0);
        else if (arg == childRunsOption)
            options.childRuns = parseCount(arg, value(), 1);
        else if (arg.starts_with('-') && arg.size() > 1)
            throw usageError("unknown option '" + arg + "' for fuzz (see 'modhost fuzz --help')");
        else if (!library)
            library = arg;
        else
            throw usageError("fuzz takes one library, not also '" + arg + "'");
    }
    if (!library)
        throw usageError("fuzz needs a library file (see 'modhost fuzz --help')");
    if (options.seconds && options.runs)
        throw usageError("--time and --runs cannot be given together (see 'modhost fuzz --help')");
    options.library = *library;
    return options;
}

// The generator of one run: the same seed and run number give the same sequence.
std::mt19937_64 runRandom(uint64_t seed, uint64_t run) {
    std::seed_seq sequence{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                           static_cast<uint32_t>(run), static_cast<uint32_t>(run >> 32)};
    return std::mt19937_64(sequence);
}

// The child's calls: the call in progress is the crash note, and the watchdog
// times the calls into the module.
class ChildWatcher : public nwhost::CallWatcher {
public:
    explicit ChildWatcher(CallWatchdog &watchdog) : watchdog(watchdog) {}
    ~ChildWatcher() override { setCrashNote(""); }

    void callBegun(const nwhost::CallEntry &entry) override {
        std::string call = nwhost::printable(entry.describe());
        call.erase(0, call.find_first_not_of(' '));
        if (entry.direction == nwhost::Direction::ToModule)
            watchdog.callBegun(call);
        inProgress.push_back(call);
        setCrashNote("modhost: error: the module crashed in " + call + '\n');
    }

    void callFinished(const nwhost::CallEntry &entry) override {
        inProgress.pop_back();
        setCrashNote(
            inProgress.empty() ? "" : "modhost: error: the module crashed in " + inProgress.back() + '\n');
        if (entry.direction == nwhost::Direction::ToModule)
            watchdog.callFinished();
    }

private:
    CallWatchdog &watchdog;
    std::vector<std::string> inProgress;
};

// One run in a fresh session: each action is written as a step before it is
// taken, so the steps of a run that crashes or hangs are known.
int playRun(const FuzzOptions &options, uint64_t run, CallWatchdog &watchdog, std::ostream &out) {
    watchdog.callBegun("the load of " + options.library);
    std::unique_ptr<nwhost::Host> host = loadModule(options.library);
    watchdog.callFinished();
    ChildWatcher watcher(watchdog);
    host->log().watch(&watcher);
    nwhost::Session session;
    std::tie(session.audio, session.gui) = host->createPair();
    if (session.audio == nullptr || session.gui == nullptr)
        throw moduleError("the module did not give both objects");
    nwhost::setUpSession(*host, session);
    std::mt19937_64 random = runRandom(options.seed, run);
    for (size_t step = 0; step < options.steps; ++step) {
        host->log().clear();
        const nwhost::Action action = nwhost::Action::random(random, session.gui->plugs());
        out << stepPrefix << action.text() << std::endl;
        if (!action.perform(*host, session))
            throw moduleError("the module did not give an object again");
    }
    host->log().watch(nullptr);
    PrintedFindings printed;
    printFindings(*host, printed, out);
    out.flush();
    return verdict(printed.violations);
}

// The runs of one child, back to back, each announced before it begins; the
// child stops at the first run that fails, so its failure is the last run's.
int childRuns(const FuzzOptions &options, std::ostream &out, std::ostream &err) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    CallWatchdog watchdog(options.timeoutSeconds, err);
    const uint64_t first = *options.childRun;
    for (uint64_t run = first; run - first < options.childRuns; ++run) {
        if (run > first && Clock::now() - start >= std::chrono::duration<double>(batchSeconds))
            break;
        out << runPrefix << run << std::endl;
        if (const int status = playRun(options, run, watchdog, out); status != exitOk)
            return status;
    }
    return exitOk;
}

struct FoundFailure {
    Failure failure;
    uint64_t run = 0;
    size_t originalSteps = 0;
    std::vector<std::string> shrunk;
    std::string command;
};

struct SplitOutput : ChildOutputSink {
    void standardOutput(std::string_view chunk) override { out.append(chunk); }
    void standardError(std::string_view chunk) override { err.append(chunk); }
    std::string out;
    std::string err;
};

std::string jsonString(std::string_view text) {
    std::ostringstream json;
    json << '"';
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\')
            json << '\\' << c;
        else if (c < 0x20)
            json << "\\u" << std::hex << std::setw(4) << std::setfill('0') << int(c) << std::dec;
        else
            json << c;
    }
    json << '"';
    return json.str();
}

const char *outcomeName(Failure::Outcome outcome) {
    switch (outcome) {
    case Failure::Outcome::Crash:
        return "crash";
    case Failure::Outcome::Hang:
        return "hang";
    case Failure::Outcome::Violation:
        return "violation";
    case Failure::Outcome::Error:
        return "error";
    case Failure::Outcome::None:
        break;
    }
    return "none";
}

struct Progress {
    uint64_t runs = 0;
    uint64_t actions = 0;
    double seconds = 0;
    double actionsPerSecond() const noexcept {
        return seconds > 0 ? static_cast<double>(actions) / seconds : 0;
    }
};

void printProgress(const Progress &progress, size_t failures, std::ostream &out) {
    out << "== " << progress.runs << (progress.runs == 1 ? " run, " : " runs, ") << std::fixed
        << std::setprecision(1) << progress.actionsPerSecond() << " actions/s, " << failures
        << (failures == 1 ? " failure" : " failures") << " found\n"
        << std::defaultfloat;
    out.flush();
}

void writeJson(const std::string &path, const FuzzOptions &options, const Progress &progress,
               const std::vector<FoundFailure> &failures) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "{\n  \"library\": " << jsonString(options.library) << ",\n  \"seed\": " << options.seed
         << ",\n  \"runs\": " << progress.runs << ",\n  \"actions\": " << progress.actions
         << ",\n  \"actions_per_second\": " << progress.actionsPerSecond() << ",\n  \"failures\": [";
    for (size_t i = 0; i < failures.size(); ++i) {
        const FoundFailure &found = failures[i];
        file << (i == 0 ? "\n" : ",\n") << "    {\"outcome\": \"" << outcomeName(found.failure.outcome)
             << "\", \"detail\": " << jsonString(found.failure.detail) << ", \"run\": " << found.run
             << ", \"steps\": " << found.originalSteps << ", \"shrunk_steps\": " << found.shrunk.size()
             << ", \"command\": " << jsonString(found.command) << "}";
    }
    file << (failures.empty() ? "]\n}\n" : "\n  ]\n}\n");
    file.close();
    if (!file)
        throw moduleError("could not write " + path);
}

std::string commandLine(const FuzzOptions &options, const std::vector<std::string> &steps) {
    std::ostringstream timeout;
    timeout << options.timeoutSeconds;
    std::string line = "modhost run " + shellQuoted(options.library) + " --timeout " + timeout.str();
    for (const std::string &step : steps)
        line += " " + shellQuoted(step);
    return line;
}

} // namespace

int fuzzCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    for (const std::string &arg : args)
        if (arg == "-h" || arg == "--help") {
            printHelp("fuzz", out);
            return exitOk;
        }
    bool seeded = false;
    FuzzOptions options = parseOptions(args, seeded);
    if (options.childRun)
        return childRuns(options, out, err);
    if (options.jsonPath) {
        // Found writable before any run; a file made only to find that out is removed at once.
        std::error_code ignored;
        const bool existed = std::filesystem::exists(*options.jsonPath, ignored);
        if (!std::ofstream(*options.jsonPath, std::ios::binary | std::ios::app))
            throw usageError("cannot write " + *options.jsonPath);
        if (!existed)
            std::filesystem::remove(*options.jsonPath, ignored);
    }
    if (!seeded)
        options.seed = std::random_device()() | (static_cast<uint64_t>(std::random_device()()) << 32);
    if (!options.runs && !options.seconds)
        options.seconds = 60;

    const std::string program = currentProgram();
    out << "== fuzzing " << nwhost::printable(options.library) << " (seed " << options.seed << ", "
        << options.steps << " steps a run)\n";
    out.flush();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    Clock::time_point lastShown = start;
    Progress progress;
    std::vector<FoundFailure> failures;
    RunReplayer replayer(program, options.library, options.timeoutSeconds);
    std::ostringstream timeout;
    timeout << options.timeoutSeconds;
    for (uint64_t first = 0; options.runs ? first < *options.runs : elapsed() < *options.seconds;) {
        const uint64_t batch = options.runs ? std::min(*options.runs - first, batchRuns) : batchRuns;
        SplitOutput output;
        const ChildOutcome outcome = runProgram(
            program,
            {"fuzz", options.library, std::string(childOption), std::to_string(first),
             std::string(childRunsOption), std::to_string(batch), "--seed", std::to_string(options.seed),
             "--steps", std::to_string(options.steps), "--timeout", timeout.str()},
            options.timeoutSeconds * 4 + 30 + batchSeconds, &output);
        if (outcome.ending == ChildOutcome::Ending::NotStarted)
            throw moduleError("cannot start " + program + ": " + outcome.description);
        // The runs before the last one announced passed; the last one's steps
        // and output tell how it ended.
        const BatchReport report = readBatch(output.out);
        const std::vector<std::string> &steps = report.lastSteps;
        progress.actions += report.actions;
        const uint64_t run = first + (report.runs > 0 ? report.runs - 1 : 0);
        first = run + 1;
        const Failure failure = failureOf(outcome, report.lastRunOutput, output.err);
        progress.runs += std::max<uint64_t>(report.runs, 1);
        if (outcome.ending == ChildOutcome::Ending::Exited && outcome.exitCode == exitUsageError)
            throw moduleError("a run could not be played: " + output.err);
        // A module that fails before its first action fails every run the same way.
        if (failure.outcome == Failure::Outcome::Error && run == 0 && steps.empty())
            throw moduleError(failure.detail);
        if (failure.failed() &&
            std::none_of(failures.begin(), failures.end(),
                         [&](const FoundFailure &found) { return found.failure == failure; })) {
            FoundFailure found{failure, run, steps.size(), {}, {}};
            out << "== failure " << failures.size() + 1 << ": " << nwhost::printable(failure.describe())
                << " (seed " << options.seed << ", run " << run << ", " << steps.size()
                << " steps); shrinking...\n";
            out.flush();
            found.shrunk = shrink(steps, failure, replayer, options.shrinkSeconds);
            found.command = commandLine(options, found.shrunk);
            out << "   shrunk to " << found.shrunk.size()
                << (found.shrunk.size() == 1 ? " step:\n" : " steps:\n") << "   " << found.command << '\n';
            failures.push_back(std::move(found));
        }
        if (Clock::now() - lastShown >= std::chrono::seconds(3)) {
            lastShown = Clock::now();
            progress.seconds = elapsed();
            printProgress(progress, failures.size(), out);
        }
    }
    progress.seconds = elapsed();
    printProgress(progress, failures.size(), out);
    if (options.jsonPath)
        writeJson(*options.jsonPath, options, progress, failures);
    if (failures.empty())
        return exitOk;
    throw moduleError("the fuzzer found " + std::to_string(failures.size()) +
                      (failures.size() == 1 ? " failure" : " failures") + ", shown above");
}

} // namespace modhost
