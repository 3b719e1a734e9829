/*
 * Runs a child through the platform layer and turns what it writes into records, module output and
 * a final verdict. The constructor starts the process; for a protocol child it writes the random
 * token as the first line of input and arms the reply deadline, and send arms that deadline again
 * for each command. next, nextWithin and finish all go through nextBefore. nextBefore returns
 * queued records first, and otherwise calls pump to read output, split it into lines with take and
 * takeLine, and apply the silence and total time limits. ended records how the process finished
 * and chooses the verdict, which describe and operation put into words.
 */
#include "child_process.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "call_operation.h"
#include "child_process_platform.h"

namespace modhost {

namespace {

// A record line longer than this is no record of ours: the module's noise.
constexpr size_t longestRecord = 1 << 20;

// A read this large is no trickle of announcements (readInBatches): the next
// one comes at once.
constexpr size_t fastReadBytes = 16 * 1024;

// Uses default stream formatting: 8 gives "8", 2.5 gives "2.5".
std::string secondsText(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

} // namespace

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &args,
                           const ChildLimits &limits, ChildOutputSink *sink, bool protocol)
    : limits(limits), sink(sink), protocol(protocol) {
    started = lastSign = Clock::now();
    std::string error;
    // On failure, running stays false, so every next returns nullopt at once and the verdict is
    // NotStarted with the platform's error.
    platform.reset(platform::start(program, args, limits, error));
    if (!platform) {
        result.process = {ChildEnding::Kind::NotStarted, 0, error};
        return;
    }
    running = true;
    // A plain child gets no commands, so its input is closed at once.
    if (!protocol) {
        platform::closeInput(*platform);
        return;
    }
    token = platform::randomToken();
    platform::write(*platform, token + "\n");
    // The first sign of life is due within the call limit plus silenceGrace from the start: with
    // the default 5 seconds, that is 8 seconds.
    if (limits.callSeconds > 0)
        replyDue = started + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(limits.callSeconds + silenceGrace));
}

ChildProcess::~ChildProcess() {
    if (running)
        platform::collect(*platform);
}

bool ChildProcess::send(const nlohmann::json &command) {
    if (!running)
        return false;
    if (!platform::write(*platform, command.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"))
        return false;
    // Each command starts the reply clock again from now; takeLine clears it when any record
    // carrying the token arrives.
    if (limits.callSeconds > 0)
        replyDue = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(limits.callSeconds + silenceGrace));
    return true;
}

void ChildProcess::closeInput() {
    if (running)
        platform::closeInput(*platform);
}

std::optional<nlohmann::json> ChildProcess::next() { return nextBefore(Clock::time_point::max()); }

std::optional<nlohmann::json> ChildProcess::nextWithin(double seconds) {
    return nextBefore(Clock::now() +
                      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

// Queued records are returned before any check of the end or the deadline, so records read
// together with the child's end are still handed out after it has ended.
std::optional<nlohmann::json> ChildProcess::nextBefore(Clock::time_point until) {
    for (;;) {
        if (!records.empty()) {
            nlohmann::json record = std::move(records.front());
            records.pop_front();
            return record;
        }
        // What the module wrote is passed on after the records read with it,
        // which the child wrote first as a rule: a line of the run, then the
        // module's words in the call that follows it.
        if (sink != nullptr && !pendingOutput.empty())
            sink->standardError(std::exchange(pendingOutput, {}));
        // next passes time_point::max, so it returns nullopt only once the child is no longer
        // running.
        if (!running || Clock::now() >= until)
            return std::nullopt;
        pump();
    }
}

ChildVerdict ChildProcess::finish() {
    while (next()) {
    }
    return result;
}

void ChildProcess::pump() {
    const auto after = [](Clock::time_point from, double seconds) {
        return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    // In batch mode, a read first waits out the rest of batchPeriod since the last batch, unless
    // the previous read was fast.
    if (batchPeriod > 0 && !readingFast) {
        std::this_thread::sleep_until(after(lastRead, batchPeriod));
        lastRead = Clock::now();
    }
    std::optional<Clock::time_point> silentAt;
    if (protocol && limits.callSeconds > 0) {
        // The silence deadline is lastSign plus the call limit and grace, moved earlier to
        // replyDue while a sent command is still unanswered.
        silentAt = after(lastSign, limits.callSeconds + silenceGrace);
        if (replyDue && *replyDue < *silentAt)
            silentAt = replyDue;
    }
    std::optional<Clock::time_point> overAt;
    if (limits.totalSeconds > 0)
        overAt = after(started, limits.totalSeconds);
    // The platform waits at most 100 ms and stops just after the nearer deadline: a deadline 40.3
    // ms away gives 40 + 1 = 41 ms, and one already past gives a negative count that is clamped to
    // 0.
    int wait = 100;
    for (const std::optional<Clock::time_point> &due : {silentAt, overAt})
        if (due)
            wait = std::clamp(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   *due - Clock::now())
                                                   .count()) +
                                  1,
                              0, wait);

    platform::Read read;
    // After a Draining state or a read of 16 KiB or more, the next pump skips the batch sleep.
    const platform::Pumped state = platform::pump(*platform, wait, read);
    // Whatever floods the pipe is read at once: a child that has ended, or a
    // module that writes faster than announcements come, is not held back.
    readingFast = state == platform::Pumped::Draining || read.out.size() + read.err.size() >= fastReadBytes;
    take(read.out);
    // Standard error always belongs to the module: it goes into the tail and, with a sink, waits
    // in pendingOutput until nextBefore passes it on after the records read with it.
    output.add(read.err);
    if (sink != nullptr)
        pendingOutput += read.err;
    if (state == platform::Pumped::Ended) {
        ended(platform::collect(*platform));
        return;
    }
    if (state == platform::Pumped::Draining)
        return; // it has ended: no time limit applies to reading what it wrote
    const Clock::time_point now = Clock::now();
    const bool over = overAt && now >= *overAt;
    // When both limits have passed, the total limit wins and the ending is TimedOut.
    if (over || (silentAt && now >= *silentAt)) {
        ChildEnding ending = platform::collect(*platform);
        ending.kind = over ? ChildEnding::Kind::TimedOut : ChildEnding::Kind::Silent;
        ended(std::move(ending));
    }
}

void ChildProcess::take(std::string_view chunk) {
    // A plain child's standard output holds no records, so it goes to the sink unsplit.
    if (!protocol) {
        if (sink != nullptr && !chunk.empty())
            sink->standardOutput(chunk);
        return;
    }
    while (!chunk.empty()) {
        const size_t end = chunk.find('\n');
        const std::string_view part = chunk.substr(0, end);
        // Lines are gathered across chunks in pendingLine. Once a line would pass longestRecord (1
        // MiB), all of it up to its newline is noise, passed on as it comes, and lineTooLong keeps
        // the rest of that line as noise too.
        if (lineTooLong || pendingLine.size() + part.size() > longestRecord) {
            // Too long for a record: the module's, passed on as it comes.
            lineTooLong = true;
            const std::string noise = pendingLine + std::string(part) + (end == std::string_view::npos ? "" : "\n");
            pendingLine.clear();
            output.add(noise);
            if (sink != nullptr)
                pendingOutput += noise;
        } else {
            pendingLine.append(part);
        }
        if (end == std::string_view::npos)
            return;
        // A finished normal line is parsed as a candidate record; the end of an over-long line
        // resets the flag for the next line.
        if (!lineTooLong)
            takeLine(std::exchange(pendingLine, {}));
        lineTooLong = false;
        chunk.remove_prefix(end + 1);
    }
}

void ChildProcess::takeLine(std::string_view line) {
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    // Only a JSON object whose "token" string equals this child's token is a record. Any other
    // line has its CR removed and goes to the tail and the sink with a newline.
    if (line.starts_with('{')) {
        nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        const auto found = record.is_object() ? record.find("token") : record.end();
        if (record.is_object() && found != record.end() && found->is_string() && *found == token) {
            // The token is removed before the record is queued. Any such record, a heartbeat
            // included, counts as a sign of life and answers a pending command.
            record.erase(found);
            lastSign = Clock::now();
            replyDue.reset();
            const std::string kind = record.value("record", "");
            // Heartbeats only reset the clocks and are never queued.
            if (kind == "alive")
                return;
            if (kind == "stage") {
                result.stage = record.value("text", "");
            } else if (kind == "died") {
                died = record;
                // A died note without a stage keeps the last stage that was announced.
                if (!record.value("stage", "").empty())
                    result.stage = record.value("stage", "");
                result.call = record.value("call", "");
            } else if (kind == "hang") {
                hung = true;
                result.call = record.value("call", "");
                result.seconds = record.value("seconds", 0.0);
            } else if (kind == "end") {
                result.closing = record;
                closed = true;
            }
            records.push_back(std::move(record));
            return;
        }
    }
    std::string noise(line);
    noise += '\n';
    output.add(noise);
    if (sink != nullptr)
        pendingOutput += noise;
}

void ChildProcess::ended(ChildEnding ending) {
    running = false;
    // A last line without a newline is still taken, unless it was over-long.
    if (!pendingLine.empty() && !lineTooLong)
        takeLine(std::exchange(pendingLine, {}));
    using Kind = ChildVerdict::Kind;
    result.process = std::move(ending);
    // The first case that holds wins: Closed, then Hung, then a limit that ended the process, then
    // a signal or a sanitizer's died note (Crashed), and otherwise Exited. A closing record
    // therefore outweighs a crash that follows it.
    if (closed)
        result.kind = Kind::Closed;
    else if (hung)
        result.kind = Kind::Hung;
    else if (result.process.kind == ChildEnding::Kind::Silent || result.process.kind == ChildEnding::Kind::TimedOut) {
        result.kind = Kind::Silent;
        // Silent reports the silence allowed, for example 5 + 3 = 8 seconds; TimedOut reports
        // totalSeconds.
        result.seconds = result.process.kind == ChildEnding::Kind::Silent ? limits.callSeconds + silenceGrace
                                                                         : limits.totalSeconds;
    } else if (result.process.kind == ChildEnding::Kind::Signaled || died.value("how", "") == "sanitizer")
        result.kind = Kind::Crashed;
    else
        result.kind = Kind::Exited;
}

std::string ChildVerdict::describe() const {
    // The call in progress is named in preference to the stage; with neither, nothing is added.
    const std::string where = !call.empty() ? " in " + call : !stage.empty() ? " during " + stage : "";
    switch (kind) {
    case Kind::Closed:
        return {};
    case Kind::Crashed:
        // The wording depends on whether the crash came from a signal or from the sanitizer's died
        // note.
        return "the module crashed" + where +
               (process.kind == ChildEnding::Kind::Signaled ? ": the process ended with " + process.description
                                                             : ": the sanitizer ended the process with " +
                                                                   process.description);
    case Kind::Exited:
        return "the module ended the process (" + process.description + ")" +
               (stage.empty() ? "" : " during " + stage) + (call.empty() ? "" : ", in " + call);
    case Kind::Hung:
        return "the module hangs: " + call + " did not return within " + secondsText(seconds) + " seconds";
    case Kind::Silent:
        return "the module hangs: its process showed no sign of life for " + secondsText(seconds) +
               " seconds (stopped, or blocked)" + (stage.empty() ? "" : " during " + stage);
    case Kind::NotStarted:
        return "no child process: " + process.description;
    }
    return {};
}

std::string ChildVerdict::operation() const {
    // Falls back to the raw call text when CallOperation::of gives nothing.
    const std::optional<CallOperation> called = CallOperation::of(call);
    return called ? called->text() : call;
}

ChildOutcome runProgram(const std::string &program, const std::vector<std::string> &args, double timeoutSeconds,
                        ChildOutputSink *sink) {
    // When no sink is given, both streams are gathered into one text; when a sink is given,
    // outcome.output stays empty.
    struct Collect : ChildOutputSink {
        void standardOutput(std::string_view chunk) override { text.append(chunk); }
        void standardError(std::string_view chunk) override { text.append(chunk); }
        std::string text;
    } collected;
    ChildLimits limits;
    // Zero turns off the call, CPU and memory limits. A plain child also has no silence limit, so
    // only totalSeconds can end it.
    limits.callSeconds = 0;
    limits.cpuSeconds = 0;
    limits.memoryBytes = 0;
    limits.totalSeconds = timeoutSeconds;
    ChildProcess child(program, args, limits, sink != nullptr ? sink : &collected, false);
    const ChildEnding ending = child.finish().process;
    ChildOutcome outcome;
    outcome.output = std::move(collected.text);
    outcome.description = ending.description;
    switch (ending.kind) {
    case ChildEnding::Kind::Exited:
        outcome.ending = ChildOutcome::Ending::Exited;
        outcome.exitCode = ending.code;
        break;
    case ChildEnding::Kind::Signaled:
        outcome.ending = ChildOutcome::Ending::Crashed;
        break;
    // Both ways of being ended by a limit are reported as TimedOut.
    case ChildEnding::Kind::Silent:
    case ChildEnding::Kind::TimedOut:
        outcome.ending = ChildOutcome::Ending::TimedOut;
        outcome.description = "no end within the time limit";
        break;
    // Running and NotStarted both map to NotStarted.
    case ChildEnding::Kind::Running:
    case ChildEnding::Kind::NotStarted:
        outcome.ending = ChildOutcome::Ending::NotStarted;
        break;
    }
    return outcome;
}

} // namespace modhost
