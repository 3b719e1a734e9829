/*
 * Converts plug values both ways: a word to display text, a word to a spelling that reads back to
 * the same word, and user text to a word, each chosen by the plug's datatype. The spelling
 * functions parse their own output with parseFloat or parsePlugValue and fall back to hexWord raw
 * bits on any mismatch, so a text is kept only when it reads back to the same word. Enumeration
 * lists are walked with nw::EnumListIterator, both to find an item by its text and, through
 * findValue, by its value.
 */
#include "plug_values.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "enum_list_iterator.h"
#include "pin_properties.h"

namespace nwhost {

namespace {

// Walking a list stops here, so a range such as "range 0,2147483647" cannot stall the host.
constexpr int itemLimit = 1 << 20;

// Whether an item's text, as narrow() shows it, is `text`.
bool sameText(const std::u16string &item, std::string_view text) noexcept {
    // The four-iterator std::equal also requires equal lengths. A character at or above 0x80
    // compares as '?', so an item u"Hé" matches "H?".
    return std::equal(item.begin(), item.end(), text.begin(), text.end(),
                      [](char16_t c, char t) { return (c < 0x80 ? static_cast<char>(c) : '?') == t; });
}

// The value of the first item whose text is `text`. A range's items are its
// numbers in decimal, whose values a decimal gives as well: none is looked for.
std::optional<int32_t> itemValue(const std::u16string &list, std::string_view text) {
    // Any list beginning "range", "range10,1" included, is left to parseDecimal.
    if (list.starts_with(u"range"))
        return std::nullopt;
    nw::EnumListIterator items(list);
    items.first();
    for (int walked = 0; !items.isDone() && walked < itemLimit; items.next(), ++walked)
        if (sameText(items.current().text, text))
            return items.current().value;
    return std::nullopt;
}

std::string_view withoutPlus(std::string_view text) noexcept {
    return text.size() > 1 && text[0] == '+' && text[1] != '-' ? text.substr(1) : text;
}

std::string listItems(const std::u16string &list) {
    std::string names;
    nw::EnumListIterator items(list);
    items.first();
    for (int walked = 0; !items.isDone() && walked < 16; items.next(), ++walked)
        names += (names.empty() ? "" : ", ") + narrow(items.current().text);
    return names.empty() ? "none" : names + (items.isDone() ? "" : ", ...");
}

// A range's item is computed, a list's walked to: neither can stall the host.
std::optional<std::string> itemText(const std::u16string &list, int32_t value) {
    // nullopt when no item has the value; the caller then shows "no item".
    nw::EnumListIterator items(list);
    if (!items.findValue(value))
        return std::nullopt;
    return narrow(items.current().text);
}

} // namespace

// The sign is taken through signbit, so a negative NaN or infinity keeps its "-". "%g" keeps six
// significant digits: 0.1f shows "0.1", and 123456789.0f shows "1.23457e+08".
std::string formatFloat(uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    const char *sign = std::signbit(value) ? "-" : "";
    if (std::isnan(value))
        return sign + std::string("nan (") + hexWord(bits) + ")";
    if (std::isinf(value))
        return sign + std::string("inf");
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// An enumeration shows its number and item text, or just the number when the list is empty. A bool
// above 1 adds its bits, so 2 gives "true (0x00000002)". An unknown datatype shows raw bits.
std::string formatPlugValue(const Plug &plug) {
    const auto number = static_cast<int32_t>(plug.word);
    switch (plug.datatype) {
    case DT_FLOAT:
        return formatFloat(plug.word);
    case DT_INT:
        return std::to_string(number);
    case DT_BOOL: {
        const std::string truth = plug.word != 0 ? "true" : "false";
        return plug.word > 1 ? truth + " (" + hexWord(plug.word) + ")" : truth;
    }
    case DT_ENUM: {
        if (plug.enumList.empty())
            return std::to_string(number);
        const std::optional<std::string> text = itemText(plug.enumList, number);
        return std::to_string(number) + " (" + (text ? *text : "no item") + ")";
    }
    default:
        return hexWord(plug.word);
    }
}

// to_chars without a format writes the shortest text that reads back to the same float, for
// example 0.1f as "0.1", and parsing it again confirms that parseFloat agrees. A NaN goes straight
// to raw bits, since its text does not carry its payload.
std::string floatSpelling(uint32_t bits) {
    const float number = std::bit_cast<float>(bits);
    if (!std::isnan(number)) {
        char text[64];
        const auto [end, ec] = std::to_chars(text, text + sizeof text, number);
        const std::string written(text, end);
        const std::optional<float> back = parseFloat(written);
        if (ec == std::errc() && back && std::bit_cast<uint32_t>(*back) == bits)
            return written;
    }
    return hexWord(bits);
}

// The candidate text is parsed back as parsePlugValue would read it, and raw bits replace it on
// any difference. Example: on an enumeration plug whose list holds an item with the text "3" and a
// value other than 3, the word 3 spelled "3" reads back as that item's value, so hexWord is
// written instead.
std::string plugValueSpelling(const Plug &plug, uint32_t word) {
    std::string text;
    if (plug.datatype == DT_FLOAT)
        text = floatSpelling(word);
    else if (plug.datatype == DT_BOOL && word <= 1)
        text = word == 1 ? "true" : "false";
    else
        text = std::to_string(static_cast<int32_t>(word));
    std::string error;
    const std::optional<uint32_t> back = parsePlugValue(plug, text, error);
    return back && *back == word ? text : hexWord(word);
}

// A length of 3 to 10 means one to eight hex digits, and an unsigned from_chars rejects "0x-1".
std::optional<uint32_t> parseRawWord(std::string_view text) noexcept {
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    uint32_t word = 0;
    const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), word, 16);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return word;
}

// Out-of-range numbers fail with result_out_of_range instead of wrapping.
std::optional<int32_t> parseDecimal(std::string_view text) noexcept {
    text = withoutPlus(text);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Accepts "nan", "inf" and "infinity" in either case, with an optional sign. "1e50" is out of
// float range and fails.
std::optional<float> parseFloat(std::string_view text) noexcept {
    text = withoutPlus(text);
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Raw bits are tried before the datatype, and an enumeration's item texts before decimals. Bool
// and enumeration decimals are cast as they are, so "-1" gives 0xFFFFFFFF.
std::optional<uint32_t> parsePlugValue(const Plug &plug, std::string_view text, std::string &error) {
    if (const std::optional<uint32_t> word = parseRawWord(text))
        return word;
    const std::string quotedText = "'" + std::string(text) + "'";
    switch (plug.datatype) {
    case DT_FLOAT:
        if (const std::optional<float> value = parseFloat(text))
            return std::bit_cast<uint32_t>(*value);
        error = quotedText + " is not a float (give a number, nan, inf, or raw bits such as 0x7F800001)";
        return std::nullopt;
    case DT_BOOL:
        if (text == "true" || text == "false")
            return text == "true" ? 1u : 0u;
        if (const std::optional<int32_t> value = parseDecimal(text))
            return static_cast<uint32_t>(*value);
        error = quotedText + " is not a bool (give true, false, a number or raw bits 0x...)";
        return std::nullopt;
    case DT_ENUM:
        if (const std::optional<int32_t> value = itemValue(plug.enumList, text))
            return static_cast<uint32_t>(*value);
        if (const std::optional<int32_t> value = parseDecimal(text))
            return static_cast<uint32_t>(*value);
        error = quotedText + " is neither an item nor a number (items: " + listItems(plug.enumList) + ")";
        return std::nullopt;
    default:
        if (const std::optional<int32_t> value = parseDecimal(text))
            return static_cast<uint32_t>(*value);
        error = quotedText + " is not an integer (give a decimal or raw bits 0x...)";
        return std::nullopt;
    }
}

} // namespace nwhost
