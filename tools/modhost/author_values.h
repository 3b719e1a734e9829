// The values an author gives validate and fuzz for their random actions:
// `--value N` (repeatable) and `--dictionary FILE` (libFuzzer's format, so
// that one file serves modhost and a module's coverage-guided fuzzer).
#ifndef MODHOST_AUTHOR_VALUES_H
#define MODHOST_AUTHOR_VALUES_H

#include <cstddef>
#include <string>
#include <vector>

#include "value_draws.h"

namespace modhost {

struct AuthorValues {
    std::vector<nwhost::AuthorValue> values;
    std::vector<std::string> arguments; // the options as given, for a child or a command line
};

// Takes --value N or --dictionary FILE at args[position] (its operand too)
// into `values`: whether it was one of them. A missing operand, an unreadable
// file or a line of it that is no entry is a usage error.
bool parseAuthorValue(const std::vector<std::string> &args, size_t &position, AuthorValues &values);

} // namespace modhost

#endif
