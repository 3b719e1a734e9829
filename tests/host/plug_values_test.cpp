// How the host shows plug values and reads the values a user types.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "call_log.h"
#include "pin_properties.h"
#include "plug_values.h"

namespace {

nwhost::Plug plugOf(int32_t datatype, const char16_t *list = u"") {
    // Only the datatype and the list matter for parsing and showing a value. The other fields keep
    // their defaults.
    nwhost::Plug plug;
    plug.datatype = datatype;
    plug.enumList = list;
    return plug;
}

struct ValueCase {
    int32_t datatype;
    const char16_t *list;
    std::string typed;
    uint32_t word;     // what the typed text must give
    std::string shown; // how that word is then shown
};

class PlugValues : public testing::TestWithParam<ValueCase> {};

TEST_P(PlugValues, ReadAndShownByDatatype) {
    const ValueCase &c = GetParam();
    nwhost::Plug plug = plugOf(c.datatype, c.list);
    std::string error;
    // The typed text must give the word, and the word then decides the text shown. The two
    // functions are checked together.
    const std::optional<uint32_t> word = nwhost::parsePlugValue(plug, c.typed, error);
    ASSERT_TRUE(word.has_value()) << error;
    EXPECT_EQ(*word, c.word) << std::hex << *word;
    plug.word = *word;
    EXPECT_EQ(nwhost::formatPlugValue(plug), c.shown);
}

// Typed hex is taken as raw bits. A NaN, or a bool other than 0 or 1, is shown with its hex bits
// appended. An enum accepts a list name or a number, and it shows the item's name, "no item", or
// nothing when the list is empty. A DT_AUDIO word is shown only in hex.
INSTANTIATE_TEST_SUITE_P(
    Datatypes, PlugValues,
    testing::Values(
        ValueCase{DT_FLOAT, u"", "2.5", 0x40200000, "2.5"},
        ValueCase{DT_FLOAT, u"", "+0.1", 0x3DCCCCCD, "0.1"},
        ValueCase{DT_FLOAT, u"", "1e30", 0x7149F2CA, "1e+30"},
        ValueCase{DT_FLOAT, u"", "-0", 0x80000000, "-0"},
        ValueCase{DT_FLOAT, u"", "nan", 0x7FC00000, "nan (0x7FC00000)"},
        ValueCase{DT_FLOAT, u"", "-nan", 0xFFC00000, "-nan (0xFFC00000)"},
        ValueCase{DT_FLOAT, u"", "inf", 0x7F800000, "inf"},
        ValueCase{DT_FLOAT, u"", "-inf", 0xFF800000, "-inf"},
        ValueCase{DT_FLOAT, u"", "0x7F800001", 0x7F800001, "nan (0x7F800001)"},
        ValueCase{DT_FLOAT, u"", "0x1", 0x00000001, "1.4013e-45"},
        ValueCase{DT_INT, u"", "-7", 0xFFFFFFF9, "-7"},
        ValueCase{DT_INT, u"", "2147483647", 0x7FFFFFFF, "2147483647"},
        ValueCase{DT_INT, u"", "0xFFFFFFFF", 0xFFFFFFFF, "-1"},
        ValueCase{DT_BOOL, u"", "true", 1, "true"},
        ValueCase{DT_BOOL, u"", "false", 0, "false"},
        ValueCase{DT_BOOL, u"", "2", 2, "true (0x00000002)"},
        ValueCase{DT_BOOL, u"", "0x100", 0x100, "true (0x00000100)"},
        ValueCase{DT_ENUM, u"Index,Value", "Value", 1, "1 (Value)"},
        ValueCase{DT_ENUM, u"Index,Value", "0", 0, "0 (Index)"},
        ValueCase{DT_ENUM, u"Index,Value", "5", 5, "5 (no item)"},
        ValueCase{DT_ENUM, u"Low=-1, Mid, High=10", "High", 10, "10 (High)"},
        ValueCase{DT_ENUM, u"Low=-1, Mid, High=10", "-1", 0xFFFFFFFF, "-1 (Low)"},
        ValueCase{DT_ENUM, u"range 1,8", "8", 8, "8 (8)"},
        // An item deep in the widest range is named at once.
        ValueCase{DT_ENUM, u"range -2147483648,2147483647", "2000000000", 2000000000, "2000000000 (2000000000)"},
        ValueCase{DT_ENUM, u"", "3", 3, "3"},
        ValueCase{DT_AUDIO, u"", "12", 12, "0x0000000C"}));

TEST(PlugValues, RefusesWhatTheDatatypeCannotTake) {
    const struct {
        int32_t datatype;
        std::string typed;
    } refused[] = {{DT_FLOAT, ""},       {DT_FLOAT, "2.5x"},     {DT_FLOAT, "1e39"},  {DT_FLOAT, "0x"},
                   {DT_FLOAT, "0x1234567890"}, {DT_FLOAT, "0x7G"}, {DT_INT, "1.0"},   {DT_INT, "-2147483649"},
                   {DT_INT, "12 "},      {DT_BOOL, "True"},     {DT_BOOL, "on"},     {DT_ENUM, "High"},
                   {DT_ENUM, "Index "}};
    // Every datatype is given the list "Index,Value", so "High" has no enum item to match. "Index
    // " fails on its trailing space.
    for (const auto &c : refused) {
        std::string error;
        const nwhost::Plug plug = plugOf(c.datatype, u"Index,Value");
        EXPECT_FALSE(nwhost::parsePlugValue(plug, c.typed, error).has_value()) << c.typed;
        // Each refusal message starts with the quoted text and " is ".
        EXPECT_THAT(error, testing::StartsWith("'" + c.typed + "' is ")) << c.typed;
    }
}

TEST(PinFlags, NamesTheKnownBitsAndKeepsTheRest) {
    EXPECT_EQ(nwhost::pinFlagsText(0), "0x0");
    // The flags are shown as hex followed by the names of their known bits. The expected strings
    // give GUI as 0x400, REPEATING as 0x8 and ALSO_AUDIO as 0x8000.
    EXPECT_EQ(nwhost::pinFlagsText(PIN_FLAG_GUI | PIN_FLAG_REPEATING), "0x408 GUI|REPEATING");
    EXPECT_EQ(nwhost::pinFlagsText(PIN_FLAG_GUI | PIN_FLAG_ALSO_AUDIO), "0x8400 ALSO_AUDIO|GUI");
    // Bits with no name are kept together as one hex remainder: 0x10401 minus GUI's 0x400 leaves
    // 0x10001.
    EXPECT_EQ(nwhost::pinFlagsText(PIN_FLAG_GUI | 0x10001), "0x10401 GUI|0x10001");
    EXPECT_EQ(nwhost::pinFlagsText(0x3), "0x3");
}

} // namespace
