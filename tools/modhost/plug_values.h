// Plug values as the user reads and types them: each 32-bit word shown and
// read according to the plug's datatype.
#ifndef MODHOST_PLUG_VALUES_H
#define MODHOST_PLUG_VALUES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host.h"
#include "plug_value_parsing.h"

namespace modhost {

// "%g", except that a NaN shows its bits: "nan (0x7F800001)".
std::string formatFloat(uint32_t bits);
// The plug's value by datatype: "2.5", "-3", "true", "true (0x00000002)",
// "10 (High)", "7 (no item)".
std::string formatPlugValue(const nwhost::Plug &plug);
// The word the user means by a text for a plug (see nwhost::parsePlugValue).
using nwhost::parsePlugValue;

// Pin flags in hex with the names of the known bits: "0x408 GUI|REPEATING".
std::string pinFlagsText(int32_t flags);

} // namespace modhost

#endif
