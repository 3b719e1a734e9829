// The log of calls, kept as records; their texts made when someone asks.
#include "call_log.h"

#include <bit>
#include <cstring>

#include "dispatcher_opcodes.h"
#include "host_opcodes.h"

namespace nwhost {

// Only the four fields that identify the call are set here. Every other field keeps its default
// until the caller fills it in, as opcodeCall does with the arguments.
CallEntry CallEntry::of(CallKind kind, Direction direction, Side side, int32_t opcode) noexcept {
    CallEntry entry;
    entry.kind = kind;
    entry.direction = direction;
    entry.side = side;
    entry.opcode = opcode;
    return entry;
}

namespace {

// Whether the text of a call shows the text its pointer points to.
bool showsText(Direction direction, Side side, int32_t opcode) noexcept {
    // Exactly four calls show text: an audio message sent into a GUI object, a GUI object's
    // add-plug and set-text requests, and a non-GUI object's send-to-GUI request.
    if (direction == Direction::ToModule)
        return side == Side::Gui && opcode == GUI_OP_AUDIO_MESSAGE;
    if (side == Side::Gui)
        return opcode == GUI_HOST_ADD_PLUG || opcode == GUI_HOST_SET_TEXT;
    return opcode == HOST_SEND_TO_GUI;
}

} // namespace

CallEntry CallEntry::opcodeCall(Direction direction, Side side, int32_t opcode, int32_t index, int32_t value,
                                const void *ptr, float opt) {
    CallEntry entry = of(CallKind::Opcode, direction, side, opcode);
    entry.index = index;
    entry.value = value;
    entry.address = reinterpret_cast<uintptr_t>(ptr);
    // The float is kept as its raw bits so the text can show both its value and its pattern; 10.0f
    // is stored as 0x41200000.
    entry.optBits = std::bit_cast<uint32_t>(opt);
    // With a null pointer nothing is copied; the writers show the text as null from the zero
    // address.
    if (ptr == nullptr)
        return entry;
    if (showsText(direction, side, opcode)) {
        const auto *text = static_cast<const char *>(ptr);
        // The text is copied while the call runs, bounded by carriedLength, so the entry never
        // reads module memory afterwards.
        entry.carried.assign(text, carriedLength(text));
    } else if (direction == Direction::ToHost && side == Side::Audio && opcode == HOST_ADD_EVENT) {
        // The pointer must address a whole AudioEvent. Its bytes are copied so the event shown is
        // the one passed in this call.
        std::memcpy(&entry.event, ptr, sizeof entry.event);
    }
    return entry;
}

std::string CallEntry::call() const {
    FixedText<callLineRoom> text;
    writeCall(text, view());
    return std::string(text.view());
}

std::string CallEntry::outcome() const {
    FixedText<callLineRoom> text;
    writeOutcome(text, view());
    return std::string(text.view());
}

std::string CallEntry::describe() const {
    FixedText<callLineRoom> text;
    writeCallLine(text, view());
    // Each nesting level adds two spaces, so an entry at depth 2 starts with four spaces.
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    return line.append(text.view());
}

std::string CallEntry::describeAnswer() const {
    FixedText<callLineRoom> text;
    writeAnswerLine(text, view());
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    return line.append(text.view());
}

// A position is returned rather than a reference because later push_back calls may move the
// entries. The watcher is told only after the entry is in place.
size_t CallLog::begin(CallEntry entry) {
    list.push_back(std::move(entry));
    if (callWatcher != nullptr)
        callWatcher->callBegun(list.back());
    return list.size() - 1;
}

void CallLog::finish(size_t position, CallOutcome outcome) {
    // A position past the end, as after clear(), is ignored.
    if (position >= list.size())
        return;
    CallEntry &entry = list[position];
    entry.returned = outcome;
    // The outcome was copied into returned first; only then is its text moved out.
    entry.outcomeText = std::move(outcome.text);
    if (callWatcher != nullptr)
        callWatcher->callFinished(entry);
}

std::vector<std::string> CallLog::calls(Direction direction, int objectId) const {
    std::vector<std::string> result;
    for (const CallEntry &entry : list)
        if (entry.direction == direction && (objectId == 0 || entry.objectId == objectId))
            result.push_back(entry.call());
    return result;
}

} // namespace nwhost
