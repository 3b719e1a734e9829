// The float_divide library, through its exports, in the headless host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using nwtest::isNanBits;
using nwtest::loadHost;
using nwtest::setFloatCall;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// Plug indices in the order in which initialise adds the plugs. Two plugs share the name "Output",
// one in each direction, and every computation writes both.
constexpr int32_t INPUT_1 = 0;
constexpr int32_t INPUT_2 = 1;
constexpr int32_t OUTPUT_IN = 2;  // "Output", input direction
constexpr int32_t OUTPUT_OUT = 3; // "Output", output direction

constexpr uint32_t ZERO_DIVISOR_RESULT = 0x7149F2CAu; // 1.0e30

// The four host calls of one computation that writes `result`.
std::vector<std::string> computation(uint32_t result) {
    // One computation reads both inputs, then writes the same result into the "Output" input first
    // and the "Output" output second.
    return {getValueCall(INPUT_1), getValueCall(INPUT_2), setFloatCall(OUTPUT_IN, result),
            setFloatCall(OUTPUT_OUT, result)};
}

// As in the BoolToFloat tests, host, gui and audio come from the PairedSession, and gui is already
// initialised.
class FloatDivide : public nwtest::PairedSession<> {
protected:
    void SetUp() override { startSession(FLOAT_DIVIDE_MODULE); }

    // A further GUI object, initialised, dividing `dividend` by `divisor`.
    nwhost::GuiObject *freshGui(float dividend, float divisor) {
        nwhost::GuiObject *other = host->createGui();
        EXPECT_NE(other, nullptr);
        if (other == nullptr)
            return nullptr;
        // The freshGui's two input writes each run a computation, so its outputs already hold
        // dividend / divisor before the log is cleared.
        other->initialise();
        other->setPlugFloat(INPUT_1, dividend);
        other->setPlugFloat(INPUT_2, divisor);
        host->log().clear();
        return other;
    }
};

TEST_F(FloatDivide, InitialiseAddsFourPlugsWithoutStartValuesThenComputes) {
    nwhost::GuiObject *fresh = host->createGui();
    ASSERT_NE(fresh, nullptr);
    host->log().clear();
    fresh->initialise();
    // Both inputs hold 0.0: the zero divisor gives 1.0e30, and the reports of
    // the two writes are turned away while the computation runs.
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_INITIALISE index 0",
                            "  <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_IN \"Input 1\"",
                            "  <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_IN \"Input 2\"",
                            "  <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_IN \"Output\"",
                            "  <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_OUT \"Output\"",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 1",
                            "  <- " + setFloatCall(OUTPUT_IN, ZERO_DIVISOR_RESULT),
                            "    -> GUI_OP_PLUG_CHANGED plug 2",
                            "  <- " + setFloatCall(OUTPUT_OUT, ZERO_DIVISOR_RESULT),
                            "    -> GUI_OP_PLUG_CHANGED plug 3"));
    ASSERT_EQ(fresh->plugs().size(), 4u);
    EXPECT_EQ(fresh->plugWord(INPUT_1), 0u);
    EXPECT_EQ(fresh->plugWord(INPUT_2), 0u);

    host->log().clear();
    // 6 / 0 writes the same 1.0e30 again, which is not reported. Setting the divisor to 3 then
    // gives 2.0.
    fresh->setPlugFloat(INPUT_1, 6.0f); // 6 / 0 is still 1.0e30
    fresh->setPlugFloat(INPUT_2, 3.0f);
    host->log().clear();
    // The outputs already hold 2.0, so the new computation's writes do not change them and are not
    // reported; the log holds only the four calls.
    fresh->initialise(true);
    std::vector<std::string> expected{"-> GUI_OP_INITIALISE index 1"};
    for (const std::string &call : computation(bitsOf(2.0f)))
        expected.push_back("  <- " + call);
    EXPECT_THAT(conversation(*host), ElementsAreArray(expected));
    EXPECT_EQ(fresh->plugs().size(), 4u);
}

// A change of any plug, either "Output" included, runs one computation of four
// host calls; the reports its own writes bring are turned away without a call.
TEST_F(FloatDivide, EveryPlugChangeComputesOnceWithFourHostCallsWhetherWritesAreReportedOrNot) {
    struct Case {
        int32_t plug;
        float value;
        float result;
        bool output2Changes; // so that the host reports it, when it reports module writes
        bool output3Changes;
    };
    // The object starts at 6 / 3 = 2.0. 9 / 3 changes both outputs. 9 / 0.5 = 18 changes both
    // again. 7 in the Output input is overwritten with 18 again, but the Output output already
    // holds 18, so only plug 2 changes. 7 in the Output output leaves plug 2 unchanged and changes
    // only plug 3.
    const Case cases[] = {
        {INPUT_1, 9.0f, 3.0f, true, true},       // 9 / 3
        {INPUT_2, 0.5f, 18.0f, true, true},      // 9 / 0.5
        {OUTPUT_IN, 7.0f, 18.0f, true, false},   // overwritten with the quotient
        {OUTPUT_OUT, 7.0f, 18.0f, false, true},
    };
    for (bool reportWrites : {true, false}) {
        SCOPED_TRACE(reportWrites ? "module writes reported" : "module writes not reported");
        host->reportModuleWrites = reportWrites;
        // A new object for each mode, so the first mode's outputs do not decide which writes
        // change a word in the second.
        nwhost::GuiObject *object = freshGui(6.0f, 3.0f);
        ASSERT_NE(object, nullptr);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "plug " << c.plug);
            host->log().clear();
            object->setPlugFloat(c.plug, c.value);
            const uint32_t result = bitsOf(c.result);
            std::vector<std::string> expected{"-> GUI_OP_PLUG_CHANGED plug " + std::to_string(c.plug),
                                              "  <- " + getValueCall(INPUT_1), "  <- " + getValueCall(INPUT_2),
                                              "  <- " + setFloatCall(OUTPUT_IN, result)};
            if (reportWrites && c.output2Changes)
                expected.push_back("    -> GUI_OP_PLUG_CHANGED plug 2");
            expected.push_back("  <- " + setFloatCall(OUTPUT_OUT, result));
            if (reportWrites && c.output3Changes)
                expected.push_back("    -> GUI_OP_PLUG_CHANGED plug 3");
            EXPECT_THAT(conversation(*host), ElementsAreArray(expected));
            // hostCalls gives the same four calls in both modes, so a reported write adds no call
            // of its own.
            EXPECT_THAT(hostCalls(*host, *object), ElementsAreArray(computation(result)));
            EXPECT_EQ(object->plugWord(OUTPUT_IN), result);
            EXPECT_EQ(object->plugWord(OUTPUT_OUT), result);
        }
        ASSERT_EQ(object->close(), 1);
    }
}

TEST_F(FloatDivide, DividesBitExactlyWithAFixedResultForAZeroDivisor) {
    constexpr uint32_t ONE = 0x3F800000u;
    constexpr uint32_t MINUS_ONE = 0xBF800000u;
    constexpr uint32_t PLUS_ZERO = 0x00000000u;
    constexpr uint32_t MINUS_ZERO = 0x80000000u;
    constexpr uint32_t INF = 0x7F800000u;
    constexpr uint32_t MINUS_INF = 0xFF800000u;
    constexpr uint32_t QNAN = 0x7FC00000u;
    // A sentinel: a case expecting it passes with any NaN pattern and is not compared bit for bit.
    constexpr uint32_t ANY_NAN = 0xFFFFFFFFu; // expected: some NaN, whatever its payload
    struct Case {
        uint32_t dividend;
        uint32_t divisor;
        uint32_t expected;
    };
    const Case cases[] = {
        // A divisor that compares equal to zero gives 1.0e30, whatever the dividend.
        {ONE, PLUS_ZERO, ZERO_DIVISOR_RESULT},
        {ONE, MINUS_ZERO, ZERO_DIVISOR_RESULT},
        {MINUS_ONE, MINUS_ZERO, ZERO_DIVISOR_RESULT},
        {PLUS_ZERO, PLUS_ZERO, ZERO_DIVISOR_RESULT},
        {MINUS_ZERO, MINUS_ZERO, ZERO_DIVISOR_RESULT},
        {QNAN, PLUS_ZERO, ZERO_DIVISOR_RESULT},
        {0x7F800001u, MINUS_ZERO, ZERO_DIVISOR_RESULT},
        {INF, PLUS_ZERO, ZERO_DIVISOR_RESULT},
        {MINUS_INF, MINUS_ZERO, ZERO_DIVISOR_RESULT},
        // Everything else as IEEE single-precision division gives it.
        {0x40E00000u, 0x40000000u, 0x40600000u}, // 7 / 2 = 3.5
        {ONE, 0x40400000u, 0x3EAAAAABu},         // 1 / 3, rounded to single
        {MINUS_ZERO, 0x40A00000u, MINUS_ZERO},   // -0 / 5
        {ONE, INF, PLUS_ZERO},
        {MINUS_ONE, INF, MINUS_ZERO},
        {ONE, MINUS_INF, MINUS_ZERO},
        {PLUS_ZERO, MINUS_INF, MINUS_ZERO},
        {ONE, 0x00000001u, INF},                 // the smallest denormal: no clamping
        {MINUS_ONE, 0x00000001u, MINUS_INF},
        {0x42C80000u, 0x00800000u, INF},         // 100 / FLT_MIN overflows
        {ONE, 0x00800000u, 0x7E800000u},         // 1 / FLT_MIN = 2^126, still finite
        {ONE, QNAN, ANY_NAN},
        {ONE, 0x7FC12345u, ANY_NAN},
        {ONE, 0x7F800001u, ANY_NAN},             // a signalling NaN is no zero either
        {QNAN, ONE, ANY_NAN},
        {INF, INF, ANY_NAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "dividend " << c.dividend << ", divisor " << c.divisor);
        // Raw words are written, because plugWord and setPlugWord keep the exact bits, signalling
        // NaNs and -0.0 included.
        gui->setPlugWord(INPUT_1, c.dividend);
        gui->setPlugWord(INPUT_2, c.divisor);
        host->log().clear();
        // The "O" message forces a computation, even where the input writes already ran one with
        // the same result.
        gui->audioMessage(0, 2, "O");
        const uint32_t written = gui->plugWord(OUTPUT_IN);
        if (c.expected == ANY_NAN)
            EXPECT_TRUE(isNanBits(written)) << std::hex << written;
        else
            EXPECT_EQ(written, c.expected) << std::hex << written;
        // Both outputs must hold the same word, NaN payload included.
        EXPECT_EQ(gui->plugWord(OUTPUT_OUT), written);
        EXPECT_THAT(hostCalls(*host, *gui), ElementsAreArray(computation(written)));
    }
}

TEST_F(FloatDivide, GuiOp12WithIndexZeroClearsInput1AndComputesAndWithAnyOtherDoesNothing) {
    gui->setPlugFloat(INPUT_1, 6.0f);
    gui->setPlugFloat(INPUT_2, 3.0f);
    host->log().clear();
    // The report of "Input 1" comes before the module's own computation has
    // begun, so it runs a full computation of its own; then the module's runs.
    gui->dispatch(GUI_OP_12, 0);
    // From 6 / 3 = 2.0: writing 0 into Input 1 is reported before the module's own computation
    // starts. That report computes 0 / 3 = 0 and changes both outputs, and their reports are
    // turned away. The module's computation then writes 0 again, unchanged and unreported.
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> GUI_OP_12 index 0",
                            "  <- GUI_HOST_SET_VALUE plug 0 value 0 opt 0 (0x00000000)",
                            "    -> GUI_OP_PLUG_CHANGED plug 0",
                            "      <- GUI_HOST_GET_VALUE plug 0",
                            "      <- GUI_HOST_GET_VALUE plug 1",
                            "      <- GUI_HOST_SET_VALUE plug 2 value 0 opt 0 (0x00000000)",
                            "        -> GUI_OP_PLUG_CHANGED plug 2",
                            "      <- GUI_HOST_SET_VALUE plug 3 value 0 opt 0 (0x00000000)",
                            "        -> GUI_OP_PLUG_CHANGED plug 3",
                            "  <- GUI_HOST_GET_VALUE plug 0",
                            "  <- GUI_HOST_GET_VALUE plug 1",
                            "  <- GUI_HOST_SET_VALUE plug 2 value 0 opt 0 (0x00000000)",
                            "  <- GUI_HOST_SET_VALUE plug 3 value 0 opt 0 (0x00000000)"));
    EXPECT_EQ(gui->plugWord(INPUT_1), 0u);
    EXPECT_EQ(gui->plugWord(OUTPUT_OUT), 0u);

    // Without reports of its own writes: the write, then one computation.
    host->reportModuleWrites = false;
    gui->setPlugFloat(INPUT_1, 6.0f);
    host->log().clear();
    gui->dispatch(GUI_OP_12, 0);
    std::vector<std::string> expected{"-> GUI_OP_12 index 0", "  <- GUI_HOST_SET_VALUE plug 0 value 0 opt 0 (0x00000000)"};
    for (const std::string &call : computation(0))
        expected.push_back("  <- " + call);
    EXPECT_THAT(conversation(*host), ElementsAreArray(expected));

    // 6 / 3 puts 2.0 back into the outputs before the other indices are tried.
    gui->setPlugFloat(INPUT_1, 6.0f);
    const uint32_t output = gui->plugWord(OUTPUT_OUT);
    for (int32_t index : {1, 2, -1, 12, 100}) {
        host->log().clear();
        // Every index other than 0 returns 0 and leaves the plugs untouched.
        EXPECT_EQ(gui->dispatch(GUI_OP_12, index), 0);
        EXPECT_THAT(conversation(*host), ElementsAre("-> GUI_OP_12 index " + std::to_string(index)));
    }
    EXPECT_EQ(gui->plugWord(INPUT_1), bitsOf(6.0f));
    EXPECT_EQ(gui->plugWord(OUTPUT_OUT), output);
}

TEST_F(FloatDivide, OnlyAnAudioMessageBeginningWithCapitalOComputes) {
    gui->setPlugFloat(INPUT_1, 6.0f);
    gui->setPlugFloat(INPUT_2, 3.0f);
    const struct {
        const char *text;
        bool computes;
    } cases[] = {{"O", true}, {"Open", true}, {"", false}, {"o", false}, {"xO", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        host->log().clear();
        // The value 7 and index 3 differ from the audio object's 0 and 2, so only the text decides
        // whether the message computes.
        gui->audioMessage(7, 3, c.text);
        if (c.computes)
            EXPECT_THAT(hostCalls(*host, *gui), ElementsAreArray(computation(bitsOf(2.0f))));
        else
            EXPECT_THAT(hostCalls(*host, *gui), IsEmpty());
    }
}

TEST_F(FloatDivide, TheAudioObjectsOReachesTheGuiObjectThroughTheHostAndComputes) {
    gui->setPlugFloat(INPUT_1, 6.0f);
    gui->setPlugFloat(INPUT_2, 3.0f);
    host->log().clear();
    audio->open();
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> AUDIO_OP_OPEN", "  <- HOST_PIN_COUNT", "  <- HOST_SEND_TO_GUI index 2 value 0 \"O\"",
                            "  <- HOST_PROCESS_CHANGED"));
    host->log().clear();
    host->deliverMessages();
    std::vector<std::string> expected{"-> GUI_OP_AUDIO_MESSAGE value 0 index 2 \"O\""};
    for (const std::string &call : computation(bitsOf(2.0f)))
        expected.push_back("  <- " + call);
    EXPECT_THAT(conversation(*host), ElementsAreArray(expected));
    // Delivery empties the queue after one message.
    EXPECT_EQ(host->pendingMessages(), 0u);
}

TEST_F(FloatDivide, TwoGuiObjectsDrivenAlternatelyKeepTheirOwnPlugs) {
    nwhost::GuiObject *other = freshGui(0.0f, 4.0f);
    ASSERT_NE(other, nullptr);
    gui->setPlugFloat(INPUT_2, 2.0f);
    for (int i = 1; i <= 20; ++i) {
        const float value = static_cast<float>(i);
        gui->setPlugFloat(INPUT_1, value);
        other->setPlugFloat(INPUT_1, -value);
        ASSERT_EQ(gui->plugWord(OUTPUT_IN), bitsOf(value / 2.0f)) << i;
        ASSERT_EQ(gui->plugWord(OUTPUT_OUT), bitsOf(value / 2.0f)) << i;
        ASSERT_EQ(other->plugWord(OUTPUT_IN), bitsOf(-value / 4.0f)) << i;
        ASSERT_EQ(other->plugWord(OUTPUT_OUT), bitsOf(-value / 4.0f)) << i;
        // A zero divisor on one leaves the other dividing.
        other->setPlugFloat(INPUT_2, i % 2 == 0 ? 0.0f : 4.0f);
        gui->audioMessage(0, 2, "O");
        ASSERT_EQ(gui->plugWord(OUTPUT_OUT), bitsOf(value / 2.0f)) << i;
        // The other object's output changes only when its own Input 2 changes; gui's message must
        // leave it alone, so the dividend stays -i.
        ASSERT_EQ(other->plugWord(OUTPUT_OUT), i % 2 == 0 ? ZERO_DIVISOR_RESULT : bitsOf(-value / 4.0f)) << i;
        other->setPlugFloat(INPUT_2, 4.0f);
    }
}

// Each library has its own framework, accessor and identifier buffer.
TEST_F(FloatDivide, TwoLibrariesLoadedAtOnceStayApart) {
    std::unique_ptr<Host> boolHost = loadHost(BOOL_TO_FLOAT_MODULE);
    ASSERT_NE(boolHost, nullptr);
    nwhost::GuiObject *boolGui = boolHost->createGui();
    ASSERT_NE(boolGui, nullptr);
    boolGui->initialise();
    boolGui->setPlugWord(0, 1); // "Bool In" true: "Float Out" follows "Hi Val" (plug 2)
    gui->setPlugFloat(INPUT_2, 4.0f);
    for (int i = 1; i <= 20; ++i) {
        const float value = static_cast<float>(i);
        gui->setPlugFloat(INPUT_1, value);
        // Plug 2 of the bool library is Hi Val, so Float Out must follow it while Bool In is true.
        boolGui->setPlugFloat(2, value + 0.5f);
        boolGui->audioMessage(0, 2, "O");
        gui->audioMessage(0, 2, "O");
        ASSERT_EQ(gui->plugWord(OUTPUT_IN), bitsOf(value / 4.0f)) << i;
        ASSERT_EQ(gui->plugWord(OUTPUT_OUT), bitsOf(value / 4.0f)) << i;
        ASSERT_EQ(boolGui->plugWord(3), bitsOf(value + 0.5f)) << i;
        // value + 0.5 is never zero, so the Float Out handler never flips Bool In, and it stays at
        // the 1 written before the loop.
        ASSERT_EQ(boolGui->plugWord(0), 1u) << i;
    }
    // The second library's host records no violation after twenty interleaved rounds.
    EXPECT_THAT(boolHost->violations(), IsEmpty());

    // Both are zeroed before the exported getter fills them; it returns 1 for index 0.
    ModuleProperties boolProps{};
    ModuleProperties divideProps{};
    ASSERT_EQ(boolHost->library().getModuleProperties()(0, &boolProps), 1);
    ASSERT_EQ(host->library().getModuleProperties()(0, &divideProps), 1);
    EXPECT_STREQ(boolProps.id, "vorstal VL_BoolToFloat 2.0+");
    EXPECT_STREQ(divideProps.id, "vorstal VL_FloatDivide 2.0.0.1+");
}

TEST_F(FloatDivide, ReportsItsIdentityAndMakesNoObjectForUnknownArguments) {
    // Identity strings for this library; they must differ from the bool library's.
    nwtest::expectModuleIdentity(
        *host, {"VL_FloatDivide", "vorstal VL_FloatDivide 2.0.0.1+", "VL_FloatDivide module v2.0\n"});
}

// 2000 create, use and close cycles of the module's objects.
TEST_F(FloatDivide, ThousandsOfObjectCyclesLeaveNothingBehind) { nwtest::runObjectCycles(*host, 2000); }

} // namespace
