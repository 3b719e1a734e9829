// Running one check of modhost validate: in a child process that streams
// what it does to this one (so that a crash, a hang or an exit of the module
// is reported with the calls and the step that led to it), or in this
// process; and shrinking a random walk that failed.
#include "validate_parts.h"

#include <deque>

#include "call_operation.h"
#include "call_watchdog.h"
#include "child_channel.h"
#include "commands.h"
#include "output_tail.h"
#include "process_notes.h"
#include "run_command_line.h"
#include "shrinking.h"

namespace modhost::validating {

namespace {

constexpr size_t lastCallCount = 8;
constexpr size_t moduleLineCount = 6;

std::string skipReason(const HungOperation &hung) {
    return "it would call " + hung.operation + ", which did not return in the " + hung.check + " check";
}

// The operation a trace line calls into, as --leave-out names it: "audio
// AUDIO_OP_OPEN" for "  audio#2 -> AUDIO_OP_OPEN"; empty for a request to the host.
std::string operationOf(std::string_view line) {
    const std::optional<CallOperation> called = CallOperation::of(line);
    return called && called->toModule ? called->leaveOutName() : std::string();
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
        sendCall(entry, false);
        if (entry.direction == nwhost::Direction::ToModule)
            ++moduleCalls;
        calls.begun(entry);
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
        sendCall(entry, true);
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
    // Kept for the note of a death or a hang; on Linux also sent (see above).
    void sendCall(const nwhost::CallEntry &entry, bool answer) {
        noteRecentCall(entry.view(), answer);
#ifndef _WIN32
        send("call", {{"text", nwhost::printable(answer ? entry.describeAnswer() : entry.describe())}});
#endif
    }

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

} // namespace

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
    args.insert(args.end(), options.authorValues.arguments.begin(), options.authorValues.arguments.end());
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
                report.actions.push_back(announcedAction(action));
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
    report.shrunkCommand = nwhost::runCommandLine(options.library, options.callLimitText, report.shrunk);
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

int runChild(const ValidateOptions &options) {
    ChildChannel channel;
    const ExitGuard exitGuard;
    CheckWatch watch(options, &channel);
    nwhost::ValidationOptions validation = options.validation;
    validation.listener = &watch;
    watch.sendResult(watch.settle(nwhost::runValidationCheck(options.checks.front(), validation)));
    return exitOk;
}

} // namespace modhost::validating
