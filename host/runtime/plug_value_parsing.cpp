/*
 * Reads a typed plug value: text becomes the 32-bit word the user means, chosen by the plug's
 * datatype. parsePlugValue tries raw bits first, then the datatype's own form, built on
 * parseFloat, parseDecimal and an enumeration-list lookup. listItems only builds the error text.
 * Every parser must consume the whole text, so trailing characters make it fail.
 */
#include "plug_value_parsing.h"

#include <bit>
#include <charconv>

#include "enum_list_iterator.h"
#include "pin_properties.h"

namespace nwhost {

namespace {

// Walking a list stops here, so a range such as "range 0,2147483647" cannot stall the host.
constexpr int itemLimit = 1 << 20;

// Compares each item's narrow() text with `text` and answers the first match. Items past itemLimit
// are never walked. Nothing found gives nullopt, which leaves the decimal reading to the caller.
std::optional<int32_t> itemValue(const std::u16string &list, std::string_view text) {
    nw::EnumListIterator items(list);
    items.first();
    for (int walked = 0; !items.isDone() && walked < itemLimit; items.next(), ++walked)
        if (narrow(items.current().text) == text)
            return items.current().value;
    return std::nullopt;
}

// from_chars takes no leading '+', so "+5" becomes "5"; "+-5" and a lone "+" are kept whole and
// then rejected.
std::string_view withoutPlus(std::string_view text) noexcept {
    return text.size() > 1 && text[0] == '+' && text[1] != '-' ? text.substr(1) : text;
}

// At most 16 item texts, with ", ..." when more follow; "none" when they add up to no text at all.
std::string listItems(const std::u16string &list) {
    std::string names;
    nw::EnumListIterator items(list);
    items.first();
    for (int walked = 0; !items.isDone() && walked < 16; items.next(), ++walked)
        names += (names.empty() ? "" : ", ") + narrow(items.current().text);
    return names.empty() ? "none" : names + (items.isDone() ? "" : ", ...");
}

} // namespace

// A length of 3 to 10 allows one to eight hex digits: "0xFFFFFFFF" passes, while "0x" and
// "0x000000001" do not. An unsigned from_chars takes no sign, so "0x-1" fails.
std::optional<uint32_t> parseRawWord(std::string_view text) noexcept {
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    uint32_t word = 0;
    const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), word, 16);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return word;
}

// A value outside int32, such as "2147483648", gives result_out_of_range and so nullopt.
std::optional<int32_t> parseDecimal(std::string_view text) noexcept {
    text = withoutPlus(text);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<float> parseFloat(std::string_view text) noexcept {
    text = withoutPlus(text);
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Raw bits come first and so mean the same on every datatype. A bool or enumeration decimal is
// cast as it is, so "-1" gives 0xFFFFFFFF. An enumeration tries item texts before decimals, so an
// item named "5" wins over the number 5. DT_INT and any other datatype share the default.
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
