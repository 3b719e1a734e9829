/*
 * Renders a plug's 32-bit word as text by its datatype. Floats are shown by their bits, integers
 * and enums as signed numbers, enums with their item's text, booleans with any unusual word, and
 * other types as hex; pinFlagsText names the known pin flag bits.
 */
#include "plug_values.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "enum_list_iterator.h"

namespace modhost {

namespace {

// A range's item is computed, a list's walked to: neither can stall the tool.
std::optional<std::string> itemText(const std::u16string &list, int32_t value) {
    nw::EnumListIterator items(list);
    // A value that no item has gives nullopt, which formatPlugValue shows as "no item".
    if (!items.findValue(value))
        return std::nullopt;
    return nwhost::narrow(items.current().text);
}

} // namespace

std::string formatFloat(uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    // The sign is read separately so that a negative NaN or infinity keeps it, as in "-inf".
    const char *sign = std::signbit(value) ? "-" : "";
    if (std::isnan(value))
        return sign + std::string("nan (") + nwhost::hexWord(bits) + ")";
    if (std::isinf(value))
        return sign + std::string("inf");
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string formatPlugValue(const nwhost::Plug &plug) {
    // The word is read as a signed integer for DT_INT and DT_ENUM, so 0xFFFFFFFD shows as -3.
    const auto number = static_cast<int32_t>(plug.word);
    switch (plug.datatype) {
    case DT_FLOAT:
        return formatFloat(plug.word);
    case DT_INT:
        return std::to_string(number);
    case DT_BOOL: {
        const std::string truth = plug.word != 0 ? "true" : "false";
        // Any word other than 0 or 1 still reads as true but also shows its bits, since it is not
        // a plain boolean.
        return plug.word > 1 ? truth + " (" + nwhost::hexWord(plug.word) + ")" : truth;
    }
    case DT_ENUM: {
        if (plug.enumList.empty())
            return std::to_string(number);
        const std::optional<std::string> text = itemText(plug.enumList, number);
        return std::to_string(number) + " (" + (text ? *text : "no item") + ")";
    }
    default:
        return nwhost::hexWord(plug.word);
    }
}

std::string pinFlagsText(int32_t flags) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(flags));
    auto rest = static_cast<uint32_t>(flags);
    std::string names;
    // Each known bit that is found is named and cleared from rest, so what remains afterwards is
    // the unnamed bits.
    const auto name = [&](uint32_t bit, const char *text) {
        if ((rest & bit) == 0)
            return;
        names += (names.empty() ? "" : "|") + std::string(text);
        rest &= ~bit;
    };
    name(PIN_FLAG_ALSO_AUDIO, "ALSO_AUDIO");
    name(PIN_FLAG_GUI, "GUI");
    name(PIN_FLAG_REPEATING, "REPEATING");
    // Unnamed bits are appended in hex only beside a named one; with no named bit, the leading hex
    // alone already shows them.
    if (rest != 0 && !names.empty()) {
        char other[16];
        std::snprintf(other, sizeof other, "|0x%X", rest);
        names += other;
    }
    return names.empty() ? hex : std::string(hex) + " " + names;
}

} // namespace modhost
