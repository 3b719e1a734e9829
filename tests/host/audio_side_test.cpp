// The audio side of the headless host, driving the probe module library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_test_support.h"

using nwhost::Host;
using nwtest::conversation;
using nwtest::hostCalls;
using nwtest::loadHost;
using testing::ElementsAre;

namespace {

class AudioSide : public nwtest::PairedSession<> {
protected:
    // Runs before each test, starting a session on the probe module library.
    void SetUp() override { startSession(PROBE_MODULE); }
};

TEST_F(AudioSide, OpenBuildsPinsFromTheDescriptionsTheModuleGives) {
    // The probe describes "Gain" (float) and a repeating audio pin "Signal".
    ASSERT_EQ(host->pinDescriptions().size(), 2u);
    // The block size and pin count are set before open. open then asks for the pin count and
    // requests buffers for pins 1 to 3 only, so pin 0's buffer stays null.
    audio->setBlockSize(256);
    audio->setPinCount(4);
    audio->open();
    EXPECT_THAT(hostCalls(*host, *audio),
                ElementsAre("HOST_PIN_COUNT", "HOST_PIN_BUFFER pin 1", "HOST_PIN_BUFFER pin 2",
                            "HOST_PIN_BUFFER pin 3", "HOST_SEND_TO_GUI index 2 value 0 \"O\"",
                            "HOST_ADD_EVENT {7, 21, 0, 0, routine, 0}", "HOST_PROCESS_CHANGED"));
    EXPECT_EQ(audio->pinBuffer(0), nullptr);
    EXPECT_NE(audio->pinBuffer(3), nullptr);
    EXPECT_EQ(audio->blockSize(), 256);
    EXPECT_TRUE(host->violations().empty());
}

TEST_F(AudioSide, ByDefaultAnswersThePinCountTheModuleDescribes) {
    audio->open();
    // Entry 1 of the log is the pin count request. With no count set, its outcome is 2, the number
    // of pin descriptions.
    EXPECT_EQ(host->log().entries()[1].call(), "HOST_PIN_COUNT");
    EXPECT_EQ(host->log().entries()[1].outcome(), "2");
}

TEST_F(AudioSide, RunsTheInstalledRoutineDeliversEventsAndAdvancesTheClock) {
    audio->process(1); // before open: the framework's empty routine, no call
    EXPECT_TRUE(hostCalls(*host, *audio).empty());
    // One block moves the clock by 1024 here; process(2) later takes it from 1024 to 3072.
    EXPECT_EQ(audio->clock(), 1024);

    audio->open();
    host->log().clear();
    audio->process(2);
    // The event queued at open is delivered before the first block. Its handler reads the clock
    // and sends "callback 1024". Each block then asks for the sample clock and signals idle.
    EXPECT_THAT(conversation(*host),
                ElementsAre("-> event type 21 time 7 int1 0 int2 0", "  <- HOST_SAMPLE_CLOCK",
                            "  <- HOST_SEND_TO_GUI index 2 value 0 \"callback 1024\"", "-> process clock 1024",
                            "  <- HOST_SAMPLE_CLOCK", "  <- HOST_IDLE", "-> process clock 2048",
                            "  <- HOST_SAMPLE_CLOCK", "  <- HOST_IDLE"));
    EXPECT_EQ(audio->idleCount(), 2);
    EXPECT_EQ(audio->pendingEvents(), 0u);
    // The probe fills its audio pin with the clock of the block it processed.
    ASSERT_NE(audio->pinBuffer(1), nullptr);
    EXPECT_EQ(audio->pinBuffer(1)[0], 2048.0f);
    EXPECT_EQ(audio->clock(), 3072);
}

TEST_F(AudioSide, RoutesTextsFromTheAudioObjectToItsGuiObjectInOrder) {
    audio->open();
    audio->process(1);
    // Two texts are pending: "O" sent during open, and "callback 0" sent by the event delivered in
    // the block at clock 0.
    EXPECT_EQ(host->pendingMessages(), 2u);
    host->log().clear();
    host->deliverMessages();
    // Each message arrives as AUDIO_MESSAGE followed by PLUG_CHANGED of plug 1, in the order sent.
    // The plug's text ends as the last message.
    EXPECT_THAT(host->log().calls(nwhost::Direction::ToModule),
                ElementsAre("GUI_OP_AUDIO_MESSAGE value 0 index 2 \"O\"", "GUI_OP_PLUG_CHANGED plug 1",
                            "GUI_OP_AUDIO_MESSAGE value 0 index 2 \"callback 0\"", "GUI_OP_PLUG_CHANGED plug 1"));
    EXPECT_EQ(gui->plugs()[0].text, "callback 0");
    EXPECT_EQ(host->pendingMessages(), 0u);
}

TEST_F(AudioSide, SendsTheSampleRateInOptAndReadsTheProcessRoutineDescriptor) {
    audio->setSampleRate(48000.0f);
    EXPECT_THAT(host->log().calls(nwhost::Direction::ToModule),
                ElementsAre("AUDIO_OP_SET_SAMPLE_RATE opt 48000 (0x473B8000)"));
    audio->open();
    // The dispatch answer is read as the descriptor's address. Its routine entry must be the same
    // function the record holds as process.
    const auto *descriptor = reinterpret_cast<const ProcessRoutineDescriptor *>(
        audio->dispatch(AUDIO_OP_GET_PROCESS_ROUTINE));
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->tag, 1);
    EXPECT_EQ(descriptor->size, static_cast<int32_t>(sizeof(ProcessRoutine)));
    const auto *record = static_cast<const AudioHostRecord *>(audio->recordAddress());
    EXPECT_EQ(descriptor->routine->entry, record->process);
}

TEST_F(AudioSide, DescribesNoPinBeyondTheLastAndCloseAnswersOne) {
    EXPECT_TRUE(audio->pinProperties(1).has_value());
    EXPECT_FALSE(audio->pinProperties(2).has_value());
    EXPECT_FALSE(audio->pinProperties(-1).has_value());
    // Opcodes the module does not handle, including -1, answer 0.
    for (int32_t opcode : {4, 5, 7, 14, -1})
        EXPECT_EQ(audio->dispatch(opcode), 0);
    audio->open();
    EXPECT_EQ(audio->close(), 1);
    EXPECT_FALSE(audio->isOpen());
    // The texts it sent before closing are dropped with it.
    EXPECT_EQ(host->pendingMessages(), 0u);
    EXPECT_TRUE(host->violations().empty());
}

TEST(AudioObjects, ManyCreateOpenProcessCloseCyclesLeaveNothingBehind) {
    auto host = loadHost(PROBE_MODULE);
    ASSERT_NE(host, nullptr);
    // The log is cleared each cycle so it does not grow across the 1000 runs. Every cycle must
    // leave no violation recorded.
    for (int i = 0; i < 1000; ++i) {
        nwhost::AudioObject *audio = host->createAudio();
        ASSERT_NE(audio, nullptr);
        audio->setBlockSize(16);
        audio->open();
        audio->open(); // opening again builds the pins afresh
        audio->process(2);
        ASSERT_EQ(audio->close(), 1);
        host->log().clear();
    }
    EXPECT_TRUE(host->violations().empty());
}

} // namespace
