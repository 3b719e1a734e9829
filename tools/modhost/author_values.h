// The values an author gives validate and fuzz for their random actions:
// `--value N` (repeatable) and `--dictionary FILE` (libFuzzer's format, so
// that one file serves modhost and a module's coverage-guided fuzzer).
#ifndef MODHOST_AUTHOR_VALUES_H
#define MODHOST_AUTHOR_VALUES_H

#include <cstddef>
#include <string>
#include <vector>

#include "value_draws.h"

namespace CLI {
class App;
}

namespace modhost {

struct AuthorValues {
    std::vector<nwhost::AuthorValue> values;
    std::vector<std::string> arguments; // the options as given, for a child or a command line
};

// Defines --value N and --dictionary FILE on `command`, each value taken into
// `values` in the order given. An unreadable file or a line of it that is no
// entry is a usage error.
void addAuthorValues(CLI::App &command, AuthorValues &values);

} // namespace modhost

#endif
