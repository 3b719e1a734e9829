// Host actions as the `modhost run` command line that plays them again,
// quoted for a POSIX shell: what shrinking, validate and the module fuzzers
// print for a user to paste.
#ifndef NWHOST_RUN_COMMAND_LINE_H
#define NWHOST_RUN_COMMAND_LINE_H

#include <string>
#include <string_view>
#include <vector>

#include "host_actions.h"

namespace nwhost {

// A word as a POSIX shell reads it back: as it is when that is safe, else in
// single quotes, or in $'...' with \xNN for control characters and bytes from
// 0x80 up.
std::string shellWord(std::string_view word);

// "modhost run LIB --timeout SECONDS STEP...", every word quoted.
std::string runCommandLine(std::string_view library, std::string_view timeoutText,
                           const std::vector<Action> &actions);

} // namespace nwhost

#endif
