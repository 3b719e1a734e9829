#include "value_draws.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <iterator>

#include "enum_list_iterator.h"
#include "pin_properties.h"
#include "plug_values.h"

namespace nwhost {

namespace {

// Float bit patterns a float plug is rarely tested with: signed zeros,
// halves and ones, denormals, the extremes, infinities, NaNs with payloads.
constexpr uint32_t floatWords[] = {
    0x00000000, 0x80000000, 0x3F000000, 0x3F800000, 0xBF800000, 0x00000001, 0x80000001, 0x007FFFFF,
    0x00800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x7F800001,
    0x7FBFFFFF, 0xFFC12345, 0x7FC0FFEE, 0x4B000000, 0x4B7FFFFF, 0xCF000000, 0x4F000000};

constexpr int32_t smallestSmall = -16;
constexpr int32_t largestSmall = 256;

// The word an integer gives a plug of this datatype: the float of the same
// value for a float plug, the integer itself for any other.
uint32_t wordOf(const Plug &plug, int64_t number) {
    if (plug.datatype == DT_FLOAT)
        return std::bit_cast<uint32_t>(static_cast<float>(number));
    return static_cast<uint32_t>(static_cast<int32_t>(number));
}

uint32_t wordOf(const Plug &plug, const AuthorValue &value) {
    if (plug.datatype == DT_FLOAT && value.real)
        return std::bit_cast<uint32_t>(*value.real);
    if (value.integer)
        return wordOf(plug, *value.integer);
    if (value.real)
        return std::bit_cast<uint32_t>(*value.real);
    return value.rawWord.value_or(0);
}

// A position or a value of one of the lists in play: 0, the count, one
// either side of it, or an item's value and one either side of it.
std::optional<int64_t> listNumber(std::mt19937_64 &random, const std::vector<Plug> &plugs) {
    std::vector<const std::u16string *> lists;
    for (const Plug &plug : plugs)
        if (!plug.enumList.empty())
            lists.push_back(&plug.enumList);
    if (lists.empty())
        return std::nullopt;
    nw::EnumListIterator items(*lists[random() % lists.size()]);
    const int64_t count = items.itemCount();
    switch (random() % 3) {
    case 0: {
        const int64_t positions[] = {0, count - 1, count, count + 1};
        return positions[random() % std::size(positions)];
    }
    default: {
        const int64_t index = random() % 2 == 0 ? 0 : static_cast<int64_t>(random() % static_cast<uint64_t>(count));
        if (!items.findIndex(static_cast<int32_t>(index)))
            return 0;
        return int64_t{items.currentValue()} + static_cast<int64_t>(random() % 3) - 1;
    }
    }
}

} // namespace

AuthorValue authorValue(std::string_view text) {
    AuthorValue value;
    value.text = text;
    value.integer = parseDecimal(text);
    value.real = parseFloat(text);
    value.rawWord = parseRawWord(text);
    // Four bytes that are no number: a word as the fuzz driver reads one, first byte highest.
    if (!value.isNumber() && text.size() == 4) {
        uint32_t word = 0;
        for (const char c : text)
            word = word << 8 | static_cast<unsigned char>(c);
        value.rawWord = word;
    }
    return value;
}

std::optional<std::vector<std::string>> readDictionary(std::string_view content, std::string &error) {
    std::vector<std::string> entries;
    size_t lineNumber = 0;
    while (!content.empty()) {
        ++lineNumber;
        const size_t end = std::min(content.find('\n'), content.size());
        std::string_view line = content.substr(0, end);
        content.remove_prefix(std::min(end + 1, content.size()));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const auto fault = [&](const std::string &what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return std::nullopt;
        };
        const size_t open = line.find('"');
        if (open == std::string_view::npos || line.size() < open + 2 || line.back() != '"')
            return fault("expected \"TEXT\" or NAME=\"TEXT\"");
        if (open > 0 && line[open - 1] != '=')
            return fault("expected '=' before the opening quote");
        const std::string_view quoted = line.substr(open + 1, line.size() - open - 2);
        std::string entry;
        for (size_t i = 0; i < quoted.size(); ++i) {
            if (quoted[i] != '\\') {
                entry += quoted[i];
                continue;
            }
            if (++i == quoted.size())
                return fault("a '\\' ends the text");
            if (quoted[i] == '\\' || quoted[i] == '"') {
                entry += quoted[i];
                continue;
            }
            unsigned byte = 0;
            const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
            if (quoted[i] != 'x' || i + 2 >= quoted.size() || !hex(quoted[i + 1]) || !hex(quoted[i + 2]))
                return fault("expected \\\\, \\\" or \\xNN");
            byte = static_cast<unsigned>(std::stoul(std::string(quoted.substr(i + 1, 2)), nullptr, 16));
            entry += static_cast<char>(byte);
            i += 2;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

ValueDraws::ValueDraws(std::vector<AuthorValue> authorValues) : authored(std::move(authorValues)) {
    for (const AuthorValue &value : authored)
        if (value.isNumber())
            numbers.push_back(value);
        else if (value.text.find('\0') == std::string::npos)
            texts.push_back(value.text);
}

uint32_t ValueDraws::draw(std::mt19937_64 &random, const std::vector<Plug> &plugs, int32_t plugIndex) const {
    const Plug &plug = plugs[static_cast<size_t>(plugIndex)];
    const auto pick = [&](uint64_t n) { return random() % n; };
    uint64_t choice = pick(100);
    if (!numbers.empty() && choice < 20) { // an author's number, or one either side of it
        const AuthorValue &value = numbers[pick(numbers.size())];
        return value.integer && pick(4) == 0 ? wordOf(plug, int64_t{*value.integer} + (pick(2) == 0 ? 1 : -1))
                                             : wordOf(plug, value);
    }
    choice = pick(100);
    if (choice < 15) // any word at all
        return static_cast<uint32_t>(random());
    if (choice < 40) // small integers, densely
        return wordOf(plug, smallestSmall + static_cast<int64_t>(pick(largestSmall - smallestSmall + 1)));
    if (choice < 50) { // powers of two, one either side, either sign
        const int64_t power = int64_t{1} << pick(32);
        const int64_t near = power + static_cast<int64_t>(pick(3)) - 1;
        return wordOf(plug, pick(4) == 0 ? -near : near);
    }
    if (choice < 62) { // a plug's current value, or one either side of it
        const Plug &other = pick(2) == 0 ? plug : plugs[pick(plugs.size())];
        const uint32_t step = static_cast<uint32_t>(pick(3)) - 1u;
        return other.word + step;
    }
    if (choice < 74) // a position or value of a list in play
        if (const std::optional<int64_t> number = listNumber(random, plugs))
            return wordOf(plug, *number);
    if (choice < 90) // float edge cases and small integers as floats
        return pick(3) == 0 ? std::bit_cast<uint32_t>(static_cast<float>(smallestSmall + static_cast<int64_t>(pick(largestSmall - smallestSmall + 1))))
                            : floatWords[pick(std::size(floatWords))];
    return interestingWords[pick(std::size(interestingWords))];
}

std::optional<std::string> ValueDraws::authorText(std::mt19937_64 &random) const {
    if (texts.empty())
        return std::nullopt;
    return texts[random() % texts.size()];
}

} // namespace nwhost
