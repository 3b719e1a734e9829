// modhost validate: runs the conformance checks against a module library,
// each in a child process that streams what it does to this one, so that a
// crash or a hang is reported with the calls and the step that led to it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "call_watchdog.h"
#include "child_process.h"
#include "commands.h"
#include "shrinking.h"
#include "text_table.h"
#include "validator.h"

namespace modhost {

namespace {

using Clock = std::chrono::steady_clock;

// How long a check's process may run in all, whatever its calls do: far
// beyond what the longest check takes, a last resort for a child that is
// stuck outside any call into the module; never less than a few calls' time limits.
double checkLimitSeconds(double callLimitSeconds) { return std::max(600.0, 4 * callLimitSeconds); }
constexpr double defaultCallLimitSeconds = 5; // "5" in ValidateOptions too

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
    std::string jsonFile; // "-": standard output, and the report goes to standard error
    std::unique_ptr<std::ofstream> json;
    double callLimitSeconds = defaultCallLimitSeconds;
    std::string callLimitText = "5"; // as given, for a child and a replay
    bool inProcess = false;
    bool child = false; // run one check, streaming its calls and result to a parent
    bool list = false;
    bool strict = false;
    double shrinkSeconds = 30;       // 0: a failed random walk is not shrunk
    std::vector<HungOperation> hung; // operations that hung: later checks leave their calls out
};

// What a check shows beyond its result, for reading and replaying it.
struct CheckReport {
    nwhost::CheckResult result;
    std::vector<HungOperation> leftOut; // operations that had hung before it ran
    double seconds = 0;
    std::string step;                      // the step in progress, of a check that has steps
    std::vector<std::string> lastCalls;    // of a check that crashed or hung, the last one unfinished
    std::vector<std::string> moduleOutput; // the last lines its process wrote to standard error
    std::optional<HungOperation> hung;     // the operation that did not return
    std::vector<std::string> steps;        // every step the check announced, in order
    std::vector<std::string> shrunk;       // a random walk's failing actions, shrunk
    std::string shrunkCommand;             // the `modhost run` command line that replays them
};

// The random walk's steps are "step N (ACTION)"; their actions are steps of `modhost run`.
constexpr std::string_view randomWalk = "random-walk";

// The lines a child writes for its parent, each "<tag>\t<text>" with the text
// escaped (no line feed or tab in it).
namespace tag {
constexpr std::string_view call = "call";       // a trace line, as --trace prints it
constexpr std::string_view step = "step";       // a step of the check begins
constexpr std::string_view hang = "hang";       // this call did not return in time
constexpr std::string_view leftOut = "left out"; // OPERATION=CHECK: a call left out, as it hung before
constexpr std::string_view result = "result";   // the check's outcome: the last lines follow
constexpr std::string_view detail = "detail";   // one finding of the result
constexpr std::string_view warning = "warning"; // one warning of the result
constexpr std::string_view unloadable = "unloadable";
constexpr std::string_view end = "end"; // the result is whole
} // namespace tag

constexpr size_t lastCallCount = 8;
constexpr size_t moduleLineCount = 6;

std::string escape(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else
            escaped += c;
    }
    return escaped;
}

std::string unescape(std::string_view text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        const char next = text[++i];
        plain += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return plain;
}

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
            options.jsonFile = operand();
        else if (arg == "--timeout") {
            options.callLimitText = operand();
            options.callLimitSeconds = parseTimeout(options.callLimitText);
        }
        else if (arg == "--strict")
            options.strict = true;
        else if (arg == "--shrink-time") {
            const std::string &text = operand();
            try {
                size_t used = 0;
                options.shrinkSeconds = std::stod(text, &used);
                if (used != text.size() || !(options.shrinkSeconds >= 0))
                    throw std::invalid_argument(text);
            } catch (const std::exception &) {
                throw usageError("--shrink-time takes a number of seconds, 0 or more, not '" + text + "'");
            }
        } else if (arg == "--in-process")
            options.inProcess = true;
        else if (arg == "--child")
            options.child = options.inProcess = true;
        else if (arg == "--leave-out")
            options.hung.push_back(parseHung(operand()));
        else if (arg.starts_with('-'))
            throw usageError("validate: unknown option '" + arg + "'");
        else if (options.library.empty())
            options.library = arg;
        else
            throw usageError("validate takes one library, not also '" + arg + "'");
    }
    if (!options.list && options.library.empty())
        throw usageError("validate needs a library (see 'modhost validate --help')");
    // Found now, before any check runs: a run must not end unable to write its results.
    if (!options.jsonFile.empty() && options.jsonFile != "-" && !options.list && !options.child) {
        options.json = std::make_unique<std::ofstream>(options.jsonFile, std::ios::binary);
        if (!*options.json)
            throw usageError("cannot write the JSON file '" + options.jsonFile + "'");
    }
    options.validation.libraryPath = options.library;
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

// Watches a check as it runs: a time limit on every call into the module, and
// the calls into an operation that hung in an earlier check left out (the
// check goes on, to meet any other operation that hangs, and ends skipped).
// In a child, every call and step is written for the parent as it happens to
// `stream`, and so is a call that does not return in time, which ends the
// process; in-process (`stream` null) that call is named on `err`.
class CheckWatch : public nwhost::CheckListener {
public:
    CheckWatch(const ValidateOptions &options, std::ostream *stream, std::ostream &err)
        : options(options), stream(stream),
          watchdog(options.callLimitSeconds, [this, &err](const std::string &call) {
              if (this->stream == nullptr) {
                  err << "modhost: error: the module hangs: " << call << " did not return within "
                      << this->options.callLimitSeconds << " seconds" << std::endl;
              } else {
                  write(tag::hang, call);
              }
              std::_Exit(exitModuleError);
          }) {}

    void callBegun(const nwhost::CallEntry &entry) override {
        const std::string line = nwhost::printable(entry.describe());
        write(tag::call, line);
        // A request of the module to the host is part of the call it makes it in.
        if (entry.direction == nwhost::Direction::ToModule)
            watchdog.callBegun(line);
    }

    bool allows(const nwhost::CallEntry &entry) override {
        const std::string operation = operationOf(entry.describe());
        for (const HungOperation &hung : options.hung)
            if (operation == hung.operation) {
                if (!leftOut) {
                    leftOut = hung;
                    write(tag::leftOut, hung.operation + "=" + hung.check);
                }
                return false;
            }
        return true;
    }

    void callFinished(const nwhost::CallEntry &entry) override {
        if (entry.direction == nwhost::Direction::ToModule)
            watchdog.callFinished();
        write(tag::call, nwhost::printable(entry.describeAnswer()));
    }

    void stepBegun(const std::string &step) override { write(tag::step, nwhost::printable(step)); }

    // The check's result as it stands: what a check found after a call was
    // left out is no finding, and it ends skipped.
    nwhost::CheckResult settle(nwhost::CheckResult result) const {
        if (leftOut) {
            result.outcome = nwhost::Outcome::Skipped;
            result.details = {skipReason(*leftOut)};
        }
        return result;
    }

    // For the parent, the result's lines, the last ones it reads.
    void writeResult(const nwhost::CheckResult &result) {
        write(tag::result, nwhost::outcomeName(result.outcome));
        for (const std::string &detail : result.details)
            write(tag::detail, detail);
        for (const std::string &warning : result.warnings)
            write(tag::warning, warning);
        if (result.libraryUnloadable)
            write(tag::unloadable, "");
        write(tag::end, "");
    }

private:
    // One whole line at a time: the watchdog's thread writes too.
    void write(std::string_view name, const std::string &text) {
        if (stream == nullptr)
            return;
        const std::lock_guard<std::mutex> guard(lock);
        *stream << name << '\t' << escape(text) << std::endl;
    }

    const ValidateOptions &options;
    std::ostream *stream;
    std::mutex lock;
    std::optional<HungOperation> leftOut;
    CallWatchdog watchdog; // last: its thread may use the rest
};

// In the parent: what a child writes, line by line, kept as far as a report needs it.
class ChildReader : public ChildOutputSink {
public:
    void standardOutput(std::string_view chunk) override {
        for (std::string line : split(chunk, outPending))
            take(line);
    }

    void standardError(std::string_view chunk) override {
        for (std::string &line : split(chunk, errPending)) {
            // What an i386 emulator adds when the program dies of a signal.
            if (line.starts_with("qemu: uncaught target signal"))
                continue;
            moduleLines.push_back(std::move(line));
            if (moduleLines.size() > moduleLineCount)
                moduleLines.pop_front();
        }
    }

    // After the child ended: its lines, the unfinished last ones included.
    void finish() {
        if (!outPending.empty())
            take(std::exchange(outPending, {}));
        if (!errPending.empty())
            standardError("\n");
    }

    bool resultWhole = false;
    nwhost::CheckResult result;
    std::string step;
    std::vector<std::string> steps;
    std::string hungCall;
    std::optional<HungOperation> leftOut;
    std::deque<std::string> lastCalls;
    std::deque<std::string> moduleLines;

private:
    // A line longer than this is cut, so that a child that writes without
    // ever ending a line cannot make this process hold all of it.
    static constexpr size_t longestLine = 1 << 16;

    static std::vector<std::string> split(std::string_view chunk, std::string &pending) {
        std::vector<std::string> lines;
        for (char c : chunk) {
            if (c != '\n' && pending.size() < longestLine) {
                pending += c;
                continue;
            }
            if (!pending.empty() && pending.back() == '\r') // a Windows line end
                pending.pop_back();
            lines.push_back(std::exchange(pending, {}));
            if (c != '\n')
                pending += c;
        }
        return lines;
    }

    void take(const std::string &line) {
        const size_t tab = line.find('\t');
        const std::string_view name = std::string_view(line).substr(0, tab);
        const std::string text = tab == std::string::npos ? std::string() : unescape(line.substr(tab + 1));
        if (name == tag::call) {
            lastCalls.push_back(text);
            if (lastCalls.size() > lastCallCount)
                lastCalls.pop_front();
        } else if (name == tag::step) {
            step = text;
            steps.push_back(text);
        } else if (name == tag::hang) {
            hungCall = text;
        } else if (name == tag::leftOut) {
            leftOut = parseHung(text);
        } else if (name == tag::result) {
            for (nwhost::Outcome o : {nwhost::Outcome::Passed, nwhost::Outcome::Failed, nwhost::Outcome::Skipped})
                if (text == nwhost::outcomeName(o))
                    result.outcome = o;
        } else if (name == tag::detail) {
            result.details.push_back(text);
        } else if (name == tag::warning) {
            result.warnings.push_back(text);
        } else if (name == tag::unloadable) {
            result.libraryUnloadable = true;
        } else if (name == tag::end) {
            resultWhole = true;
        }
    }

    std::string outPending;
    std::string errPending;
};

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
    ChildReader reader;
    const double checkLimit = checkLimitSeconds(options.callLimitSeconds);
    const ChildOutcome child = runProgram(currentProgram(), args, checkLimit, &reader);
    reader.finish();

    CheckReport report;
    report.result.check = check;
    report.steps = std::move(reader.steps);
    const auto keepTrail = [&] {
        report.step = reader.step;
        report.lastCalls.assign(reader.lastCalls.begin(), reader.lastCalls.end());
        report.moduleOutput.assign(reader.moduleLines.begin(), reader.moduleLines.end());
    };
    if (!reader.hungCall.empty()) {
        std::ostringstream detail;
        detail << "the module hangs: " << reader.hungCall << " did not return within " << options.callLimitSeconds
               << " seconds";
        report.result.outcome = nwhost::Outcome::TimedOut;
        report.result.details = {detail.str()};
        report.hung = HungOperation{operationOf(reader.hungCall), check};
        keepTrail();
    } else if (child.ending == ChildOutcome::Ending::TimedOut) {
        std::ostringstream detail;
        detail << "the check did not end within " << checkLimit << " seconds";
        report.result.outcome = nwhost::Outcome::TimedOut;
        report.result.details = {detail.str()};
        keepTrail();
    } else if (reader.leftOut && !reader.resultWhole) {
        // It ended after a call was left out: that may well be why.
        report.result.outcome = nwhost::Outcome::Skipped;
        report.result.details = {skipReason(*reader.leftOut) + " (it then ended with " + child.description + ")"};
    } else if (child.ending == ChildOutcome::Ending::Exited && reader.resultWhole) {
        report.result.outcome = reader.result.outcome;
        report.result.details = std::move(reader.result.details);
        report.result.warnings = std::move(reader.result.warnings);
        report.result.libraryUnloadable = reader.result.libraryUnloadable;
    } else {
        report.result.outcome = nwhost::Outcome::Crashed;
        report.result.details = {child.ending == ChildOutcome::Ending::Crashed
                                     ? "the module crashed: the check's process ended with " + child.description
                                     : "the check's process ended with " + child.description + " before its result"};
        keepTrail();
    }
    return report;
}

// A random walk that crashed or failed in a child: its actions replayed with
// `modhost run` in children and, when they fail there too, shrunk to the
// shortest sequence that still fails the same way. A hang is not shrunk: each
// candidate would wait out the time limit.
void shrinkRandomWalk(const ValidateOptions &options, CheckReport &report) {
    if (report.result.check != randomWalk || options.shrinkSeconds <= 0 ||
        (report.result.outcome != nwhost::Outcome::Crashed &&
         report.result.outcome != nwhost::Outcome::Failed))
        return;
    std::vector<std::string> actions;
    for (const std::string &step : report.steps) {
        const size_t open = step.find(" (");
        if (step.starts_with("step ") && open != std::string::npos && step.ends_with(')'))
            actions.push_back(step.substr(open + 2, step.size() - open - 3));
    }
    if (actions.empty())
        return;
    RunReplayer replayer(currentProgram(), options.library, options.callLimitSeconds);
    const Failure failure = replayer.replay(actions);
    if (!failure.failed())
        return;
    report.shrunk = shrink(actions, failure, replayer, options.shrinkSeconds);
    report.shrunkCommand =
        "modhost run " + shellQuoted(options.library) + " --timeout " + shellQuoted(options.callLimitText);
    for (const std::string &action : report.shrunk)
        report.shrunkCommand += " " + shellQuoted(action);
}

// A check in this process; one that hangs ends the process, naming the call.
CheckReport runHere(const ValidateOptions &options, const std::string &check, std::ostream &err) {
    CheckWatch watch(options, nullptr, err);
    nwhost::ValidationOptions validation = options.validation;
    validation.listener = &watch;
    CheckReport report;
    report.result = watch.settle(nwhost::runValidationCheck(check, validation));
    return report;
}

std::string jsonString(const std::string &text) {
    std::string json = "\"";
    for (const char c : nwhost::printable(text, true)) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (c == '\n') {
            json += "\\n";
        } else {
            json += c;
        }
    }
    return json + '"';
}

std::string jsonList(const std::vector<std::string> &items) {
    std::string json = "[";
    for (size_t i = 0; i < items.size(); ++i)
        json += (i == 0 ? "" : ", ") + jsonString(items[i]);
    return json + "]";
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

void writeJson(std::ostream &json, const ValidateOptions &options, const std::vector<CheckReport> &reports,
               const std::vector<std::string> &notRun, const Tally &tally) {
    json << "{\n  \"tool\": " << jsonString(std::string("modhost ") + MODHOST_VERSION)
         << ",\n  \"formatVersion\": 1,\n  \"library\": " << jsonString(options.library)
         << ",\n  \"seed\": " << options.validation.seed << ",\n  \"strict\": " << (options.strict ? "true" : "false")
         << ",\n  \"checks\": [";
    for (size_t i = 0; i < reports.size(); ++i) {
        const CheckReport &r = reports[i];
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
        json << (i == 0 ? "\n" : ",\n") << "    {\"name\": " << jsonString(r.result.check)
             << ", \"outcome\": " << jsonString(nwhost::outcomeName(r.result.outcome))
             << ", \"seconds\": " << seconds << ",\n     \"details\": " << jsonList(r.result.details)
             << ",\n     \"warnings\": " << jsonList(r.result.warnings)
             << ",\n     \"step\": " << (r.step.empty() ? "null" : jsonString(r.step))
             << ",\n     \"lastCalls\": " << jsonList(r.lastCalls)
             << ",\n     \"moduleOutput\": " << jsonList(r.moduleOutput)
             << ",\n     \"replay\": " << jsonString(replayCommand(options, r));
        if (r.shrunkCommand.empty())
            json << ",\n     \"shrunk\": null}";
        else
            json << ",\n     \"shrunk\": {\"steps\": " << jsonList(r.shrunk)
                 << ", \"command\": " << jsonString(r.shrunkCommand) << "}}";
    }
    json << "\n  ],\n  \"notRun\": " << jsonList(notRun) << ",\n  \"summary\": {\"checks\": " << tally.run + tally.notRun
         << ", \"passed\": " << tally.of(nwhost::Outcome::Passed) << ", \"failed\": " << tally.of(nwhost::Outcome::Failed)
         << ", \"crashed\": " << tally.of(nwhost::Outcome::Crashed)
         << ", \"timedOut\": " << tally.of(nwhost::Outcome::TimedOut)
         << ", \"skipped\": " << tally.of(nwhost::Outcome::Skipped) << ", \"notRun\": " << tally.notRun
         << ", \"warnings\": " << tally.warnings << ",\n              \"text\": " << jsonString(tally.summary())
         << "},\n  \"passed\": " << (tally.bad() ? "false" : "true") << "\n}\n";
}

void printLines(const std::vector<std::string> &lines, const std::string &indent, std::ostream &out) {
    for (const std::string &text : lines) {
        std::istringstream split(text);
        for (std::string line; std::getline(split, line);)
            out << indent << nwhost::printable(line) << '\n';
    }
}

void printReport(const ValidateOptions &options, const CheckReport &report, std::ostream &out) {
    const nwhost::CheckResult &result = report.result;
    const std::string outcome = nwhost::outcomeName(result.outcome);
    out << "  " << outcome << std::string(11 - outcome.size(), ' ') << result.check << '\n';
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
    const bool bad = result.outcome == nwhost::Outcome::Failed || result.outcome == nwhost::Outcome::Crashed ||
                     result.outcome == nwhost::Outcome::TimedOut;
    if (bad)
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

int runChild(const ValidateOptions &options, std::ostream &out, std::ostream &err) {
    CheckWatch watch(options, &out, err);
    nwhost::ValidationOptions validation = options.validation;
    validation.listener = &watch;
    watch.writeResult(watch.settle(nwhost::runValidationCheck(options.checks.front(), validation)));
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
        return runChild(options, out, err);

    std::ostream &report = options.jsonFile == "-" ? err : out;
    report << "validating " << options.library << " (seed " << options.validation.seed << ")\n";
    std::vector<CheckReport> reports;
    std::vector<std::string> notRun;
    Tally tally;
    for (const std::string &check : options.checks) {
        if (!reports.empty() && reports.back().result.libraryUnloadable) {
            notRun.push_back(check);
            continue;
        }
        const Clock::time_point start = Clock::now();
        CheckReport r = options.inProcess ? runHere(options, check, err) : runInChild(options, check);
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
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
    tally.notRun = notRun.size();
    if (!notRun.empty())
        report << "  the library cannot be loaded, so " << plural(notRun.size(), "other check was", "other checks were")
               << " not run\n";
    report << tally.summary() << '\n';
    if (tally.warnings > 0 && !options.strict)
        report << "Warnings are what the headless host cannot judge; --strict makes them failures.\n";
    if (options.jsonFile == "-")
        writeJson(out, options, reports, notRun, tally);
    else if (options.json) {
        writeJson(*options.json, options, reports, notRun, tally);
        options.json->close();
        if (!*options.json)
            throw moduleError("could not write the JSON file '" + options.jsonFile + "'");
    }
    if (tally.bad())
        throw moduleError("the module did not pass validation (seed " + std::to_string(options.validation.seed) + ")");
    return exitOk;
}

} // namespace modhost
