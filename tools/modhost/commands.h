// The subcommands of modhost, and the error with which any of them gives up.
#ifndef MODHOST_COMMANDS_H
#define MODHOST_COMMANDS_H

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "host.h"
#include "host_actions.h"
#include "modhost_cli.h"

namespace modhost {

// Ends the command: its text becomes the line "modhost: error: <text>".
class CommandError : public std::runtime_error {
public:
    CommandError(int exitCode, const std::string &message) : std::runtime_error(message), code(exitCode) {}
    int exitCode() const noexcept { return code; }

private:
    int code;
};

inline CommandError usageError(const std::string &message) { return {exitUsageError, message}; }
inline CommandError moduleError(const std::string &message) { return {exitModuleError, message}; }

// Each takes the arguments after its own name and returns the exit code.
// `err` takes what the module writes in the child process.
int infoCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
// `err` takes what the module writes in the child process.
int runCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
// `err` takes the human report when the JSON goes to standard output.
int validateCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int newCommand(const std::vector<std::string> &args, std::ostream &out);
// `err` takes the line of a time limit that ran out in a run's child.
int fuzzCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
// `err` takes what the module writes in the child process.
int serveCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

// Helpers the subcommands share.
// Loads the library at `path`, or gives up with the loader's reason.
std::unique_ptr<nwhost::Host> loadModule(const std::string &path);
// How many of the host's findings of each kind have been printed.
struct PrintedFindings {
    size_t violations = 0; // the module's
    size_t misuses = 0;    // the host's own
    size_t warnings = 0;   // what the host cannot judge
};
// Prints the module's violations, the host's misuses and its warnings noted
// since `printed`, each kind under its own tag, and counts them into `printed`.
void printFindings(const nwhost::Host &host, PrintedFindings &printed, std::ostream &out);
// The modhost program that plays a module in a child process: the program
// now running unless set. Whoever runs modhost's commands in a process that
// is no modhost (a test) sets it.
void setChildProgram(const std::string &program);
const std::string &childProgram();

// The longest time limit a command takes: a day.
inline constexpr double longestLimitSeconds = 86400;
// The seconds of a time limit (--timeout, --cpu-limit), from 0 (none) to a
// day; a usage error otherwise.
double parseTimeout(const std::string &text, const std::string &option = "--timeout");
// Takes the options every command that plays a module in a child process
// has, --cpu-limit SECONDS and --memory-limit MIB, into `limits`: whether
// args[position] was one (its value taken too).
bool parseChildLimit(const std::vector<std::string> &args, size_t &position, ChildLimits &limits);

// Passes what the module writes in a child on to a stream (standard error)
// as it comes.
class ModuleOutputRelay : public ChildOutputSink {
public:
    explicit ModuleOutputRelay(std::ostream &err) noexcept : err(err) {}
    void standardOutput(std::string_view chunk) override { standardError(chunk); }
    void standardError(std::string_view chunk) override { err.write(chunk.data(), static_cast<std::streamsize>(chunk.size())).flush(); }

private:
    std::ostream &err;
};

// Plays `steps` in a quiet child of `modhost run`, as shrinking replays a
// run: how it ended, and the module's violations it saw (as shown).
ChildVerdict replaySteps(const std::string &library, double timeoutSeconds,
                         const std::vector<nwhost::Action> &actions, std::vector<std::string> &violations);

// `modhost run --shrink`: plays the steps quietly in a child; when they fail,
// shrinks them as fuzz shrinks a failing run and shows the shortest command
// line that still fails. The exit status.
int shrinkRunSteps(const std::string &library, double timeoutSeconds, const std::string &timeoutText,
                   const std::vector<nwhost::Action> &steps, std::ostream &out);

// Ends the command with how a child that gave no closing record ended, or
// with the closing record's own error; otherwise returns its exit code.
int closingVerdict(const ChildVerdict &verdict);
// The exit code of a command that has shown everything: 0, or a module error
// when `violations` is not 0.
int verdict(size_t violations);

// The help text of one subcommand ("" for the overview); false if there is no such subcommand.
bool printHelp(std::string_view subcommand, std::ostream &out);

} // namespace modhost

#endif
