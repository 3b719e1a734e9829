// The bool_to_float library, through its exports, in the headless host; and
// IdleAudioModule, the audio object it shares with float_divide, in both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host_test_support.h"
#include "module_test_support.h"

using nwhost::Host;
using nwtest::bitsOf;
using nwtest::conversation;
using nwtest::getValueCall;
using nwtest::hostCalls;
using nwtest::loadHost;
using nwtest::setFloatCall;
using nwtest::setIntCall;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// Plug indices in the order in which initialise adds the plugs.
constexpr int32_t BOOL_IN = 0;
constexpr int32_t LO_VAL = 1;
constexpr int32_t HI_VAL = 2;
constexpr int32_t FLOAT_OUT = 3;

// The tests use host, gui and audio after startSession. gui is already initialised, because a
// second initialise of it is logged as index 1.
class BoolToFloat : public nwtest::PairedSession<> {
protected:
    void SetUp() override { startSession(BOOL_TO_FLOAT_MODULE); }

    // A further GUI object, initialised, with "Bool In" true when asked.
    nwhost::GuiObject *freshGui(bool boolIn) {
        // If creation fails, the EXPECT records the failure and nullptr goes back to the caller,
        // which then stops on its own ASSERT.
        nwhost::GuiObject *other = host->createGui();
        EXPECT_NE(other, nullptr);
        if (other == nullptr)
            return nullptr;
        other->initialise();
        // A true word is written before the log is cleared, so the remembered state is true and
        // the caller's log holds only its own calls.
        if (boolIn)
            other->setPlugWord(BOOL_IN, 1);
        host->log().clear();
        return other;
    }
};

// Lo Val is written 0 over an existing 0 and is not reported; Hi Val goes to 10.0 and its report
// makes no host call. The computation reads Bool In, false, then Lo Val, and writes 0 into Float
// Out. That write is not reported either, because the word does not change.
TEST_F(BoolToFloat, InitialiseAddsFourPlugsWritesTheStartValuesThenComputes) {
    nwhost::GuiObject *fresh = host->createGui();
    ASSERT_NE(fresh, nullptr);
    host->log().clear();
    fresh->initialise();
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_INITIALISE index 0",
                            "  <- GUI_HOST_ADD_PLUG DT_BOOL DIR_IN \"Bool In\"",
                            "  <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_IN \"Lo Val\"",
                            "  <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_IN \"Hi Val\"",
                            "  <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_OUT \"Float Out\"",
                            "  <- GUI_HOST_SET_VALUE plug 1 value 0 opt 0 (0x00000000)",
                            "  <- GUI_HOST_SET_VALUE plug 2 value 0 opt 10 (0x41200000)",
                            "    -> GUI_OP_PLUG_CHANGED plug 2",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 1",
                            "  <- GUI_HOST_SET_VALUE plug 3 value 0 opt 0 (0x00000000)"));
    ASSERT_EQ(fresh->plugs().size(), 4u);
    EXPECT_EQ(fresh->plugWord(LO_VAL), 0u);
    EXPECT_EQ(fresh->plugWord(HI_VAL), 0x41200000u);
    EXPECT_EQ(fresh->plugWord(FLOAT_OUT), 0u);
}

TEST_F(BoolToFloat, InitialiseAgainAddsAndWritesNothingButComputesAndKeepsTheState) {
    gui->setPlugWord(BOOL_IN, 1); // the state is now true
    gui->setPlugFloat(HI_VAL, 4.0f);
    host->log().clear();

    // With true, no plug is added and no start value is written, so Hi Val keeps its 4.0. The
    // computation then writes 4.0 into Float Out. That change is reported, and its handler only
    // reads plug 3, because a non-zero value agrees with the true state.
    gui->initialise(true);
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_INITIALISE index 1",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 2",
                            "  <- GUI_HOST_SET_VALUE plug 3 value 0 opt 4 (0x40800000)",
                            "    -> GUI_OP_PLUG_CHANGED plug 3",
                            "      <- GUI_HOST_GET_VALUE plug 3"));
    EXPECT_EQ(gui->plugs().size(), 4u);
    EXPECT_EQ(gui->plugWord(FLOAT_OUT), 0x40800000u);

    // The remembered state survived: another true word changes nothing.
    host->log().clear();
    // 5 is non-zero like the earlier 1, so the handler reads Bool In once, finds the stored state
    // unchanged and stops.
    gui->setPlugWord(BOOL_IN, 5);
    EXPECT_THAT(conversation(*host), ElementsAre("-> GUI_OP_PLUG_CHANGED plug 0", "  <- GUI_HOST_GET_VALUE plug 0"));
}

// Every word in the loop is non-zero, 0x80000000 included, so each one selects Hi Val. Bool In is
// read twice: first by the change handler to compare with the state, then by the computation.
TEST_F(BoolToFloat, AnyNonZeroBoolInWordSelectsHiValAndOnlyZeroSelectsLoVal) {
    // A negative zero as "Lo Val": the zero-ness agrees with "Bool In" false, so
    // the report of "Float Out" ends at once, and its sign must survive.
    gui->setPlugWord(LO_VAL, 0x80000000u);
    gui->setPlugFloat(HI_VAL, 2.5f);
    // Each pass sets true, then false, so the state flips twice and both sides recompute every
    // time.
    for (uint32_t word : {1u, 5u, 0x100u, 0x80000000u}) {
        SCOPED_TRACE(testing::Message() << "Bool In " << std::hex << word);
        host->log().clear();
        gui->setPlugWord(BOOL_IN, word);
        EXPECT_THAT(hostCalls(*host, *gui),
                    ElementsAre(getValueCall(BOOL_IN), getValueCall(BOOL_IN), getValueCall(HI_VAL),
                                setFloatCall(FLOAT_OUT, 0x40200000u), getValueCall(FLOAT_OUT)));
        EXPECT_EQ(gui->plugWord(FLOAT_OUT), 0x40200000u);

        host->log().clear();
        gui->setPlugWord(BOOL_IN, 0);
        EXPECT_THAT(hostCalls(*host, *gui),
                    ElementsAre(getValueCall(BOOL_IN), getValueCall(BOOL_IN), getValueCall(LO_VAL),
                                setFloatCall(FLOAT_OUT, 0x80000000u), getValueCall(FLOAT_OUT)));
        // Bool In holds exactly the 0 that was written; the flip to false does not touch it.
        EXPECT_EQ(gui->plugWord(FLOAT_OUT), 0x80000000u);
        EXPECT_EQ(gui->plugWord(BOOL_IN), 0u);
    }
}

// After the first change Float Out holds 10.0, Hi Val's value from initialise. The later 4.0 in Hi
// Val is not applied, because a Hi Val change alone does not recompute.
TEST_F(BoolToFloat, ABoolInChangeThatKeepsTheStateDoesNotRecompute) {
    gui->setPlugWord(BOOL_IN, 1);
    gui->setPlugFloat(HI_VAL, 4.0f);
    for (uint32_t word : {5u, 0x100u}) {
        host->log().clear();
        gui->setPlugWord(BOOL_IN, word);
        EXPECT_THAT(conversation(*host),
                    ElementsAre("-> GUI_OP_PLUG_CHANGED plug 0", "  <- GUI_HOST_GET_VALUE plug 0"))
            << "Bool In " << word;
        EXPECT_EQ(gui->plugWord(FLOAT_OUT), 0x41200000u); // still the 10.0 of the first change
    }
    // A flip recomputes.
    host->log().clear();
    // Lo Val still holds 0 from initialise, so the flip writes +0 into Float Out.
    gui->setPlugWord(BOOL_IN, 0);
    EXPECT_THAT(hostCalls(*host, *gui),
                ElementsAre(getValueCall(BOOL_IN), getValueCall(BOOL_IN), getValueCall(LO_VAL),
                            setFloatCall(FLOAT_OUT, 0), getValueCall(FLOAT_OUT)));
    EXPECT_EQ(gui->plugWord(FLOAT_OUT), 0u);
}

TEST_F(BoolToFloat, LoValHiValAndUnknownPlugChangesAloneLeaveFloatOut) {
    gui->setPlugWord(BOOL_IN, 1); // "Float Out" now 10.0
    host->log().clear();
    gui->setPlugFloat(LO_VAL, 1.5f);
    gui->setPlugFloat(HI_VAL, 7.0f);
    // Plug indices 4 and -1 lie outside the four plugs. Like changes of Lo Val and Hi Val, they
    // are handled without any host call.
    gui->dispatch(GUI_OP_PLUG_CHANGED, 4);
    gui->dispatch(GUI_OP_PLUG_CHANGED, -1);
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_PLUG_CHANGED plug 1", "-> GUI_OP_PLUG_CHANGED plug 2",
                            "-> GUI_OP_PLUG_CHANGED plug 4", "-> GUI_OP_PLUG_CHANGED plug -1"));
    EXPECT_EQ(gui->plugWord(FLOAT_OUT), 0x41200000u);

    // The next computation takes the new value.
    gui->audioMessage(0, 2, "O");
    // The message recomputes with the state still true, so Float Out takes Hi Val's newest value,
    // 7.0, and Lo Val's 1.5 plays no part.
    EXPECT_EQ(gui->plugWord(FLOAT_OUT), bitsOf(7.0f));
}

// "Float Out" changed from outside maps its zero-ness back onto "Bool In".
TEST_F(BoolToFloat, AFloatOutChangeThatFlipsTheStateWritesBoolInAndTheChainEnds) {
    // A true state is written back as 5, not 1. In the first case the false state meets 3.5, which
    // is non-zero, so 5 is written into Bool In.
    struct Case {
        bool stateBefore;     // the remembered state, set through "Bool In"
        uint32_t floatOut;    // the new word of "Float Out"
        int32_t boolInWrite;  // what "Bool In" is written with; -1: nothing is written
    };
    const Case cases[] = {
        {false, 0x40600000u, 5}, // 3.5
        {false, 0x7FC00000u, 5}, // a NaN counts as true
        {false, 0x7F800001u, 5}, // a signalling NaN too
        {false, 0xFF800000u, 5}, // -infinity
        {false, 0x80000000u, -1}, // -0.0 is false, as the state already is
        {true, 0x80000000u, 0},
        {true, 0x00000000u, 0},
        {true, 0x40600000u, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.stateBefore << ", Float Out " << std::hex << c.floatOut);
        // A fresh object for each case, so neither the state nor the plug words carry over; it is
        // closed at the end, with close returning 1.
        nwhost::GuiObject *object = freshGui(c.stateBefore);
        ASSERT_NE(object, nullptr);
        // Kept for the cases where nothing is written, in which Bool In must keep this word.
        const uint32_t boolInBefore = object->plugWord(BOOL_IN);
        object->setPlugWord(FLOAT_OUT, c.floatOut);
        std::vector<std::string> expected{"-> GUI_OP_PLUG_CHANGED plug 3", "  <- GUI_HOST_GET_VALUE plug 3"};
        if (c.boolInWrite >= 0) {
            // The report of the write finds the state already stored: it reads and stops.
            expected.push_back("  <- " + setIntCall(BOOL_IN, c.boolInWrite));
            expected.push_back("    -> GUI_OP_PLUG_CHANGED plug 0");
            expected.push_back("      <- GUI_HOST_GET_VALUE plug 0");
        }
        EXPECT_THAT(conversation(*host), ElementsAreArray(expected));
        // The handler only updates Bool In; Float Out is not recomputed from Lo Val or Hi Val.
        EXPECT_EQ(object->plugWord(FLOAT_OUT), c.floatOut); // kept as it was set
        EXPECT_EQ(object->plugWord(BOOL_IN),
                  c.boolInWrite >= 0 ? static_cast<uint32_t>(c.boolInWrite) : boolInBefore);
        ASSERT_EQ(object->close(), 1);
    }
}

TEST_F(BoolToFloat, ItsOwnZeroWrittenToFloatOutFlipsBoolInBack) {
    // "Bool In" true, then "Hi Val" 0.0: the next computation writes 0.0 into
    // "Float Out", and the report of that write runs the "Float Out" path.
    gui->setPlugWord(BOOL_IN, 1);
    gui->setPlugFloat(HI_VAL, 0.0f);
    host->log().clear();
    // Float Out goes from 10.0 to 0.0. That change is reported, and its handler sees a zero
    // against the true state, so it writes 0 into Bool In. The report of that write finds the
    // state already false and only reads.
    gui->audioMessage(0, 2, "O");
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_AUDIO_MESSAGE value 0 index 2 \"O\"",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 2",
                            "  <- GUI_HOST_SET_VALUE plug 3 value 0 opt 0 (0x00000000)",
                            "    -> GUI_OP_PLUG_CHANGED plug 3",
                            "      <- GUI_HOST_GET_VALUE plug 3",
                            "      <- GUI_HOST_SET_VALUE plug 0 value 0 opt 0 (0x00000000)",
                            "        -> GUI_OP_PLUG_CHANGED plug 0",
                            "          <- GUI_HOST_GET_VALUE plug 0"));
    EXPECT_EQ(gui->plugWord(BOOL_IN), 0u);
    EXPECT_EQ(gui->plugWord(FLOAT_OUT), 0u);

    // The state is false now: a true "Bool In" recomputes.
    host->log().clear();
    // Hi Val is still 0.0 and Float Out already holds 0, so the write does not change the word, is
    // not reported, and the list ends without a read of plug 3.
    gui->setPlugWord(BOOL_IN, 1);
    EXPECT_THAT(hostCalls(*host, *gui),
                ElementsAre(getValueCall(BOOL_IN), getValueCall(BOOL_IN), getValueCall(HI_VAL),
                            setFloatCall(FLOAT_OUT, 0)));
}

// Float Out goes from +0 to -0.0, a new word, so the write is reported. -0.0 counts as zero, so
// the handler flips Bool In back to 0. Float Out keeps -0.0 rather than taking Lo Val's +0.
TEST_F(BoolToFloat, ANegativeZeroHiValSelectedByBoolInFlipsBoolInBackAtOnce) {
    gui->setPlugWord(HI_VAL, 0x80000000u);
    host->log().clear();
    gui->setPlugWord(BOOL_IN, 1);
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_PLUG_CHANGED plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 2",
                            "  <- " + setFloatCall(FLOAT_OUT, 0x80000000u),
                            "    -> GUI_OP_PLUG_CHANGED plug 3",
                            "      <- GUI_HOST_GET_VALUE plug 3",
                            "      <- GUI_HOST_SET_VALUE plug 0 value 0 opt 0 (0x00000000)",
                            "        -> GUI_OP_PLUG_CHANGED plug 0",
                            "          <- GUI_HOST_GET_VALUE plug 0"));
    EXPECT_EQ(gui->plugWord(BOOL_IN), 0u);
    EXPECT_EQ(gui->plugWord(FLOAT_OUT), 0x80000000u); // not recomputed from "Lo Val"
}

TEST_F(BoolToFloat, OnlyAnAudioMessageBeginningWithCapitalORecomputes) {
    gui->setPlugWord(BOOL_IN, 1); // "Float Out" 10.0, state true
    const struct {
        const char *text;
        bool recomputes;
    } cases[] = {{"", false}, {"o", false}, {"xO", false}, {"O", true}, {"Open", true}};
    // Hi Val rises by 1.0 before each case, starting at 21.0, so a recompute always changes Float
    // Out. The new, non-zero word is reported and read, which is why a recompute ends with a read
    // of plug 3.
    float hiVal = 20.0f;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const uint32_t before = gui->plugWord(FLOAT_OUT);
        hiVal += 1.0f;
        gui->setPlugFloat(HI_VAL, hiVal);
        host->log().clear();
        // The value 7 and index 3 differ from the audio object's 0 and 2, so only the text decides
        // whether the message recomputes.
        gui->audioMessage(7, 3, c.text);
        if (c.recomputes) {
            EXPECT_THAT(hostCalls(*host, *gui),
                        ElementsAre(getValueCall(BOOL_IN), getValueCall(HI_VAL),
                                    setFloatCall(FLOAT_OUT, bitsOf(hiVal)), getValueCall(FLOAT_OUT)));
            EXPECT_EQ(gui->plugWord(FLOAT_OUT), bitsOf(hiVal));
        } else {
            EXPECT_THAT(hostCalls(*host, *gui), IsEmpty());
            EXPECT_EQ(gui->plugWord(FLOAT_OUT), before);
        }
    }
}

TEST_F(BoolToFloat, TheAudioObjectsOReachesTheGuiObjectThroughTheHostAndRecomputes) {
    gui->setPlugWord(BOOL_IN, 1);
    gui->setPlugFloat(HI_VAL, 4.0f);
    host->log().clear();
    // open queues the "O" with HOST_SEND_TO_GUI at index 2; the GUI object sees it only once the
    // host delivers its messages.
    audio->open();
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> AUDIO_OP_OPEN", "  <- HOST_PIN_COUNT", "  <- HOST_SEND_TO_GUI index 2 value 0 \"O\"",
                            "  <- HOST_PROCESS_CHANGED"));
    EXPECT_EQ(gui->plugWord(FLOAT_OUT), 0x41200000u); // not yet delivered

    host->log().clear();
    host->deliverMessages();
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_AUDIO_MESSAGE value 0 index 2 \"O\"",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 2",
                            "  <- GUI_HOST_SET_VALUE plug 3 value 0 opt 4 (0x40800000)",
                            "    -> GUI_OP_PLUG_CHANGED plug 3",
                            "      <- GUI_HOST_GET_VALUE plug 3"));
    EXPECT_EQ(gui->plugWord(FLOAT_OUT), 0x40800000u);
}

// Every bit of the selected input reaches "Float Out", signalling NaNs
// included; on the 32-bit targets no floating-point register may quieten them.
TEST_F(BoolToFloat, FloatOutReceivesTheExactBitsOfTheSelectedInput) {
    // With module writes unreported, no pattern written into Float Out can reach the handler that
    // maps zero-ness back onto Bool In. The state then stays what the test sets.
    host->reportModuleWrites = false; // no report of "Float Out" that could flip "Bool In"
    const uint32_t patterns[] = {0x80000000u, 0x7FC12345u, 0x7F800001u, 0xFF812345u,
                                 0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFFFFFFFFu};
    for (uint32_t bits : patterns) {
        SCOPED_TRACE(testing::Message() << "bits " << std::hex << bits);
        const struct {
            uint32_t boolIn;
            int32_t selected;
        } selections[] = {{1, HI_VAL}, {0, LO_VAL}};
        for (const auto &s : selections) {
            // Bool In is written by the test, not by the module, so it is still reported. The
            // selected plug is written next; that change alone does not recompute, so the audio
            // message triggers the computation, with one read of Bool In.
            gui->setPlugWord(BOOL_IN, s.boolIn);
            gui->setPlugWord(s.selected, bits);
            host->log().clear();
            gui->audioMessage(0, 2, "O");
            EXPECT_THAT(hostCalls(*host, *gui),
                        ElementsAre(getValueCall(BOOL_IN), getValueCall(s.selected), setFloatCall(FLOAT_OUT, bits)));
            EXPECT_EQ(gui->plugWord(FLOAT_OUT), bits);
        }
    }
}

TEST_F(BoolToFloat, TwoGuiObjectsDrivenAlternatelyKeepTheirOwnPlugs) {
    // The other object starts true with Hi Val at 10.0 and Lo Val at 0, just like gui.
    nwhost::GuiObject *other = freshGui(true);
    ASSERT_NE(other, nullptr);
    gui->setPlugWord(BOOL_IN, 1);
    for (int i = 1; i <= 20; ++i) {
        const float mine = static_cast<float>(i);
        const float theirs = 100.0f + static_cast<float>(i);
        gui->setPlugFloat(HI_VAL, mine);
        other->setPlugFloat(HI_VAL, theirs);
        gui->audioMessage(0, 2, "O");
        other->audioMessage(0, 2, "O");
        ASSERT_EQ(gui->plugWord(FLOAT_OUT), bitsOf(mine)) << i;
        ASSERT_EQ(other->plugWord(FLOAT_OUT), bitsOf(theirs)) << i;
        // One flips to "Lo Val" while the other keeps "Hi Val".
        gui->setPlugWord(BOOL_IN, 0);
        // gui's Lo Val is still the 0 from initialise, so its flip to false writes 0 while the
        // other object keeps its own Hi Val.
        ASSERT_EQ(gui->plugWord(FLOAT_OUT), 0u) << i;
        ASSERT_EQ(other->plugWord(FLOAT_OUT), bitsOf(theirs)) << i;
        gui->setPlugWord(BOOL_IN, 1);
        ASSERT_EQ(gui->plugWord(FLOAT_OUT), bitsOf(mine)) << i;
    }
}

TEST_F(BoolToFloat, ReportsItsIdentityAndMakesNoObjectForUnknownArguments) {
    nwtest::expectModuleIdentity(
        *host, {"VL_BoolToFloat", "vorstal VL_BoolToFloat 2.0+", "VL_BoolToFloat module v2.0\n"});
}

TEST_F(BoolToFloat, ThousandsOfObjectCyclesLeaveNothingBehind) { nwtest::runObjectCycles(*host, 2000); }

// ---------------------------------------------------------------- IdleAudioModule, in both libraries

class IdleAudio : public nwtest::PairedSession<testing::TestWithParam<const char *>> {
protected:
    // The parameter is the module name passed to startSession, so each test runs once for each
    // library.
    void SetUp() override { startSession(GetParam()); }
};

TEST_P(IdleAudio, DescribesNoPins) {
    // No pin has properties: not 0, not 1, and not -1.
    for (int32_t pin : {0, 1, -1})
        EXPECT_FALSE(audio->pinProperties(pin).has_value()) << "pin " << pin;
    EXPECT_TRUE(host->pinDescriptions().empty());
}

TEST_P(IdleAudio, OpenSendsOneOBeforeInstallingItsRoutine) {
    audio->open();
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> AUDIO_OP_OPEN", "  <- HOST_PIN_COUNT", "  <- HOST_SEND_TO_GUI index 2 value 0 \"O\"",
                            "  <- HOST_PROCESS_CHANGED"));
    ASSERT_EQ(host->log().entries().size(), 4u);
    // Entry 0 is the AUDIO_OP_OPEN itself, entry 1 the HOST_PIN_COUNT request; both give 0.
    EXPECT_EQ(host->log().entries()[1].outcome(), "0"); // no pins described, none made
    EXPECT_EQ(host->log().entries()[0].outcome(), "0");
    // The "O" stays queued, because nothing delivers it to a GUI object here.
    EXPECT_EQ(host->pendingMessages(), 1u);

    // Opening again sends "O" again; the routine is already installed.
    host->log().clear();
    audio->open();
    // The second open asks for the pin count and sends "O" again, but does not report
    // HOST_PROCESS_CHANGED a second time.
    EXPECT_THAT(hostCalls(*host, *audio), ElementsAre("HOST_PIN_COUNT", "HOST_SEND_TO_GUI index 2 value 0 \"O\""));
    EXPECT_EQ(host->pendingMessages(), 2u);
}

TEST_P(IdleAudio, IdlesOncePerProcessCallAfterOpenAndNeverBefore) {
    // Before open, process runs without a single host call and counts no idle.
    audio->process(3);
    EXPECT_THAT(hostCalls(*host, *audio), IsEmpty());
    EXPECT_EQ(audio->idleCount(), 0);

    audio->open();
    host->log().clear();
    audio->process(3);
    // The clock does not restart at 0: the three calls before open had already moved it on by 1024
    // each, so the first logged call shows 3 x 1024 = 3072.
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> process clock 3072", "  <- HOST_IDLE", "-> process clock 4096", "  <- HOST_IDLE",
                            "-> process clock 5120", "  <- HOST_IDLE"));
    EXPECT_EQ(audio->idleCount(), 3);
    EXPECT_EQ(audio->close(), 1);
}

// The exact arguments of every request, seen by a callback of the test's own,
// and an object made without any callback.
struct SeenCall {
    // The record pointer the callback was given; it must be the same record that make returned.
    void *record;
    int32_t opcode;
    int32_t index;
    int32_t value;
    std::string text; // what ptr points at; "(null)" for a null pointer
    // opt is kept as its bit pattern, so a -0.0 would not pass for 0.
    uint32_t optBits;
};
// A free function pointer cannot capture anything, so the callback records into this global, which
// the test clears before each use.
std::vector<SeenCall> seenCalls;

// Answers 0 to every request and treats any non-null ptr as a C string.
intptr_t NW_CDECL recordingCallback(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr, float opt) {
    seenCalls.push_back({record, opcode, index, value, ptr != nullptr ? static_cast<const char *>(ptr) : "(null)",
                         std::bit_cast<uint32_t>(opt)});
    return 0;
}

TEST_P(IdleAudio, PassesZeroInEveryArgumentItDoesNotNameAndNeedsNoCallback) {
    const MakeModuleFunction make = host->library().makeModule();
    // The module is made straight through the library's exported maker, with no host in between,
    // so every argument of each request reaches recordingCallback unchanged.
    auto *record = static_cast<AudioHostRecord *>(make(0, PROCESS_AUDIO, recordingCallback, nullptr));
    ASSERT_NE(record, nullptr);
    seenCalls.clear();
    EXPECT_EQ(record->dispatcher(record, AUDIO_OP_OPEN, 0, 0, nullptr, 0.0f), 0);
    record->process(record->object);
    // The three requests of open, then the one HOST_IDLE of the single process call.
    ASSERT_EQ(seenCalls.size(), 4u);
    const int32_t opcodes[] = {HOST_PIN_COUNT, HOST_SEND_TO_GUI, HOST_PROCESS_CHANGED, HOST_IDLE};
    for (size_t i = 0; i < 4; ++i) {
        const SeenCall &call = seenCalls[i];
        SCOPED_TRACE(testing::Message() << "call " << i);
        EXPECT_EQ(call.record, record);
        EXPECT_EQ(call.opcode, opcodes[i]);
        // Only HOST_SEND_TO_GUI carries anything: index 2 and the text "O". Every other argument
        // of every request is zero or null.
        EXPECT_EQ(call.index, opcodes[i] == HOST_SEND_TO_GUI ? 2 : 0);
        EXPECT_EQ(call.value, 0);
        EXPECT_EQ(call.text, opcodes[i] == HOST_SEND_TO_GUI ? "O" : "(null)");
        EXPECT_EQ(call.optBits, 0u);
    }
    EXPECT_EQ(record->dispatcher(record, AUDIO_OP_CLOSE, 0, 0, nullptr, 0.0f), 1);

    // Without a callback: opening still installs the idle routine, which then calls nothing.
    record = static_cast<AudioHostRecord *>(make(0, PROCESS_AUDIO, nullptr, nullptr));
    ASSERT_NE(record, nullptr);
    // Kept so the check below shows that open replaced the process routine, even with no callback.
    const ProcessEntry initial = record->process;
    EXPECT_EQ(record->dispatcher(record, AUDIO_OP_OPEN, 0, 0, nullptr, 0.0f), 0);
    EXPECT_NE(record->process, initial);
    // The routine now runs with no callback given, and the test only requires that this call
    // returns.
    record->process(record->object);
    EXPECT_EQ(record->dispatcher(record, AUDIO_OP_CLOSE, 0, 0, nullptr, 0.0f), 1);
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, IdleAudio, testing::Values(BOOL_TO_FLOAT_MODULE, FLOAT_DIVIDE_MODULE),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param) == BOOL_TO_FLOAT_MODULE ? "BoolToFloat"
                                                                                     : "FloatDivide";
                         });

} // namespace
