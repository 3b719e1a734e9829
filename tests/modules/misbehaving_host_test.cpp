// The modules against a host that misbehaves: list counts that do not match
// the list, and value reads that write nothing. No module may read or write
// outside what it was given (the sanitizer build checks that), crash or hang.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "gui_plug_ref.h"
#include "host_test_support.h"

using nwtest::hostCalls;
using testing::ElementsAreArray;

namespace {

constexpr int32_t IN = 0;
constexpr int32_t OUT = 1;

struct ListCase {
    const char *name;
    std::optional<intptr_t> firstCount; // what the first list request answers
    bool unterminated;                  // the second request fills all it is given
    int32_t in;                         // "In", read as a position
    std::optional<int32_t> written;     // what reaches "Out", if anything
};

class MisbehavingList : public nwtest::PairedSession<testing::TestWithParam<ListCase>> {
protected:
    void SetUp() override { startSession(INT_TO_LIST_MODULE); }
};

TEST_P(MisbehavingList, IntToListUsesOnlyWhatTheHostAnnounced) {
    const ListCase &c = GetParam();
    host->reportModuleWrites = false;
    gui->setPlugEnumList(OUT, u"Red=10, Green=20, Blue=30");
    gui->setPlugInt(IN, c.in);
    gui->setPlugInt(OUT, 99); // no item has it: "In" stays as it is
    host->quirks.enumListCount = c.firstCount;
    host->quirks.enumListUnterminated = c.unterminated;
    host->log().clear();

    gui->dispatch(GUI_OP_PLUG_CHANGED, IN);

    std::vector<std::string> expected = {"GUI_HOST_GET_VALUE plug 2", "GUI_HOST_GET_VALUE plug 0",
                                         "GUI_HOST_GET_ENUM_LIST plug 1"};
    // The list is asked for a second time only with room for at least one character.
    const intptr_t count = c.firstCount.value_or(26);
    if (count >= 1 && count <= nw::GuiPlugRef::maxEnumListLength)
        expected.push_back("GUI_HOST_GET_ENUM_LIST plug 1 n " + std::to_string(count));
    if (c.written)
        expected.push_back("GUI_HOST_SET_VALUE plug 1 value " + std::to_string(*c.written) + " opt 0 (0x00000000)");
    EXPECT_THAT(hostCalls(*host, *gui), ElementsAreArray(expected));
    EXPECT_EQ(static_cast<int32_t>(gui->plugWord(OUT)), c.written.value_or(99));
}

// "Red=10, Green=20, Blue=30" is 25 characters; 26 with its null.
INSTANTIATE_TEST_SUITE_P(
    Counts, MisbehavingList,
    testing::Values(ListCase{"Honest", std::nullopt, false, 1, 20},
                    ListCase{"Zero", 0, false, 0, std::nullopt},
                    ListCase{"Negative", -1, false, 0, std::nullopt},
                    // Room for "Red" and the null: the item "Red" with the value 0.
                    ListCase{"TooSmall", 4, false, 0, 0},
                    // "Red=" filling all four characters, no null: still the value 0,
                    // not the 10 that lies past the buffer.
                    ListCase{"TooSmallUnterminated", 4, true, 0, 0},
                    ListCase{"TooSmallNoSecondItem", 4, true, 1, std::nullopt},
                    ListCase{"LargerThanNeeded", 100, false, 2, 30},
                    ListCase{"LargerUnterminated", 100, true, 2, 30},
                    // Far beyond any list: taken as no list rather than a huge buffer.
                    ListCase{"Huge", INT32_MAX, false, 0, std::nullopt}),
    [](const testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

// A value read that writes nothing leaves the module's word at 0.
TEST(MisbehavingValues, ReadsThatWriteNothingCountAsZero) {
    {
        auto host = nwtest::loadHost(FLOAT_DIVIDE_MODULE);
        auto [audio, gui] = host->createPair();
        gui->initialise();
        gui->setPlugFloat(1, 4.0f);
        host->quirks.getValueWritesNothing = true;
        gui->setPlugFloat(0, 2.0f); // the module sees 0 / 0: the zero-divisor result
        EXPECT_EQ(gui->plugWord(2), 0x7149F2CAu);
        EXPECT_EQ(gui->plugWord(3), 0x7149F2CAu);
        EXPECT_TRUE(host->violations().empty());
    }
    {
        auto host = nwtest::loadHost(BOOL_TO_FLOAT_MODULE);
        auto [audio, gui] = host->createPair();
        gui->initialise();
        gui->setPlugFloat(1, 5.0f); // "Lo Val", which the module will read as 0
        host->quirks.getValueWritesNothing = true;
        gui->audioMessage(0, 2, "O");
        EXPECT_EQ(gui->plugWord(3), 0u);
        EXPECT_TRUE(host->violations().empty());
    }
    {
        auto host = nwtest::loadHost(INT_TO_LIST_MODULE);
        auto [audio, gui] = host->createPair();
        gui->initialise();
        gui->setPlugEnumList(OUT, u"Red=10, Green=20, Blue=30");
        host->quirks.getValueWritesNothing = true;
        gui->setPlugInt(IN, 2); // read as position 0 in Index mode
        EXPECT_EQ(gui->plugWord(OUT), 10u);
        EXPECT_TRUE(host->violations().empty());
    }
}

} // namespace
