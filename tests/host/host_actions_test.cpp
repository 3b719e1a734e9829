// The host's actions: each is written as a step of `modhost run` and read
// back as the same action, the random walk's and the fuzzer's too, and a step
// a well-behaved host would not take is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <ostream>
#include <random>
#include <set>
#include <vector>

#include "host_actions.h"
#include "pin_properties.h"

namespace nwhost {
// gtest finds this through argument-dependent lookup in nwhost, so a failing comparison prints the
// action as its quoted step text.
void PrintTo(const Action &action, std::ostream *out) {
    *out << '\'' << action.text() << '\'';
}
} // namespace nwhost

namespace {

using nwhost::Action;
using nwhost::Side;

nwhost::Plug plug(int32_t datatype, const char *name, const char16_t *list = u"") {
    // Every plug made here is an input. Only the datatype, the name and the enumeration list vary.
    nwhost::Plug made;
    made.datatype = datatype;
    made.direction = DIR_IN;
    made.name = name;
    made.enumList = list;
    return made;
}

// Names a step can use, and names it cannot: one taken twice, one with '=',
// none, and none where another plug is named by its number.
const std::vector<nwhost::Plug> plugs = {plug(DT_FLOAT, "Gain"), plug(DT_INT, "Count"),
                                         plug(DT_BOOL, "On"),    plug(DT_ENUM, "Mode", u"Low=-1,Mid,High=10"),
                                         plug(DT_FLOAT, "Gain"), plug(DT_INT, "a=b"),
                                         plug(DT_INT, ""),       plug(DT_INT, "8"),
                                         plug(DT_INT, "")};

// Gives the IEEE-754 bits of a float, the word form that set actions carry.
uint32_t bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

struct TextCase {
    Action action;
    std::string text;
};

// A step read and bound to the plugs, as modhost run takes it.
std::optional<Action> readAction(const std::string &text, const std::vector<nwhost::Plug> &with, std::string &error) {
    // A step is parsed first and then bound to the plug list. A failure at either stage gives
    // nullopt, with the reason in error.
    std::optional<Action> action = Action::parse(text, error);
    if (action && !action->resolve(with, error))
        return std::nullopt;
    return action;
}

class ActionText : public testing::TestWithParam<TextCase> {};

// The text must match exactly, and the text read back must equal the original action.
TEST_P(ActionText, IsAStepThatReadsBackAsTheSameAction) {
    const TextCase &c = GetParam();
    EXPECT_EQ(c.action.text(), c.text);
    std::string error;
    const std::optional<Action> back = readAction(c.text, plugs, error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(*back, c.action);
}

// Plugs 4, 5, 6 and 8 are written by number because their names are taken twice, contain '=' or
// are empty. Plug 7's name is "8", so plug 8 is written "08" to stay distinct from it. Float
// values are shown as numbers except NaNs, which stay in hex. Trailing zero event arguments are
// dropped.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ActionText,
    testing::Values(
        TextCase{Action::set(plugs, 0, bits(0.5f)), "set Gain=0.5"},
        TextCase{Action::set(plugs, 0, 0x7F800001), "set Gain=0x7F800001"},
        TextCase{Action::set(plugs, 0, 0xFF800000), "set Gain=-inf"},
        TextCase{Action::set(plugs, 0, 0x80000000), "set Gain=-0"},
        TextCase{Action::set(plugs, 0, 0x7149F2CA), "set Gain=1e+30"},
        TextCase{Action::set(plugs, 1, 0xFFFFFFFF), "set Count=-1"},
        TextCase{Action::set(plugs, 2, 1), "set On=true"}, TextCase{Action::set(plugs, 2, 5), "set On=5"},
        TextCase{Action::set(plugs, 3, 10), "set Mode=10"}, TextCase{Action::set(plugs, 4, 0), "set 4=0"},
        TextCase{Action::set(plugs, 5, 7), "set 5=7"},
        TextCase{Action::set(plugs, 6, 0x80000000), "set 6=-2147483648"},
        TextCase{Action::set(plugs, 7, 1), "set 8=1"}, TextCase{Action::set(plugs, 8, 1), "set 08=1"},
        TextCase{Action::list(plugs, 3, "range 0,127"), "list Mode=range 0,127"},
        TextCase{Action::list(plugs, 1, "a=1=2,b="), "list Count=a=1=2,b="},
        TextCase{Action::list(plugs, 1, ""), "list Count="},
        TextCase{Action::message("Open it"), "message Open it"}, TextCase{Action::message(""), "message "},
        TextCase{Action::process(3), "process 3"}, TextCase{Action::event(EVENT_TYPE_2), "event 2"},
        TextCase{Action::event(EVENT_PIN_STATUS, 1), "event 0 1"},
        TextCase{Action::event(EVENT_CALLBACK, 0, -7), "event 21 0 -7"},
        TextCase{Action::dispatch(Side::Gui, GUI_OP_INITIALISE, 1), "opcode gui GUI_OP_INITIALISE 1"},
        TextCase{Action::dispatch(Side::Gui, GUI_OP_PLUG_CHANGED, 6), "opcode gui GUI_OP_PLUG_CHANGED 6"},
        TextCase{Action::dispatch(Side::Gui, GUI_OP_12, 0, -5, 0x7FC00000),
                 "opcode gui GUI_OP_12 0 -5 0x7FC00000"},
        TextCase{Action::dispatch(Side::Audio, AUDIO_OP_GET_PIN_PROPERTIES, -1),
                 "opcode audio AUDIO_OP_GET_PIN_PROPERTIES -1"},
        TextCase{Action::dispatch(Side::Audio, AUDIO_OP_SET_SAMPLE_RATE, 0, 0, bits(48000.0f)),
                 "opcode audio AUDIO_OP_SET_SAMPLE_RATE 0 0 48000"},
        TextCase{Action::dispatch(Side::Audio, AUDIO_OP_SET_BLOCK_SIZE, 0, 256),
                 "opcode audio AUDIO_OP_SET_BLOCK_SIZE 0 256"},
        TextCase{Action::dispatch(Side::Audio, 300), "opcode audio 300"},
        TextCase{Action::recreate(Side::Gui), "recreate gui"},
        TextCase{Action::recreate(Side::Audio), "recreate audio"}));

struct SpellingCase {
    std::string text;
    Action action;
};

class OtherSpelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(OtherSpelling, MeansTheSameAction) {
    std::string error;
    const std::optional<Action> read = readAction(GetParam().text, plugs, error);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(*read, GetParam().action);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, OtherSpelling,
    testing::Values(
        SpellingCase{"opcode gui 7 3", Action::dispatch(Side::Gui, GUI_OP_PLUG_CHANGED, 3)},
        SpellingCase{"opcode  audio   6  +1", Action::dispatch(Side::Audio, AUDIO_OP_GET_PIN_PROPERTIES, 1)},
        SpellingCase{"opcode gui GUI_OP_3 0 0 1.0", Action::dispatch(Side::Gui, GUI_OP_3, 0, 0, 0x3F800000)},
        SpellingCase{"event 2 0 0", Action::event(EVENT_TYPE_2)},
        SpellingCase{"process 0012", Action::process(12)}));

struct RefusedCase {
    std::string text;
    std::string why; // a piece of the reason
};

class RefusedStep : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedStep, IsNoActionAndSaysWhy) {
    std::string error;
    EXPECT_FALSE(readAction(GetParam().text, plugs, error).has_value());
    // Only part of the reason is checked, so each case names just what must appear.
    EXPECT_THAT(error, testing::HasSubstr(GetParam().why));
}

// Opening and closing an object go through recreate, and a message goes through message TEXT,
// rather than a raw opcode. A plug-changed report must name an existing plug. A block size of 0, a
// NaN sample rate and a missing sample rate are refused.
INSTANTIATE_TEST_SUITE_P(
    NotWhatAWellBehavedHostDoes, RefusedStep,
    testing::Values(RefusedCase{"opcode gui GUI_OP_CLOSE", "recreate gui"},
                    RefusedCase{"opcode gui 6", "message TEXT"},
                    RefusedCase{"opcode gui GUI_OP_PLUG_CHANGED 9", "plug 9, which does not exist"},
                    RefusedCase{"opcode gui GUI_OP_PLUG_CHANGED -1", "plug -1, which does not exist"},
                    RefusedCase{"opcode audio AUDIO_OP_OPEN", "recreate audio"},
                    RefusedCase{"opcode audio 1", "recreate audio"},
                    RefusedCase{"opcode audio AUDIO_OP_SET_BLOCK_SIZE 0 0", "block size"},
                    RefusedCase{"opcode audio AUDIO_OP_SET_SAMPLE_RATE 0 0 nan", "sample rate"},
                    RefusedCase{"opcode audio AUDIO_OP_SET_SAMPLE_RATE", "sample rate"}));

// Process counts run from 1 to 1000000, and both ends are tested just outside: 0 and 1000001.
// Every malformed opcode form, such as a wrong side, a missing or unknown opcode, too many
// arguments or a non-number, gets the same usage reason.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RefusedStep,
    testing::Values(
        RefusedCase{"opcode both 3", "expected opcode gui|audio"},
        RefusedCase{"opcode gui", "expected opcode gui|audio"},
        RefusedCase{"opcode gui GUI_OP_PLUG 1", "expected opcode gui|audio"},
        RefusedCase{"opcode gui 3 1 2 3 4", "expected opcode gui|audio"},
        RefusedCase{"opcode audio 2 0 0 fast", "expected opcode gui|audio"},
        RefusedCase{"event", "expected event TYPE"}, RefusedCase{"event 1 x", "expected event TYPE"},
        RefusedCase{"event 1 2 3 4", "expected event TYPE"},
        RefusedCase{"recreate", "expected recreate gui or recreate audio"},
        RefusedCase{"recreate plug", "expected recreate gui or recreate audio"},
        RefusedCase{"process 0", "from 1 to 1000000"}, RefusedCase{"process 1000001", "from 1 to 1000000"},
        RefusedCase{"set Nope=1", "no plug named or numbered 'Nope'"},
        RefusedCase{"set 9=1", "no plug named or numbered '9'"},
        RefusedCase{"set Gain=loud", "is not a float"}, RefusedCase{"set Gain", "expected PLUG=VALUE"},
        RefusedCase{"jump 3", "a step begins with set, list, message, process, event, opcode or recreate"}));

// Every action made from this source reads back from its text as itself; every
// kind of action is made.
template <typename Make>
void expectRoundTrips(const std::vector<nwhost::Plug> &with, size_t kinds, Make &&make) {
    std::set<Action::Kind> seen;
    // At most 20000 actions are made. A source that returns nullopt, such as the fuzzer input once
    // its bytes run out, ends the loop early.
    for (int n = 0; n < 20000; ++n) {
        const std::optional<Action> action = make();
        if (!action)
            break;
        seen.insert(action->kind);
        std::string error;
        const std::optional<Action> back = readAction(action->text(), with, error);
        ASSERT_TRUE(back.has_value()) << action->text() << ": " << error;
        ASSERT_EQ(*back, *action);
    }
    // Every kind must appear at least once, or the walk missed part of the action set.
    EXPECT_EQ(seen.size(), kinds);
}

TEST(RandomActions, ReadBackFromTheirTexts) {
    // A fixed seed makes the same actions on every run, so a failure can be repeated.
    std::mt19937_64 random(11);
    expectRoundTrips(plugs, 7, [&] { return std::optional(Action::random(random, plugs)); });
}

TEST(RandomActions, WithoutPlugsSetNoneAndGiveNoList) {
    std::mt19937_64 random(12);
    // With no plugs, set and list actions cannot be made, so only five kinds are expected.
    expectRoundTrips({}, 5, [&] { return std::optional(Action::random(random, {})); });
}

TEST(FuzzerActions, ReadBackFromTheirTexts) {
    std::mt19937_64 random(13);
    std::vector<uint8_t> bytes(200000);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>(random());
    // fromBytes consumes the bytes as it goes, and the loop stops once they are all used.
    nwhost::ActionBytes input(bytes.data(), bytes.size());
    expectRoundTrips(plugs, 7, [&]() -> std::optional<Action> {
        if (input.empty())
            return std::nullopt;
        return Action::fromBytes(input, plugs);
    });
}

} // namespace
