// The int_to_list module library, driven through its exports in the headless host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host_test_support.h"

using nwhost::Host;
using nwtest::conversation;
using nwtest::hostCalls;
using nwtest::loadHost;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// The GUI object's plugs, in pin order.
constexpr int32_t IN = 0;
// "Out" is the plug whose enum list the handler reads; the handler writes either "Out" or "In",
// depending on which plug changed.
constexpr int32_t OUT = 1;
constexpr int32_t MODE = 2;

// These are the values of "Mode", in the order of its list "Index,Value". The handler cases show
// that any other value (2, -1) is also read as value mode.
constexpr int32_t INDEX_MODE = 0;
constexpr int32_t VALUE_MODE = 1;

// The list is 25 characters, so the host is asked for 26 with the null. Positions 0, 1 and 2 carry
// the values 10, 20 and 30.
constexpr char16_t colours[] = u"Red=10, Green=20, Blue=30";

// Builds the log line the host records for a value write by the module. The option word is 0 in
// every write these tests expect.
std::string setValue(int32_t plug, int32_t value) {
    return "GUI_HOST_SET_VALUE plug " + std::to_string(plug) + " value " + std::to_string(value) +
           " opt 0 (0x00000000)";
}

// ---------------------------------------------------------------- identity

TEST(IntToListIdentity, FillsTheModulePropertiesAndLeavesTheReservedWordAlone) {
    auto host = loadHost(INT_TO_LIST_MODULE);
    ASSERT_NE(host, nullptr);
    // Every byte is set to 0xA5, so a field the module leaves alone still compares equal to the
    // sentinel afterwards.
    ModuleProperties sentinel;
    std::memset(&sentinel, 0xA5, sizeof sentinel);

    ModuleProperties props = sentinel;
    // Index 0 is the one module the library describes, and it answers 1.
    ASSERT_EQ(host->library().getModuleProperties()(0, &props), 1);
    ASSERT_NE(props.name, nullptr);
    ASSERT_NE(props.id, nullptr);
    ASSERT_NE(props.about, nullptr);
    EXPECT_STREQ(props.name, "Int To List2");
    EXPECT_STREQ(props.id, "Nodeweave Int To List2");
    EXPECT_STREQ(props.about, "by Arno V");
    EXPECT_EQ(props.flags, 256);
    EXPECT_EQ(props.sdkVersion, 2190);
    // The module must not write the reserved word, so it keeps the sentinel bytes.
    EXPECT_EQ(props.reserved, sentinel.reserved);
}

TEST(IntToListIdentity, OtherModuleIndexesGetOnlyTheVersionAndNoObjects) {
    auto host = loadHost(INT_TO_LIST_MODULE);
    ASSERT_NE(host, nullptr);
    ModuleProperties sentinel;
    std::memset(&sentinel, 0xA5, sizeof sentinel);
    // The only expected change is the version. The whole-record memcmp below then also catches
    // writes to fields or padding not checked one by one.
    ModuleProperties expected = sentinel;
    expected.sdkVersion = 2190;

    // Index -1 checks that a negative index is refused like an index past the end.
    for (int32_t index : {1, 2, -1}) {
        SCOPED_TRACE("module index " + std::to_string(index));
        ModuleProperties props = sentinel;
        EXPECT_EQ(host->library().getModuleProperties()(index, &props), 0);
        EXPECT_EQ(props.sdkVersion, 2190);
        EXPECT_EQ(props.name, sentinel.name);
        EXPECT_EQ(props.id, sentinel.id);
        EXPECT_EQ(props.about, sentinel.about);
        EXPECT_EQ(props.reserved, sentinel.reserved);
        EXPECT_EQ(props.flags, sentinel.flags);
        EXPECT_EQ(std::memcmp(&props, &expected, sizeof props), 0);
    }

    // No object comes back for module index 1, whichever process kind is asked. None comes back
    // for an unknown kind such as 3 at index 0 either.
    EXPECT_EQ(host->makeModuleRaw(1, PROCESS_GUI), nullptr);
    EXPECT_EQ(host->makeModuleRaw(1, PROCESS_AUDIO), nullptr);
    EXPECT_EQ(host->makeModuleRaw(0, 3), nullptr);
    EXPECT_TRUE(host->violations().empty());
}

// ---------------------------------------------------------------- audio object

// A record the module has not touched: every field holds a value no pin uses.
PinProperties sentinelPin() {
    // The static gives the pointer an address owned by the test that outlives this function. A
    // valuePtr the module overwrote would then compare different.
    static int32_t ownVariable = 0;
    PinProperties props;
    props.valuePtr = &ownVariable;
    // Each field gets its own distinct pattern, so a value written to the wrong field also shows
    // up.
    props.direction = 0x5A5A0001;
    props.datatype = 0x5A5A0002;
    props.name = "untouched name";
    props.spareA = 0x5A5A0003;
    props.datatypeExtra = "untouched list";
    props.flags = 0x5A5A0004;
    props.spareB = 0x5A5A0005;
    return props;
}

TEST(IntToListPins, DescribesThreeUserInterfacePinsWritingOnlyTheirOwnFields) {
    struct Expected {
        const char *name;
        int32_t direction;
        int32_t datatype;
        // The Out and In pins carry no list here. For Mode the module must supply "Index,Value".
        const char *list; // null: datatypeExtra is left alone
    };
    const Expected pins[] = {
        {"In", DIR_IN, DT_INT, nullptr},
        {"Out", DIR_OUT, DT_ENUM, nullptr},
        {"Mode", DIR_IN, DT_ENUM, "Index,Value"},
    };

    auto host = loadHost(INT_TO_LIST_MODULE);
    ASSERT_NE(host, nullptr);
    nwhost::AudioObject *audio = host->createAudio();
    ASSERT_NE(audio, nullptr);
    const PinProperties sentinel = sentinelPin();

    // Indexes 0 to 2 follow the order of the pins table, which is also the plug order used below.
    for (int32_t index = 0; index < 3; ++index) {
        const Expected &want = pins[index];
        SCOPED_TRACE(std::string("pin ") + want.name);
        PinProperties props = sentinel;
        // A pin that exists is answered with 1.
        EXPECT_EQ(audio->dispatch(AUDIO_OP_GET_PIN_PROPERTIES, index, 0, &props), 1);
        ASSERT_NE(props.name, nullptr);
        EXPECT_STREQ(props.name, want.name);
        EXPECT_EQ(props.direction, want.direction);
        EXPECT_EQ(props.datatype, want.datatype);
        EXPECT_EQ(props.flags, PIN_FLAG_GUI);
        if (want.list == nullptr) {
            EXPECT_EQ(props.datatypeExtra, sentinel.datatypeExtra);
        } else {
            ASSERT_NE(props.datatypeExtra, nullptr);
            EXPECT_STREQ(props.datatypeExtra, want.list);
        }
        // The module points no pin at a variable of its own, and the two spare words stay
        // untouched.
        EXPECT_EQ(props.valuePtr, sentinel.valuePtr);
        EXPECT_EQ(props.spareA, sentinel.spareA);
        EXPECT_EQ(props.spareB, sentinel.spareB);
    }

    // Indexes past the three pins, or negative ones, answer 0. The memcmp requires every byte of
    // the record to stay as the sentinel.
    for (int32_t index : {3, 4, -1, 100}) {
        SCOPED_TRACE("pin index " + std::to_string(index));
        PinProperties props = sentinel;
        EXPECT_EQ(audio->dispatch(AUDIO_OP_GET_PIN_PROPERTIES, index, 0, &props), 0);
        EXPECT_EQ(std::memcmp(&props, &sentinel, sizeof props), 0);
    }
    EXPECT_TRUE(host->violations().empty());
}

TEST(IntToListPins, OpeningBuildsNoPinAndAsksNoBufferWhateverTheCount) {
    auto host = loadHost(INT_TO_LIST_MODULE);
    ASSERT_NE(host, nullptr);
    // An empty optional keeps the count the host took from the pin description. The counts 0, 1, 8
    // and -1 do not match the three pins.
    for (std::optional<int32_t> count : {std::optional<int32_t>(), std::optional<int32_t>(0),
                                         std::optional<int32_t>(1), std::optional<int32_t>(3),
                                         std::optional<int32_t>(8), std::optional<int32_t>(-1)}) {
        SCOPED_TRACE("pin count " + (count ? std::to_string(*count) : std::string("as described")));
        nwhost::AudioObject *audio = host->createAudio();
        ASSERT_NE(audio, nullptr);
        if (count)
            audio->setPinCount(*count);
        // The log is cleared after creation, so only the calls made by open are compared.
        host->log().clear();
        audio->open();
        // The pin-count query is the only host call open makes, whatever count it returns.
        EXPECT_THAT(hostCalls(*host, *audio), ElementsAre("HOST_PIN_COUNT"));
        // Positions up to 8 cover slots past the three pins; none of them gets a buffer.
        for (int32_t position = 0; position < 8; ++position)
            EXPECT_EQ(audio->pinBuffer(position), nullptr);
        // Close answers 1 even though open built nothing.
        EXPECT_EQ(audio->close(), 1);
    }
    EXPECT_TRUE(host->violations().empty());
}

// ---------------------------------------------------------------- GUI object

TEST(IntToListPlugs, ThePinsAreThePlugsAndInitialisingAddsOrWritesNothing) {
    auto host = loadHost(INT_TO_LIST_MODULE);
    ASSERT_NE(host, nullptr);
    nwhost::GuiObject *gui = host->createGui();
    ASSERT_NE(gui, nullptr);

    // The plug vector is built from the pin descriptions, so IN, OUT and MODE index it directly.
    const auto &plugs = gui->plugs();
    ASSERT_EQ(plugs.size(), 3u);
    EXPECT_EQ(plugs[IN].name, "In");
    EXPECT_EQ(plugs[IN].datatype, DT_INT);
    EXPECT_EQ(plugs[IN].direction, DIR_IN);
    EXPECT_EQ(plugs[IN].enumList, u"");
    EXPECT_EQ(plugs[OUT].name, "Out");
    EXPECT_EQ(plugs[OUT].datatype, DT_ENUM);
    EXPECT_EQ(plugs[OUT].direction, DIR_OUT);
    // "Out" starts with an empty list; the tests fill it through setPlugEnumList.
    EXPECT_EQ(plugs[OUT].enumList, u"");
    EXPECT_EQ(plugs[MODE].name, "Mode");
    EXPECT_EQ(plugs[MODE].datatype, DT_ENUM);
    EXPECT_EQ(plugs[MODE].direction, DIR_IN);
    EXPECT_EQ(plugs[MODE].enumList, u"Index,Value");

    host->log().clear();
    // Initialising with either flag makes no host call and adds no plug.
    gui->initialise(false);
    gui->initialise(true);
    EXPECT_TRUE(hostCalls(*host, *gui).empty());
    EXPECT_EQ(gui->plugs().size(), 3u);
    EXPECT_TRUE(host->violations().empty());
}

// One run of the plug-changed handler: "Out" carries `list`, "Mode" holds
// `mode`, and the plug the handler reads after "Mode" ("Out" when `changed` is
// "Out", "In" otherwise) holds `stored`.
struct HandlerCase {
    const char *name;
    const char16_t *list;
    int32_t mode;
    // This is the plug number passed with GUI_OP_PLUG_CHANGED. It is also the plug number 3 or
    // above that the other-plug test uses.
    int32_t changed;
    // For an "In" read this is a position in index mode and a value in value mode. For an "Out"
    // read it is a value.
    int32_t stored;
    bool readsList;               // whether the handler asks for the list of "Out"
    // An empty optional means the handler writes nothing, for example an index past the end or a
    // value no item has.
    std::optional<int32_t> write; // the value written to the other plug, if any
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const HandlerCase &c, std::ostream *os) { *os << c.name; }

class IntToListHandler : public testing::TestWithParam<HandlerCase> {};

TEST_P(IntToListHandler, MakesExactlyTheseHostCalls) {
    const HandlerCase &c = GetParam();
    const std::u16string list = c.list;
    // A change on "Out" reads "Out" and writes "In". A change on "In" or "Mode" reads "In" and
    // writes "Out". For example, changed = MODE gives read = IN and target = OUT.
    const int32_t read = c.changed == OUT ? OUT : IN;
    const int32_t target = c.changed == OUT ? IN : OUT;

    auto host = loadHost(INT_TO_LIST_MODULE);
    ASSERT_NE(host, nullptr);
    nwhost::GuiObject *gui = host->createGui();
    ASSERT_NE(gui, nullptr);
    // Set up the stored values without nested reports, then run the handler alone.
    host->reportModuleWrites = false;
    // With reports off, these writes only store values and do not run the handler.
    gui->setPlugEnumList(OUT, list);
    gui->setPlugInt(MODE, c.mode);
    gui->setPlugInt(read, c.stored);
    // Checks that the stored word, taken as a signed integer, holds the value. This matters for
    // negative values such as -1.
    ASSERT_EQ(static_cast<int32_t>(gui->plugWord(MODE)), c.mode);
    ASSERT_EQ(static_cast<int32_t>(gui->plugWord(read)), c.stored);
    // Clearing here leaves only the handler's own calls in the log.
    host->log().clear();

    // The handler answers 0 whether or not it writes.
    EXPECT_EQ(gui->dispatch(GUI_OP_PLUG_CHANGED, c.changed), 0);

    // The handler reads "Mode" first, then the plug it reads from.
    std::vector<std::string> expected = {"GUI_HOST_GET_VALUE plug 2", "GUI_HOST_GET_VALUE plug " + std::to_string(read)};
    if (c.readsList) {
        expected.push_back("GUI_HOST_GET_ENUM_LIST plug 1");
        // The list is fetched twice: first for its length, then with room for the null. For
        // colours, 25 characters give n 26; the empty list gives n 1.
        expected.push_back("GUI_HOST_GET_ENUM_LIST plug 1 n " + std::to_string(list.size() + 1));
    }
    if (c.write)
        expected.push_back(setValue(target, *c.write));
    EXPECT_THAT(hostCalls(*host, *gui), ElementsAreArray(expected));
    EXPECT_TRUE(host->violations().empty());
}

// Worked examples. In index mode, "In" 1 on colours picks Green, so "Out" gets 20. "Out" 30 gives
// back position 2. With "range 1,8", position 0 gives 1, position 7 gives 8, position 8 writes
// nothing, and "Out" 5 gives position 4. With "x,y,z", items without "=" take their position as
// value, so both modes agree. In value mode the list is never read and the stored value is passed
// as it is.
const HandlerCase handlerCases[] = {
    // name, list, mode, changed, stored, readsList, write
    {"IndexInPicksItemByPosition", colours, INDEX_MODE, IN, 1, true, 20},
    {"IndexInFirstItem", colours, INDEX_MODE, IN, 0, true, 10},
    {"IndexInPastTheEnd", colours, INDEX_MODE, IN, 3, true, std::nullopt},
    {"IndexInNegative", colours, INDEX_MODE, IN, -1, true, std::nullopt},
    {"IndexOutGivesPosition", colours, INDEX_MODE, OUT, 30, true, 2},
    {"IndexOutUnknownValue", colours, INDEX_MODE, OUT, 15, true, std::nullopt},
    {"ValueInPassesAListedValue", colours, VALUE_MODE, IN, 20, false, 20},
    {"ValueInPassesAnUnlistedValue", colours, VALUE_MODE, IN, 15, false, 15},
    {"ValueOutPassesTheValue", colours, VALUE_MODE, OUT, 30, false, 30},
    {"ModeTwoIsValueMode", colours, 2, IN, 15, false, 15},
    {"NegativeModeIsValueMode", colours, -1, OUT, 7, false, 7},
    {"RangeFirstPosition", u"range 1,8", INDEX_MODE, IN, 0, true, 1},
    {"RangeLastPosition", u"range 1,8", INDEX_MODE, IN, 7, true, 8},
    {"RangePastTheEnd", u"range 1,8", INDEX_MODE, IN, 8, true, std::nullopt},
    {"RangeOutGivesPosition", u"range 1,8", INDEX_MODE, OUT, 5, true, 4},
    {"ModeChangeInIndexModeRecomputesOut", colours, INDEX_MODE, MODE, 1, true, 20},
    {"ModeChangeInIndexModeWithNoItem", colours, INDEX_MODE, MODE, 5, true, std::nullopt},
    {"ModeChangeInValueModeRecomputesOut", colours, VALUE_MODE, MODE, 15, false, 15},
    {"DuplicateValuesGiveTheFirstPosition", u"a=5,b=5", INDEX_MODE, OUT, 5, true, 0},
    {"DuplicateValuesForwardBySecondPosition", u"a=5,b=5", INDEX_MODE, IN, 1, true, 5},
    {"ImplicitValuesIndexIn", u"x,y,z", INDEX_MODE, IN, 2, true, 2},
    {"ImplicitValuesValueIn", u"x,y,z", VALUE_MODE, IN, 2, false, 2},
    {"ImplicitValuesIndexOut", u"x,y,z", INDEX_MODE, OUT, 1, true, 1},
    {"ImplicitValuesValueOut", u"x,y,z", VALUE_MODE, OUT, 1, false, 1},
    {"EmptyListIndexIn", u"", INDEX_MODE, IN, 0, true, std::nullopt},
    {"EmptyListIndexOut", u"", INDEX_MODE, OUT, 0, true, std::nullopt},
    {"EmptyListValueIn", u"", VALUE_MODE, IN, 4, false, 4},
};

// Each instance is named after its case, so the name appears in the test list.
INSTANTIATE_TEST_SUITE_P(IntToList, IntToListHandler, testing::ValuesIn(handlerCases),
                         [](const testing::TestParamInfo<HandlerCase> &info) { return std::string(info.param.name); });

// Plug numbers 3, -1 and 100 are neither "In", "Out" nor "Mode". The handler reads the mode, then
// stops without reading a value or writing.
TEST(IntToListOtherPlugs, AChangeOfAnyOtherPlugOnlyReadsTheMode) {
    auto host = loadHost(INT_TO_LIST_MODULE);
    ASSERT_NE(host, nullptr);
    nwhost::GuiObject *gui = host->createGui();
    ASSERT_NE(gui, nullptr);
    // Reports stay on here, so these setup writes run the handler. The log is cleared before each
    // dispatch, so only the dispatch itself is checked.
    gui->setPlugEnumList(OUT, colours);
    gui->setPlugInt(IN, 1);
    for (int32_t mode : {INDEX_MODE, VALUE_MODE}) {
        gui->setPlugInt(MODE, mode);
        for (int32_t plug : {3, -1, 100}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", plug " + std::to_string(plug));
            host->log().clear();
            EXPECT_EQ(gui->dispatch(GUI_OP_PLUG_CHANGED, plug), 0);
            EXPECT_THAT(hostCalls(*host, *gui), ElementsAre("GUI_HOST_GET_VALUE plug 2"));
        }
    }
    EXPECT_TRUE(host->violations().empty());
}

// ---------------------------------------------------------------- end to end

class IntToListEndToEnd : public testing::Test {
protected:
    // Each end-to-end test starts from a fresh host and one initialised GUI object, with reports
    // of module writes left on.
    void SetUp() override {
        host = loadHost(INT_TO_LIST_MODULE);
        ASSERT_NE(host, nullptr);
        gui = host->createGui();
        ASSERT_NE(gui, nullptr);
        gui->initialise();
    }

    std::unique_ptr<Host> host;
    nwhost::GuiObject *gui = nullptr;
};

// Setting "In" to 1 writes 20 to "Out". The host reports that write back, and the reverse
// direction finds Green at position 1. It writes 1 to "In", which already held 1, and the log
// shows no further report.
TEST_F(IntToListEndToEnd, TheReportedWriteRunsTheReverseDirectionWhichFindsNothingToChange) {
    gui->setPlugEnumList(OUT, colours);
    host->log().clear();
    gui->setPlugInt(IN, 1);
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_PLUG_CHANGED plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 2",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_ENUM_LIST plug 1",
                            "  <- GUI_HOST_GET_ENUM_LIST plug 1 n 26",
                            "  <- " + setValue(OUT, 20),
                            "    -> GUI_OP_PLUG_CHANGED plug 1",
                            "      <- GUI_HOST_GET_VALUE plug 2",
                            "      <- GUI_HOST_GET_VALUE plug 1",
                            "      <- GUI_HOST_GET_ENUM_LIST plug 1",
                            "      <- GUI_HOST_GET_ENUM_LIST plug 1 n 26",
                            "      <- " + setValue(IN, 1)));
    // "In" keeps 1 and "Out" holds 20, Green's value.
    EXPECT_EQ(gui->plugWord(IN), 1u);
    EXPECT_EQ(gui->plugWord(OUT), 20u);

    // The user picks an item on "Out": its position comes back to "In".
    host->log().clear();
    // Blue's value 30 maps back to position 2 on "In". The reported write then recomputes "Out" as
    // 30 again.
    gui->setPlugInt(OUT, 30);
    EXPECT_EQ(gui->plugWord(IN), 2u);
    EXPECT_EQ(gui->plugWord(OUT), 30u);
    EXPECT_THAT(hostCalls(*host, *gui),
                ElementsAre("GUI_HOST_GET_VALUE plug 2", "GUI_HOST_GET_VALUE plug 1",
                            "GUI_HOST_GET_ENUM_LIST plug 1", "GUI_HOST_GET_ENUM_LIST plug 1 n 26",
                            setValue(IN, 2),
                            // reported back: the forward direction finds "Out" already right
                            "GUI_HOST_GET_VALUE plug 2", "GUI_HOST_GET_VALUE plug 0",
                            "GUI_HOST_GET_ENUM_LIST plug 1", "GUI_HOST_GET_ENUM_LIST plug 1 n 26",
                            setValue(OUT, 30)));
    EXPECT_TRUE(host->violations().empty());
}

// "In" 1 gives "Out" 5. The reverse lookup takes the first item with 5, so "In" moves to 0. The
// forward pass then writes 5 to "Out", which already held it, and the chain stops.
TEST_F(IntToListEndToEnd, ADuplicateValueMovesInToTheFirstPositionAndTheChainSettles) {
    gui->setPlugEnumList(OUT, u"a=5,b=5");
    host->log().clear();
    gui->setPlugInt(IN, 1);
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_PLUG_CHANGED plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 2",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_ENUM_LIST plug 1",
                            "  <- GUI_HOST_GET_ENUM_LIST plug 1 n 8",
                            "  <- " + setValue(OUT, 5),
                            "    -> GUI_OP_PLUG_CHANGED plug 1",
                            "      <- GUI_HOST_GET_VALUE plug 2",
                            "      <- GUI_HOST_GET_VALUE plug 1",
                            "      <- GUI_HOST_GET_ENUM_LIST plug 1",
                            "      <- GUI_HOST_GET_ENUM_LIST plug 1 n 8",
                            "      <- " + setValue(IN, 0),
                            "        -> GUI_OP_PLUG_CHANGED plug 0",
                            "          <- GUI_HOST_GET_VALUE plug 2",
                            "          <- GUI_HOST_GET_VALUE plug 0",
                            "          <- GUI_HOST_GET_ENUM_LIST plug 1",
                            "          <- GUI_HOST_GET_ENUM_LIST plug 1 n 8",
                            "          <- " + setValue(OUT, 5)));
    // "In" ends at the first duplicate's position, not the 1 that was set.
    EXPECT_EQ(gui->plugWord(IN), 0u);
    EXPECT_EQ(gui->plugWord(OUT), 5u);
    EXPECT_TRUE(host->violations().empty());
}

// In value mode, "In" 2 is passed straight to "Out". Switching to index mode rereads 2 as a
// position, which selects Blue.
TEST_F(IntToListEndToEnd, SwitchingModeRereadsInUnderTheNewReading) {
    gui->setPlugEnumList(OUT, colours);
    gui->setPlugInt(MODE, VALUE_MODE);
    gui->setPlugInt(IN, 2);
    EXPECT_EQ(gui->plugWord(OUT), 2u); // a value no item has, passed as it is
    EXPECT_EQ(gui->plugWord(IN), 2u);

    host->log().clear();
    gui->setPlugInt(MODE, INDEX_MODE);
    EXPECT_EQ(gui->plugWord(OUT), 30u); // position 2 is Blue
    // The reverse pass finds 30 at position 2, so "In" keeps its 2.
    EXPECT_EQ(gui->plugWord(IN), 2u);
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_PLUG_CHANGED plug 2",
                            "  <- GUI_HOST_GET_VALUE plug 2",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_ENUM_LIST plug 1",
                            "  <- GUI_HOST_GET_ENUM_LIST plug 1 n 26",
                            "  <- " + setValue(OUT, 30),
                            "    -> GUI_OP_PLUG_CHANGED plug 1",
                            "      <- GUI_HOST_GET_VALUE plug 2",
                            "      <- GUI_HOST_GET_VALUE plug 1",
                            "      <- GUI_HOST_GET_ENUM_LIST plug 1",
                            "      <- GUI_HOST_GET_ENUM_LIST plug 1 n 26",
                            "      <- " + setValue(IN, 2)));
    // The full chain, through both directions, stays within what the host allows.
    EXPECT_TRUE(host->violations().empty());
}

} // namespace
