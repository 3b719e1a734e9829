// The audio dispatcher, process routines, events and the host requests of
// AudioModuleBase.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "audio_module_base.h"
#include "module_entry.h"
#include "recording_host.h"

namespace {

using nwtest::bitsOf;
using nwtest::HostCall;
using nwtest::OpCall;
using nwtest::RecordingHost;


// Overrides every operation except dispatch and handleEvent, which are under
// test, and logs it into a log that outlives the object. Two storage pins are
// described so that pin status events have pins to reach.
class RecordingAudio : public nw::AudioModuleBase {
public:
    // With describePins, open also runs the base opening and getPinProperties describes two float
    // pins instead of logging. The host callback is the recording host's, with a null context.
    explicit RecordingAudio(std::vector<OpCall> &log, bool describePins = false)
        : AudioModuleBase(&RecordingHost::callback, nullptr), log(log), describePins(describePins) {}
    // The close case expects this entry straight after "close", which shows that the dispatcher
    // deletes the object itself.
    ~RecordingAudio() override { log.push_back({"destroyed"}); }

    // Logs the index and the status as the pin reads them during the call, together with the pin's
    // address.
    void onPinStatusChanged(nw::AudioPin *pin) override {
        log.push_back({"onPinStatusChanged", {pin->getIndex(), pin->getStatus()}, pin});
    }
    // Always logs. Only a describing object also runs the base opening, so in the dispatcher cases
    // open logs and does nothing else.
    void open() override {
        log.push_back({"open"});
        if (describePins)
            AudioModuleBase::open();
    }
    void close() override { log.push_back({"close"}); }
    void hook6(int32_t a, int32_t b) override { log.push_back({"hook6", {a, b}}); }
    // The rate is logged as its bits so that comparisons are exact, then forwarded so that the
    // stored rate still changes.
    void setSampleRate(float rate) override {
        log.push_back({"setSampleRate", {}, nullptr, bitsOf(rate)});
        AudioModuleBase::setSampleRate(rate);
    }
    void setBlockSize(int32_t size) override {
        log.push_back({"setBlockSize", {size}});
        AudioModuleBase::setBlockSize(size);
    }
    float getSampleRate() override {
        log.push_back({"getSampleRate"});
        return AudioModuleBase::getSampleRate();
    }
    int32_t getBlockSize() override {
        log.push_back({"getBlockSize"});
        return AudioModuleBase::getBlockSize();
    }
    // In describing mode only indexes 0 and 1 are pins, which matches the pin count of 2 answered
    // by the AudioEvents host.
    bool getPinProperties(int32_t index, PinProperties *props) override {
        if (describePins) {
            if (index < 0 || index > 1)
                return false;
            props->datatype = DT_FLOAT;
            return true;
        }
        // spareB shows whether the host's record arrived as the host filled it.
        log.push_back({"getPinProperties", {index, props->spareB}, props});
        // Each case sets this answer; the dispatcher must turn true into 1 and false into 0.
        return pinAnswer;
    }
    // Both hooks answer false, and no case in the dispatcher table expects either of them to be
    // called.
    bool queryHook12(int32_t a) override {
        log.push_back({"queryHook12", {a}});
        return false;
    }
    bool queryHook13(int32_t a) override {
        log.push_back({"queryHook13", {a}});
        return false;
    }
    void onAudioOp8() override { log.push_back({"onAudioOp8"}); }
    void onAudioOp8Index(int32_t index) override { log.push_back({"onAudioOp8Index", {index}}); }
    void onEventType2(int32_t timeStamp, int32_t int1, uint16_t low) override {
        log.push_back({"onEventType2", {timeStamp, int1, low}});
    }
    void onAudioOp12(int32_t value, int32_t index, void *ptr) override {
        log.push_back({"onAudioOp12", {value, index}, ptr});
    }

    // Lets a test compare the routine address named by the shared descriptor with this object's
    // own field.
    const ProcessRoutine *routineField() const { return &processRoutine; }

    bool pinAnswer = false;

private:
    // A reference, so the entries made by the destructor stay readable after the object is
    // deleted.
    std::vector<OpCall> &log;
    bool describePins;
};

// The same, final: createModuleObject gives its record the entry made for the class.
class FinalRecordingAudio final : public RecordingAudio {
public:
    // createModuleObject passes only the callback and context, so the log arrives through
    // pendingLog, which must be set before each creation.
    FinalRecordingAudio(HostCallback, void *) : RecordingAudio(*pendingLog) {}
    // What the next object made by createModuleObject logs into.
    static inline std::vector<OpCall> *pendingLog = nullptr;
};

// Drives the record's dispatcher as the host would and checks both the returned integer and the
// exact operations logged. Opcodes with no operation of their own must log nothing and answer 0.
TEST(AudioDispatcher, CallsTheOperationOfEachOpcodeWithItsArguments) {
    int target = 0;
    void *const p = &target;
    PinProperties hostProps{};
    hostProps.spareB = 77;
    struct Case {
        int32_t opcode, index, value;
        void *ptr;
        float opt;
        bool pinAnswer;
        intptr_t result;
        std::vector<OpCall> calls;
    };
    // Set-sample-rate takes the float argument and never the integer value, for example 48000.0f
    // with value 7. Set-block-size takes the value, for example 256. AUDIO_OP_8 adds
    // onAudioOp8Index only for a positive index, so 0 and -1 log onAudioOp8 alone. AUDIO_OP_12
    // passes value before index.
    const std::vector<Case> cases = {
        {AUDIO_OP_OPEN, 5, 7, p, 1.5f, false, 0, {{"open"}}},
        {AUDIO_OP_CLOSE, 5, 7, p, 1.5f, false, 1, {{"close"}, {"destroyed"}}},
        {AUDIO_OP_SET_SAMPLE_RATE, 5, 7, p, 48000.0f, false, 0, {{"setSampleRate", {}, nullptr, bitsOf(48000.0f)}}},
        {AUDIO_OP_SET_SAMPLE_RATE, 5, 0, p, 22050.5f, false, 0, {{"setSampleRate", {}, nullptr, bitsOf(22050.5f)}}},
        {AUDIO_OP_SET_BLOCK_SIZE, 5, 256, p, 1.5f, false, 0, {{"setBlockSize", {256}}}},
        {4, 5, 7, p, 1.5f, false, 0, {}},
        {5, 5, 7, p, 1.5f, false, 0, {}},
        {AUDIO_OP_GET_PIN_PROPERTIES, 2, 7, &hostProps, 1.5f, true, 1, {{"getPinProperties", {2, 77}, &hostProps}}},
        {AUDIO_OP_GET_PIN_PROPERTIES, 3, 7, &hostProps, 1.5f, false, 0, {{"getPinProperties", {3, 77}, &hostProps}}},
        {7, 5, 7, p, 1.5f, false, 0, {}},
        {AUDIO_OP_8, 0, 7, p, 1.5f, false, 0, {{"onAudioOp8"}}},
        {AUDIO_OP_8, 5, 7, p, 1.5f, false, 0, {{"onAudioOp8"}, {"onAudioOp8Index", {5}}}},
        {AUDIO_OP_8, -1, 7, p, 1.5f, false, 0, {{"onAudioOp8"}}},
        {9, 5, 7, p, 1.5f, false, 0, {}},
        {10, 5, 7, p, 1.5f, false, 0, {}},
        {11, 5, 7, p, 1.5f, false, 0, {}},
        {AUDIO_OP_12, 5, 7, p, 1.5f, false, 0, {{"onAudioOp12", {7, 5}, p}}},
        {14, 5, 7, p, 1.5f, false, 0, {}},
        {-1, 5, 7, p, 1.5f, false, 0, {}},
        {std::numeric_limits<int32_t>::min(), 5, 7, p, 1.5f, false, 0, {}},
    };
    RecordingHost host;
    // Each case runs twice. A plain class uses the shared audioDispatcherEntry, while
    // createModuleObject gives a final class a dispatcher entry of its own, and the two must
    // behave alike.
    for (const bool final : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(final ? "final class" : "class") + ", opcode " + std::to_string(c.opcode) +
                         " index " + std::to_string(c.index));
            std::vector<OpCall> log;
            RecordingAudio *audio = nullptr;
            if (final) {
                // Must come before creation, because the constructor reads it.
                FinalRecordingAudio::pendingLog = &log;
                audio = nw::createModuleObject<FinalRecordingAudio>(&RecordingHost::callback, nullptr);
                ASSERT_NE(audio, nullptr);
                EXPECT_NE(audio->record()->dispatcher, &nw::audioDispatcherEntry);
            } else {
                audio = new RecordingAudio(log);
                EXPECT_EQ(audio->record()->dispatcher, &nw::audioDispatcherEntry);
            }
            audio->pinAnswer = c.pinAnswer;
            AudioHostRecord *record = audio->record();
            // Called through the record's function pointer, with the record itself as first
            // argument, as the host calls it.
            EXPECT_EQ(record->dispatcher(record, c.opcode, c.index, c.value, c.ptr, c.opt), c.result);
            EXPECT_EQ(log, c.calls);
            // Close has already destroyed the object, as its logged "destroyed" shows, so deleting
            // it here would free it a second time.
            if (c.opcode != AUDIO_OP_CLOSE)
                delete audio;
        }
    // None of these dispatches calls back into the host.
    EXPECT_TRUE(host.calls.empty());
}

// One descriptor serves every object. Each request returns the same address and re-aims its
// routine pointer at the asking object's field, so a caller must read it before any other object
// is asked.
TEST(AudioDispatcher, ProcessRoutineDescriptorIsSharedAndNamesTheObjectLastAsked) {
    std::vector<OpCall> log;
    RecordingAudio a(log), b(log);
    const intptr_t first = a.dispatch(AUDIO_OP_GET_PROCESS_ROUTINE, 0, 0, nullptr, 0.0f);
    ASSERT_NE(first, 0);
    const auto *descriptor = reinterpret_cast<const ProcessRoutineDescriptor *>(first);
    EXPECT_EQ(descriptor->tag, 1);
    EXPECT_EQ(descriptor->size, static_cast<int32_t>(sizeof(ProcessRoutine)));
    // On 32-bit builds ProcessRoutine is an entry pointer and three 32-bit words, 16 bytes in all.
    if constexpr (sizeof(void *) == 4) {
        EXPECT_EQ(descriptor->size, 16);
    }
    EXPECT_EQ(descriptor->routine, a.routineField());
    EXPECT_EQ(descriptor->reserved, 0);

    EXPECT_EQ(b.dispatch(AUDIO_OP_GET_PROCESS_ROUTINE, 0, 0, nullptr, 0.0f), first);
    EXPECT_EQ(descriptor->routine, b.routineField());
    // b has installed nothing, so its field still holds emptyProcess.
    EXPECT_EQ(descriptor->routine->entry, &nw::emptyProcess);
    EXPECT_TRUE(log.empty());
}

TEST(AudioModuleBaseState, DefaultsAndTheValuesTheHostSets) {
    nw::AudioModuleBase audio(&RecordingHost::callback, nullptr);
    // The bits pin the default to exactly 44100.0f.
    EXPECT_EQ(bitsOf(audio.getSampleRate()), 0x472C4400u);
    EXPECT_EQ(audio.getSampleRate(), 44100.0f);
    EXPECT_EQ(audio.getBlockSize(), 1024);
    EXPECT_EQ(audio.record()->process, &nw::emptyProcess);
    ProcessRoutine out{};
    EXPECT_EQ(audio.getProcessRoutine(&out), &out);
    EXPECT_EQ(out.entry, &nw::emptyProcess);
    EXPECT_EQ(out.objectOffset, 0);
    EXPECT_EQ(out.word2, 0);
    EXPECT_EQ(out.word3, 0);

    // Only the float argument counts for the rate and only the integer value for the block size,
    // so 96000 and 512.0 are ignored here.
    audio.dispatch(AUDIO_OP_SET_SAMPLE_RATE, 0, 96000, nullptr, 48000.0f);
    audio.dispatch(AUDIO_OP_SET_BLOCK_SIZE, 0, 256, nullptr, 512.0f);
    EXPECT_EQ(audio.getSampleRate(), 48000.0f);
    EXPECT_EQ(audio.getBlockSize(), 256);
}

// callHost passes this object's record and all five arguments to the host and returns the host's
// answer. With no callback every request answers 0 and nothing reaches any host.
TEST(AudioModuleBaseHostRequests, CallHostPassesItsOwnRecordOrAnswersZeroWithoutAHost) {
    RecordingHost host;
    host.answer = [](const HostCall &c) -> intptr_t { return c.opcode == HOST_SAMPLE_CLOCK ? 4410 : -7; };
    nw::AudioModuleBase audio(&RecordingHost::callback, nullptr);
    int target = 0;
    EXPECT_EQ(audio.callHost(30, 2, -3, &target, 0.5f), -7);
    EXPECT_EQ(audio.sampleClock(), 4410);
    // The float travels as its bits, and sampleClock sends zero for every other argument.
    EXPECT_EQ(host.calls, (std::vector<HostCall>{{audio.record(), 30, 2, -3, &target, bitsOf(0.5f)},
                                                 {audio.record(), HOST_SAMPLE_CLOCK, 0, 0, nullptr, 0}}));

    nw::AudioModuleBase alone(nullptr, nullptr);
    for (int32_t opcode : {int32_t{HOST_PIN_COUNT}, int32_t{HOST_SAMPLE_CLOCK}, int32_t{HOST_PIN_BUFFER}, 30})
        EXPECT_EQ(alone.callHost(opcode, 1, 2, &target, 3.0f), 0);
    EXPECT_EQ(alone.sampleClock(), 0);
    // Still two: the object without a callback made no call.
    EXPECT_EQ(host.calls.size(), 2u);
}

void NW_CDECL routineA(void *) {}
void NW_CDECL routineB(void *) {}

// Flattens a routine so that stored and expected compare in one step, with the entry taken as an
// address.
std::tuple<const void *, int32_t, int32_t, int32_t> wordsOf(const ProcessRoutine &r) {
    return {reinterpret_cast<const void *>(r.entry), r.objectOffset, r.word2, r.word3};
}

// Any difference in the four words counts as a change and sends one HOST_PROCESS_CHANGED. Storing
// an equal routine sends nothing. Two null entries count as equal whatever their words, and the
// first routine then stays stored.
TEST(ProcessRoutines, SetProcessRoutineStoresAndReportsOnlyRealChanges) {
    struct Case {
        const char *name;
        ProcessRoutine current; // installed first
        ProcessRoutine next;
        bool changes;
    };
    const ProcessRoutine empty{nw::emptyProcess, 0, 0, 0};
    const std::vector<Case> cases = {
        {"same routine", empty, empty, false},
        {"same routine with words set", {routineA, 1, 2, 3}, {routineA, 1, 2, 3}, false},
        {"same entry, other objectOffset", {routineA, 0, 0, 0}, {routineA, 4, 0, 0}, true},
        {"same entry, other word2", {routineA, 0, 0, 0}, {routineA, 0, 4, 0}, true},
        {"same entry, other word3", {routineA, 0, 0, 0}, {routineA, 0, 0, 4}, true},
        {"other entry", {routineA, 0, 0, 0}, {routineB, 0, 0, 0}, true},
        {"both entries null", {nullptr, 1, 2, 3}, {nullptr, 4, 5, 6}, false},
        {"null to routine", {nullptr, 1, 2, 3}, {routineA, 1, 2, 3}, true},
        {"routine to null", {routineA, 0, 0, 0}, {nullptr, 0, 0, 0}, true},
    };
    RecordingHost host;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nw::AudioModuleBase audio(&RecordingHost::callback, nullptr);
        audio.setProcessRoutine(c.current);
        // Drops the report of the first install, so that only the second install is checked.
        host.calls.clear();

        audio.setProcessRoutine(c.next);
        // When nothing changes, the first routine must remain stored word for word.
        const ProcessRoutine expected = c.changes ? c.next : c.current;
        ProcessRoutine stored{};
        audio.getProcessRoutine(&stored);
        EXPECT_EQ(wordsOf(stored), wordsOf(expected));
        EXPECT_EQ(audio.record()->process, expected.entry);
        const std::vector<HostCall> reports =
            c.changes ? std::vector<HostCall>{{audio.record(), HOST_PROCESS_CHANGED, 0, 0, nullptr, 0}}
                      : std::vector<HostCall>{};
        EXPECT_EQ(host.calls, reports);
    }
}

// scheduleCallback sends one HOST_ADD_EVENT carrying an EVENT_CALLBACK event with the given time
// stamp and the entry in ptr, and returns the host's answer (5 here). The words 8, 9 and 10 do not
// appear in the event.
TEST(ProcessRoutines, ScheduledCallbackComesBackAsAnEventThatRunsOnTheObject) {
    // Static, so that the lambda needs no capture and converts to a plain ProcessEntry.
    static void *ranOn = nullptr;
    const ProcessEntry mark = [](void *object) { ranOn = object; };

    RecordingHost host;
    std::vector<AudioEvent> kept;
    host.answer = [&](const HostCall &c) -> intptr_t {
        // The event is copied during the call; the test never reads through the host's pointer
        // afterwards.
        kept.push_back(*static_cast<const AudioEvent *>(c.ptr));
        return 5;
    };
    std::vector<OpCall> log;
    RecordingAudio a(log), b(log);
    EXPECT_EQ(a.scheduleCallback(1234, {mark, 8, 9, 10}), 5);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], (HostCall{a.record(), HOST_ADD_EVENT, 0, 0, host.calls[0].ptr, 0}));
    ASSERT_EQ(kept.size(), 1u);
    const AudioEvent &event = kept[0];
    EXPECT_EQ(event.timeStamp, 1234);
    EXPECT_EQ(event.type, EVENT_CALLBACK);
    EXPECT_EQ(event.int1, 0);
    EXPECT_EQ(event.int2, 0);
    EXPECT_EQ(event.ptr, reinterpret_cast<intptr_t>(mark));
    EXPECT_EQ(event.reserved, 0);

    // Delivered to the other object, the routine runs on that one.
    AudioEvent delivered = kept[0];
    b.record()->event(b.record()->object, &delivered);
    // The object arrives as an AudioModuleBase pointer, so the expected value is cast the same
    // way.
    EXPECT_EQ(ranOn, static_cast<void *>(static_cast<nw::AudioModuleBase *>(&b)));
    delivered = kept[0];
    a.record()->event(a.record()->object, &delivered);
    EXPECT_EQ(ranOn, static_cast<void *>(static_cast<nw::AudioModuleBase *>(&a)));
    EXPECT_TRUE(log.empty());
}

// Opens a describing object whose host reports two pins, so pins 0 and 1 exist with status 0, then
// clears the "open" entry from the log.
class AudioEvents : public testing::Test {
protected:
    void SetUp() override {
        host.answer = [](const HostCall &c) -> intptr_t { return c.opcode == HOST_PIN_COUNT ? 2 : 0; };
        audio.dispatch(AUDIO_OP_OPEN, 0, 0, nullptr, 0.0f);
        log.clear();
        ASSERT_EQ(audio.pinCount(), 2);
    }
    // Delivers a copy through the record's event entry, as the host would.
    void deliver(AudioEvent event) { audio.record()->event(audio.record()->object, &event); }

    RecordingHost host;
    std::vector<OpCall> log;
    RecordingAudio audio{log, true};
};

TEST_F(AudioEvents, PinStatusReachesTheNamedPin) {
    // The fields run time stamp, type, int1, int2, ptr: status 2 sits in int1 and the pin
    // position, 1, in ptr.
    deliver({0, EVENT_PIN_STATUS, 2, 0, 1, 0});
    EXPECT_EQ(log, (std::vector<OpCall>{{"onPinStatusChanged", {1, 2}, audio.pin(1)}}));
    EXPECT_EQ(audio.pin(1)->getStatus(), 2);
    EXPECT_EQ(audio.pin(0)->getStatus(), 0);

    log.clear();
    // The handler sees status 1 on pin 0, yet afterwards the pin reads 0.
    deliver({0, EVENT_PIN_STATUS, 1, 0, 0, 0});
    EXPECT_EQ(log, (std::vector<OpCall>{{"onPinStatusChanged", {0, 1}, audio.pin(0)}}));
    EXPECT_EQ(audio.pin(0)->getStatus(), 0);
}

TEST_F(AudioEvents, PinStatusForAPositionThatDoesNotExistIsIgnored) {
    // Negative, one past the last pin, far past it, and the most negative 32-bit value: each of
    // these misses every pin.
    std::vector<intptr_t> positions = {-1, 2, 1000, std::numeric_limits<int32_t>::min()};
    if constexpr (sizeof(intptr_t) > 4)
        positions.push_back(static_cast<intptr_t>(1LL << 32)); // would wrap to position 0
    for (intptr_t position : positions)
        deliver({0, EVENT_PIN_STATUS, 3, 0, position, 0});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(audio.pin(0)->getStatus(), 0);
    EXPECT_EQ(audio.pin(1)->getStatus(), 0);
    EXPECT_EQ(audio.pin(2), nullptr);
    EXPECT_EQ(audio.pin(-1), nullptr);

    // Before open there are no pins at all, so even position 0 is ignored.
    std::vector<OpCall> unopenedLog;
    RecordingAudio unopened(unopenedLog, true);
    EXPECT_EQ(unopened.pin(0), nullptr);
    AudioEvent event{0, EVENT_PIN_STATUS, 3, 0, 0, 0};
    unopened.record()->event(unopened.record()->object, &event);
    EXPECT_TRUE(unopenedLog.empty());
}

TEST_F(AudioEvents, EventType2PassesTimeStampInt1AndTheLow16BitsOfInt2) {
    // int2 loses its high half: 0xFFFF8001 gives 0x8001, passed unsigned, and 0x00010002 gives 2.
    // The time stamp and int1 pass signed.
    deliver({1234, EVENT_TYPE_2, -5, static_cast<int32_t>(0xFFFF8001u), 0, 0});
    deliver({-1, EVENT_TYPE_2, 7, 0x00010002, 0, 0});
    EXPECT_EQ(log, (std::vector<OpCall>{{"onEventType2", {1234, -5, 0x8001}}, {"onEventType2", {-1, 7, 2}}}));
}

// Types 1, 3, 20, 22 and -1 neither touch a pin nor run the routine placed in ptr, whatever ptr
// holds.
TEST_F(AudioEvents, OtherEventTypesChangeNothing) {
    static bool ran = false;
    const ProcessEntry mark = [](void *) { ran = true; };
    for (int32_t type : {1, 3, 20, 22, -1}) {
        deliver({0, type, 3, 0, 0, 0});
        deliver({0, type, 3, 0, 1, 0});
        deliver({0, type, 3, 0, reinterpret_cast<intptr_t>(mark), 0});
    }
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(ran);
    EXPECT_EQ(audio.pin(0)->getStatus(), 0);
    EXPECT_EQ(audio.pin(1)->getStatus(), 0);
}

} // namespace
