// modhost's command line, read by CLI11: the options that several commands
// share, each defined once with its help and the words of its usage error,
// and the usage error that a wrong command line ends with. Each command
// defines the rest of its own command line in its file (Subcommand::define).
#ifndef MODHOST_COMMAND_LINE_H
#define MODHOST_COMMAND_LINE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
class ParseError;
} // namespace CLI

namespace modhost {

struct ChildLimits;

// The longest time limit a command takes: a day.
inline constexpr double longestLimitSeconds = 86400;

// A time option: seconds from 0 to a day, where 0 is `zeroMeans` ("no limit");
// above 0 only when `zeroMeans` is empty. `text` keeps the value as given,
// for a child's command line, when not null.
CLI::Option *addSeconds(CLI::App &command, const std::string &name, double &seconds, const std::string &zeroMeans,
                        const std::string &description, std::string *text = nullptr);
CLI::Option *addSeconds(CLI::App &command, const std::string &name, std::optional<double> &seconds,
                        const std::string &zeroMeans, const std::string &description);
// --timeout SECONDS: the time limit of the load and of each call into the module.
CLI::Option *addTimeout(CLI::App &command, double &seconds, std::string &text, const std::string &description);
// A count: a whole number, at least `least` (0 or 1).
CLI::Option *addCount(CLI::App &command, const std::string &name, uint64_t &count, uint64_t least,
                      const std::string &valueName, const std::string &description);
CLI::Option *addCount(CLI::App &command, const std::string &name, std::optional<uint64_t> &count, uint64_t least,
                      const std::string &valueName, const std::string &description);
// --seed N, of the random checks or runs.
CLI::Option *addSeed(CLI::App &command, uint64_t &seed, const std::string &description);
// --shrink-time SECONDS, of validate and fuzz: 0 shrinks nothing.
CLI::Option *addShrinkTime(CLI::App &command, double &seconds);
// --cpu-limit SECONDS and --memory-limit MIB, of the commands that play a
// module in a child process.
void addChildLimits(CLI::App &command, ChildLimits &limits);
// LIB, the module library: "COMMAND needs a library file" when it is missing.
CLI::Option *addLibrary(CLI::App &command, std::string &library);
// An option of modhost's own children, shown in no help.
CLI::Option *hidden(CLI::Option *option);

// The help of `command`: `summary`, its line in modhost's overview; `text`,
// shown as written under its usage lines; and the forms of its command line
// other than the one that its arguments and options make.
void defineHelp(CLI::App &command, const std::string &summary, const std::string &text,
                std::vector<std::string> otherForms = {});

// The text each command's help shows under its usage lines (command_help.cpp).
extern const char *const overviewText;
extern const char *const infoText;
extern const char *const runText;
extern const char *const validateText;
extern const char *const fuzzText;
extern const char *const newText;
extern const char *const serveText;

// The words of the usage error a command line that CLI11 refused ends with
// ("modhost: error: WORDS"): an unknown option or subcommand, an argument too
// many, a missing argument or value, options that exclude each other, or the
// option's own words about its value. `args` is the command line.
std::string usageMessage(const CLI::App &modhost, const CLI::ParseError &error, const std::vector<std::string> &args);

} // namespace modhost

#endif
