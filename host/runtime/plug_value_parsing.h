// Plug values as a user types them: each 32-bit word read according to the
// plug's datatype.
#ifndef NWHOST_PLUG_VALUE_PARSING_H
#define NWHOST_PLUG_VALUE_PARSING_H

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

// A decimal int32, with an optional '+'; nullopt for anything else.
std::optional<int32_t> parseDecimal(std::string_view text) noexcept;
// A float as parsePlugValue reads one ("2.5", "-inf", "nan"); nullopt for anything else.
std::optional<float> parseFloat(std::string_view text) noexcept;
// "0x" and one to eight hex digits: the word itself.
std::optional<uint32_t> parseRawWord(std::string_view text) noexcept;

} // namespace nwhost

#endif
