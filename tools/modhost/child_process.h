// Runs a program as a child process with a time limit, collecting what it
// prints, so that a crash or a hang in the child is a result, not the end.
#ifndef MODHOST_CHILD_PROCESS_H
#define MODHOST_CHILD_PROCESS_H

#include <string>
#include <string_view>
#include <vector>

namespace modhost {

struct ChildOutcome {
    enum class Ending { Exited, Crashed, TimedOut, NotStarted };
    Ending ending = Ending::NotStarted;
    int exitCode = 0;        // when it exited
    std::string description; // how it ended, in words: "exit code 3", "signal 11 (Segmentation fault)"
    std::string output;      // standard output and standard error, interleaved (without a sink)
};

// Takes what a child writes, as it comes, its two streams apart: a chunk may
// end in the middle of a line.
class ChildOutputSink {
public:
    virtual ~ChildOutputSink() = default;
    virtual void standardOutput(std::string_view chunk) = 0;
    virtual void standardError(std::string_view chunk) = 0;
};

// Starts `program` with `args`, waits at most `timeoutSeconds`, and kills it
// if it has not ended by then. What it writes goes to `sink`, or else into
// the outcome's `output`.
ChildOutcome runProgram(const std::string &program, const std::vector<std::string> &args, double timeoutSeconds,
                        ChildOutputSink *sink = nullptr);

// The path of the program now running.
std::string currentProgram();

// Let a crash end the process at once, with its signal or exception code
// instead of a dialog or a debugger, after writing the crash note, if any, to
// standard error.
void quietCrashes() noexcept;
// The line a crash writes before the process ends ("" for none), e.g. the call
// in progress. Cut to 1000 bytes.
void setCrashNote(std::string_view line) noexcept;

} // namespace modhost

#endif
