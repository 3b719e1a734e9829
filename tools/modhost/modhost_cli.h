// modhost: the command line of the headless host. Everything the executable
// does lives behind runModhost, so tests can drive it in-process.
#ifndef MODHOST_CLI_H
#define MODHOST_CLI_H

#include <ostream>
#include <string>
#include <vector>

namespace modhost {

// Exit codes.
inline constexpr int exitOk = 0;
inline constexpr int exitModuleError = 1; // cannot load, or the module broke the contract
inline constexpr int exitUsageError = 2;  // the command line is wrong

// Runs one command line (without the program name). Results go to `out`,
// errors to `err` as one line "modhost: error: ...". Returns the exit code.
int runModhost(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace modhost

#endif
