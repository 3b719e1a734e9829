// Host actions read back from the steps of `modhost run`: "set PLUG=VALUE",
// "list PLUG=TEXT", "message TEXT", "process N", "event T [I1 [I2]]",
// "opcode gui|audio OPCODE [INDEX [VALUE [OPT]]]", "recreate gui|audio".
#include "host_actions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

#include "action_terms.h"
#include "plug_values.h"

namespace nwhost {

using namespace action_terms;

namespace {

// A decimal is taken as the opcode number before any name is tried. Otherwise each of the first
// namedOpcodes opcodes is spelled by opcodeName for this side and compared, the same spelling
// text() writes.
std::optional<int32_t> parseOpcode(Side side, std::string_view text) {
    if (const std::optional<int32_t> number = parseDecimal(text))
        return number;
    for (int32_t opcode = 0; opcode < namedOpcodes; ++opcode)
        if (opcodeName(side, opcode) == text)
            return opcode;
    return std::nullopt;
}

// Splits on spaces only, and runs of spaces give no empty words: "a  b " gives "a" and "b". Tabs
// stay inside words. The min turns the last find's npos into the text's end.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> found;
    size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
        const size_t end = std::min(text.find(' ', at), text.size());
        found.push_back(text.substr(at, end - at));
        at = end;
    }
    return found;
}

std::optional<Side> parseSide(std::string_view text) {
    if (text == "gui")
        return Side::Gui;
    if (text == "audio")
        return Side::Audio;
    return std::nullopt;
}

// Splits at the first '=', so a plug text never holds '=' while a value or list text may. An empty
// plug text is refused; an empty value or list text is kept.
std::optional<Action> parseSetOrList(bool isSet, std::string_view operand, std::string &error) {
    const size_t equals = operand.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        error = std::string("expected PLUG=") + (isSet ? "VALUE" : "TEXT") +
                " (quote a name with spaces: \"set Input 2=0\")";
        return std::nullopt;
    }
    Action action;
    action.kind = isSet ? Action::Kind::Set : Action::Kind::List;
    // Only the spellings are stored here; resolve later finds the plug index and reads the value
    // against the GUI object's plugs.
    action.plugText = operand.substr(0, equals);
    (isSet ? action.valueText : action.content) = operand.substr(equals + 1);
    return action;
}

// One to three decimals are read, and missing ones stay 0. This matches text() leaving out
// trailing zeros: "event 5" reads as event(5, 0, 0).
std::optional<Action> parseEvent(std::string_view operand, std::string &error) {
    const std::vector<std::string_view> parts = words(operand);
    std::array<int32_t, 3> numbers{};
    bool ok = !parts.empty() && parts.size() <= numbers.size();
    for (size_t i = 0; ok && i < parts.size(); ++i) {
        const std::optional<int32_t> number = parseDecimal(parts[i]);
        ok = number.has_value();
        numbers[i] = number.value_or(0);
    }
    if (!ok) {
        error = "expected event TYPE [INT1 [INT2]], each a decimal";
        return std::nullopt;
    }
    return Action::event(numbers[0], numbers[1], numbers[2]);
}

std::optional<Action> parseOpcodeStep(std::string_view operand, std::string &error) {
    const std::vector<std::string_view> parts = words(operand);
    const char *const expected = "expected opcode gui|audio OPCODE [INDEX [VALUE [OPT]]]: OPCODE a name or a "
                                 "number, INDEX and VALUE decimals, OPT a float or raw bits 0x...";
    // A step needs two to five words; any other count leaves side empty, and that fails the whole
    // step below.
    std::optional<Side> side = parts.size() >= 2 && parts.size() <= 5 ? parseSide(parts[0]) : std::nullopt;
    std::optional<int32_t> opcode = side ? parseOpcode(*side, parts[1]) : std::nullopt;
    std::optional<int32_t> index = parts.size() > 2 ? parseDecimal(parts[2]) : 0;
    std::optional<int32_t> value = parts.size() > 3 ? parseDecimal(parts[3]) : 0;
    std::optional<uint32_t> optBits = 0;
    if (parts.size() > 4) {
        // OPT is read first as raw bits; only if that fails is it read as a float, whose bits are
        // kept.
        optBits = parseRawWord(parts[4]);
        if (!optBits)
            if (const std::optional<float> opt = parseFloat(parts[4]))
                optBits = std::bit_cast<uint32_t>(*opt);
    }
    if (!opcode || !index || !value || !optBits) {
        error = expected;
        return std::nullopt;
    }
    Action action = Action::dispatch(*side, *opcode, *index, *value, *optBits);
    // No plug list is known yet, so only the checks that need no plugs run here; a plug-changed
    // index is checked later by resolve.
    error = misbehaviour(action, nullptr);
    if (!error.empty())
        return std::nullopt;
    return action;
}

} // namespace

std::optional<Action> Action::parse(std::string_view text, std::string &error) {
    const size_t space = text.find(' ');
    // The keyword runs to the first space; when there is none, the operand is empty.
    const std::string_view keyword = text.substr(0, space);
    const std::string_view operand =
        space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (keyword == "set" || keyword == "list")
        return parseSetOrList(keyword == "set", operand, error);
    // The whole operand, spaces included, is the message text.
    if (keyword == "message")
        return message(std::string(operand));
    if (keyword == "process") {
        // A count with a leading '+' is refused before parseDecimal sees it; the count must lie
        // from 1 to mostBlocks (1000000).
        const std::optional<int32_t> count = operand.starts_with('+') ? std::nullopt : parseDecimal(operand);
        if (!count || *count < 1 || *count > mostBlocks) {
            error = "expected a count of blocks from 1 to " + decimal(mostBlocks);
            return std::nullopt;
        }
        return process(*count);
    }
    if (keyword == "event")
        return parseEvent(operand, error);
    if (keyword == "opcode")
        return parseOpcodeStep(operand, error);
    if (keyword == "recreate") {
        if (const std::optional<Side> side = parseSide(operand))
            return recreate(*side);
        error = "expected recreate gui or recreate audio";
        return std::nullopt;
    }
    error = "a step begins with set, list, message, process, event, opcode or recreate";
    return std::nullopt;
}

bool Action::resolve(const std::vector<Plug> &plugs, std::string &error) {
    // An opcode is checked again, now with the plugs. Message, process, event and recreate need
    // nothing bound.
    if (kind == Kind::Opcode) {
        error = misbehaviour(*this, &plugs);
        return error.empty();
    }
    if (kind != Kind::Set && kind != Kind::List)
        return true;
    // A plug by name first, then by number.
    plug = plugNamed(plugs, plugText);
    // When the name finds no plug, the text is tried as a whole unsigned decimal below the plug
    // count. So "3" means plug 3 only when no plug is named "3", and "03" reads as 3 too.
    if (plug < 0) {
        size_t number = 0;
        const auto [end, ec] = std::from_chars(plugText.data(), plugText.data() + plugText.size(), number);
        if (ec == std::errc() && end == plugText.data() + plugText.size() && number < plugs.size())
            plug = static_cast<int32_t>(number);
    }
    if (plug < 0) {
        // The error lists each plug as its index and quoted name, such as 0 "Gain", 1 "Mix", or
        // says none.
        std::string known;
        for (size_t i = 0; i < plugs.size(); ++i)
            known += (i == 0 ? "" : ", ") + std::to_string(i) + " \"" + plugs[i].name + "\"";
        error = "no plug named or numbered '" + plugText + "' (plugs: " + (known.empty() ? "none" : known) + ")";
        return false;
    }
    if (kind == Kind::Set) {
        // parsePlugValue reads the value for this plug's datatype and fills `error` on failure;
        // `word` changes only when the read succeeds.
        const std::optional<uint32_t> read = parsePlugValue(plugs[static_cast<size_t>(plug)], valueText, error);
        if (!read)
            return false;
        word = *read;
    }
    return true;
}

// The same seven keywords that parse accepts.
bool Action::isKeyword(std::string_view word) noexcept {
    for (const std::string_view keyword :
         {"set", "list", "message", "process", "event", "opcode", "recreate"})
        if (word == keyword)
            return true;
    return false;
}

} // namespace nwhost
