/*
 * Defines the steps of a session that drives one GUI object and one audio object, and how each
 * step is built, drawn at random, read from a byte stream, written as text, parsed back and
 * performed. The text form is chosen so that parse reads it back: plugSpelling and valueSpelling
 * fall back to numbers and raw bits whenever a name or a decimal would not resolve to the same
 * plug or word. Generated opcode steps go through wellBehaved, and parsed ones are refused by
 * misbehaviour, so opcodes reserved for other step kinds, out-of-range plugs, block sizes and
 * sample rates never reach a dispatcher as opcode steps. setUpSession opens the pair before steps
 * run, and perform works on the session's pointers, replacing them on recreate.
 */
#include "host_actions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>

#include "plug_value_parsing.h"

namespace nwhost {

namespace {

// Opcodes are named in a step up to here; numbered beyond.
constexpr int32_t namedOpcodes = 256;
// Largest block size misbehaviour accepts; wellBehaved folds any value into 1..65536.
constexpr int32_t mostBlockSize = 65536;

// List texts, well and badly formed, one byte a character.
const char *const listTexts[] = {"",
                                 "Off,On",
                                 "Low=-1, Mid, High=10, Max",
                                 "range 0,127",
                                 "range",
                                 "range -3,3",
                                 "range -2147483648,-2147483640",
                                 "range 2147483640,2147483647",
                                 ",,,",
                                 "=5,x",
                                 "a=1=2,b=,c=x",
                                 "Index,Value",
                                 "range10,1",
                                 "range -2147483648,2147483647",
                                 "range 0,2147483647",
                                 "range -2147483648,0",
                                 "range 2147483647,-2147483648",
                                 "a=2147483647,b,c=-2147483648,d"};

// A list of `items` items, each the same text: the huge lists of the walk,
// far within the contract's limit on a list text.
std::string repeatedList(size_t items, std::string_view item) {
    // Every item is followed by a comma, the last one included, so 1024 items of "x=7" take 1024 *
    // 4 = 4096 characters, which reserve sets aside at once.
    std::string text;
    text.reserve(items * (item.size() + 1));
    for (size_t i = 0; i < items; ++i)
        (text += item) += ',';
    return text;
}

// Fixed texts a Message step may send; one is empty.
const char *const messageTexts[] = {"O", "Open", "", "o", "xO", "OOOO"};

std::string decimal(int32_t number) {
    return std::to_string(number);
}

// The first plug with this name, or -1.
int32_t plugNamed(const std::vector<Plug> &plugs, std::string_view name) noexcept {
    // Linear search, first match: with duplicate names the lowest index wins, which is why
    // plugSpelling checks that a name leads back to its own plug.
    for (size_t i = 0; i < plugs.size(); ++i)
        if (plugs[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

// The plug as a step names it: by its name when that finds it, else by its
// number, with leading zeros if another plug is named that number.
std::string plugSpelling(const std::vector<Plug> &plugs, int32_t plug) {
    // A name is used only if it is non-empty, has no '=' (parseSetOrList splits the operand at the
    // first '=') and finds this plug first. Example: plugs named "" and "0": plug 0 has no name,
    // "0" would find plug 1, so it becomes "00"; parsing "00" finds no name and from_chars reads
    // it as 0.
    const std::string &name = plugs[static_cast<size_t>(plug)].name;
    if (!name.empty() && name.find('=') == std::string::npos && plugNamed(plugs, name) == plug)
        return name;
    std::string number = decimal(plug);
    while (plugNamed(plugs, number) >= 0)
        number.insert(0, "0");
    return number;
}

// A float as the shortest text that reads back to the same bits; raw bits when none does.
std::string floatSpelling(uint32_t bits) {
    // NaN is never spelled as text, since its bits need not survive the round trip; such words go
    // to hexWord.
    const float number = std::bit_cast<float>(bits);
    if (!std::isnan(number)) {
        char text[64];
        // to_chars without a format gives the shortest text that reads back as the same float; the
        // parseFloat check also confirms this holds for parseFloat, which can tell -0 from 0.
        const auto [end, ec] = std::to_chars(text, text + sizeof text, number);
        const std::string written(text, end);
        const std::optional<float> back = parseFloat(written);
        if (ec == std::errc() && back && std::bit_cast<uint32_t>(*back) == bits)
            return written;
    }
    return hexWord(bits);
}

// A plug's value as a step writes it: by the plug's datatype, raw bits when
// that would not read back to the same word.
std::string valueSpelling(const Plug &plug, uint32_t word) {
    // A bool is spelled true or false only for words 0 and 1; other words print as signed
    // decimals. If parsePlugValue for this plug would not return the very same word (for example 2
    // on a bool plug), the raw bits are used instead.
    std::string text;
    if (plug.datatype == DT_FLOAT)
        text = floatSpelling(word);
    else if (plug.datatype == DT_BOOL && word <= 1)
        text = word == 1 ? "true" : "false";
    else
        text = decimal(static_cast<int32_t>(word));
    std::string error;
    const std::optional<uint32_t> back = parsePlugValue(plug, text, error);
    return back && *back == word ? text : hexWord(word);
}

// Opcodes outside 0..255 print as decimals; parseOpcode tries a decimal first, so these read back
// too.
std::string opcodeName(Half half, int32_t opcode) {
    if (opcode < 0 || opcode >= namedOpcodes)
        return decimal(opcode);
    return half == Half::Gui ? guiOpName(opcode) : audioOpName(opcode);
}

// The decimal form wins over names; otherwise each named opcode of the half is compared in turn,
// so a name used by two opcodes resolves to the lower one.
std::optional<int32_t> parseOpcode(Half half, std::string_view text) {
    if (const std::optional<int32_t> number = parseDecimal(text))
        return number;
    for (int32_t opcode = 0; opcode < namedOpcodes; ++opcode)
        if (opcodeName(half, opcode) == text)
            return opcode;
    return std::nullopt;
}

// Splits on spaces only; runs of spaces yield no empty words. When no further space exists, find
// returns npos and min clamps the end to the text's size.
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

// Exact, lowercase match only.
std::optional<Half> parseHalf(std::string_view text) {
    if (text == "gui")
        return Half::Gui;
    if (text == "audio")
        return Half::Audio;
    return std::nullopt;
}

// isfinite rejects NaN and both infinities; the range 1 to 1e6 is inclusive at both ends.
bool validSampleRate(float rate) noexcept {
    return std::isfinite(rate) && rate >= 1.0f && rate <= 1.0e6f;
}

// Why a well-behaved host would not make this dispatcher call; empty when it would.
std::string misbehaviour(const Action &action, const std::vector<Plug> *plugs) {
    if (action.half == Half::Gui) {
        if (action.opcode == GUI_OP_CLOSE)
            return "a GUI object is closed by 'recreate gui', not by an opcode";
        if (action.opcode == GUI_OP_AUDIO_MESSAGE)
            return "a text from the audio side is sent by 'message TEXT', not by an opcode";
        if (action.opcode == GUI_OP_PLUG_CHANGED && plugs != nullptr &&
            (action.index < 0 || static_cast<size_t>(action.index) >= plugs->size()))
            return "GUI_OP_PLUG_CHANGED names plug " + decimal(action.index) + ", which does not exist";
        return {};
    }
    if (action.opcode == AUDIO_OP_OPEN || action.opcode == AUDIO_OP_CLOSE)
        return "an audio object is opened and closed by 'recreate audio', not by an opcode";
    if (action.opcode == AUDIO_OP_SET_BLOCK_SIZE && (action.value < 1 || action.value > mostBlockSize))
        return "a block size is from 1 to " + decimal(mostBlockSize);
    if (action.opcode == AUDIO_OP_SET_SAMPLE_RATE && !validSampleRate(std::bit_cast<float>(action.optBits)))
        return "a sample rate (OPT) is from 1 to 1e+06";
    return {};
}

// The same call made well-behaved, by the least change.
Action wellBehaved(Action action, const std::vector<Plug> &plugs) {
    if (action.half == Half::Gui) {
        if (action.opcode == GUI_OP_CLOSE || action.opcode == GUI_OP_AUDIO_MESSAGE)
            action.opcode = GUI_OP_12;
        if (action.opcode == GUI_OP_PLUG_CHANGED && !misbehaviour(action, &plugs).empty()) {
            if (plugs.empty())
                action.opcode = GUI_OP_11;
            else
                action.index = static_cast<int32_t>(static_cast<uint32_t>(action.index) % plugs.size());
        }
        return action;
    }
    if (action.opcode == AUDIO_OP_OPEN || action.opcode == AUDIO_OP_CLOSE)
        action.opcode = AUDIO_OP_SET_SAMPLE_RATE;
    if (action.opcode == AUDIO_OP_SET_BLOCK_SIZE)
        action.value = 1 + static_cast<int32_t>(static_cast<uint32_t>(action.value) % mostBlockSize);
    if (action.opcode == AUDIO_OP_SET_SAMPLE_RATE && !validSampleRate(std::bit_cast<float>(action.optBits)))
        action.optBits = std::bit_cast<uint32_t>(48000.0f);
    return action;
}

// An '=' must be present and not first, so the plug part is never empty. Without a plug list the
// step keeps only its texts, and the plug number and value word are left unresolved.
std::optional<Action> parseSetOrList(bool isSet, std::string_view operand, const std::vector<Plug> *plugs,
                                     std::string &error) {
    const size_t equals = operand.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        error = std::string("expected PLUG=") + (isSet ? "VALUE" : "TEXT") +
                " (quote a name with spaces: \"set Input 2=0\")";
        return std::nullopt;
    }
    Action action;
    action.kind = isSet ? Action::Kind::Set : Action::Kind::List;
    action.plugText = operand.substr(0, equals);
    (isSet ? action.valueText : action.content) = operand.substr(equals + 1);
    if (plugs == nullptr)
        return action;
    // A plug by name first, then by number.
    int32_t plug = plugNamed(*plugs, action.plugText);
    // A plug number must be all digits with nothing after them, with no sign, and less than the
    // plug count; leading zeros are allowed, matching plugSpelling.
    if (plug < 0) {
        size_t number = 0;
        const std::string &name = action.plugText;
        const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (ec == std::errc() && end == name.data() + name.size() && number < plugs->size())
            plug = static_cast<int32_t>(number);
    }
    // The error lists every plug as number and quoted name, or "none", so a bad step shows what it
    // could have named.
    if (plug < 0) {
        std::string known;
        for (size_t i = 0; i < plugs->size(); ++i)
            known += (i == 0 ? "" : ", ") + std::to_string(i) + " \"" + (*plugs)[i].name + "\"";
        error = "no plug named or numbered '" + action.plugText +
                "' (plugs: " + (known.empty() ? "none" : known) + ")";
        return std::nullopt;
    }
    action.plug = plug;
    if (isSet) {
        const std::optional<uint32_t> word =
            parsePlugValue((*plugs)[static_cast<size_t>(plug)], action.valueText, error);
        if (!word)
            return std::nullopt;
        action.word = *word;
    }
    return action;
}

// One to three decimals; missing ones stay zero, the same as text() leaving trailing zeros out.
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

// Two to five words: half, opcode, then optional index, value and OPT, each defaulting to 0. OPT
// is first tried as raw bits 0x..., then as a float, matching floatSpelling's two forms. A step
// that misbehaviour objects to is refused with its reason as the error.
std::optional<Action> parseOpcodeStep(std::string_view operand, const std::vector<Plug> *plugs,
                                      std::string &error) {
    const std::vector<std::string_view> parts = words(operand);
    const char *const expected = "expected opcode gui|audio OPCODE [INDEX [VALUE [OPT]]]: OPCODE a name or a "
                                 "number, INDEX and VALUE decimals, OPT a float or raw bits 0x...";
    std::optional<Half> half = parts.size() >= 2 && parts.size() <= 5 ? parseHalf(parts[0]) : std::nullopt;
    std::optional<int32_t> opcode = half ? parseOpcode(*half, parts[1]) : std::nullopt;
    std::optional<int32_t> index = parts.size() > 2 ? parseDecimal(parts[2]) : 0;
    std::optional<int32_t> value = parts.size() > 3 ? parseDecimal(parts[3]) : 0;
    std::optional<uint32_t> optBits = 0;
    if (parts.size() > 4) {
        optBits = parseRawWord(parts[4]);
        if (!optBits)
            if (const std::optional<float> opt = parseFloat(parts[4]))
                optBits = std::bit_cast<uint32_t>(*opt);
    }
    if (!opcode || !index || !value || !optBits) {
        error = expected;
        return std::nullopt;
    }
    Action action = Action::dispatch(*half, *opcode, *index, *value, *optBits);
    error = misbehaviour(action, plugs);
    if (!error.empty())
        return std::nullopt;
    return action;
}

} // namespace

// Order matters: the audio object opens first, the GUI object is initialised, and only then are
// texts the audio object sent handed over, so they reach an initialised GUI object.
void setUpSession(Host &host, const Session &session) {
    session.audio->open();
    session.gui->initialise();
    host.deliverMessages();
}

// Four bytes, most significant first: bytes 01 02 03 04 give 0x01020304.
uint32_t ActionBytes::word() noexcept {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
        w = w << 8 | byte();
    return w;
}

// The length byte modulo limit + 1 gives 0..limit characters, fewer if the bytes run out. With
// limit 8 and a length byte of 20, 20 % 9 = 2 characters are read.
std::string ActionBytes::text(size_t limit) {
    std::string text;
    for (size_t n = byte() % (limit + 1); n > 0 && !empty(); --n)
        text += static_cast<char>(byte() | 1); // no null inside: it would end the text
    return text;
}

// plug must index plugs: it is looked up for both spellings without a check.
Action Action::set(const std::vector<Plug> &plugs, int32_t plug, uint32_t word) {
    Action action;
    action.kind = Kind::Set;
    action.plug = plug;
    action.plugText = plugSpelling(plugs, plug);
    action.word = word;
    action.valueText = valueSpelling(plugs[static_cast<size_t>(plug)], word);
    return action;
}

Action Action::list(const std::vector<Plug> &plugs, int32_t plug, std::string text) {
    Action action;
    action.kind = Kind::List;
    action.plug = plug;
    action.plugText = plugSpelling(plugs, plug);
    action.content = std::move(text);
    return action;
}

Action Action::message(std::string text) {
    Action action;
    action.kind = Kind::Message;
    action.content = std::move(text);
    return action;
}

Action Action::process(int32_t blocks) {
    Action action;
    action.kind = Kind::Process;
    action.blocks = blocks;
    return action;
}

Action Action::event(int32_t type, int32_t int1, int32_t int2) {
    Action action;
    action.kind = Kind::Event;
    action.eventType = type;
    action.int1 = int1;
    action.int2 = int2;
    return action;
}

Action Action::dispatch(Half half, int32_t opcode, int32_t index, int32_t value, uint32_t optBits) {
    Action action;
    action.kind = Kind::Opcode;
    action.half = half;
    action.opcode = opcode;
    action.index = index;
    action.value = value;
    action.optBits = optBits;
    return action;
}

Action Action::recreate(Half half) {
    Action action;
    action.kind = Kind::Recreate;
    action.half = half;
    return action;
}

// Written so that parse reads the same step back.
std::string Action::text() const {
    const char *const halfName = half == Half::Gui ? "gui" : "audio";
    switch (kind) {
    case Kind::Set:
        return "set " + plugText + "=" + valueText;
    case Kind::List:
        return "list " + plugText + "=" + content;
    case Kind::Message:
        return "message " + content;
    case Kind::Process:
        return "process " + decimal(blocks);
    case Kind::Event: {
        // Trailing zeros are left out: they are what a shorter step means.
        std::string text = "event " + decimal(eventType);
        if (int1 != 0 || int2 != 0)
            text += " " + decimal(int1);
        if (int2 != 0)
            text += " " + decimal(int2);
        return text;
    }
    case Kind::Opcode: {
        std::string text = std::string("opcode ") + halfName + " " + opcodeName(half, opcode);
        // Trailing zero arguments are left out, but any argument before a non-zero one is kept:
        // index 0, value 5 and OPT 0 give "opcode gui NAME 0 5".
        const int shown = optBits != 0 ? 3 : value != 0 ? 2 : index != 0 ? 1 : 0;
        if (shown >= 1)
            text += " " + decimal(index);
        if (shown >= 2)
            text += " " + decimal(value);
        if (shown >= 3)
            text += " " + floatSpelling(optBits);
        return text;
    }
    case Kind::Recreate:
        return std::string("recreate ") + halfName;
    }
    return {};
}

// The keyword is everything up to the first space, and the operand is everything after it, spaces
// included.
std::optional<Action> Action::parse(std::string_view text, const std::vector<Plug> *plugs,
                                    std::string &error) {
    const size_t space = text.find(' ');
    const std::string_view keyword = text.substr(0, space);
    const std::string_view operand =
        space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (keyword == "set" || keyword == "list")
        return parseSetOrList(keyword == "set", operand, plugs, error);
    if (keyword == "message")
        return message(std::string(operand));
    if (keyword == "process") {
        // A leading '+' is refused before parseDecimal sees it; the count must be from 1 to
        // mostBlocks.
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
        return parseOpcodeStep(operand, plugs, error);
    if (keyword == "recreate") {
        if (const std::optional<Half> half = parseHalf(operand))
            return recreate(*half);
        error = "expected recreate gui or recreate audio";
        return std::nullopt;
    }
    error = "a step begins with set, list, message, process, event, opcode or recreate";
    return std::nullopt;
}

// The same seven keywords parse dispatches on.
bool Action::isKeyword(std::string_view word) noexcept {
    for (const std::string_view keyword :
         {"set", "list", "message", "process", "event", "opcode", "recreate"})
        if (word == keyword)
            return true;
    return false;
}

// A draw out of 100 picks the kind: 0-35 set, 36-44 list, 45-53 message, 54-62 GUI opcode, 63-71
// process, 72-80 audio opcode, 81-87 initialise again, 88-95 event, 96-99 recreate.
Action Action::random(std::mt19937_64 &random, const std::vector<Plug> &plugs, const ValueDraws &values) {
    const auto pick = [&](uint64_t n) { return static_cast<size_t>(random() % n); };
    const auto anyPlug = [&] { return static_cast<int32_t>(pick(plugs.size())); };
    size_t choice = pick(100);
    // Moving the draw to 63 keeps anyPlug, which takes a remainder by the plug count, from being
    // called with no plugs.
    if (plugs.empty() && choice < 45)
        choice = 63;   // no plug to set or give a list: process instead
    if (choice < 36) { // a plug value
        const int32_t plug = anyPlug();
        return set(plugs, plug, values.draw(random, plugs, plug));
    }
    if (choice < 45) { // a list text, well or badly formed, huge, or the author's
        const int32_t plug = anyPlug();
        // Of 20 draws, 9 pick a fixed text, 1 a list of 1024 to 16384 items, 1 the author's text,
        // and the rest random characters; when authorText gives nothing, draw 10 also falls
        // through to random characters.
        const size_t kind = pick(20);
        if (kind < 9)
            return list(plugs, plug, listTexts[pick(std::size(listTexts))]);
        if (kind == 9)
            return list(plugs, plug, repeatedList(size_t{1} << (10 + pick(5)), pick(2) == 0 ? "x" : "x=7"));
        if (kind == 10)
            if (std::optional<std::string> text = values.authorText(random))
                return list(plugs, plug, std::move(*text));
        const char alphabet[] = "range,=- 0123456789abc\t\xFF";
        std::string text;
        // Up to 23 characters; the size minus one leaves out the array's terminating null.
        for (size_t n = pick(24); n > 0; --n)
            text += alphabet[pick(std::size(alphabet) - 1)];
        return list(plugs, plug, text);
    }
    if (choice < 54) { // a text from the audio side
        if (pick(8) == 0)
            if (std::optional<std::string> text = values.authorText(random))
                return message(std::move(*text));
        return message(messageTexts[pick(std::size(messageTexts))]);
    }
    if (choice < 63) { // any GUI opcode but close, with arguments of every kind
        const auto opcode = static_cast<int32_t>(pick(16));
        // One time in three the index is any 32-bit number; otherwise it is 0..plugs.size()+1,
        // reaching one past the last plug, which wellBehaved folds for GUI_OP_PLUG_CHANGED.
        const auto index = static_cast<int32_t>(pick(3) == 0 ? random() : pick(plugs.size() + 2));
        const auto value = static_cast<int32_t>(random());
        return wellBehaved(
            dispatch(Half::Gui, opcode, index, value, interestingWords[pick(std::size(interestingWords))]),
            plugs);
    }
    if (choice < 72) // processing
        return process(static_cast<int32_t>(1 + pick(3)));
    if (choice < 81) { // any audio opcode but open and close
        const auto opcode = static_cast<int32_t>(pick(16));
        const auto index = static_cast<int32_t>(pick(4)) - 1;
        const auto value = static_cast<int32_t>(pick(512));
        const float rates[] = {44100.0f, 48000.0f, 96000.0f, 1.0f};
        return wellBehaved(
            dispatch(Half::Audio, opcode, index, value, std::bit_cast<uint32_t>(rates[pick(4)])), plugs);
    }
    if (choice < 88) // initialise again
        return dispatch(Half::Gui, GUI_OP_INITIALISE, 1);
    if (choice < 96) { // an event
        const int32_t types[] = {EVENT_PIN_STATUS, EVENT_TYPE_2, EVENT_CALLBACK, 1, 3, -1};
        const int32_t ints[] = {0, 1, 2, -1, 65535, INT32_MIN};
        const auto type = types[pick(std::size(types))];
        return event(type, ints[pick(std::size(ints))], pick(2) == 0 ? static_cast<int32_t>(random()) : 0);
    }
    return recreate(pick(2) == 0 ? Half::Gui : Half::Audio);
}

// Each value is read in its own statement where the order matters, since the order in which
// function arguments are evaluated is unspecified; this keeps the mapping from bytes to steps
// fixed. A choice byte modulo 10 picks the kind; with no plugs, set and list become process.
Action Action::fromBytes(ActionBytes &bytes, const std::vector<Plug> &plugs) {
    const auto anyPlug = [&] { return static_cast<int32_t>(bytes.byte() % plugs.size()); };
    uint8_t choice = bytes.byte() % 10;
    if (plugs.empty() && choice < 3)
        choice = 6;
    switch (choice) {
    case 0:
    case 1: {
        const int32_t plug = anyPlug();
        return set(plugs, plug, bytes.word());
    }
    case 2: {
        const int32_t plug = anyPlug();
        return list(plugs, plug, bytes.text(40));
    }
    case 3:
        return message(bytes.text(8));
    case 4: {
        const auto opcode = static_cast<int32_t>(bytes.byte() % 16);
        const auto index = static_cast<int32_t>(bytes.word());
        const auto value = static_cast<int32_t>(bytes.word());
        return wellBehaved(dispatch(Half::Gui, opcode, index, value, bytes.word()), plugs);
    }
    case 5: {
        const auto opcode = static_cast<int32_t>(bytes.byte() % 16);
        const auto index = static_cast<int32_t>(bytes.byte()) - 1;
        const auto value = static_cast<int32_t>(bytes.word());
        return wellBehaved(dispatch(Half::Audio, opcode, index, value, bytes.word()), plugs);
    }
    case 6:
        return process(1 + bytes.byte() % 3);
    case 7: {
        const auto type = static_cast<int32_t>(bytes.byte());
        const auto int1 = static_cast<int32_t>(bytes.word());
        return event(type, int1, static_cast<int32_t>(bytes.word()));
    }
    case 8:
        return dispatch(Half::Gui, GUI_OP_INITIALISE, bytes.byte() & 1);
    default:
        return recreate((bytes.byte() & 1) != 0 ? Half::Audio : Half::Gui);
    }
}

// Returns false when either object is missing, including after a recreate that produced none. gui
// and audio are references into the session, so a recreate replaces them there.
bool Action::perform(Host &host, Session &session) const {
    GuiObject *&gui = session.gui;
    AudioObject *&audio = session.audio;
    if (gui == nullptr || audio == nullptr)
        return false;
    switch (kind) {
    case Kind::Set:
        gui->setPlugWord(plug, word);
        break;
    case Kind::List:
        // The new list is stored, then the GUI object is told that plug changed.
        gui->setPlugEnumList(plug, widen(content));
        gui->dispatch(GUI_OP_PLUG_CHANGED, plug);
        break;
    case Kind::Message:
        gui->audioMessage(0, 2, content);
        break;
    case Kind::Process:
        audio->process(blocks);
        // Texts the audio object sent while processing reach the paired GUI object before the next
        // step.
        host.deliverMessages();
        break;
    case Kind::Event:
        audio->sendEvent(AudioEvent{0, eventType, int1, int2, 0, 0});
        break;
    case Kind::Opcode: {
        const float opt = std::bit_cast<float>(optBits);
        if (half == Half::Gui) {
            // The GUI object is given 1024 zeroed bytes through ptr and the audio object a zeroed
            // PinProperties, so any opcode that writes through ptr has room to write.
            std::array<unsigned char, 1024> scratch{};
            gui->dispatch(opcode, index, value, scratch.data(), opt);
        } else {
            PinProperties room{};
            audio->dispatch(opcode, index, value, &room, opt);
        }
        break;
    }
    case Kind::Recreate:
        if (half == Half::Gui) {
            gui->close();
            gui = host.createGui();
            // Pairing happens before the null check, so if creation fails the audio object holds
            // null instead of the closed GUI object.
            audio->pairWith(gui);
            if (gui == nullptr)
                return false;
            gui->initialise();
        } else {
            // The old audio object is closed before its replacement is made, then the new one is
            // paired with the current GUI object and opened, as setUpSession does.
            audio->close();
            audio = host.createAudio();
            if (audio == nullptr)
                return false;
            audio->pairWith(gui);
            audio->open();
        }
        host.deliverMessages();
        break;
    }
    return true;
}

} // namespace nwhost
