// Building the pin array from pin descriptions, and the pins' own operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "audio_module_base.h"
#include "recording_host.h"

// Array allocations of this test binary, made to fail on demand so that the
// case of a pin array that cannot be had can be tested on every target.
namespace {
// Set only around the open in the allocation test and cleared right after it, so that the test
// framework's own array allocations never fail.
bool failArrayAllocations = false;
}

// Replaces the nothrow array new for the whole test binary. A size of 0 is raised to 1 because
// malloc(0) may return null, which would look like a failed allocation.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return failArrayAllocations ? nullptr : std::malloc(size != 0 ? size : 1);
}
// The throwing form goes through the nothrow form, so the one flag makes both fail: one returns
// null, the other throws std::bad_alloc.
void *operator new[](std::size_t size) {
    if (void *p = operator new[](size, std::nothrow))
        return p;
    throw std::bad_alloc();
}
// These match the malloc above, so every array from these new forms is given back with free.
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

using nwtest::HostCall;
using nwtest::RecordingHost;

// One pin description, as DescribedAudio hands it out for one index.
struct Description {
    int32_t datatype;
    int32_t flags = 0;
    bool moduleVariable = false; // valuePtr names the module's variable for this description
};

// An audio object whose pin descriptions come from a list; it logs every
// description index asked for and every status change.
class DescribedAudio : public nw::AudioModuleBase {
public:
    // The callback defaults to the recording host. Passing nullptr gives an object with no host,
    // which the "without a host" case uses.
    DescribedAudio(std::vector<Description> descriptions, HostCallback callback = &RecordingHost::callback)
        : AudioModuleBase(callback, nullptr), descriptions(std::move(descriptions)) {}

    // Logs every index asked for, negative and past-the-end ones included, so a test can compare
    // the exact order of questions. It answers false for any index outside the list.
    bool getPinProperties(int32_t index, PinProperties *props) override {
        queries.push_back(index);
        if (index < 0 || index >= static_cast<int32_t>(descriptions.size()))
            return false;
        const Description &d = descriptions[static_cast<size_t>(index)];
        props->datatype = d.datatype;
        props->flags = d.flags;
        // Each description has its own slot in variables, so a test can tell from the address
        // which description's variable a pin took. Eight slots cover the longest list used here,
        // which has five descriptions.
        props->valuePtr = d.moduleVariable ? &variables[index] : nullptr;
        return true;
    }
    // Logs the pin's index and the status it holds at the moment of the report.
    void onPinStatusChanged(nw::AudioPin *pin) override {
        statusReports.push_back({pin->getIndex(), pin->getStatus()});
    }

    std::vector<Description> descriptions;
    // Starts all null. A test may store a buffer address in a slot after opening, and the pin then
    // reads through it.
    void *variables[8] = {};
    std::vector<int32_t> queries;
    std::vector<std::pair<int32_t, int32_t>> statusReports;
};

// Answers the pin count and lends buffer i for pin i.
class PinHost : public RecordingHost {
public:
    // Answers HOST_PIN_COUNT with the count and HOST_PIN_BUFFER with the address of the buffer
    // whose number is the call's index. Any other opcode gets 0.
    explicit PinHost(intptr_t count) {
        answer = [this, count](const HostCall &c) -> intptr_t {
            if (c.opcode == HOST_PIN_COUNT)
                return count;
            if (c.opcode == HOST_PIN_BUFFER)
                return reinterpret_cast<intptr_t>(buffers[c.index]);
            return 0;
        };
    }
    // Eight zeroed buffers of four floats, one for each pin position.
    float buffers[8][4] = {};
};

// Where a pin keeps its own value, found from a pin that uses it.
size_t storageOffset() {
    // A probe set up with no value pointer and DT_INT uses its own storage, as the "Zero" cases
    // expect. The distance from the pin's address to its value pointer is then the offset of that
    // storage inside any pin.
    nw::AudioPin probe;
    probe.init(nullptr, 0, DT_INT, nullptr);
    return static_cast<size_t>(static_cast<const char *>(probe.getValuePtr()) -
                               reinterpret_cast<const char *>(&probe));
}

// True when the value pointer lies inside the pin object, that is, when the pin uses its own
// storage, whether it holds a value there or a buffer address.
bool pointsIntoPin(const nw::AudioPin &pin) {
    const auto *p = static_cast<const char *>(pin.getValuePtr());
    const auto *start = reinterpret_cast<const char *>(&pin);
    return p >= start && p < start + sizeof(nw::AudioPin);
}

// What a pin's value pointer is expected to lead to. NotSetUp marks an array element that no
// description filled.
enum class Value { NotSetUp, Zero, Buffer, ModuleVariable, Null };

struct ExpectedPin {
    Value value;
    int32_t datatype = 0;
    int32_t variable = -1; // for ModuleVariable: the description whose variable it is
};

// An element that was never set up is only checked for having no owner. Every other pin must name
// this object as owner, have its position as index, the expected datatype and status 0.
void checkPin(const DescribedAudio &audio, const PinHost *host, nw::AudioPin &pin, int32_t position,
              const ExpectedPin &expected) {
    SCOPED_TRACE("pin " + std::to_string(position));
    if (expected.value == Value::NotSetUp) {
        EXPECT_EQ(pin.getOwner(), nullptr);
        return;
    }
    EXPECT_EQ(pin.getOwner(), &audio);
    EXPECT_EQ(pin.getIndex(), position);
    EXPECT_EQ(pin.getDatatype(), expected.datatype);
    EXPECT_EQ(pin.getStatus(), 0);
    void *const valuePtr = pin.getValuePtr();
    switch (expected.value) {
    case Value::Zero: {
        ASSERT_TRUE(pointsIntoPin(pin));
        int32_t stored = -1;
        // Reads the storage at the width of the datatype: 16 bits for DT_ENUM, 8 for DT_BOOL and
        // 32 for the rest. The start value of -1 makes a missed read fail the check.
        if (expected.datatype == DT_ENUM)
            stored = *static_cast<int16_t *>(valuePtr);
        else if (expected.datatype == DT_BOOL)
            stored = *static_cast<uint8_t *>(valuePtr);
        else
            stored = *static_cast<int32_t *>(valuePtr);
        EXPECT_EQ(stored, 0);
        break;
    }
    case Value::Buffer:
        ASSERT_TRUE(pointsIntoPin(pin));
        ASSERT_NE(host, nullptr);
        // The pin's own storage holds a float pointer, so the value pointer leads to a pointer
        // that must equal the host buffer for this position.
        EXPECT_EQ(*static_cast<float **>(valuePtr), host->buffers[position]);
        break;
    case Value::ModuleVariable: {
        // The pin must point at the variable of the given description, and the first pointer-sized
        // bytes of its own storage must stay zero, so no buffer address or value was written there
        // as well.
        EXPECT_EQ(valuePtr, &audio.variables[expected.variable]);
        unsigned char storage[sizeof(void *)];
        std::memcpy(storage, reinterpret_cast<const char *>(&pin) + storageOffset(), sizeof storage);
        for (unsigned char byte : storage)
            EXPECT_EQ(byte, 0);
        break;
    }
    case Value::Null:
        EXPECT_EQ(valuePtr, nullptr);
        break;
    case Value::NotSetUp:
        break;
    }
}

// count is what the host answers for the pin count. queries is the expected order of description
// indices asked for. bufferRequests lists the positions for which a buffer is expected to be
// asked, in order. noHost builds the object without a callback.
struct PinCase {
    const char *name;
    intptr_t count;
    std::vector<Description> descriptions;
    std::vector<int32_t> queries;
    std::vector<int32_t> bufferRequests;
    std::vector<ExpectedPin> pins; // one per array element; none: no array
    bool noHost = false;
};

TEST(PinArray, IsBuiltFromTheDescriptionsAndTheHostCount) {
    const int32_t GUI = PIN_FLAG_GUI, REP = PIN_FLAG_REPEATING, ALSO = PIN_FLAG_ALSO_AUDIO;
    // Trace of the first case: description 0 gives pin 0 with a zeroed float. The gui-only
    // description 1 is skipped, and description 2 gives pin 1, whose buffer is asked for as
    // position 1. Index 3 answers false, so the last description, 2, is asked again. It does not
    // repeat, so position 2 is left not set up. In the second case the same description repeats
    // and fills positions 1 and 2, giving buffer requests 1 and 2.
    const std::vector<PinCase> cases = {
        {"a gui-only description takes no position", 3,
         {{DT_FLOAT}, {DT_AUDIO, GUI}, {DT_AUDIO}}, {0, 1, 2, 3, 2}, {1},
         {{Value::Zero, DT_FLOAT}, {Value::Buffer, DT_AUDIO}, {Value::NotSetUp}}},
        {"a repeating last description fills the array", 3,
         {{DT_FLOAT}, {DT_AUDIO, GUI}, {DT_AUDIO, REP}}, {0, 1, 2, 3, 2}, {1, 2},
         {{Value::Zero, DT_FLOAT}, {Value::Buffer, DT_AUDIO}, {Value::Buffer, DT_AUDIO}}},
        {"a low count drops the last descriptions", 1,
         {{DT_INT}, {DT_FLOAT}}, {0, 1, 0}, {},
         {{Value::Zero, DT_INT}}},
        {"a full array ends the questions", 2,
         {{DT_INT}, {DT_INT}, {DT_AUDIO, REP}, {DT_AUDIO}}, {0, 1, 2, 1}, {},
         {{Value::Zero, DT_INT}, {Value::Zero, DT_INT}}},
        {"every storage datatype starts at zero", 5,
         {{DT_ENUM}, {DT_BOOL}, {DT_FLOAT}, {DT_INT}, {7}}, {0, 1, 2, 3, 4, 5, 4}, {},
         {{Value::Zero, DT_ENUM}, {Value::Zero, DT_BOOL}, {Value::Zero, DT_FLOAT}, {Value::Zero, DT_INT},
          {Value::Null, 7}}},
        {"count 0 builds no array", 0, {{DT_FLOAT}}, {0, -1}, {}, {}},
        {"count -1 builds no array", -1, {{DT_FLOAT}}, {0, -1}, {}, {}},
        {"no descriptions", 2, {}, {0, -1}, {}, {{Value::NotSetUp}, {Value::NotSetUp}}},
        {"gui-only descriptions get no pins and never repeat", 3,
         {{DT_INT, GUI}, {DT_AUDIO, GUI}, {DT_ENUM, GUI | REP}}, {0, 1, 2, 3, 2}, {},
         {{Value::NotSetUp}, {Value::NotSetUp}, {Value::NotSetUp}}},
        {"a repeating gui-only description after a pin does not repeat", 3,
         {{DT_FLOAT}, {DT_AUDIO, GUI | REP}}, {0, 1, 2, 1}, {},
         {{Value::Zero, DT_FLOAT}, {Value::NotSetUp}, {Value::NotSetUp}}},
        {"gui with also-audio gets a pin, and repeats", 2,
         {{DT_BOOL, GUI | ALSO | REP}}, {0, 1, 0}, {},
         {{Value::Zero, DT_BOOL}, {Value::Zero, DT_BOOL}}},
        {"an audio pin with a module variable asks for no buffer", 1,
         {{DT_AUDIO, 0, true}}, {0, 1, 0}, {},
         {{Value::ModuleVariable, DT_AUDIO, 0}}},
        {"datatype 7 has no storage", 2,
         {{7}, {7, 0, true}}, {0, 1, 2, 1}, {},
         {{Value::Null, 7}, {Value::ModuleVariable, 7, 1}}},
        {"repeated pins never share the module variable", 3,
         {{DT_FLOAT, REP, true}}, {0, 1, 0}, {},
         {{Value::ModuleVariable, DT_FLOAT, 0}, {Value::Zero, DT_FLOAT}, {Value::Zero, DT_FLOAT}}},
        {"repeated audio pins get their own buffers", 3,
         {{DT_AUDIO, REP, true}}, {0, 1, 0}, {1, 2},
         {{Value::ModuleVariable, DT_AUDIO, 0}, {Value::Buffer, DT_AUDIO}, {Value::Buffer, DT_AUDIO}}},
        {"without a host there is no array", 0,
         {{DT_AUDIO}}, {0, -1}, {}, {}, true},
    };
    for (const PinCase &c : cases) {
        SCOPED_TRACE(c.name);
        PinHost host(c.count);
        DescribedAudio audio(c.descriptions, c.noHost ? nullptr : &RecordingHost::callback);
        // Opening builds the pin array and is expected to return 0.
        EXPECT_EQ(audio.dispatch(AUDIO_OP_OPEN, 0, 0, nullptr, 0.0f), 0);

        EXPECT_EQ(audio.queries, c.queries);
        std::vector<HostCall> expectedCalls;
        // The count must be asked once and first, unless there is no host. After it come only the
        // listed buffer requests, each naming its position.
        if (!c.noHost)
            expectedCalls.push_back({audio.record(), HOST_PIN_COUNT, 0, 0, nullptr, 0});
        for (int32_t position : c.bufferRequests)
            expectedCalls.push_back({audio.record(), HOST_PIN_BUFFER, position, 0, nullptr, 0});
        EXPECT_EQ(host.calls, expectedCalls);

        const auto size = static_cast<int32_t>(c.pins.size());
        EXPECT_EQ(audio.pinCount(), size);
        // One past the last position gives no pin. With no array the size is 0, so even pin(0)
        // gives nullptr.
        EXPECT_EQ(audio.pin(size), nullptr);
        for (int32_t position = 0; position < size; ++position) {
            nw::AudioPin *pin = audio.pin(position);
            ASSERT_NE(pin, nullptr);
            checkPin(audio, &host, *pin, position, c.pins[static_cast<size_t>(position)]);
        }
    }
}

// A second open must throw away the first array: the value 9 and status 4 set on pin 1 must not
// show up in the new array of three pins.
TEST(PinArray, RepeatedOpenBuildsAfresh) {
    intptr_t count = 2;
    RecordingHost host;
    // count is captured by reference, so changing it between the opens changes what the host
    // answers on the second one.
    host.answer = [&count](const HostCall &c) -> intptr_t { return c.opcode == HOST_PIN_COUNT ? count : 0; };
    DescribedAudio audio({{DT_INT, PIN_FLAG_REPEATING}});
    audio.dispatch(AUDIO_OP_OPEN, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(audio.pinCount(), 2);
    *static_cast<int32_t *>(audio.pin(1)->getValuePtr()) = 9;
    audio.pin(1)->setStatus(4);

    count = 3;
    audio.queries.clear();
    audio.dispatch(AUDIO_OP_OPEN, 0, 0, nullptr, 0.0f);
    // Description 0 is asked, index 1 ends the list, and 0 is asked again because the last
    // description repeats; it then fills all three positions.
    EXPECT_EQ(audio.queries, (std::vector<int32_t>{0, 1, 0}));
    ASSERT_EQ(audio.pinCount(), 3);
    for (int32_t position = 0; position < 3; ++position) {
        SCOPED_TRACE(position);
        nw::AudioPin *pin = audio.pin(position);
        EXPECT_EQ(pin->getIndex(), position);
        EXPECT_EQ(pin->getStatus(), 0);
        EXPECT_EQ(*static_cast<int32_t *>(pin->getValuePtr()), 0);
    }
}

// Two ways of failing: the injected null from the array new, and, on 32-bit targets only, a count
// of INT32_MAX whose array cannot fit in the address space. Either way there must be no pins, no
// buffer requests, and the same questions as for a count of 0.
TEST(PinArray, AnArrayThatCannotBeAllocatedLeavesNoPins) {
    std::vector<std::pair<intptr_t, bool>> failures = {{3, true}}; // {count, allocations fail}
    if constexpr (sizeof(void *) == 4)
        failures.push_back({INT32_MAX, false}); // too large for the address space
    for (const auto &[count, inject] : failures) {
        SCOPED_TRACE(count);
        PinHost host(count);
        DescribedAudio audio({{DT_AUDIO}, {DT_FLOAT, PIN_FLAG_REPEATING}});
        // Set only around the open, so that only the array allocations made by opening fail.
        failArrayAllocations = inject;
        audio.dispatch(AUDIO_OP_OPEN, 0, 0, nullptr, 0.0f);
        failArrayAllocations = false;
        EXPECT_EQ(audio.pinCount(), 0);
        EXPECT_EQ(audio.pin(0), nullptr);
        EXPECT_TRUE(host.callsWith(HOST_PIN_BUFFER).empty());
        EXPECT_EQ(audio.queries, (std::vector<int32_t>{0, -1}));
    }
}

// An opened object with pin 0 a float, pin 1 an audio pin with the host's
// buffer and pin 2 an audio pin whose buffer address is the module's variable.
class OpenedPins : public testing::Test {
protected:
    // Clears the host calls made while opening, so each test sees only the calls it causes itself.
    void SetUp() override {
        audio.dispatch(AUDIO_OP_OPEN, 0, 0, nullptr, 0.0f);
        ASSERT_EQ(audio.pinCount(), 3);
        host.calls.clear();
    }
    PinHost host{3};
    // The third description takes a module variable, so pin 2's value pointer is variables[2]
    // rather than a host buffer.
    DescribedAudio audio{{{DT_FLOAT}, {DT_AUDIO}, {DT_AUDIO, 0, true}}};
};

TEST_F(OpenedPins, SetStatusTellsTheOwnerAndStatusOneDoesNotLast) {
    // Pairs of the status set and the status read back after it. Status 1 is reported to the owner
    // but then reads back as 0; 2, 0 and -1 stay as set. Each set gives exactly one report,
    // carrying the set value, and no host call.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{1, 0}, {2, 2}, {0, 0}, {-1, -1}, {1, 0}};
    nw::AudioPin *pin = audio.pin(2);
    for (const auto &[status, after] : cases) {
        SCOPED_TRACE(status);
        audio.statusReports.clear();
        pin->setStatus(status);
        EXPECT_EQ(audio.statusReports, (std::vector<std::pair<int32_t, int32_t>>{{2, status}}));
        EXPECT_EQ(pin->getStatus(), after);
    }
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(OpenedPins, PinRequestsNameThePinAndPutValueBeforePtr) {
    int target = 0;
    // Each answer is 40 plus the opcode, so each result shows which opcode was sent. HOST_PIN_OP_1
    // answers 0, so callHost1 must report false for it.
    host.answer = [](const HostCall &c) -> intptr_t { return c.opcode == HOST_PIN_OP_1 ? 0 : 40 + c.opcode; };
    nw::AudioPin *pin = audio.pin(1);
    EXPECT_EQ(pin->callHost0(&target, 7), 40);
    EXPECT_EQ(pin->callHost4(&target, -7), 44);
    EXPECT_FALSE(pin->callHost1());
    void *const rec = audio.record();
    // Every request names the pin by its index, 1, and callHost0 and callHost4 put the value
    // before the pointer. callHost1 sends neither.
    EXPECT_EQ(host.calls, (std::vector<HostCall>{{rec, HOST_PIN_OP_0, 1, 7, &target, 0},
                                                 {rec, HOST_PIN_OP_4, 1, -7, &target, 0},
                                                 {rec, HOST_PIN_OP_1, 1, 0, nullptr, 0}}));

    // callHost1 counts any nonzero answer as true. On 64-bit targets this includes 2^32, whose low
    // 32 bits are all zero, so the answer must not be cut to 32 bits before it is tested.
    std::vector<intptr_t> truths = {1, -1, 2};
    if constexpr (sizeof(intptr_t) > 4)
        truths.push_back(static_cast<intptr_t>(1LL << 32));
    for (intptr_t truth : truths) {
        host.answer = [truth](const HostCall &) { return truth; };
        EXPECT_TRUE(pin->callHost1()) << "host answered " << truth;
    }
}

// The sample offset is the clock minus the pin's block start: 1003 - 1000 = 3. Pin 1 reads host
// buffer element 3, which is 13.0. Pin 2 reads element 3 of the module buffer, 3.5, which was
// stored in the variable after opening, so the pin reads through the variable when it is used.
TEST_F(OpenedPins, ValueAtCurrentSampleReadsTheBufferAtTheClockOffset) {
    float moduleBuffer[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    audio.variables[2] = moduleBuffer;
    for (int i = 0; i < 4; ++i)
        host.buffers[1][i] = 10.0f + static_cast<float>(i);
    host.answer = [](const HostCall &c) -> intptr_t {
        if (c.opcode == HOST_PIN_BLOCK_START)
            return 1000;
        if (c.opcode == HOST_SAMPLE_CLOCK)
            return 1003;
        return 0;
    };
    EXPECT_EQ(audio.pin(1)->valueAtCurrentSample(), 13.0f);
    EXPECT_EQ(audio.pin(2)->valueAtCurrentSample(), 3.5f);
    void *const rec = audio.record();
    // For each pin the block start, named by the pin's index, is asked before the sample clock.
    EXPECT_EQ(host.calls, (std::vector<HostCall>{{rec, HOST_PIN_BLOCK_START, 1, 0, nullptr, 0},
                                                 {rec, HOST_SAMPLE_CLOCK, 0, 0, nullptr, 0},
                                                 {rec, HOST_PIN_BLOCK_START, 2, 0, nullptr, 0},
                                                 {rec, HOST_SAMPLE_CLOCK, 0, 0, nullptr, 0}}));
}

} // namespace
