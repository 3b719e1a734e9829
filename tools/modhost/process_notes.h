// What this process is doing in the module, kept where a process that dies
// can still write it: a crash (a fault signal, an unhandled exception, the
// address sanitizer's end) or an exit the module makes while a session runs.
// The notes are written with write(2) / WriteFile from fixed buffers, never
// through stdio and never allocating, so a module that holds the stdio or the
// allocator's lock cannot keep them back.
//
// In a child of modhost the note is a record for the parent, carrying the
// child's token; in one process it is the line "modhost: error: ..." on
// standard error.
#ifndef MODHOST_PROCESS_NOTES_H
#define MODHOST_PROCESS_NOTES_H

#include <string_view>

#include "call_text.h"

namespace modhost {

// The stage in progress ("step 2 (set Value=13)", "the load of LIB"), cut to 500 bytes.
void noteStage(std::string_view stage) noexcept;
// The calls into and out of the module in progress, innermost last, kept as
// records: a call begins, the innermost one returns, none is left. The note
// names the innermost one as the trace shows it, cut to 500 bytes; its text is
// made only when the note is written.
void noteCallBegun(const nwhost::CallView &call) noexcept;
void noteCallFinished() noexcept;
void noteNoCall() noexcept;
// A call into or out of the module as it begins, or its answer as it returns:
// the last eight go with a note or a "hang" record as "lastCalls", oldest
// first, each as the trace shows it, so that a check need not send every call
// to be able to show its last ones. Kept as records until then.
void noteRecentCall(const nwhost::CallView &call, bool answer) noexcept;

// A dying process writes its note as a record `{"token": TOKEN, "record": "died", ...}`
// to `descriptor` (a child's record channel) instead of the line on standard error.
void sendNotesAsRecords(int descriptor, std::string_view token) noexcept;

// Let a crash end the process at once, with its signal or exception code
// instead of a dialog or a debugger, after writing the note.
void quietCrashes() noexcept;

// While guarded, an exit of the process (the module calling exit) writes the
// note and ends the process with status 1, whatever status it was given: a
// run cannot end early and pass. Exits that bypass exit handlers (_exit,
// ExitProcess, a signal) are beyond it: a parent sees those.
void guardExits(bool guarded) noexcept;

// Exits guarded while it lives.
class ExitGuard {
public:
    ExitGuard() noexcept { guardExits(true); }
    ~ExitGuard() { guardExits(false); }
    ExitGuard(const ExitGuard &) = delete;
    ExitGuard &operator=(const ExitGuard &) = delete;
};

// Ends the process at once with `code`, running nothing more of it: no exit
// handler, and on Windows no library's detach (the module may hold the
// loader's lock).
[[noreturn]] void endProcessNow(int code) noexcept;

// Writes `text` whole to a descriptor (on Windows a C runtime descriptor), without stdio.
void writeWhole(int descriptor, std::string_view text) noexcept;

// Writes one whole record line to the descriptor given to sendNotesAsRecords,
// one writer at a time (the watchdog's thread writes too).
void writeRecordLine(std::string_view line) noexcept;

// A call that has not returned within `seconds` (as the time limit was
// given): a "hang" record for the parent, or in one process the line
// "modhost: error: the module hangs: CALL did not return within S seconds".
// Allocates nothing: the module may hold the allocator's lock.
void writeHang(std::string_view call, std::string_view seconds) noexcept;

} // namespace modhost

#endif
