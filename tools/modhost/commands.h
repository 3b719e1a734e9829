// The subcommands of modhost, and the error with which any of them gives up.
#ifndef MODHOST_COMMANDS_H
#define MODHOST_COMMANDS_H

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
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
int infoCommand(const std::vector<std::string> &args, std::ostream &out);
// The modhost program info starts to make the GUI object in a child process:
// the program now running unless set. Whoever runs info in a process of its
// own that is no modhost (a test) sets it.
void setInfoChildProgram(const std::string &program);
// `err` takes the line of a time limit that ran out, which ends the process.
int runCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
// `err` takes the human report when the JSON goes to standard output.
int validateCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int newCommand(const std::vector<std::string> &args, std::ostream &out);
// `err` takes the line of a time limit that ran out in a run's child.
int fuzzCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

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
// The seconds of a --timeout option, above 0; a usage error otherwise.
double parseTimeout(const std::string &text);
// The exit code of a command that has shown everything: 0, or a module error
// when `violations` is not 0.
int verdict(size_t violations);

// The help text of one subcommand ("" for the overview); false if there is no such subcommand.
bool printHelp(std::string_view subcommand, std::ostream &out);

} // namespace modhost

#endif
