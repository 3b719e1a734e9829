// The one way modhost runs a child process, on Linux and Windows, so that
// whatever a module does there ends as a verdict, not as the end of modhost:
//   - the child runs in a process group of its own (a job object on Windows)
//     that is ended whole when its work ends, and when modhost is interrupted;
//   - it inherits no descriptor or handle but its standard input, output and
//     error;
//   - what it writes is read as it comes; the module's own output is kept in
//     a bounded tail with its volume counted;
//   - limits on CPU time and address space (see ChildLimits);
//   - it may live for many commands and take them one at a time.
//
// A protocol child (a modhost subcommand with its hidden --child option)
// first reads a random token from its standard input, then writes records on
// its standard output, one JSON object a line, each carrying the token
// (child_channel.h). A line without the token is the module's: noise, kept
// with its output. Every way a child ends is told apart: its closing record
// ("end"), the call that did not return ("hang"), a crash or an exit while a
// stage ran ("died", and the process's status), or no sign of life.
#ifndef MODHOST_CHILD_PROCESS_H
#define MODHOST_CHILD_PROCESS_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "output_tail.h"
#include "sanitizer_build.h"

namespace modhost {

// Whether this build limits a child's address space. Not under the address
// sanitizer, which reserves terabytes of it, and not in a 32-bit Linux build,
// which may run under qemu-user (it reserves the guest's address space up
// front, so a limit stops every child) and whose address space of 4 GiB is a
// limit of its own; on 32-bit Windows a job's memory limit still applies.
#if defined(MODHOST_ADDRESS_SANITIZER) || (!defined(_WIN32) && UINTPTR_MAX == 0xFFFFFFFFu)
inline constexpr bool addressSpaceLimited = false;
#else
inline constexpr bool addressSpaceLimited = true;
#endif

struct ChildLimits {
    // The child's own limit on one call into the module, which it reports. A
    // child that shows no sign of life (a heartbeat, a record) for this long
    // plus silenceGrace is stopped or blocked, and is ended. 0: none.
    double callSeconds = 5;
    // CPU time of the child (RLIMIT_CPU; a job's per-process user time). 0: none.
    double cpuSeconds = 600;
    // Address space of the child (RLIMIT_AS; a job's committed memory). 0: none.
    uint64_t memoryBytes = addressSpaceLimited ? uint64_t(4) << 30 : 0;
    // The whole life of the child. 0: none.
    double totalSeconds = 0;
};

inline constexpr double silenceGrace = 3;

// Takes what a child writes, as it comes: a chunk may end in the middle of a line.
class ChildOutputSink {
public:
    virtual ~ChildOutputSink() = default;
    // Only of a plain child: a protocol child's standard output is its records.
    virtual void standardOutput(std::string_view chunk) = 0;
    // Standard error, and of a protocol child the lines on its standard output
    // that are no record of its own: what the module wrote.
    virtual void standardError(std::string_view chunk) = 0;
};

// How a child's process ended.
struct ChildEnding {
    enum class Kind {
        Running,
        Exited,     // with `code`
        Signaled,   // died of a signal or an exception (`code`)
        Silent,     // no sign of life within its limit, so ended
        TimedOut,   // alive past totalSeconds, so ended
        NotStarted, // `description` says why
    };
    Kind kind = Kind::Running;
    int code = 0;
    std::string description; // "exit code 3", "signal 11 (Segmentation fault)", "exception 0xC0000005"
};

// How a protocol child ended, from its records and its process.
struct ChildVerdict {
    enum class Kind {
        Closed,     // its closing record came: `closing`
        Crashed,    // a crash: a fault, an exception, the sanitizer's end
        Exited,     // it ended without its closing record (the module exited)
        Hung,       // a call did not return within its limit: `call`, `seconds`
        Silent,     // no sign of life: stopped, or blocked
        NotStarted, // `process.description` says why
    };
    Kind kind = Kind::NotStarted;
    nlohmann::json closing = nlohmann::json::object();
    ChildEnding process;
    std::string stage; // the last stage it announced, or noted as it died
    std::string call;  // the call in progress as it died, or the one that hung
    double seconds = 0; // Hung: the call limit; Silent: the silence allowed

    // In words: "the module crashed in gui#1 -> ...: the process ended with
    // signal 11 (Segmentation fault)", "the module ended the process (exit
    // code 0) during step 2 (set Value=1), in gui#1 -> ...", "the module
    // hangs: gui#1 -> ... did not return within 2 seconds". Empty for Closed.
    std::string describe() const;
    // The operation of `call`, for telling failures apart: "gui -> GUI_OP_PLUG_CHANGED".
    std::string operation() const;
};

class ChildProcess {
public:
    // Starts `program` with `args`. A protocol child gets its token first;
    // for a plain one, standard output goes to the sink as it is.
    ChildProcess(const std::string &program, const std::vector<std::string> &args, const ChildLimits &limits,
                 ChildOutputSink *sink = nullptr, bool protocol = true);
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    // Ends the child and everything it started, if it still runs.
    ~ChildProcess();

    // One command, a JSON line on the child's standard input. The child must
    // show a sign of life within the silence allowed. False when it no longer reads.
    bool send(const nlohmann::json &command);
    // No more commands: the child reads the end of its input.
    void closeInput();

    // The next record (without its token), waiting as long as it takes;
    // nullopt once the child has ended, and then verdict() tells how.
    std::optional<nlohmann::json> next();
    // The same, waiting at most `seconds`: nullopt also when none came by then.
    std::optional<nlohmann::json> nextWithin(double seconds);
    // Reads what the child writes at most every `seconds`, rather than as
    // soon as it is written: for a child that reports its progress thousands
    // of times a second and waits for no answer, so that the two processes
    // do not take turns on a processor at every report. The child's end, its
    // silence and the time limit are then noticed up to `seconds` later;
    // output that comes faster than a trickle, or after the end, is read at
    // once all the same.
    void readInBatches(double seconds) noexcept { batchPeriod = seconds; }
    // Whether the child has ended (records may still be waiting to be read).
    bool hasEnded() const noexcept { return !running; }
    // Reads and drops the records left, up to the child's end.
    ChildVerdict finish();

    const ChildVerdict &verdict() const noexcept { return result; }
    // What the module wrote, kept in a bounded tail, with its volume.
    const OutputTail &moduleOutput() const noexcept { return output; }

    // The process on this platform (child_process_platform.h).
    struct Platform;
    struct PlatformDeleter {
        void operator()(Platform *platform) const noexcept;
    };

private:
    std::optional<nlohmann::json> nextBefore(std::chrono::steady_clock::time_point until);
    void pump();
    void take(std::string_view chunk);
    void takeLine(std::string_view line);
    void ended(ChildEnding ending);

    using Clock = std::chrono::steady_clock;
    std::unique_ptr<Platform, PlatformDeleter> platform;
    ChildLimits limits;
    ChildOutputSink *sink;
    bool protocol;
    std::string token;
    std::deque<nlohmann::json> records;
    std::string pendingLine;
    bool lineTooLong = false;
    OutputTail output;
    std::string pendingOutput; // the module's, not yet passed on to the sink
    ChildVerdict result;
    nlohmann::json died = nlohmann::json::object(); // the note of a process that died, if it wrote one
    bool hung = false;   // it said a call did not return
    bool closed = false; // its closing record came
    bool running = false;
    Clock::time_point started;
    Clock::time_point lastSign;
    std::optional<Clock::time_point> replyDue;
    double batchPeriod = 0;     // readInBatches
    Clock::time_point lastRead; // when a batch was last read
    bool readingFast = false;   // the last read brought much, or the rest after the end
};

// A plain program run to its end, as the tests run modhost: what it wrote and how it ended.
struct ChildOutcome {
    enum class Ending { Exited, Crashed, TimedOut, NotStarted };
    Ending ending = Ending::NotStarted;
    int exitCode = 0;        // when it exited
    std::string description; // how it ended, in words: "exit code 3", "signal 11 (Segmentation fault)"
    std::string output;      // standard output and standard error, interleaved (without a sink)
};
// Runs `program` with `args` for at most `timeoutSeconds` (ended after that),
// through ChildProcess, without limits but that one.
ChildOutcome runProgram(const std::string &program, const std::vector<std::string> &args, double timeoutSeconds,
                        ChildOutputSink *sink = nullptr);

// The path of the program now running.
std::string currentProgram();

} // namespace modhost

#endif
