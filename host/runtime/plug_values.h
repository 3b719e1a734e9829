// Plug values as a user reads and types them: each 32-bit word shown, read
// and spelled in a step according to the plug's datatype. The one place that
// knows how a value is written.
#ifndef NWHOST_PLUG_VALUES_H
#define NWHOST_PLUG_VALUES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gui_object.h"

namespace nwhost {

// The word the user means by `text` for this plug, or nullopt with the reason
// in `error`. Any plug takes raw bits "0x..."; a float plug also takes a
// number, nan or inf; an int plug a decimal; a bool plug true or false (or a
// decimal); an enumeration plug an item's text or a decimal.
std::optional<uint32_t> parsePlugValue(const Plug &plug, std::string_view text, std::string &error);

// The plug's value by datatype, as modhost shows it: "2.5", "-3", "true",
// "true (0x00000002)", "10 (High)", "7 (no item)".
std::string formatPlugValue(const Plug &plug);
// "%g", except that a NaN shows its bits: "nan (0x7F800001)".
std::string formatFloat(uint32_t bits);
// The word as a step writes it for this plug ("0.1", "true", "-3"): what
// parsePlugValue reads back to the same word; raw bits "0x..." when nothing else does.
std::string plugValueSpelling(const Plug &plug, uint32_t word);
// A float as the shortest text that parseFloat reads back to the same bits;
// raw bits when none does (a NaN).
std::string floatSpelling(uint32_t bits);

// A decimal int32, with an optional '+'; nullopt for anything else.
std::optional<int32_t> parseDecimal(std::string_view text) noexcept;
// A float as parsePlugValue reads one ("2.5", "-inf", "nan"); nullopt for anything else.
std::optional<float> parseFloat(std::string_view text) noexcept;
// "0x" and one to eight hex digits: the word itself.
std::optional<uint32_t> parseRawWord(std::string_view text) noexcept;

} // namespace nwhost

#endif
