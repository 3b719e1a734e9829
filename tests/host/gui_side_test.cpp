// The GUI side of the headless host, driving the probe module library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <functional>

#include "host_test_support.h"

using nwhost::Host;
using nwtest::conversation;
using nwtest::hostCalls;
using nwtest::loadHost;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Each test gets a host for the probe module with one GUI object that is already created and
// initialised. The log is then cleared, so a test sees only the calls it causes.
class GuiSide : public testing::Test {
protected:
    void SetUp() override {
        // A fatal ASSERT in SetUp ends SetUp, and gtest then skips the test body, so the bodies
        // use host and gui without checking them again.
        host = loadHost(PROBE_MODULE);
        ASSERT_NE(host, nullptr);
        gui = host->createGui();
        ASSERT_NE(gui, nullptr);
        gui->initialise();
        // Clearing after initialise keeps the first GUI_OP_INITIALISE out of every test's log.
        // InitialiseAddsThePlugsInOrder depends on this: its expected conversation holds only the
        // second initialise.
        host->log().clear();
    }

    std::unique_ptr<Host> host;
    nwhost::GuiObject *gui = nullptr;
};

TEST(HostLoading, ExplainsWhyALibraryCannotBeUsed) {
    std::string error;
    // A path that does not exist gets the exact message, built from the path as given.
    EXPECT_EQ(Host::load("no/such/module.dll", error), nullptr);
    EXPECT_EQ(error, "cannot load no/such/module.dll: no such file");

    const std::string notALibrary = testing::TempDir() + "not_a_module.txt";
    // A file that exists but is plain text must also be refused. Only the "cannot load" prefix
    // with the path is checked for it.
    std::ofstream(notALibrary) << "plain text\n";
    EXPECT_EQ(Host::load(notALibrary, error), nullptr);
    EXPECT_THAT(error, HasSubstr("cannot load " + notALibrary));
    // EXPECT failures do not abort, so the temporary file is removed whatever the checks found.
    std::remove(notALibrary.c_str());
}

TEST(HostLoading, ReadsTheModulePropertiesAndRefusesOtherIndexes) {
    auto host = loadHost(PROBE_MODULE);
    ASSERT_NE(host, nullptr);
    nwhost::ModuleInfo info;
    ASSERT_EQ(host->readProperties(0, info), 1);
    EXPECT_EQ(info.name, "Probe");
    EXPECT_EQ(info.flags, 0x100);
    EXPECT_EQ(info.sdkVersion, 2190);
    // Only index 0 describes a module: reading index 1 returns 0.
    EXPECT_EQ(host->readProperties(1, info), 0);

    // Index 1, process type 3 and process type 0 are each refused with nullptr. The empty
    // violation list shows that the host does not count these refusals against the module.
    EXPECT_EQ(host->makeModuleRaw(1, PROCESS_GUI), nullptr);
    EXPECT_EQ(host->makeModuleRaw(0, 3), nullptr);
    EXPECT_EQ(host->makeModuleRaw(0, 0), nullptr);
    EXPECT_TRUE(host->violations().empty());
}

TEST(HostLoading, CreatesGuiObjectsWhoseRecordsAreWellFormed) {
    auto host = loadHost(PROBE_MODULE);
    ASSERT_NE(host, nullptr);
    nwhost::GuiObject *gui = host->createGui();
    ASSERT_NE(gui, nullptr);
    const auto *record = static_cast<const GuiHostRecord *>(gui->recordAddress());
    EXPECT_EQ(record->magic, 0x4E57504Du);
    EXPECT_EQ(record->version, 1);
    // Each object also carries its own module object in the record.
    EXPECT_EQ(record->hostContext, gui); // the host hands each object its own context
    EXPECT_NE(record->object, nullptr);
    EXPECT_EQ(gui->close(), 1);
    // After a successful close, which returns 1, the object reports itself closed.
    EXPECT_FALSE(gui->isOpen());
    EXPECT_TRUE(host->violations().empty());
}

// A library loaded again stays loaded for the copy after the first is gone,
// as fuzz's runs take it: its exports are the same, and a host works with it.
TEST(HostLoading, ALibraryLoadedAgainOutlivesTheFirstLoad) {
    std::string error;
    std::unique_ptr<nwhost::ModuleLibrary> first = nwhost::ModuleLibrary::load(PROBE_MODULE, error);
    ASSERT_NE(first, nullptr) << error;
    // again() loads the same path a second time, so two handles point at the library.
    std::unique_ptr<nwhost::ModuleLibrary> again = first->again();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->path(), first->path());
    // The factory function pointers compare equal, so both handles reach the same loaded code.
    EXPECT_EQ(again->makeModule(), first->makeModule());
    // The first handle is released before the host is built, so everything below runs on the
    // second load alone.
    first.reset();

    Host host(std::move(again));
    nwhost::ModuleInfo info;
    ASSERT_EQ(host.readProperties(0, info), 1);
    EXPECT_EQ(info.name, "Probe");
    nwhost::GuiObject *gui = host.createGui();
    ASSERT_NE(gui, nullptr);
    gui->initialise();
    EXPECT_EQ(gui->close(), 1);
    EXPECT_TRUE(host.violations().empty());
}

TEST_F(GuiSide, InitialiseAddsThePlugsInOrder) {
    // The probe adds its five plugs during initialise. Their order decides each plug's index, and
    // the other tests write to those indexes.
    ASSERT_EQ(gui->plugs().size(), 5u);
    const char *names[] = {"Float In", "Int Out", "Toggle", "Choice", "Float Out"};
    const int32_t datatypes[] = {DT_FLOAT, DT_INT, DT_BOOL, DT_ENUM, DT_FLOAT};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(gui->plugs()[i].name, names[i]);
        EXPECT_EQ(gui->plugs()[i].datatype, datatypes[i]);
    }
    // Again with the flag: nothing added.
    gui->initialise(true);
    EXPECT_THAT(conversation(*host), ElementsAre("-> GUI_OP_INITIALISE index 1"));
    EXPECT_EQ(gui->plugs().size(), 5u);
}

TEST_F(GuiSide, ReportsAUserChangeAndTheModulesOwnWritesAtOnce) {
    // Setting plug 0 to 1.5 starts a nested exchange. The module reads plug 0 and writes plug 4
    // (3.0, twice the input) and plug 1 (1, the whole part). Each write is reported back to the
    // module inside the set-value call itself, which is why those reports sit one level deeper.
    gui->setPlugFloat(0, 1.5f);
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_PLUG_CHANGED plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_SET_VALUE plug 4 value 0 opt 3 (0x40400000)",
                            "    -> GUI_OP_PLUG_CHANGED plug 4",
                            "  <- GUI_HOST_SET_VALUE plug 1 value 1 opt 0 (0x00000000)",
                            "    -> GUI_OP_PLUG_CHANGED plug 1"));
    EXPECT_EQ(gui->plugFloat(4), 3.0f);
    EXPECT_EQ(gui->plugWord(1), 1u);

    // The same value again is no change: nothing is reported.
    host->log().clear();
    gui->setPlugFloat(0, 1.5f);
    EXPECT_TRUE(host->log().entries().empty());
    EXPECT_TRUE(host->violations().empty());
}

TEST_F(GuiSide, KeepsIntegersForIntegerPlugsAndFloatBitsForFloatPlugs) {
    // A signalling NaN's payload and a negative zero arrive bit for bit.
    for (uint32_t bits : {0x7F800001u, 0x80000000u, 0xFFC00001u}) {
        // The word is stored exactly as given, with no float conversion, so NaN payloads and the
        // sign of zero survive the trip to the module.
        gui->setPlugWord(0, bits);
        EXPECT_EQ(gui->plugWord(0), bits);
        // The expected plug 4 value comes from the same float multiplication done in the test, not
        // from a fixed constant. The bit comparison therefore follows whatever this platform's
        // multiply gives for each input.
        EXPECT_EQ(std::bit_cast<uint32_t>(gui->plugFloat(4)), std::bit_cast<uint32_t>(std::bit_cast<float>(bits) * 2.0f))
            << std::hex << bits;
    }
    gui->setPlugFloat(0, -7.75f);
    // -7.75 becomes -7 in the integer plug, which is truncation toward zero. The word is cast to
    // signed to compare it.
    EXPECT_EQ(static_cast<int32_t>(gui->plugWord(1)), -7);
}

TEST_F(GuiSide, HandsOutTheEnumerationListInTwoCalls) {
    gui->setPlugEnumList(3, u"Low=-1,Mid");
    gui->setPlugInt(3, 1);
    // The list is fetched in two calls: the first asks for its size, the second passes n. The list
    // "Low=-1,Mid" has 10 characters, so the answer 11 counts one more, the terminator.
    EXPECT_THAT(hostCalls(*host, *gui),
                ElementsAre("GUI_HOST_GET_ENUM_LIST plug 3", "GUI_HOST_GET_ENUM_LIST plug 3 n 11",
                            "GUI_HOST_SET_VALUE plug 1 value 10 opt 0 (0x00000000)",
                            "GUI_HOST_SET_TEXT plug 3 text \"Low=-1,Mid\""));
    EXPECT_EQ(host->log().entries()[1].outcome(), "11");
    EXPECT_EQ(gui->plugWord(1), 10u);
    EXPECT_EQ(gui->plugs()[3].text, "Low=-1,Mid");
}

TEST_F(GuiSide, TurnsAnEndlessNotificationChainIntoAReportedViolation) {
    // The probe answers each change of Toggle by changing Toggle again. Lowering the limit to 8
    // cuts that endless chain early, and the host reports it as a violation.
    host->reportDepthLimit = 8;
    gui->setPlugInt(2, 1); // the probe flips "Toggle" on every change of it
    ASSERT_EQ(host->violations().size(), 1u);
    EXPECT_THAT(host->violations()[0], HasSubstr("the notification chain does not end"));
    int deepest = 0;
    for (const auto &entry : host->log().entries())
        deepest = std::max(deepest, entry.depth);
    // Each report adds one nesting level for the call to the module and one for the module's write
    // back, as in the conversation above. Eight reports therefore reach depth 16, and the final
    // write reaches 17.
    EXPECT_LE(deepest, 2 * 8 + 1);
    // A violation is recorded, but the object is not closed.
    EXPECT_TRUE(gui->isOpen());
}

TEST_F(GuiSide, ModuleWritesAreNotReportedWhenTheHostIsToldNotTo) {
    host->reportModuleWrites = false;
    gui->setPlugFloat(0, 2.0f);
    // This is the same exchange as a user change, with 2.0 giving 4.0 and 2, but the module's
    // writes are logged without their nested plug-changed reports.
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_PLUG_CHANGED plug 0", "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_SET_VALUE plug 4 value 0 opt 4 (0x40800000)",
                            "  <- GUI_HOST_SET_VALUE plug 1 value 2 opt 0 (0x00000000)"));
}

TEST_F(GuiSide, DeliversAudioMessagesAndKeepsPlugTexts) {
    gui->audioMessage(0, 2, "Opened");
    // The text the module sets on plug 0 brings no plug-changed report, while its value write to
    // plug 1 does.
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_AUDIO_MESSAGE value 0 index 2 \"Opened\"",
                            "  <- GUI_HOST_SET_TEXT plug 0 text \"Opened\"", "  <- GUI_HOST_GET_TEXT plug 0",
                            "  <- GUI_HOST_SET_VALUE plug 1 value 6 opt 0 (0x00000000)",
                            "    -> GUI_OP_PLUG_CHANGED plug 1"));
    EXPECT_EQ(gui->plugs()[0].text, "Opened");
}

TEST_F(GuiSide, NotesAModuleThatNamesAPlugThatDoesNotExist) {
    // The probe writes whatever plug the index names, so 9 points past the five plugs.
    gui->dispatch(GUI_OP_12, 9); // the probe writes plug `index`
    ASSERT_EQ(host->violations().size(), 1u);
    EXPECT_EQ(host->violations()[0], "GUI_HOST_SET_VALUE names plug 9, but GUI object #1 has 5 plugs");
    // The fault is the module's, so it appears only among violations and never among the host's
    // misuses.
    EXPECT_THAT(host->misuses(), IsEmpty());
}

TEST_F(GuiSide, AnswersUnknownOpcodesWithZeroAndRefusesUseAfterClose) {
    for (int32_t opcode : {13, 100, -1})
        EXPECT_EQ(gui->dispatch(opcode), 0);
    EXPECT_TRUE(hostCalls(*host, *gui).empty());
    EXPECT_EQ(gui->close(), 1);
    // After close the dispatch is not passed on: it returns 0 and is recorded against the host.
    EXPECT_EQ(gui->dispatch(GUI_OP_INITIALISE), 0);
    // The module did nothing wrong: the host was asked to use what was gone.
    EXPECT_THAT(host->misuses(), ElementsAre("the host tried to use GUI object #1 after closing it"));
    EXPECT_THAT(host->violations(), IsEmpty());
}

// What the host is asked to do wrongly is its own misuse, kept apart from the
// module's violations, with the last call logged before it.
TEST(HostFindings, TheHostsOwnMisuseIsNoViolationOfTheModule) {
    auto host = loadHost(PROBE_MODULE);
    ASSERT_NE(host, nullptr);
    // In this pair the GUI object is #1 and the audio object #2, as the expected messages show.
    auto [audio, gui] = host->createPair();
    ASSERT_TRUE(audio != nullptr && gui != nullptr);
    gui->initialise();
    struct Case {
        std::function<void()> act;
        const char *misuse;
        // This is the last logged call before the misuse; for the plug cases nothing was logged.
        const char *lastCall; // "" when nothing was logged before it
    };
    const Case cases[] = {
        {[&] { gui->setPlugInt(9, 1); }, "setting a value names plug 9, but GUI object #1 has 5 plugs", ""},
        {[&] { gui->setPlugText(-1, "x"); }, "setting a text names plug -1, but GUI object #1 has 5 plugs", ""},
        {[&] { gui->setPlugEnumList(5, u"A,B"); }, "setting a list names plug 5, but GUI object #1 has 5 plugs", ""},
        {[&] {
             audio->close();
             audio->setBlockSize(64);
         },
         "the host tried to use audio object #2 after closing it", "audio#2 -> AUDIO_OP_CLOSE => 1"},
    };
    for (const Case &c : cases) {
        // Findings and log are reset for each case, so each expectation holds exactly one misuse
        // and one last call.
        host->clearFindings();
        host->log().clear();
        c.act();
        EXPECT_THAT(host->misuses(), ElementsAre(c.misuse));
        EXPECT_THAT(host->misuseCalls(), ElementsAre(c.lastCall));
        EXPECT_THAT(host->violations(), IsEmpty()) << c.misuse;
    }
}

TEST(GuiObjects, TwoObjectsOfOneLibraryDrivenAlternatelyKeepTheirOwnPlugs) {
    auto host = loadHost(PROBE_MODULE);
    ASSERT_NE(host, nullptr);
    nwhost::GuiObject *a = host->createGui();
    nwhost::GuiObject *b = host->createGui();
    ASSERT_TRUE(a && b);
    a->initialise();
    b->initialise();
    // The two objects take turns with opposite signs. If plug state leaked between them, plug 4
    // would show the wrong sign or size, for example 2.0 instead of -2.0 when i is 1.
    for (int i = 1; i <= 20; ++i) {
        a->setPlugFloat(0, static_cast<float>(i));
        b->setPlugFloat(0, static_cast<float>(-i));
        ASSERT_EQ(a->plugFloat(4), 2.0f * i);
        ASSERT_EQ(b->plugFloat(4), -2.0f * i);
    }
    EXPECT_TRUE(host->violations().empty());
}

TEST(GuiObjects, PinsThatCarryUserInterfaceDataAreTheFirstPlugs) {
    auto host = loadHost(SECOND_PROBE_MODULE);
    ASSERT_NE(host, nullptr);
    nwhost::GuiObject *gui = host->createGui();
    ASSERT_NE(gui, nullptr);
    // The plugs are checked before initialise, so this library declares them without the host ever
    // asking.
    ASSERT_EQ(gui->plugs().size(), 2u);
    EXPECT_EQ(gui->plugs()[0].name, "Number");
    EXPECT_EQ(gui->plugs()[0].datatype, DT_INT);
    EXPECT_EQ(gui->plugs()[0].direction, DIR_IN);
    EXPECT_EQ(gui->plugs()[1].name, "Choice");
    EXPECT_EQ(gui->plugs()[1].datatype, DT_ENUM);
    EXPECT_EQ(gui->plugs()[1].direction, DIR_OUT);
    EXPECT_EQ(gui->plugs()[1].enumList, u"Low=-1,Mid,High=10");

    gui->initialise();
    gui->setPlugInt(0, 2);
    // Setting 2 on plug 0 gives the third list item, "High=10", as plug 1's text, and the index 2
    // as its word.
    EXPECT_EQ(gui->plugs()[1].text, "High=10");
    EXPECT_EQ(gui->plugWord(1), 2u);
    EXPECT_TRUE(host->violations().empty());
}

TEST(GuiObjects, ManyCreateInitialiseCloseCyclesLeaveNothingBehind) {
    auto host = loadHost(PROBE_MODULE);
    ASSERT_NE(host, nullptr);
    // The log is cleared on every round so that it does not grow across the 2000 cycles. Any leak
    // is left for sanitizers to find.
    for (int i = 0; i < 2000; ++i) {
        nwhost::GuiObject *gui = host->createGui();
        ASSERT_NE(gui, nullptr);
        gui->initialise();
        ASSERT_EQ(gui->close(), 1);
        host->log().clear();
    }
    EXPECT_TRUE(host->violations().empty());
}

} // namespace
