// The identity of the maker's modules (bool_to_float and float_divide).
#ifndef NW_VORSTAL_PROPERTIES_H
#define NW_VORSTAL_PROPERTIES_H

#include <cstdint>

#include "module_records.h"

// For module index 0: fills the record, the identifier formatted as
// "vorstal <name> <version>+" into the library's one 128-byte buffer, and
// answers 1. For any other index: answers 0 and writes nothing.
int32_t writeVorstalProperties(int32_t index, ModuleProperties *props, const char *name,
                               const char *version, const char *about) noexcept;

#endif
