// Host actions drawn at random, for the validator's random walk and modhost
// fuzz, or decoded from bytes, for the coverage fuzzer: always ones that a
// well-behaved host may take.
#include "host_actions.h"

#include <bit>
#include <iterator>

#include "action_terms.h"

namespace nwhost {

using namespace action_terms;

namespace {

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
    std::string text;
    // Each item is followed by a comma, the last one too, so the text is exactly items times (item
    // size + 1) bytes, which the reserve covers at once; 16384 items of "x=7" come to 65536 bytes.
    text.reserve(items * (item.size() + 1));
    for (size_t i = 0; i < items; ++i)
        (text += item) += ',';
    return text;
}

const char *const messageTexts[] = {"O", "Open", "", "o", "xO", "OOOO"};

// The same call made well-behaved, by the least change.
Action wellBehaved(Action action, const std::vector<Plug> &plugs) {
    // On the GUI side, close and audio-message opcodes become GUI_OP_12, since those calls have
    // steps of their own. A plug-changed call naming no plug takes its index modulo the plug
    // count: index -1 with 3 plugs reads as 4294967295 % 3 = 0. With no plugs it becomes
    // GUI_OP_11.
    if (action.side == Side::Gui) {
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
    // Open and close go by 'recreate audio', so those opcodes become set-sample-rate, whose rate
    // the lines below then bring into range.
    if (action.opcode == AUDIO_OP_OPEN || action.opcode == AUDIO_OP_CLOSE)
        action.opcode = AUDIO_OP_SET_SAMPLE_RATE;
    if (action.opcode == AUDIO_OP_SET_BLOCK_SIZE)
        action.value = 1 + static_cast<int32_t>(static_cast<uint32_t>(action.value) % mostBlockSize);
    if (action.opcode == AUDIO_OP_SET_SAMPLE_RATE && !validSampleRate(std::bit_cast<float>(action.optBits)))
        action.optBits = std::bit_cast<uint32_t>(48000.0f);
    return action;
}

} // namespace

// The first byte lands highest: bytes 01 02 03 04 give 0x01020304. Once the input is used up, each
// missing byte counts as 0.
uint32_t ActionBytes::word() noexcept {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
        w = w << 8 | byte();
    return w;
}

// The first byte picks a length from 0 to limit: byte 100 with limit 40 gives 100 % 41 = 18. The
// text comes out shorter if the input ends first. Setting the low bit keeps nulls out, so no
// character has an even code.
std::string ActionBytes::text(size_t limit) {
    std::string text;
    for (size_t n = byte() % (limit + 1); n > 0 && !empty(); --n)
        text += static_cast<char>(byte() | 1); // no null inside: it would end the text
    return text;
}

Action Action::random(std::mt19937_64 &random, const std::vector<Plug> &plugs, const ValueDraws &values) {
    const auto pick = [&](uint64_t n) { return static_cast<size_t>(random() % n); };
    const auto anyPlug = [&] { return static_cast<int32_t>(pick(plugs.size())); };
    // One draw from 0..99 picks the kind: 0–35 set, 36–44 list, 45–53 message, 54–62 GUI opcode,
    // 63–71 process, 72–80 audio opcode, 81–87 initialise, 88–95 event, 96–99 recreate.
    size_t choice = pick(100);
    // Set and list need a plug index, and pick(0) would take a modulo by zero, so without plugs
    // those draws become processing.
    if (plugs.empty() && choice < 45)
        choice = 63;   // no plug to set or give a list: process instead
    if (choice < 36) { // a plug value
        const int32_t plug = anyPlug();
        return set(plugs, plug, values.draw(random, plugs, plug));
    }
    if (choice < 45) { // a list text, well or badly formed, huge, or the author's
        const int32_t plug = anyPlug();
        // Of 20 kinds, 0–8 take a fixed list text and 9 a huge repeated list. Kind 10 takes the
        // author's text when `values` has one. Kind 10 without an author text falls through to the
        // random text below, as do kinds 11–19.
        const size_t kind = pick(20);
        if (kind < 9)
            return list(plugs, plug, listTexts[pick(std::size(listTexts))]);
        if (kind == 9)
            return list(plugs, plug, repeatedList(size_t{1} << (10 + pick(5)), pick(2) == 0 ? "x" : "x=7"));
        if (kind == 10)
            if (std::optional<std::string> text = values.authorText(random))
                return list(plugs, plug, std::move(*text));
        // Drawing from size - 1 characters leaves out the array's terminating null. Up to 23
        // characters mix range words, separators, digits, a tab and byte 0xFF.
        const char alphabet[] = "range,=- 0123456789abc\t\xFF";
        std::string text;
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
        // One draw in three takes a whole random word as the index. Otherwise the index is
        // 0..plugs+1, so the two indices just past the last plug come up too; wellBehaved then
        // brings a plug-changed index into range.
        const auto index = static_cast<int32_t>(pick(3) == 0 ? random() : pick(plugs.size() + 2));
        const auto value = static_cast<int32_t>(random());
        return wellBehaved(
            dispatch(Side::Gui, opcode, index, value, interestingWords[pick(std::size(interestingWords))]),
            plugs);
    }
    if (choice < 72) // processing
        return process(static_cast<int32_t>(1 + pick(3)));
    if (choice < 81) { // any audio opcode but open and close
        const auto opcode = static_cast<int32_t>(pick(16));
        // The index runs from -1 to 2 and the value from 0 to 511; the rates include 1.0, the
        // lowest rate validSampleRate accepts.
        const auto index = static_cast<int32_t>(pick(4)) - 1;
        const auto value = static_cast<int32_t>(pick(512));
        const float rates[] = {44100.0f, 48000.0f, 96000.0f, 1.0f};
        return wellBehaved(
            dispatch(Side::Audio, opcode, index, value, std::bit_cast<uint32_t>(rates[pick(4)])), plugs);
    }
    if (choice < 88) // initialise again
        return dispatch(Side::Gui, GUI_OP_INITIALISE, 1);
    if (choice < 96) { // an event
        // The named event types are mixed with the plain numbers 1, 3 and -1, and int1 takes edge
        // values such as 65535 and INT32_MIN.
        const int32_t types[] = {EVENT_PIN_STATUS, EVENT_TYPE_2, EVENT_CALLBACK, 1, 3, -1};
        const int32_t ints[] = {0, 1, 2, -1, 65535, INT32_MIN};
        const auto type = types[pick(std::size(types))];
        return event(type, ints[pick(std::size(ints))], pick(2) == 0 ? static_cast<int32_t>(random()) : 0);
    }
    // The remaining 4 draws of 100.
    return recreate(pick(2) == 0 ? Side::Gui : Side::Audio);
}

Action Action::fromBytes(ActionBytes &bytes, const std::vector<Plug> &plugs) {
    const auto anyPlug = [&] { return static_cast<int32_t>(bytes.byte() % plugs.size()); };
    // The first byte % 10 picks the kind: 0 and 1 set, 2 list, 3 message, 4 GUI opcode, 5 audio
    // opcode, 6 process, 7 event, 8 initialise, 9 recreate. Without plugs, 0–2 become process,
    // since anyPlug would take a modulo by zero.
    uint8_t choice = bytes.byte() % 10;
    if (plugs.empty() && choice < 3)
        choice = 6;
    switch (choice) {
    case 0:
    case 1: {
        const int32_t plug = anyPlug();
        // The value is four raw bytes, not a draw shaped by the plug's datatype.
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
        return wellBehaved(dispatch(Side::Gui, opcode, index, value, bytes.word()), plugs);
    }
    case 5: {
        const auto opcode = static_cast<int32_t>(bytes.byte() % 16);
        // The index is one byte minus one, so -1..254.
        const auto index = static_cast<int32_t>(bytes.byte()) - 1;
        const auto value = static_cast<int32_t>(bytes.word());
        return wellBehaved(dispatch(Side::Audio, opcode, index, value, bytes.word()), plugs);
    }
    case 6:
        return process(1 + bytes.byte() % 3);
    case 7: {
        // Any byte from 0 to 255 is the event type, not just the random walk's fixed list.
        const auto type = static_cast<int32_t>(bytes.byte());
        const auto int1 = static_cast<int32_t>(bytes.word());
        return event(type, int1, static_cast<int32_t>(bytes.word()));
    }
    case 8:
        // The next byte's low bit gives an initialise value of 0 or 1.
        return dispatch(Side::Gui, GUI_OP_INITIALISE, bytes.byte() & 1);
    default:
        return recreate((bytes.byte() & 1) != 0 ? Side::Audio : Side::Gui);
    }
}

} // namespace nwhost
