/*
 * Logs each call between host and module as a CallEntry in a growing list, and turns opcodes,
 * datatypes, words and texts into readable names for those entries. A call is logged in two steps:
 * begin appends the entry and hands back its position, and finish later fills in the outcome at
 * that position. Because of this, a call can be logged before the nested calls it causes and
 * completed after them. calls reads the log back, filtered by direction and object. Each naming
 * helper falls back to a prefix and the number when it does not know the value.
 */
#include "call_log.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "dispatcher_opcodes.h"
#include "host_opcodes.h"
#include "pin_properties.h"

namespace nwhost {

// Indents two spaces per nesting level. For example, depth 2, GUI object 3, a call "X" to the
// module that answered "1" gives "    gui#3 -> X => 1".
std::string CallEntry::describe() const {
    std::string line((size_t)depth * 2, ' ');
    line += side == Side::Gui ? "gui" : "audio";
    line += '#' + std::to_string(objectId);
    line += direction == Direction::ToModule ? " -> " : " <- ";
    line += call;
    if (!outcome.empty())
        line += " => " + outcome;
    return line;
}

// Hands back an index rather than a reference, because later push_backs may reallocate the list
// while the index stays valid.
size_t CallLog::begin(CallEntry entry) {
    list.push_back(std::move(entry));
    return list.size() - 1;
}

// A position past the end is ignored. An empty `call` keeps the text given at begin; a non-empty
// one replaces it.
void CallLog::finish(size_t position, std::string outcome, std::string call) {
    if (position >= list.size())
        return;
    list[position].outcome = std::move(outcome);
    if (!call.empty())
        list[position].call = std::move(call);
}

// An objectId of 0 matches every entry. The texts come back in the order they were logged.
std::vector<std::string> CallLog::calls(Direction direction, int objectId) const {
    std::vector<std::string> result;
    for (const CallEntry &entry : list)
        if (entry.direction == direction && (objectId == 0 || entry.objectId == objectId))
            result.push_back(entry.call);
    return result;
}

namespace {

// Builds the name for an opcode with no case of its own. For example, ("AUDIO_OP_", 9) gives
// "AUDIO_OP_9".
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

// Unknown values read "datatype N", not a DT_ prefix with a number as the opcode fallbacks do.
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

// Always eight uppercase hex digits. For example, 255 gives "0x000000FF"; the 16-byte buffer holds
// the 11 characters and the null.
std::string hexWord(uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

// Nine significant digits are enough to tell any two floats apart. For example, 0x3F800000 prints
// as "1 (0x3F800000)".
std::string floatWithBits(uint32_t bits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08X)", static_cast<double>(std::bit_cast<float>(bits)), bits);
    return text;
}

// Reads at most `limit` bytes. A null pointer gives the bare word null. Quote and backslash are
// escaped, a line feed becomes \n, and other control bytes and bytes from 0x7F up become \xNN:
// "a<tab>b" gives "a\x09b" in quotes. If no null is found within `limit`, "..." follows the
// closing quote to mark the text as cut.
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

} // namespace nwhost
