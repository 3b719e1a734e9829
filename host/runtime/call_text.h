// A call between the host and a module kept as a record, and its text made
// from the record only when someone shows it. The text is written into a
// fixed buffer without allocating, so that a dying process or a watchdog can
// still name a call while the module holds the allocator's lock.
#ifndef NWHOST_CALL_TEXT_H
#define NWHOST_CALL_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "audio_records.h"

namespace nwhost {

enum class Side { Audio, Gui };
enum class Direction {
    ToModule, // the host calls an export, a dispatcher or another entry
    ToHost    // the module calls the host back
};

// What a call is, for its text.
enum class CallKind : uint8_t {
    Opcode,           // an opcode of its side and direction, decoded from its arguments
    ModuleProperties, // "getModuleProperties index I"
    MakeModule,       // "makeModule index I type V"
    MakeObject,       // "makeModule index 0 type PROCESS_GUI" (or PROCESS_AUDIO, by side)
    Process,          // "process clock N"
    Event,            // "event type T time S int1 A int2 B"
    UnknownRecord     // "opcode N from unknown record ADDRESS"
};

// What came back from a call, in the form its text takes.
enum class OutcomeForm : uint8_t {
    None,             // nothing to show
    Number,           // "N"
    Pointer,          // "null" or the address
    AddedPlug,        // "plug N"
    ValueWritten,     // "WORD written", a float plug's word as its number and bits
    ValueKept,        // "WORD kept"
    NothingWritten,   // "nothing written"
    CharactersWritten,// "N characters written"
    Buffer,           // "buffer of N samples"
    Routine,          // "routine ADDRESS", or "no routine" for null
    Refused,          // "refused"
    LeftOut,          // "left out"
    Quoted            // the outcome's text, quoted
};

struct OutcomeRecord {
    OutcomeForm form = OutcomeForm::None;
    bool isFloat = false; // ValueWritten, ValueKept: the word of a float plug
    int64_t number = 0;   // the number, count, word or address
};

// An outcome as the host fills it in: its record, and the text of a Quoted one.
struct CallOutcome : OutcomeRecord {
    std::string text;

    static CallOutcome of(OutcomeForm form, int64_t number = 0, bool isFloat = false) {
        CallOutcome outcome;
        outcome.form = form;
        outcome.number = number;
        outcome.isFloat = isFloat;
        return outcome;
    }
};

// A call's own fields, all of them plain data.
struct CallRecord {
    Direction direction = Direction::ToModule;
    Side side = Side::Audio;
    CallKind kind = CallKind::Opcode;
    int objectId = 0; // 0 for the exports and for records the host does not know
    int depth = 0;    // how many calls were in progress when this one began
    int32_t opcode = 0;
    int32_t index = 0;
    int32_t value = 0;
    uintptr_t address = 0; // the pointer's; for UnknownRecord the record's
    uint32_t optBits = 0;
    int64_t number = 0;    // Process: the sample clock
    AudioEvent event{};    // Event, and the event HOST_ADD_EVENT pointed to
    OutcomeRecord returned;
};

// A call as its text is made from it: the record, the text its pointer
// carried where the text shows it (at most `carriedLimit` bytes), the name of
// the plug it names, and a Quoted outcome's text.
struct CallView {
    const CallRecord &record;
    std::string_view carried;
    std::string_view plugName;
    std::string_view outcomeText;
};

inline constexpr size_t carriedLimit = 256; // as much of a module's text as a trace quotes

// The length of the text at `text` that a trace quotes: up to its null, at most `limit`.
size_t carriedLength(const char *text, size_t limit = carriedLimit) noexcept;

// Writes a text into a fixed buffer, cutting what does not fit.
class TextWriter {
public:
    TextWriter(char *buffer, size_t room) noexcept : buffer(buffer), room(room) {}
    TextWriter(const TextWriter &) = delete;
    TextWriter &operator=(const TextWriter &) = delete;

    TextWriter &add(std::string_view part) noexcept;
    TextWriter &add(char c) noexcept;
    TextWriter &addDecimal(int64_t number) noexcept;
    // "0x%08X".
    TextWriter &addHexWord(uint32_t word) noexcept;
    // "%.9g (0x%08X)": a float with its bits.
    TextWriter &addFloatWithBits(uint32_t bits) noexcept;
    // "null", or the address's low 32 bits in hex.
    TextWriter &addPointer(uintptr_t address) noexcept;
    // The text up to its first null and at most `limit` bytes, quoted and
    // escaped, with "..." after it when it reached the limit.
    TextWriter &addQuoted(std::string_view text, size_t limit = carriedLimit) noexcept;

    std::string_view view() const noexcept { return {buffer, length}; }
    size_t size() const noexcept { return length; }
    // Keeps the first `count` bytes.
    void cut(size_t count) noexcept { length = count < length ? count : length; }

private:
    char *buffer;
    size_t room;
    size_t length = 0;
};

// A TextWriter with its own buffer.
template <size_t Size> class FixedText : public TextWriter {
public:
    FixedText() noexcept : TextWriter(storage, Size) {}

private:
    char storage[Size];
};

// Room enough for any call line, indent apart: two quoted texts, an outcome and names.
inline constexpr size_t callLineRoom = 4096;

// The call without its result: "GUI_HOST_SET_VALUE plug 3 value 0 opt 10 (0x41200000)";
// with `withPlugName` the plug's name goes right after its number.
void writeCall(TextWriter &out, const CallView &call, bool withPlugName = false) noexcept;
// What came back ("1", "0x41200000 written", ...); nothing for none.
void writeOutcome(TextWriter &out, const CallView &call) noexcept;
// The whole line as a trace shows it, without its indent:
// "gui#1 <- GUI_HOST_GET_VALUE plug 0 "In" => 0x00000000".
void writeCallLine(TextWriter &out, const CallView &call) noexcept;
// The line written as the call returns, without its indent:
// "gui#1 <- GUI_HOST_GET_VALUE => 0x00000000".
void writeAnswerLine(TextWriter &out, const CallView &call) noexcept;

// A call's record with copies of its texts in fixed storage: what a dying
// process or a watchdog keeps of a call, copied without allocating.
class CallCopy {
public:
    void set(const CallView &call) noexcept;
    CallView view() const noexcept {
        return {record, {carried, carriedSize}, {plugName, plugNameSize}, {outcomeText, outcomeSize}};
    }

private:
    CallRecord record;
    uint16_t carriedSize = 0;
    uint16_t plugNameSize = 0;
    uint16_t outcomeSize = 0;
    char carried[carriedLimit];
    char plugName[carriedLimit];
    char outcomeText[carriedLimit];
};

} // namespace nwhost

#endif
