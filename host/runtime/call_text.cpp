// The texts of calls, made from their records on demand. Nothing here
// allocates: a dying process writes its note with these.
#include "call_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "call_names.h"
#include "dispatcher_opcodes.h"
#include "host_opcodes.h"

namespace nwhost {

// Counts bytes up to the first NUL, stopping at limit without reading further; a null text gives
// 0.
size_t carriedLength(const char *text, size_t limit) noexcept {
    if (text == nullptr)
        return 0;
    size_t length = 0;
    while (length < limit && text[length] != '\0')
        ++length;
    return length;
}

TextWriter &TextWriter::add(std::string_view part) noexcept {
    // Writes as much as fits and drops the rest, so length never passes room. With room 16 and
    // length 14, adding abcd keeps only ab.
    const size_t count = part.size() < room - length ? part.size() : room - length;
    std::memcpy(buffer + length, part.data(), count);
    length += count;
    return *this;
}

TextWriter &TextWriter::add(char c) noexcept {
    // A character that does not fit is dropped without notice.
    if (length < room)
        buffer[length++] = c;
    return *this;
}

TextWriter &TextWriter::addDecimal(int64_t number) noexcept {
    // Twenty-four bytes hold any int64 with its sign (at most 20 characters), so to_chars always
    // fits.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return add(std::string_view(digits, static_cast<size_t>(end - digits)));
}

TextWriter &TextWriter::addHexWord(uint32_t word) noexcept {
    // The result is always ten characters, with leading zeros. i runs from the top nibble (shift
    // 28) down to shift 0, so 10.0f's bits print as 0x41200000.
    char digits[10] = {'0', 'x'};
    for (int i = 0; i < 8; ++i)
        digits[2 + i] = "0123456789ABCDEF"[(word >> (28 - 4 * i)) & 15];
    return add(std::string_view(digits, sizeof digits));
}

TextWriter &TextWriter::addFloatWithBits(uint32_t bits) noexcept {
    // What "%.9g" gives, without the C library's locale and locks.
    char digits[48];
    // Nine significant digits tell any two floats apart, and widening a float to double is exact,
    // so 10.0f reads "10 (0x41200000)".
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(std::bit_cast<float>(bits)),
                                   std::chars_format::general, 9)
                         .ptr;
    add(std::string_view(digits, static_cast<size_t>(end - digits)));
    add(" (");
    addHexWord(bits);
    return add(')');
}

TextWriter &TextWriter::addPointer(uintptr_t address) noexcept {
    // Only the low 32 bits are shown, so on a 64-bit host two addresses may print alike.
    return address == 0 ? add("null") : addHexWord(static_cast<uint32_t>(address));
}

TextWriter &TextWriter::addQuoted(std::string_view text, size_t limit) noexcept {
    size_t count = 0;
    // Stops at the limit, the end of the view or an embedded NUL, whichever comes first. "..."
    // follows only when count reached the limit.
    while (count < limit && count < text.size() && text[count] != '\0')
        ++count;
    add('"');
    for (size_t i = 0; i < count; ++i) {
        char escaped[4];
        add(std::string_view(escaped, escapeByte(static_cast<unsigned char>(text[i]), escaped)));
    }
    add('"');
    return count == limit ? add("...") : *this;
}

namespace {

// Uses the same fallback as named() in call_names.cpp, but writes into the writer instead of
// building a new string.
void addName(TextWriter &out, const char *known, const char *family, int32_t opcode) {
    if (known != nullptr)
        out.add(known);
    else
        out.add(family).addDecimal(opcode);
}

void addDatatype(TextWriter &out, int32_t datatype) {
    if (const char *known = knownDatatypeName(datatype))
        out.add(known);
    else
        out.add("datatype ").addDecimal(datatype);
}

void addDirection(TextWriter &out, int32_t direction) {
    if (const char *known = knownDirectionName(direction))
        out.add(known);
    else
        out.add("direction ").addDecimal(direction);
}

// The carried text, quoted; "null" for a null pointer.
void addCarried(TextWriter &out, const CallView &call) {
    // Null is judged from the recorded address, not from the copied text. A non-null empty text
    // shows as "", and a null pointer shows as null.
    if (call.record.address == 0)
        out.add("null");
    else
        out.addQuoted(call.carried);
}

// " plug N", with the plug's name after it when asked for and known.
void addPlug(TextWriter &out, const CallView &call, bool withPlugName) {
    // The plug number is the call's index.
    out.add(" plug ").addDecimal(call.record.index);
    if (withPlugName && !call.plugName.empty())
        out.add(' ').addQuoted(call.plugName);
}

// For opcodes without a known layout, every argument is shown, with opt as a float plus its bits.
void addGeneric(TextWriter &out, const CallRecord &r) {
    out.add(" index ").addDecimal(r.index).add(" value ").addDecimal(r.value).add(" ptr ").addPointer(r.address);
    out.add(" opt ").addFloatWithBits(r.optBits);
}

void writeGuiOp(TextWriter &out, const CallView &call, bool withPlugName) {
    const CallRecord &r = call.record;
    addName(out, knownGuiOpName(r.opcode), "GUI_OP_", r.opcode);
    // Each known opcode shows only the arguments it uses; unknown ones fall through to addGeneric.
    switch (r.opcode) {
    case GUI_OP_INITIALISE:
    case GUI_OP_11:
    case GUI_OP_12:
        out.add(" index ").addDecimal(r.index);
        return;
    case GUI_OP_CLOSE:
    case GUI_OP_10:
        return;
    case GUI_OP_PLUG_CHANGED:
        addPlug(out, call, withPlugName);
        return;
    case GUI_OP_AUDIO_MESSAGE:
        // Here value comes before index, followed by the carried text after a space.
        out.add(" value ").addDecimal(r.value).add(" index ").addDecimal(r.index).add(' ');
        addCarried(out, call);
        return;
    default:
        addGeneric(out, r);
    }
}

void writeAudioOp(TextWriter &out, const CallRecord &r) {
    addName(out, knownAudioOpName(r.opcode), "AUDIO_OP_", r.opcode);
    switch (r.opcode) {
    case AUDIO_OP_OPEN:
    case AUDIO_OP_CLOSE:
    case AUDIO_OP_GET_PROCESS_ROUTINE:
        return;
    case AUDIO_OP_SET_SAMPLE_RATE:
        out.add(" opt ").addFloatWithBits(r.optBits);
        return;
    case AUDIO_OP_SET_BLOCK_SIZE:
        out.add(" value ").addDecimal(r.value);
        return;
    case AUDIO_OP_GET_PIN_PROPERTIES:
        out.add(" pin ").addDecimal(r.index);
        return;
    default:
        addGeneric(out, r);
    }
}

void writeGuiHostCall(TextWriter &out, const CallView &call, bool withPlugName) {
    const CallRecord &r = call.record;
    addName(out, knownGuiHostOpName(r.opcode), "GUI_HOST_", r.opcode);
    switch (r.opcode) {
    case GUI_HOST_ADD_PLUG:
        out.add(' ');
        // For add-plug, index holds the datatype and value holds the direction; each is named when
        // known.
        addDatatype(out, r.index);
        out.add(' ');
        addDirection(out, r.value);
        out.add(' ');
        addCarried(out, call);
        return;
    case GUI_HOST_GET_VALUE:
    case GUI_HOST_GET_TEXT:
        addPlug(out, call, withPlugName);
        return;
    case GUI_HOST_SET_VALUE:
        addPlug(out, call, withPlugName);
        out.add(" value ").addDecimal(r.value).add(" opt ").addFloatWithBits(r.optBits);
        return;
    case GUI_HOST_SET_TEXT:
        addPlug(out, call, withPlugName);
        out.add(" text ");
        addCarried(out, call);
        return;
    case GUI_HOST_GET_ENUM_LIST:
        // The first request asks for the length, the second hands over room for the text.
        addPlug(out, call, withPlugName);
        // The value is shown as n only when a buffer pointer came with the request.
        if (r.address != 0)
            out.add(" n ").addDecimal(r.value);
        return;
    case GUI_HOST_18:
    case GUI_HOST_19:
    case GUI_HOST_20:
        out.add(" index ").addDecimal(r.index).add(" ptr ").addPointer(r.address);
        return;
    default:
        addGeneric(out, r);
    }
}

void writeAudioHostCall(TextWriter &out, const CallView &call) {
    const CallRecord &r = call.record;
    addName(out, knownHostOpName(r.opcode), "HOST_", r.opcode);
    switch (r.opcode) {
    case HOST_PIN_COUNT:
    case HOST_SAMPLE_CLOCK:
    case HOST_IDLE:
    case HOST_PROCESS_CHANGED:
        return;
    case HOST_PIN_BUFFER:
    case HOST_PIN_BLOCK_START:
    case HOST_PIN_OP_1:
        out.add(" pin ").addDecimal(r.index);
        return;
    case HOST_PIN_OP_0:
    case HOST_PIN_OP_4:
        out.add(" pin ").addDecimal(r.index).add(" value ").addDecimal(r.value).add(" ptr ").addPointer(r.address);
        return;
    case HOST_SEND_TO_GUI:
        out.add(" index ").addDecimal(r.index).add(" value ").addDecimal(r.value).add(' ');
        addCarried(out, call);
        return;
    case HOST_ADD_EVENT: {
        // A null event pointer shows as null; otherwise the event copied in opcodeCall is shown.
        if (r.address == 0) {
            out.add(" null");
            return;
        }
        const AudioEvent &e = r.event;
        out.add(" {").addDecimal(e.timeStamp).add(", ").addDecimal(e.type).add(", ").addDecimal(e.int1);
        out.add(", ").addDecimal(e.int2).add(", ");
        // For a callback event, the ptr field is shown as the word routine instead of its number.
        if (e.type == EVENT_CALLBACK)
            out.add("routine");
        else
            out.addDecimal(e.ptr);
        out.add(", ").addDecimal(e.reserved).add('}');
        return;
    }
    default:
        addGeneric(out, r);
    }
}

void writeSide(TextWriter &out, const CallRecord &r) {
    // The prefix names the object and the direction. "gui#1 -> " is a call into GUI object 1, and
    // "audio#2 <- " is a call from audio object 2 to the host.
    out.add(r.side == Side::Gui ? "gui#" : "audio#").addDecimal(r.objectId);
    out.add(r.direction == Direction::ToModule ? " -> " : " <- ");
}

} // namespace

void writeCall(TextWriter &out, const CallView &call, bool withPlugName) noexcept {
    const CallRecord &r = call.record;
    // Calls that are not opcodes are written from their kind alone and return here. Only Opcode
    // goes on to the four opcode families.
    switch (r.kind) {
    case CallKind::ModuleProperties:
        out.add("getModuleProperties index ").addDecimal(r.index);
        return;
    case CallKind::MakeModule:
        out.add("makeModule index ").addDecimal(r.index).add(" type ").addDecimal(r.value);
        return;
    case CallKind::MakeObject:
        // A made object shows as fixed text naming its side; index and value are not read.
        out.add(r.side == Side::Gui ? "makeModule index 0 type PROCESS_GUI" : "makeModule index 0 type PROCESS_AUDIO");
        return;
    case CallKind::Process:
        out.add("process clock ").addDecimal(r.number);
        return;
    case CallKind::Event:
        out.add("event type ").addDecimal(r.event.type).add(" time ").addDecimal(r.event.timeStamp);
        out.add(" int1 ").addDecimal(r.event.int1).add(" int2 ").addDecimal(r.event.int2);
        return;
    case CallKind::UnknownRecord:
        out.add("opcode ").addDecimal(r.opcode).add(" from unknown record ").addPointer(r.address);
        return;
    case CallKind::Opcode:
        break;
    }
    // Direction and side choose the family: a call into a GUI or audio object, or a call from one
    // of them to the host.
    if (r.direction == Direction::ToModule) {
        if (r.side == Side::Gui)
            writeGuiOp(out, call, withPlugName);
        else
            writeAudioOp(out, r);
    } else if (r.side == Side::Gui) {
        writeGuiHostCall(out, call, withPlugName);
    } else {
        writeAudioHostCall(out, call);
    }
}

void writeOutcome(TextWriter &out, const CallView &call) noexcept {
    const OutcomeRecord &o = call.record.returned;
    // Shows the low 32 bits of number as a float with its bits when isFloat is set, and as a hex
    // word otherwise.
    const auto word = [&] {
        const auto bits = static_cast<uint32_t>(o.number);
        if (o.isFloat)
            out.addFloatWithBits(bits);
        else
            out.addHexWord(bits);
    };
    switch (o.form) {
    // None writes nothing, so the outcome text of a call still in progress is empty.
    case OutcomeForm::None: return;
    case OutcomeForm::Number: out.addDecimal(o.number); return;
    case OutcomeForm::Pointer: out.addPointer(static_cast<uintptr_t>(o.number)); return;
    case OutcomeForm::AddedPlug: out.add("plug ").addDecimal(o.number); return;
    case OutcomeForm::ValueWritten: word(); out.add(" written"); return;
    case OutcomeForm::ValueKept: word(); out.add(" kept"); return;
    case OutcomeForm::NothingWritten: out.add("nothing written"); return;
    case OutcomeForm::CharactersWritten: out.addDecimal(o.number).add(" characters written"); return;
    case OutcomeForm::Buffer: out.add("buffer of ").addDecimal(o.number).add(" samples"); return;
    case OutcomeForm::Routine:
        // A zero routine reads no routine; a nonzero one shows its address.
        if (o.number == 0)
            out.add("no routine");
        else
            out.add("routine ").addPointer(static_cast<uintptr_t>(o.number));
        return;
    case OutcomeForm::Refused: out.add("refused"); return;
    case OutcomeForm::LeftOut: out.add("left out"); return;
    case OutcomeForm::Quoted: out.addQuoted(call.outcomeText); return;
    }
}

void writeCallLine(TextWriter &out, const CallView &call) noexcept {
    writeSide(out, call.record);
    writeCall(out, call, true);
    // The outcome part is added only once the call has returned with a form other than None.
    if (call.record.returned.form != OutcomeForm::None) {
        out.add(" => ");
        writeOutcome(out, call);
    }
}

void writeAnswerLine(TextWriter &out, const CallView &call) noexcept {
    writeSide(out, call.record);
    // The call's first word: its opcode's name, or the entry it names.
    const size_t start = out.size();
    writeCall(out, call);
    const std::string_view line = out.view().substr(start);
    // Cuts at the first space, so "GUI_HOST_GET_VALUE plug 0" leaves GUI_HOST_GET_VALUE. When
    // there is no space, find gives npos and min keeps the whole line.
    out.cut(start + std::min(line.find(' '), line.size()));
    out.add(" => ");
    // A call that came back with no outcome form still reads returned, so every answer line has a
    // result.
    if (call.record.returned.form == OutcomeForm::None)
        out.add("returned");
    else
        writeOutcome(out, call);
}

void CallCopy::set(const CallView &call) noexcept {
    // Each text is cut to carriedLimit bytes and its length is stored. No terminator is written,
    // so readers must use the sizes.
    const auto copy = [](std::string_view from, char *to, uint16_t &size) {
        const size_t count = from.size() < carriedLimit ? from.size() : carriedLimit;
        std::memcpy(to, from.data(), count);
        size = static_cast<uint16_t>(count);
    };
    // The record is copied whole, its event included.
    record = call.record;
    copy(call.carried, carried, carriedSize);
    copy(call.plugName, plugName, plugNameSize);
    copy(call.outcomeText, outcomeText, outcomeSize);
}

} // namespace nwhost
