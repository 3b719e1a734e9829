// modhost validate: runs the conformance checks against a module library,
// each in a child process that streams what it does to this one, so that a
// crash, a hang or an exit of the module is reported with the calls and the
// step that led to it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "call_watchdog.h"
#include "child_channel.h"
#include "child_process.h"
#include "commands.h"
#include "json_document.h"
#include "output_tail.h"
#include "process_notes.h"
#include "shrinking.h"
#include "text_table.h"
#include "validator.h"

namespace modhost {

namespace {

using Clock = std::chrono::steady_clock;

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
    std::vector<std::string> actions;      // the host actions the check announced, in order
    std::vector<std::string> shrunk;       // a random walk's failing actions, shrunk
    std::string shrunkCommand;             // the `modhost run` command line that replays them
};

constexpr std::string_view randomWalk = "random-walk";
constexpr size_t lastCallCount = 8;
constexpr size_t moduleLineCount = 6;
const std::string loadStage = "the load of ";

std::string plural(size_t count, const std::string &one, const std::string &many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

uint64_t parseSeed(const std::string &text) {
    if (!text.empty() && text.front() != '-' && text.front() != '+') {
        try {
            size_t used = 0;
            const unsigned long long seed = std::stoull(text, &used, 0);
            if (used == text.size())
                return seed;
        } catch (const std::exception &) {
        }
    }
    throw usageError("--seed takes a whole number from 0 to 18446744073709551615, not '" + text + "'");
}

// "OPERATION=CHECK": an operation that hung in a check.
HungOperation parseHung(const std::string &text) {
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos)
        throw usageError("--leave-out takes OPERATION=CHECK, not '" + text + "'");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

ValidateOptions parse(const std::vector<std::string> &args) {
    ValidateOptions options;
    options.validation.seed = std::random_device{}();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        auto operand = [&]() -> const std::string & {
            if (i + 1 == args.size())
                throw usageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--list")
            options.list = true;
        else if (arg == "--check") {
            const std::string &name = operand();
            if (!nwhost::isValidationCheck(name))
                throw usageError("no check named '" + name + "' (see 'modhost validate --list')");
            options.checks.push_back(name);
        } else if (arg == "--seed")
            options.validation.seed = parseSeed(operand());
        else if (arg == "--json")
            options.jsonPath = operand();
        else if (arg == "--timeout") {
            options.callLimitText = operand();
            options.callLimitSeconds = parseTimeout(options.callLimitText);
        } else if (arg == "--strict")
            options.strict = true;
        else if (arg == "--shrink-time") {
            const std::string &text = operand();
            try {
                size_t used = 0;
                options.shrinkSeconds = std::stod(text, &used);
                if (used != text.size() || !(options.shrinkSeconds >= 0) || options.shrinkSeconds > longestLimitSeconds)
                    throw std::invalid_argument(text);
            } catch (const std::exception &) {
                throw usageError("--shrink-time takes a number of seconds from 0 to 86400 (a day), not '" + text +
                                 "'");
            }
        } else if (arg == "--in-process")
            options.inProcess = true;
        else if (arg == "--child")
            options.child = true;
        else if (arg == "--leave-out")
            options.hung.push_back(parseHung(operand()));
        else if (parseChildLimit(args, i, options.limits))
            continue;
        else if (arg.starts_with('-'))
            throw usageError("validate: unknown option '" + arg + "'");
        else if (options.library.empty())
            options.library = arg;
        else
            throw usageError("validate takes one library, not also '" + arg + "'");
    }
    if (!options.list && options.library.empty())
        throw usageError("validate needs a library (see 'modhost validate --help')");
    options.validation.libraryPath = options.library;
    options.limits.callSeconds = options.callLimitSeconds;
    if (options.checks.empty())
        for (const nwhost::CheckInfo &check : nwhost::validationChecks())
            options.checks.emplace_back(check.name);
    return options;
}

// An argument as a POSIX shell reads it back.
std::string shellWord(const std::string &word) {
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "-_./:=+,") == std::string::npos)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The one command that runs a check again, in this process, with its seed.
std::string replayCommand(const ValidateOptions &options, const CheckReport &report) {
    std::string command = "modhost validate " + shellWord(options.library) + " --check " + report.result.check +
                          " --seed " + std::to_string(options.validation.seed) + " --in-process";
    if (report.hung)
        command += " --timeout " + shellWord(options.callLimitText);
    for (const HungOperation &hung : report.leftOut)
        command += " --leave-out " + shellWord(hung.operation + "=" + hung.check);
    return command;
}

std::string skipReason(const HungOperation &hung) {
    return "it would call " + hung.operation + ", which did not return in the " + hung.check + " check";
}

// The operation a trace line calls into: "audio AUDIO_OP_OPEN" for
// "  audio#2 -> AUDIO_OP_OPEN"; empty for a call to the host.
std::string operationOf(std::string_view line) {
    const size_t start = line.find_first_not_of(' ');
    const size_t arrow = line.find(" -> ");
    if (start == std::string_view::npos || arrow == std::string_view::npos)
        return {};
    const std::string_view side = line.substr(start, line.find('#', start) - start);
    const std::string_view call = line.substr(arrow + 4);
    return std::string(side) + " " + std::string(call.substr(0, call.find(' ')));
}

// Watches a check as it runs: a time limit on every call into the module and
// on the load of the library, and the calls into an operation that hung in an
// earlier check left out (the check goes on, to meet any other operation that
// hangs, and ends skipped). In a child every step is sent to the parent as it
// begins, and the last calls go with the note of a process that dies or the
// record of a call that hangs; a call that does not return in time ends the
// process, said to the parent, or in one process on standard error.
//
// On Linux every call is sent as it happens too, for a death that writes no
// note (an emulator may end the process on a fault without running the
// handler). On Windows, where a crash always passes through the process's
// own filter, a record per call would be most of a check's time: a write to a
// pipe and a parse, each a round trip to Wine's server.
class CheckWatch : public nwhost::CheckListener {
public:
    CheckWatch(const ValidateOptions &options, const ChildChannel *channel)
        : options(options), channel(channel),
          watchdog(options.callLimitSeconds > 0
                       ? std::make_unique<CallWatchdog>(options.callLimitSeconds,
                                                        [channel] {
                                                            if (channel != nullptr)
                                                                channel->alive();
                                                        })
                       : nullptr),
          calls(watchdog.get()) {}

    void callBegun(const nwhost::CallEntry &entry) override {
        const std::string line = nwhost::printable(entry.describe());
        sendCall(line);
        if (entry.direction == nwhost::Direction::ToModule)
            ++moduleCalls;
        calls.begun(entry, line);
    }

    bool allows(const nwhost::CallEntry &entry) override {
        const std::string operation = operationOf(entry.describe());
        for (const HungOperation &hung : options.hung)
            if (operation == hung.operation) {
                if (!leftOut) {
                    leftOut = hung;
                    send("leftOut", {{"operation", hung.operation}, {"check", hung.check}});
                }
                return false;
            }
        return true;
    }

    void callFinished(const nwhost::CallEntry &entry) override {
        calls.finished(entry);
        sendCall(nwhost::printable(entry.describeAnswer()));
    }

    void sendCall(const std::string &line) {
        noteRecentCall(line);
#ifndef _WIN32
        send("call", {{"text", line}});
#endif
    }

    void stepBegun(const std::string &step, const std::string &action) override {
        const std::string shown = nwhost::printable(step);
        noteStage(shown);
        send("stage", {{"text", shown}, {"action", bytesAsJson(action)}});
    }

    void loadBegun(const std::string &path) override {
        stepBegun(loadStage + path, {});
        if (watchdog)
            watchdog->callBegun(loadStage + nwhost::printable(path));
    }

    void loadFinished() override {
        if (watchdog)
            watchdog->callFinished();
        stepBegun({}, {});
    }

    // The check's result as it stands: what a check found after a call was
    // left out is no finding, and it ends skipped.
    nwhost::CheckResult settle(nwhost::CheckResult result) const {
        if (leftOut) {
            result.outcome = nwhost::Outcome::Skipped;
            result.details = {skipReason(*leftOut)};
        }
        return result;
    }

    // For the parent, the closing record with the result.
    void sendResult(const nwhost::CheckResult &result) const {
        send("end", {{"outcome", nwhost::outcomeName(result.outcome)},
                     {"details", result.details},
                     {"warnings", result.warnings},
                     {"unloadable", result.libraryUnloadable},
                     {"calls", moduleCalls}});
    }

private:
    void send(std::string_view kind, nlohmann::ordered_json fields) const {
        if (channel != nullptr)
            channel->send(kind, std::move(fields));
    }

    const ValidateOptions &options;
    const ChildChannel *channel; // null in one process
    std::optional<HungOperation> leftOut;
    uint64_t moduleCalls = 0;
    std::unique_ptr<CallWatchdog> watchdog; // null without a time limit
    CallsInProgress calls;
};

std::vector<std::string> stringsOf(const nlohmann::json &record, const char *key) {
    std::vector<std::string> items;
    if (const auto found = record.find(key); found != record.end() && found->is_array())
        for (const nlohmann::json &item : *found)
            if (item.is_string())
                items.push_back(item.get<std::string>());
    return items;
}

// The last lines the module wrote, without what an i386 emulator adds when
// the program dies of a signal.
std::vector<std::string> moduleLines(const OutputTail &output) {
    std::vector<std::string> lines = output.lastLines(moduleLineCount + 2);
    std::erase_if(lines, [](const std::string &line) { return line.starts_with("qemu: uncaught target signal"); });
    if (lines.size() > moduleLineCount)
        lines.erase(lines.begin(), lines.end() - static_cast<ptrdiff_t>(moduleLineCount));
    return lines;
}

CheckReport runInChild(const ValidateOptions &options, const std::string &check) {
    std::vector<std::string> args = {"validate",  options.library,
                                     "--check",   check,
                                     "--seed",    std::to_string(options.validation.seed),
                                     "--timeout", options.callLimitText,
                                     "--child"};
    for (const HungOperation &hung : options.hung) {
        args.push_back("--leave-out");
        args.push_back(hung.operation + "=" + hung.check);
    }
    ChildProcess child(childProgram(), args, options.limits);
    CheckReport report;
    report.result.check = check;
    std::deque<std::string> lastCalls;
    std::optional<HungOperation> leftOut;
    std::string step;
    while (const std::optional<nlohmann::json> record = child.next()) {
        const std::string kind = record->value("record", "");
        if (kind == "call") {
            lastCalls.push_back(record->value("text", ""));
            if (lastCalls.size() > lastCallCount)
                lastCalls.pop_front();
        } else if (kind == "died" || kind == "hang") {
            if (const std::vector<std::string> noted = stringsOf(*record, "lastCalls"); !noted.empty())
                lastCalls.assign(noted.begin(), noted.end());
        } else if (kind == "stage") {
            step = record->value("text", "");
            if (const std::string action = bytesFromJson(record->value("action", "")); !action.empty())
                report.actions.push_back(action);
        } else if (kind == "leftOut") {
            leftOut = HungOperation{record->value("operation", ""), record->value("check", "")};
        }
    }
    const ChildVerdict &verdict = child.verdict();
    const OutputTail &output = child.moduleOutput();
    report.outputBytes = output.bytes();
    report.outputLines = output.lines();
    const auto keepTrail = [&] {
        report.step = step.empty() ? verdict.stage : step;
        report.lastCalls.assign(lastCalls.begin(), lastCalls.end());
        report.moduleOutput = moduleLines(output);
        report.loadFailed = report.step.starts_with(loadStage);
    };
    nwhost::CheckResult &result = report.result;
    using Kind = ChildVerdict::Kind;
    if (verdict.kind == Kind::Closed) {
        const nlohmann::json &closing = verdict.closing;
        for (nwhost::Outcome o : {nwhost::Outcome::Passed, nwhost::Outcome::Failed, nwhost::Outcome::Skipped})
            if (closing.value("outcome", "") == nwhost::outcomeName(o))
                result.outcome = o;
        result.details = stringsOf(closing, "details");
        result.warnings = stringsOf(closing, "warnings");
        result.libraryUnloadable = closing.value("unloadable", false);
        report.calls = closing.value("calls", uint64_t(0));
        return report;
    }
    if (leftOut && verdict.kind != Kind::Hung && verdict.kind != Kind::Silent) {
        // It ended after a call was left out: that may well be why.
        result.outcome = nwhost::Outcome::Skipped;
        result.details = {skipReason(*leftOut) + " (it then ended with " + verdict.process.description + ")"};
        return report;
    }
    keepTrail();
    if (report.loadFailed) {
        // The library cannot be taken in: what ended it says why.
        result.outcome = verdict.kind == Kind::Hung || verdict.kind == Kind::Silent ? nwhost::Outcome::TimedOut
                         : verdict.kind == Kind::Crashed                            ? nwhost::Outcome::Crashed
                                                                                    : nwhost::Outcome::Failed;
        result.details = {verdict.describe()};
        return report;
    }
    switch (verdict.kind) {
    case Kind::Hung:
        result.outcome = nwhost::Outcome::TimedOut;
        result.details = {verdict.describe()};
        if (!report.loadFailed)
            report.hung = HungOperation{operationOf(verdict.call), check};
        break;
    case Kind::Silent:
        result.outcome = nwhost::Outcome::TimedOut;
        result.details = {"the module hangs: the check's process showed no sign of life for " +
                          std::to_string(static_cast<int>(verdict.seconds)) + " seconds (stopped, or blocked)"};
        break;
    case Kind::Crashed:
        result.outcome = nwhost::Outcome::Crashed;
        result.details = {verdict.process.kind == ChildEnding::Kind::Signaled
                              ? "the module crashed: the check's process ended with " + verdict.process.description
                              : "the module crashed: the sanitizer ended the check's process with " +
                                    verdict.process.description};
        break;
    case Kind::Exited:
        result.outcome = nwhost::Outcome::Failed;
        result.details = {"the module ended the process (" + verdict.process.description + ")" +
                          (verdict.call.empty() ? "" : " in " + verdict.call)};
        break;
    case Kind::NotStarted:
    case Kind::Closed:
        result.outcome = nwhost::Outcome::Failed;
        result.details = {verdict.describe()};
        break;
    }
    return report;
}

// A random walk that crashed or failed in a child: its actions replayed with
// `modhost run` in children and, when they fail there too, shrunk to the
// shortest sequence that still fails the same way. A hang is not shrunk: each
// candidate would wait out the time limit.
void shrinkRandomWalk(const ValidateOptions &options, CheckReport &report) {
    if (report.result.check != randomWalk || options.shrinkSeconds <= 0 || report.actions.empty() ||
        (report.result.outcome != nwhost::Outcome::Crashed && report.result.outcome != nwhost::Outcome::Failed))
        return;
    RunReplayer replayer(options.library, options.callLimitSeconds);
    const Failure failure = replayer.replay(report.actions);
    if (!failure.failed())
        return;
    report.shrunk = shrink(report.actions, failure, replayer, options.shrinkSeconds);
    report.shrunkCommand =
        "modhost run " + shellQuoted(options.library) + " --timeout " + shellQuoted(options.callLimitText);
    for (const std::string &action : report.shrunk)
        report.shrunkCommand += " " + shellQuoted(action);
}

// A check in this process; one that hangs ends the process, naming the call.
CheckReport runHere(const ValidateOptions &options, const std::string &check) {
    const ExitGuard exitGuard;
    CheckWatch watch(options, nullptr);
    nwhost::ValidationOptions validation = options.validation;
    validation.listener = &watch;
    CheckReport report;
    report.result = watch.settle(nwhost::runValidationCheck(check, validation));
    return report;
}

// What a run comes to, counted.
struct Tally {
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

std::vector<std::string> printableAll(const std::vector<std::string> &texts) {
    std::vector<std::string> shown;
    for (const std::string &text : texts)
        shown.push_back(nwhost::printable(text, true));
    return shown;
}

bool isBad(nwhost::Outcome outcome) {
    return outcome == nwhost::Outcome::Failed || outcome == nwhost::Outcome::Crashed ||
           outcome == nwhost::Outcome::TimedOut;
}

nlohmann::ordered_json jsonDocument(const ValidateOptions &options, const std::vector<CheckReport> &reports,
                                    const std::vector<std::string> &notRun, const Tally &tally,
                                    const std::string &error) {
    nlohmann::ordered_json checks = nlohmann::ordered_json::array();
    for (const CheckReport &r : reports) {
        nlohmann::ordered_json shrunk = nullptr;
        if (!r.shrunkCommand.empty())
            shrunk = {{"steps", printableAll(r.shrunk)}, {"command", nwhost::printable(r.shrunkCommand)}};
        checks.push_back({{"name", r.result.check},
                          {"outcome", nwhost::outcomeName(r.result.outcome)},
                          {"seconds", std::round(r.seconds * 1000) / 1000},
                          {"details", printableAll(r.result.details)},
                          {"warnings", printableAll(r.result.warnings)},
                          {"step", textOrNull(nwhost::printable(r.step))},
                          {"lastCalls", printableAll(r.lastCalls)},
                          {"moduleOutput", printableAll(r.moduleOutput)},
                          {"moduleOutputBytes", r.outputBytes},
                          {"moduleOutputLines", r.outputLines},
                          {"replay", nwhost::printable(replayCommand(options, r))},
                          {"shrunk", shrunk}});
    }
    return {{"tool", std::string("modhost ") + MODHOST_VERSION},
            {"formatVersion", 1},
            {"library", nwhost::printable(options.library)},
            {"seed", options.validation.seed},
            {"strict", options.strict},
            {"error", textOrNull(nwhost::printable(error))},
            {"checks", checks},
            {"notRun", notRun},
            {"summary",
             {{"checks", tally.run + tally.notRun},
              {"passed", tally.of(nwhost::Outcome::Passed)},
              {"failed", tally.of(nwhost::Outcome::Failed)},
              {"crashed", tally.of(nwhost::Outcome::Crashed)},
              {"timedOut", tally.of(nwhost::Outcome::TimedOut)},
              {"skipped", tally.of(nwhost::Outcome::Skipped)},
              {"notRun", tally.notRun},
              {"warnings", tally.warnings},
              {"text", tally.summary()}}},
            {"passed", !tally.bad() && error.empty()}};
}

void printLines(const std::vector<std::string> &lines, const std::string &indent, std::ostream &out) {
    for (const std::string &text : lines) {
        std::istringstream split(text);
        for (std::string line; std::getline(split, line);)
            out << indent << nwhost::printable(line) << '\n';
    }
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, seconds < 10 ? "%.2f s" : "%.1f s", seconds);
    return text;
}

// "the module wrote 1.2 GB in 40,000 lines (20 lines a call)", where that is much.
std::string outputVolume(const CheckReport &report) {
    if (report.outputBytes < 1000000 && report.outputLines < 10000)
        return {};
    std::string text = "the module wrote " + byteCount(report.outputBytes) + " in " +
                       groupedCount(report.outputLines) + (report.outputLines == 1 ? " line" : " lines");
    if (report.calls > 0)
        text += " (" + groupedCount(report.outputLines / report.calls) + " lines a call into it)";
    return text;
}

void printReport(const ValidateOptions &options, const CheckReport &report, std::ostream &out) {
    const nwhost::CheckResult &result = report.result;
    const std::string outcome = nwhost::outcomeName(result.outcome);
    out << "  " << outcome << std::string(11 - outcome.size(), ' ') << result.check << " ("
        << secondsText(report.seconds) << ")\n";
    printLines(result.details, "      ", out);
    if (!report.step.empty())
        out << "      during " << nwhost::printable(report.step) << '\n';
    if (!report.lastCalls.empty()) {
        out << "      last calls:\n";
        printLines(report.lastCalls, "        ", out);
    }
    if (!report.moduleOutput.empty()) {
        out << "      last lines on standard error:\n";
        printLines(report.moduleOutput, "        ", out);
    }
    if (const std::string volume = outputVolume(report); !volume.empty())
        out << "      " << volume << '\n';
    if (isBad(result.outcome))
        out << "      replay: " << nwhost::printable(replayCommand(options, report)) << '\n';
    if (!report.shrunkCommand.empty())
        out << "      shrunk: " << nwhost::printable(report.shrunkCommand) << '\n';
    for (const std::string &warning : result.warnings)
        out << "      warning: " << nwhost::printable(warning) << '\n';
}

// With --strict, what the host could not judge fails the check.
void applyStrictness(const ValidateOptions &options, nwhost::CheckResult &result) {
    if (!options.strict || result.warnings.empty())
        return;
    if (result.outcome == nwhost::Outcome::Passed)
        result.outcome = nwhost::Outcome::Failed;
    for (const std::string &warning : result.warnings)
        result.details.push_back("warning, a failure under --strict: " + warning);
    result.warnings.clear();
}

int listChecks(std::ostream &out) {
    TextTable table({"check", "what it shows"});
    for (const nwhost::CheckInfo &check : nwhost::validationChecks()) {
        table.addRow({check.name, check.description});
        table.addRow({"", std::string("rules: ") + check.rules});
    }
    table.print(out, "");
    out << "The rules are written in the framework's headers, each as \"Rule <name>:\".\n";
    return exitOk;
}

int runChild(const ValidateOptions &options) {
    ChildChannel channel;
    const ExitGuard exitGuard;
    CheckWatch watch(options, &channel);
    nwhost::ValidationOptions validation = options.validation;
    validation.listener = &watch;
    watch.sendResult(watch.settle(nwhost::runValidationCheck(options.checks.front(), validation)));
    return exitOk;
}

} // namespace

int validateCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    for (const std::string &arg : args)
        if (arg == "-h" || arg == "--help") {
            printHelp("validate", out);
            return exitOk;
        }
    ValidateOptions options = parse(args);
    if (options.list)
        return listChecks(out);
    if (options.child)
        return runChild(options);
    // Found now, before any check runs: a run must not end unable to write its results.
    const JsonDestination json(options.jsonPath);

    std::ostream &report = json.toStandardOutput() ? err : out;
    std::vector<CheckReport> reports;
    std::vector<std::string> notRun;
    Tally tally;
    std::string unloadable; // why the library cannot be loaded
    for (const std::string &check : options.checks) {
        if (!reports.empty() && (reports.back().result.libraryUnloadable || reports.back().loadFailed)) {
            notRun.push_back(check);
            continue;
        }
        const Clock::time_point start = Clock::now();
        CheckReport r = options.inProcess ? runHere(options, check) : runInChild(options, check);
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (r.result.libraryUnloadable || (reports.empty() && r.loadFailed)) {
            // The loader's own word, once: there is nothing to replay.
            unloadable = r.result.details.empty() ? "cannot load " + options.library : r.result.details.front();
            notRun.push_back(check);
            reports.push_back(std::move(r));
            continue;
        }
        if (reports.empty())
            report << "validating " << options.library << " (seed " << options.validation.seed << ")\n";
        r.leftOut = options.hung;
        applyStrictness(options, r.result);
        if (!options.inProcess)
            shrinkRandomWalk(options, r);
        printReport(options, r, report);
        report.flush();
        if (r.hung)
            options.hung.push_back(*r.hung);
        ++tally.outcomes[static_cast<size_t>(r.result.outcome)];
        tally.warnings += r.result.warnings.size();
        ++tally.run;
        reports.push_back(std::move(r));
    }
    std::erase_if(reports, [](const CheckReport &r) { return r.result.libraryUnloadable; });
    tally.notRun = notRun.size();
    if (unloadable.empty()) {
        if (!notRun.empty())
            report << "  the library cannot be loaded, so "
                   << plural(notRun.size(), "other check was", "other checks were") << " not run\n";
        report << tally.summary() << '\n';
        if (tally.warnings > 0 && !options.strict)
            report << "Warnings are what the headless host cannot judge; --strict makes them failures.\n";
    }
    json.write(jsonDocument(options, reports, notRun, tally, unloadable), out);
    if (!unloadable.empty())
        throw moduleError(unloadable);
    if (tally.bad())
        throw moduleError("the module did not pass validation (seed " + std::to_string(options.validation.seed) + ")");
    return exitOk;
}

} // namespace modhost
