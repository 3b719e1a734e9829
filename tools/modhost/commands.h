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
#include "command_line.h"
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

// A subcommand of modhost: defines its arguments, options and help on the
// CLI11 app that reads its command line into it, then runs.
class Subcommand {
public:
    virtual ~Subcommand() = default;
    virtual void define(CLI::App &command) = 0;
    // The exit code.
    virtual int run(std::ostream &out, std::ostream &err) = 0;
};

// `err` takes what the module writes in the child process.
std::unique_ptr<Subcommand> infoCommand();
// `err` takes what the module writes in the child process.
std::unique_ptr<Subcommand> runCommand();
// `err` takes the human report when the JSON goes to standard output.
std::unique_ptr<Subcommand> validateCommand();
std::unique_ptr<Subcommand> newCommand();
// `err` takes the line of a time limit that ran out in a run's child.
std::unique_ptr<Subcommand> fuzzCommand();
// `err` takes what the module writes in the child process.
std::unique_ptr<Subcommand> serveCommand();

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

} // namespace modhost

#endif
