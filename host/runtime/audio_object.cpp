// The audio half: the host's opcodes, events and process calls sent to it, and
// the host's answers to what it asks: pin count, sample buffers, the clock,
// texts for its GUI object, events to queue, a new process routine.
#include <algorithm>
#include <cstring>

#include "call_tracing.h"
#include "contract_rules.h"

namespace nwhost {

// Calls to a closed object are reported as misuse and answered 0 without reaching the module.
intptr_t AudioObject::dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt) {
    if (!isOpen()) {
        host.misuse("the host tried to use audio object #" + std::to_string(objectId) + " after closing it");
        return 0;
    }
    // The block length is recorded before the call; process advances the clock by it and
    // HOST_PIN_BUFFER sizes buffers from it.
    if (opcode == AUDIO_OP_SET_BLOCK_SIZE)
        blockLength = value;
    AudioHostRecord *audio = audioRecord();
    intptr_t result = 0;
    // The call runs inside traced, which records the outcome; the answer to
    // AUDIO_OP_GET_PROCESS_ROUTINE is logged as a pointer, every other answer as a number.
    host.traced(this, CallEntry::opcodeCall(Direction::ToModule, Side::Audio, opcode, index, value, ptr, opt), [&] {
        result = audio->dispatcher(audio, opcode, index, value, ptr, opt);
        return CallOutcome::of(opcode == AUDIO_OP_GET_PROCESS_ROUTINE ? OutcomeForm::Pointer : OutcomeForm::Number,
                               static_cast<int64_t>(result));
    });
    // The record is forgotten whatever the module answered, and an answer other than 1 is then
    // reported.
    if (opcode == AUDIO_OP_CLOSE) {
        host.forgetRecord(*this);
        if (result != 1)
            host.violation("AUDIO_OP_CLOSE answered " + std::to_string(result) + ", expected 1");
    }
    return result;
}

intptr_t AudioObject::close() {
    // Events for an object that is gone are dropped, and so are its texts.
    events.clear();
    // Erasing first keeps texts this object queued for its GUI object from being delivered after
    // close.
    std::erase_if(host.messages, [this](const Host::Message &m) { return m.from == this; });
    return dispatch(AUDIO_OP_CLOSE);
}

std::optional<PinInfo> AudioObject::pinProperties(int32_t index) {
    PinProperties props{};
    // A zero answer means there is no pin at that index; the texts are copied with moduleText
    // while props is still alive.
    if (dispatch(AUDIO_OP_GET_PIN_PROPERTIES, index, 0, &props) == 0)
        return std::nullopt;
    PinInfo pin;
    pin.direction = props.direction;
    pin.datatype = props.datatype;
    pin.name = moduleText(props.name);
    pin.listText = moduleText(props.datatypeExtra);
    pin.flags = props.flags;
    pin.hasValuePtr = props.valuePtr != nullptr;
    return pin;
}

void AudioObject::deliverEvents() {
    // Each event is popped before it is sent, so events the module adds through HOST_ADD_EVENT
    // during sendEvent are delivered in this same loop; the loop stops if the object closes
    // meanwhile.
    while (isOpen() && !events.empty()) {
        const AudioEvent event = events.front();
        events.pop_front();
        sendEvent(event);
    }
}

void AudioObject::sendEvent(AudioEvent event) {
    if (!isOpen())
        return;
    AudioHostRecord *audio = audioRecord();
    CallEntry call = CallEntry::of(CallKind::Event, Direction::ToModule, Side::Audio, event.type);
    call.event = event;
    host.traced(this, std::move(call), [&] {
        audio->event(audio->object, &event);
        return CallOutcome();
    });
}

int32_t AudioObject::pinCount() const {
    // A set override wins; otherwise the count is the number of pin descriptions the host holds.
    return pinCountAnswer ? *pinCountAnswer : static_cast<int32_t>(host.pinDescriptions().size());
}

void AudioObject::process(int blocks) {
    // Queued events go out before every block. Each process call gets the current clock, which
    // then grows by blockLength: blockLength 64 over three blocks from 0 passes 0, 64 and 128 and
    // leaves 192.
    for (int block = 0; block < blocks && isOpen(); ++block) {
        deliverEvents();
        if (processEntry == nullptr) {
            host.violation("audio object #" + std::to_string(objectId) + " has no process routine");
            return;
        }
        CallEntry call = CallEntry::of(CallKind::Process, Direction::ToModule, Side::Audio, -1);
        call.number = sampleClock;
        host.traced(this, std::move(call), [&] {
            processEntry(audioRecord()->object);
            return CallOutcome();
        });
        sampleClock += blockLength;
    }
}

const float *AudioObject::pinBuffer(int32_t position) const {
    // Null for a negative position or one whose buffer was never requested.
    if (position < 0 || static_cast<size_t>(position) >= buffers.size() || buffers[position].empty())
        return nullptr;
    return buffers[static_cast<size_t>(position)].data();
}

intptr_t AudioObject::answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float,
                             CallOutcome &outcome) {
    switch (opcode) {
    case HOST_PIN_COUNT: {
        const int32_t count = pinCount();
        outcome = CallOutcome::of(OutcomeForm::Number, count);
        return count;
    }
    case HOST_PIN_BUFFER: {
        // A pin index outside [0, pinLimit) is refused with a violation and a null answer.
        if (index < 0 || index >= pinLimit) {
            host.violation("HOST_PIN_BUFFER for pin " + std::to_string(index));
            return 0;
        }
        if (buffers.size() <= static_cast<size_t>(index))
            buffers.resize(static_cast<size_t>(index) + 1);
        auto &buffer = buffers[static_cast<size_t>(index)];
        // Each request refills the pin's buffer with zeros, at least one sample long even before
        // any block size is set.
        buffer.assign(static_cast<size_t>(std::max(blockLength, 1)), 0.0f);
        outcome = CallOutcome::of(OutcomeForm::Buffer, static_cast<int64_t>(buffer.size()));
        return reinterpret_cast<intptr_t>(buffer.data());
    }
    // Both opcodes answer the current sample clock, which process advances after each block.
    case HOST_SAMPLE_CLOCK:
    case HOST_PIN_BLOCK_START:
        outcome = CallOutcome::of(OutcomeForm::Number, sampleClock);
        return static_cast<intptr_t>(sampleClock);
    case HOST_IDLE:
        ++idles;
        return 0;
    case HOST_SEND_TO_GUI: {
        if (ptr == nullptr) {
            host.violation("HOST_SEND_TO_GUI without a text");
            return 0;
        }
        // Copied now: the text is valid only during this call.
        host.messages.push_back({this, index, value, moduleText(static_cast<const char *>(ptr))});
        return 0;
    }
    case HOST_ADD_EVENT: {
        if (ptr == nullptr) {
            host.violation("HOST_ADD_EVENT without an event");
            return 0;
        }
        AudioEvent event;
        // The event is copied byte for byte from the module's pointer, so the queue owns its copy.
        std::memcpy(&event, ptr, sizeof event);
        events.push_back(event);
        return 0;
    }
    case HOST_PROCESS_CHANGED:
        // The new process routine is read from the record when the module announces the change.
        processEntry = audioRecord()->process;
        outcome = CallOutcome::of(OutcomeForm::Routine,
                                  static_cast<int64_t>(reinterpret_cast<uintptr_t>(processEntry)));
        return 0;
    case HOST_PIN_OP_0:
    case HOST_PIN_OP_1:
    case HOST_PIN_OP_4:
        return 0;
    // Unknown opcodes are answered 0 with a warning rather than a violation.
    default:
        host.warning("the headless host does not know audio host opcode " + std::to_string(opcode) +
                     " and answered 0");
        return 0;
    }
}

} // namespace nwhost
