#include "call_log.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "dispatcher_opcodes.h"
#include "host_opcodes.h"
#include "audio_records.h"
#include "pin_properties.h"

namespace nwhost {

std::string CallEntry::describe() const {
    std::string line((size_t)depth * 2, ' ');
    line += side == Side::Gui ? "gui" : "audio";
    line += '#' + std::to_string(objectId);
    line += direction == Direction::ToModule ? " -> " : " <- ";
    line += call;
    // The name goes right after the plug's number: "... plug 2 "Input 2" value 5 ...".
    if (const size_t plug = line.find(" plug "); !plugName.empty() && plug != std::string::npos) {
        const size_t end = line.find(' ', plug + 6);
        line.insert(end == std::string::npos ? line.size() : end, " " + quoted(plugName.c_str()));
    }
    if (!outcome.empty())
        line += " => " + outcome;
    return line;
}

std::string CallEntry::describeAnswer() const {
    std::string line((size_t)depth * 2, ' ');
    line += side == Side::Gui ? "gui" : "audio";
    line += '#' + std::to_string(objectId);
    line += direction == Direction::ToModule ? " -> " : " <- ";
    line += call.substr(0, call.find(' '));
    line += " => " + (outcome.empty() ? std::string("returned") : outcome);
    return line;
}

size_t CallLog::begin(CallEntry entry) {
    list.push_back(std::move(entry));
    if (callWatcher != nullptr)
        callWatcher->callBegun(list.back());
    return list.size() - 1;
}

void CallLog::finish(size_t position, std::string outcome) {
    if (position >= list.size())
        return;
    list[position].outcome = std::move(outcome);
    if (callWatcher != nullptr)
        callWatcher->callFinished(list[position]);
}

std::vector<std::string> CallLog::calls(Direction direction, int objectId) const {
    std::vector<std::string> result;
    for (const CallEntry &entry : list)
        if (entry.direction == direction && (objectId == 0 || entry.objectId == objectId))
            result.push_back(entry.call);
    return result;
}

namespace {

std::string numbered(const char *family, int32_t opcode) {
    return std::string(family) + std::to_string(opcode);
}

} // namespace

std::string guiOpName(int32_t opcode) {
    switch (opcode) {
    case GUI_OP_INITIALISE: return "GUI_OP_INITIALISE";
    case GUI_OP_CLOSE: return "GUI_OP_CLOSE";
    case GUI_OP_AUDIO_MESSAGE: return "GUI_OP_AUDIO_MESSAGE";
    case GUI_OP_PLUG_CHANGED: return "GUI_OP_PLUG_CHANGED";
    default: return numbered("GUI_OP_", opcode);
    }
}

std::string audioOpName(int32_t opcode) {
    switch (opcode) {
    case AUDIO_OP_OPEN: return "AUDIO_OP_OPEN";
    case AUDIO_OP_CLOSE: return "AUDIO_OP_CLOSE";
    case AUDIO_OP_SET_SAMPLE_RATE: return "AUDIO_OP_SET_SAMPLE_RATE";
    case AUDIO_OP_SET_BLOCK_SIZE: return "AUDIO_OP_SET_BLOCK_SIZE";
    case AUDIO_OP_GET_PIN_PROPERTIES: return "AUDIO_OP_GET_PIN_PROPERTIES";
    case AUDIO_OP_GET_PROCESS_ROUTINE: return "AUDIO_OP_GET_PROCESS_ROUTINE";
    default: return numbered("AUDIO_OP_", opcode);
    }
}

std::string guiHostOpName(int32_t opcode) {
    switch (opcode) {
    case GUI_HOST_SET_TEXT: return "GUI_HOST_SET_TEXT";
    case GUI_HOST_GET_TEXT: return "GUI_HOST_GET_TEXT";
    case GUI_HOST_ADD_PLUG: return "GUI_HOST_ADD_PLUG";
    case GUI_HOST_GET_VALUE: return "GUI_HOST_GET_VALUE";
    case GUI_HOST_SET_VALUE: return "GUI_HOST_SET_VALUE";
    case GUI_HOST_GET_ENUM_LIST: return "GUI_HOST_GET_ENUM_LIST";
    default: return numbered("GUI_HOST_", opcode);
    }
}

std::string hostOpName(int32_t opcode) {
    switch (opcode) {
    case HOST_PIN_OP_0: return "HOST_PIN_OP_0";
    case HOST_PIN_OP_1: return "HOST_PIN_OP_1";
    case HOST_SAMPLE_CLOCK: return "HOST_SAMPLE_CLOCK";
    case HOST_PIN_OP_4: return "HOST_PIN_OP_4";
    case HOST_PIN_BUFFER: return "HOST_PIN_BUFFER";
    case HOST_PIN_BLOCK_START: return "HOST_PIN_BLOCK_START";
    case HOST_IDLE: return "HOST_IDLE";
    case HOST_PIN_COUNT: return "HOST_PIN_COUNT";
    case HOST_SEND_TO_GUI: return "HOST_SEND_TO_GUI";
    case HOST_ADD_EVENT: return "HOST_ADD_EVENT";
    case HOST_PROCESS_CHANGED: return "HOST_PROCESS_CHANGED";
    default: return numbered("HOST_", opcode);
    }
}

std::string datatypeName(int32_t datatype) {
    switch (datatype) {
    case DT_ENUM: return "DT_ENUM";
    case DT_BOOL: return "DT_BOOL";
    case DT_AUDIO: return "DT_AUDIO";
    case DT_FLOAT: return "DT_FLOAT";
    case DT_INT: return "DT_INT";
    default: return "datatype " + std::to_string(datatype);
    }
}

std::string directionName(int32_t direction) {
    switch (direction) {
    case DIR_IN: return "DIR_IN";
    case DIR_OUT: return "DIR_OUT";
    default: return "direction " + std::to_string(direction);
    }
}

std::string hexWord(uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

std::string floatWithBits(uint32_t bits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08X)", static_cast<double>(std::bit_cast<float>(bits)), bits);
    return text;
}

std::string quoted(const char *text, size_t limit) {
    if (text == nullptr)
        return "null";
    std::string result = "\"";
    size_t length = 0;
    while (length < limit && text[length] != '\0')
        ++length;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += static_cast<char>(c);
        } else if (c == '\n') {
            result += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            result += escaped;
        } else {
            result += static_cast<char>(c);
        }
    }
    result += '"';
    if (length == limit)
        result += "...";
    return result;
}

std::string printable(std::string_view text, bool keepLineFeeds) {
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte < 0x7F) || (byte == '\n' && keepLineFeeds)) {
            result += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            result += escaped;
        }
    }
    return result;
}

std::string pointerText(const void *ptr) {
    return ptr == nullptr ? "null" : hexWord(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr)));
}

namespace {

std::string optText(float opt) { return floatWithBits(std::bit_cast<uint32_t>(opt)); }

std::string generic(std::string name, int32_t index, int32_t value, const void *ptr, float opt) {
    return name + " index " + std::to_string(index) + " value " + std::to_string(value) + " ptr " +
           pointerText(ptr) + " opt " + optText(opt);
}

} // namespace

std::string describeGuiOp(int32_t opcode, int32_t index, int32_t value, const void *ptr, float opt) {
    const std::string name = guiOpName(opcode);
    switch (opcode) {
    case GUI_OP_INITIALISE:
    case GUI_OP_11:
    case GUI_OP_12:
        return name + " index " + std::to_string(index);
    case GUI_OP_CLOSE:
    case GUI_OP_10:
        return name;
    case GUI_OP_PLUG_CHANGED:
        return name + " plug " + std::to_string(index);
    case GUI_OP_AUDIO_MESSAGE:
        return name + " value " + std::to_string(value) + " index " + std::to_string(index) + " " +
               quoted(static_cast<const char *>(ptr));
    default:
        return generic(name, index, value, ptr, opt);
    }
}

std::string describeAudioOp(int32_t opcode, int32_t index, int32_t value, const void *ptr, float opt) {
    const std::string name = audioOpName(opcode);
    switch (opcode) {
    case AUDIO_OP_OPEN:
    case AUDIO_OP_CLOSE:
    case AUDIO_OP_GET_PROCESS_ROUTINE:
        return name;
    case AUDIO_OP_SET_SAMPLE_RATE:
        return name + " opt " + optText(opt);
    case AUDIO_OP_SET_BLOCK_SIZE:
        return name + " value " + std::to_string(value);
    case AUDIO_OP_GET_PIN_PROPERTIES:
        return name + " pin " + std::to_string(index);
    default:
        return generic(name, index, value, ptr, opt);
    }
}

std::string describeGuiHostCall(int32_t opcode, int32_t index, int32_t value, const void *ptr, float opt) {
    const std::string name = guiHostOpName(opcode);
    const std::string plug = " plug " + std::to_string(index);
    switch (opcode) {
    case GUI_HOST_ADD_PLUG:
        return name + " " + datatypeName(index) + " " + directionName(value) + " " +
               quoted(static_cast<const char *>(ptr));
    case GUI_HOST_GET_VALUE:
    case GUI_HOST_GET_TEXT:
        return name + plug;
    case GUI_HOST_SET_VALUE:
        return name + plug + " value " + std::to_string(value) + " opt " + optText(opt);
    case GUI_HOST_SET_TEXT:
        return name + plug + " text " + quoted(static_cast<const char *>(ptr));
    case GUI_HOST_GET_ENUM_LIST:
        // The first request asks for the length, the second hands over room for the text.
        return ptr == nullptr ? name + plug : name + plug + " n " + std::to_string(value);
    case GUI_HOST_18:
    case GUI_HOST_19:
    case GUI_HOST_20:
        return name + " index " + std::to_string(index) + " ptr " + pointerText(ptr);
    default:
        return generic(name, index, value, ptr, opt);
    }
}

std::string describeAudioHostCall(int32_t opcode, int32_t index, int32_t value, const void *ptr, float opt) {
    const std::string name = hostOpName(opcode);
    const std::string pin = " pin " + std::to_string(index);
    switch (opcode) {
    case HOST_PIN_COUNT:
    case HOST_SAMPLE_CLOCK:
    case HOST_IDLE:
    case HOST_PROCESS_CHANGED:
        return name;
    case HOST_PIN_BUFFER:
    case HOST_PIN_BLOCK_START:
    case HOST_PIN_OP_1:
        return name + pin;
    case HOST_PIN_OP_0:
    case HOST_PIN_OP_4:
        return name + pin + " value " + std::to_string(value) + " ptr " + pointerText(ptr);
    case HOST_SEND_TO_GUI:
        return name + " index " + std::to_string(index) + " value " + std::to_string(value) + " " +
               quoted(static_cast<const char *>(ptr));
    case HOST_ADD_EVENT: {
        if (ptr == nullptr)
            return name + " null";
        AudioEvent event;
        std::memcpy(&event, ptr, sizeof event);
        return name + " {" + std::to_string(event.timeStamp) + ", " + std::to_string(event.type) + ", " +
               std::to_string(event.int1) + ", " + std::to_string(event.int2) + ", " +
               (event.type == EVENT_CALLBACK ? std::string("routine") : std::to_string(event.ptr)) + ", " +
               std::to_string(event.reserved) + "}";
    }
    default:
        return generic(name, index, value, ptr, opt);
    }
}

std::string pinFlagsText(int32_t flags) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(flags));
    auto rest = static_cast<uint32_t>(flags);
    std::string names;
    const auto name = [&](uint32_t bit, const char *text) {
        if ((rest & bit) == 0)
            return;
        names += (names.empty() ? "" : "|") + std::string(text);
        rest &= ~bit;
    };
    name(PIN_FLAG_ALSO_AUDIO, "ALSO_AUDIO");
    name(PIN_FLAG_GUI, "GUI");
    name(PIN_FLAG_REPEATING, "REPEATING");
    if (rest != 0 && !names.empty()) {
        char other[16];
        std::snprintf(other, sizeof other, "|0x%X", rest);
        names += other;
    }
    return names.empty() ? hex : std::string(hex) + " " + names;
}

} // namespace nwhost
