// Routing of what the modules send: each request to the object whose record it
// names, and each text an audio object sends to its paired GUI object.
#include <exception>
#include <unordered_map>

#include "call_tracing.h"

namespace nwhost {

namespace {

// Whether a GUI object's request names a plug by its `index`.
bool namesPlug(int32_t opcode) noexcept {
    return opcode == GUI_HOST_GET_VALUE || opcode == GUI_HOST_SET_VALUE || opcode == GUI_HOST_GET_TEXT ||
           opcode == GUI_HOST_SET_TEXT || opcode == GUI_HOST_GET_ENUM_LIST;
}

// Every record handed out by any Host and not yet closed, so a request can be
// traced to its object.
std::unordered_map<const void *, HostedObject *> &registry() {
    static std::unordered_map<const void *, HostedObject *> records;
    return records;
}

} // namespace

Host *Host::activeHost = nullptr;

void Host::registerRecord(HostedObject &object, void *record) {
    object.record = record;
    registry()[record] = &object;
}

void Host::forgetRecord(HostedObject &object) {
    registry().erase(object.record);
    object.record = nullptr;
}

intptr_t NW_CDECL Host::callback(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                 float opt) {
    const auto found = registry().find(record);
    if (found == registry().end()) {
        if (activeHost != nullptr) {
            CallEntry call = CallEntry::of(CallKind::UnknownRecord, Direction::ToHost, Side::Gui, opcode);
            call.address = reinterpret_cast<uintptr_t>(record);
            activeHost->traced(nullptr, std::move(call), [] { return CallOutcome::of(OutcomeForm::Refused); });
            activeHost->violation("host call " + std::to_string(opcode) + " names record " + pointerText(record) +
                                  ", which the host did not hand out (or which is closed)");
        }
        return 0;
    }
    HostedObject *object = found->second;
    Host &host = object->host;
    intptr_t result = 0;
    CallEntry call = CallEntry::opcodeCall(Direction::ToHost, object->side(), opcode, index, value, ptr, opt);
    if (object->side() == Side::Gui && namesPlug(opcode))
        call.plugName = static_cast<GuiObject *>(object)->plugName(index);
    host.traced(object, std::move(call), [&] {
        CallOutcome outcome;
        try {
            result = object->answer(opcode, index, value, ptr, opt, outcome);
        } catch (const std::exception &e) {
            host.violation(std::string("the host could not answer: ") + e.what());
        }
        return outcome;
    });
    return result;
}

void Host::deliverMessages() {
    while (!messages.empty()) {
        Message message = std::move(messages.front());
        messages.pop_front();
        GuiObject *gui = message.from->paired();
        if (gui != nullptr && gui->isOpen())
            gui->dispatch(GUI_OP_AUDIO_MESSAGE, message.index, message.value, message.text.data());
    }
}

} // namespace nwhost
