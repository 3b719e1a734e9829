// Every call between the host and a module's objects, in the order made.
#ifndef NWHOST_CALL_LOG_H
#define NWHOST_CALL_LOG_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "call_text.h"

namespace nwhost {

// A call as the log keeps it: its record, with copies of the texts its
// text shows. The texts are made from it only when asked for.
struct CallEntry : CallRecord {
    // The text the call's pointer carried, where its text shows it (at most
    // `carriedLimit` bytes).
    std::string carried;
    // The name the module gave the plug the call names, if it names one that exists.
    std::string plugName;
    // A Quoted outcome's text.
    std::string outcomeText;

    // A call of `kind` (not Opcode), its numbers to be filled in.
    static CallEntry of(CallKind kind, Direction direction, Side side, int32_t opcode) noexcept;
    // An opcode with its arguments, and what the pointer carried where the
    // call's text shows it.
    static CallEntry opcodeCall(Direction direction, Side side, int32_t opcode, int32_t index, int32_t value,
                                const void *ptr, float opt);

    CallView view() const noexcept { return {*this, carried, plugName, outcomeText}; }
    // The call decoded without its result: "GUI_HOST_SET_VALUE plug 3 value 0 opt 10 (0x41200000)".
    std::string call() const;
    // What came back, decoded ("1", "0x41200000 written", ...); empty while in progress.
    std::string outcome() const;
    // The whole line as a trace shows it, with the plug's name beside its
    // number: "gui#1 <- GUI_HOST_GET_VALUE plug 0 "In" => 0x00000000".
    std::string describe() const;
    // The line of a trace written as the call returns, after any calls nested
    // in it: "gui#1 <- GUI_HOST_GET_VALUE => 0x00000000".
    std::string describeAnswer() const;
};

// Told of each call as it begins and as it returns, on the thread making it.
// Calls nest: a call begun while another runs returns before it.
class CallWatcher {
public:
    virtual ~CallWatcher() = default;
    // Before the call is made; `entry` has no outcome yet.
    virtual void callBegun(const CallEntry &entry) = 0;
    // After the call returned; `entry` has its outcome.
    virtual void callFinished(const CallEntry &entry) = 0;
    // Whether the host may make this call into the module, asked after
    // callBegun. A call it may not make is left out: it answers 0 (or null),
    // its outcome says "left out", and callFinished follows at once.
    virtual bool allows(const CallEntry &) { return true; }
};

class CallLog {
public:
    // Appends an entry and returns its position, so its outcome can be filled in later.
    size_t begin(CallEntry entry);
    // Fills in what came back.
    void finish(size_t position, CallOutcome outcome);
    // Whether the watcher lets the host make the call begun at `position`.
    bool allows(size_t position) { return callWatcher == nullptr || callWatcher->allows(list[position]); }
    // Tells `watcher` of every call from now on (null: no one); it must outlive
    // the calls or be replaced first.
    void watch(CallWatcher *watcher) noexcept { callWatcher = watcher; }

    const std::vector<CallEntry> &entries() const noexcept { return list; }
    void clear() noexcept { list.clear(); }

    // The calls of one object in one direction (objectId 0: any object), without outcomes.
    std::vector<std::string> calls(Direction direction, int objectId = 0) const;

private:
    std::vector<CallEntry> list;
    CallWatcher *callWatcher = nullptr;
};

// Names and readable forms of the numbers that cross the boundary.
std::string guiOpName(int32_t opcode);
std::string audioOpName(int32_t opcode);
std::string guiHostOpName(int32_t opcode);
std::string hostOpName(int32_t opcode);
std::string datatypeName(int32_t datatype);
std::string directionName(int32_t direction);
// Pin flags in hex with the names of the known bits: "0x408 GUI|REPEATING".
std::string pinFlagsText(int32_t flags);
// "10 (0x41200000)": a float with its bits.
std::string floatWithBits(uint32_t bits);
std::string hexWord(uint32_t word);
// An address as the log shows it: "null" or its low 32 bits in hex.
std::string pointerText(const void *ptr);
// A module's text, quoted, at most `limit` bytes, non-printable bytes escaped.
std::string quoted(const char *text, size_t limit = 256);
// A text as it may be written to a terminal: control characters, DEL and every
// byte from 0x80 up shown as "\xNN"; line feeds too unless `keepLineFeeds`.
// Printable ASCII, the backslash included, stays as it is, so a line already
// made printable (a quoted text) comes back unchanged.
std::string printable(std::string_view text, bool keepLineFeeds = false);

} // namespace nwhost

#endif
