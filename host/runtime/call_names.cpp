// Names and readable forms of the numbers that cross the boundary.
#include "call_names.h"

#include <cstdio>

#include "call_log.h"
#include "dispatcher_opcodes.h"
#include "host_opcodes.h"
#include "pin_properties.h"

namespace nwhost {

// Each known-name lookup returns a string literal, or null for a number without a name. Callers
// choose their own fallback, and nothing is allocated.
const char *knownGuiOpName(int32_t opcode) noexcept {
    switch (opcode) {
    case GUI_OP_INITIALISE: return "GUI_OP_INITIALISE";
    case GUI_OP_CLOSE: return "GUI_OP_CLOSE";
    case GUI_OP_AUDIO_MESSAGE: return "GUI_OP_AUDIO_MESSAGE";
    case GUI_OP_PLUG_CHANGED: return "GUI_OP_PLUG_CHANGED";
    default: return nullptr;
    }
}

const char *knownAudioOpName(int32_t opcode) noexcept {
    switch (opcode) {
    case AUDIO_OP_OPEN: return "AUDIO_OP_OPEN";
    case AUDIO_OP_CLOSE: return "AUDIO_OP_CLOSE";
    case AUDIO_OP_SET_SAMPLE_RATE: return "AUDIO_OP_SET_SAMPLE_RATE";
    case AUDIO_OP_SET_BLOCK_SIZE: return "AUDIO_OP_SET_BLOCK_SIZE";
    case AUDIO_OP_GET_PIN_PROPERTIES: return "AUDIO_OP_GET_PIN_PROPERTIES";
    case AUDIO_OP_GET_PROCESS_ROUTINE: return "AUDIO_OP_GET_PROCESS_ROUTINE";
    default: return nullptr;
    }
}

const char *knownGuiHostOpName(int32_t opcode) noexcept {
    switch (opcode) {
    case GUI_HOST_SET_TEXT: return "GUI_HOST_SET_TEXT";
    case GUI_HOST_GET_TEXT: return "GUI_HOST_GET_TEXT";
    case GUI_HOST_ADD_PLUG: return "GUI_HOST_ADD_PLUG";
    case GUI_HOST_GET_VALUE: return "GUI_HOST_GET_VALUE";
    case GUI_HOST_SET_VALUE: return "GUI_HOST_SET_VALUE";
    case GUI_HOST_GET_ENUM_LIST: return "GUI_HOST_GET_ENUM_LIST";
    default: return nullptr;
    }
}

const char *knownHostOpName(int32_t opcode) noexcept {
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
    default: return nullptr;
    }
}

const char *knownDatatypeName(int32_t datatype) noexcept {
    switch (datatype) {
    case DT_ENUM: return "DT_ENUM";
    case DT_BOOL: return "DT_BOOL";
    case DT_AUDIO: return "DT_AUDIO";
    case DT_FLOAT: return "DT_FLOAT";
    case DT_INT: return "DT_INT";
    default: return nullptr;
    }
}

const char *knownDirectionName(int32_t direction) noexcept {
    switch (direction) {
    case DIR_IN: return "DIR_IN";
    case DIR_OUT: return "DIR_OUT";
    default: return nullptr;
    }
}

// Order matters here. The quote and backslash are escaped first, and the line feed is tested
// before the control range, which would otherwise turn it into \x0A. For example, 0xE9 becomes
// \xE9 and 0x7F becomes \x7F.
size_t escapeByte(unsigned char c, char out[4]) noexcept {
    if (c == '"' || c == '\\') {
        out[0] = '\\';
        out[1] = static_cast<char>(c);
        return 2;
    }
    if (c == '\n') {
        out[0] = '\\';
        out[1] = 'n';
        return 2;
    }
    if (c < 0x20 || c >= 0x7F) {
        out[0] = '\\';
        out[1] = 'x';
        // The high nibble comes first, then the low one: 0x1B gives the digits 1 and B.
        out[2] = "0123456789ABCDEF"[c >> 4];
        out[3] = "0123456789ABCDEF"[c & 15];
        return 4;
    }
    out[0] = static_cast<char>(c);
    return 1;
}

namespace {

// An unknown number is written after its family prefix. GUI opcode 42 reads GUI_OP_42, and
// datatype 7 reads "datatype 7" because that prefix ends in a space.
std::string named(const char *known, const char *family, int32_t number) {
    return known != nullptr ? std::string(known) : std::string(family) + std::to_string(number);
}

} // namespace

std::string guiOpName(int32_t opcode) { return named(knownGuiOpName(opcode), "GUI_OP_", opcode); }
std::string audioOpName(int32_t opcode) { return named(knownAudioOpName(opcode), "AUDIO_OP_", opcode); }
std::string guiHostOpName(int32_t opcode) { return named(knownGuiHostOpName(opcode), "GUI_HOST_", opcode); }
std::string hostOpName(int32_t opcode) { return named(knownHostOpName(opcode), "HOST_", opcode); }
std::string datatypeName(int32_t datatype) { return named(knownDatatypeName(datatype), "datatype ", datatype); }
std::string directionName(int32_t direction) {
    return named(knownDirectionName(direction), "direction ", direction);
}

std::string hexWord(uint32_t word) {
    // Sixteen bytes hold the fixed ten characters: 0x plus eight hex digits.
    FixedText<16> text;
    return std::string(text.addHexWord(word).view());
}

std::string floatWithBits(uint32_t bits) {
    FixedText<64> text;
    return std::string(text.addFloatWithBits(bits).view());
}

std::string pointerText(const void *ptr) {
    FixedText<16> text;
    // A nonzero address shows only its low 32 bits in hex; zero shows as null.
    return std::string(text.addPointer(reinterpret_cast<uintptr_t>(ptr)).view());
}

std::string quoted(const char *text, size_t limit) {
    // A null text gives the bare word null, without quotes, so it cannot be mistaken for an empty
    // quoted text.
    if (text == nullptr)
        return "null";
    const size_t length = carriedLength(text, limit);
    std::string result = "\"";
    for (size_t i = 0; i < length; ++i) {
        char escaped[4];
        result.append(escaped, escapeByte(static_cast<unsigned char>(text[i]), escaped));
    }
    result += '"';
    // Reaching the limit appends "...". This also happens when the text is exactly limit bytes
    // long, since carriedLength stops at the limit without looking further.
    if (length == limit)
        result += "...";
    return result;
}

// Unlike escapeByte, this keeps quotes and backslashes and writes every other escape as \xNN. A
// line feed reads \x0A unless keepLineFeeds is set, and a tab becomes \x09.
std::string printable(std::string_view text, bool keepLineFeeds) {
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte < 0x7F) || (byte == '\n' && keepLineFeeds)) {
            result += c;
        } else {
            char escaped[8];
            // The five bytes of \xNN and its terminator fit the eight-byte buffer.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            result += escaped;
        }
    }
    return result;
}

std::string pinFlagsText(int32_t flags) {
    char hex[16];
    // The cast shows a negative value as its bit pattern, so -1 reads 0xFFFFFFFF.
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(flags));
    // rest starts with every bit set in flags. Each named bit that is found is appended to names
    // and cleared from rest.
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
    // Leftover bits are appended only when some bit had a name. When no bit is named, the text is
    // the hex alone.
    if (rest != 0 && !names.empty()) {
        char other[16];
        std::snprintf(other, sizeof other, "|0x%X", rest);
        names += other;
    }
    return names.empty() ? hex : std::string(hex) + " " + names;
}

} // namespace nwhost
