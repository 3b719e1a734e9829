#include "process_notes.h"
#include "sanitizer_build.h"

#include <cstdlib>
#include <atomic>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

#if defined(MODHOST_ADDRESS_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#ifndef _WIN32
#include <dlfcn.h>
#endif
#endif

namespace modhost {

namespace {

// `value`, at most 500 bytes of it, as the inside of a JSON string, into
// `text`; the length written.
size_t escapeInto(std::string_view value, char *text, size_t room) noexcept {
    size_t at = 0;
    for (size_t i = 0; i < value.size() && i < 500 && at + 6 < room; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '"' || c == '\\') {
            text[at++] = '\\';
            text[at++] = static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            const char digits[] = "0123456789abcdef";
            std::memcpy(text + at, "\\u00", 4);
            text[at + 4] = digits[c >> 4];
            text[at + 5] = digits[c & 15];
            at += 6;
        } else {
            text[at++] = static_cast<char>(c);
        }
    }
    return at;
}

// A text kept for a dying process as it is, for a line, and JSON-escaped
// once when it is noted, for a record.
struct Note {
    char raw[500];
    char text[3000];
    volatile size_t rawLength = 0;
    volatile size_t length = 0;

    void set(std::string_view value) noexcept {
        length = 0;
        rawLength = 0;
        const size_t count = value.size() < sizeof raw ? value.size() : sizeof raw;
        value.copy(raw, count);
        rawLength = count;
        length = escapeInto(value, text, sizeof text);
    }
    std::string_view view() const noexcept { return {text, length}; }
    std::string_view line() const noexcept { return {raw, rawLength}; }
};

Note stage;

// The calls in progress, innermost last, copied as they begin. Calls nested
// deeper than there is room for share the last place, which holds the
// innermost one while it runs.
class NotedCalls {
public:
    void begun(const nwhost::CallView &call) noexcept {
        const size_t at = depth < size ? depth : size - 1;
        calls[at].set(call);
        depth = depth + 1;
    }
    void finished() noexcept {
        if (depth > 0)
            depth = depth - 1;
    }
    void clear() noexcept { depth = 0; }
    bool any() const noexcept { return depth > 0; }
    // The innermost call's line, without its indent, at most 500 bytes.
    std::string_view innermost(char *buffer, size_t room) const noexcept {
        if (depth == 0)
            return {};
        nwhost::TextWriter line(buffer, room < 500 ? room : 500);
        nwhost::writeCallLine(line, calls[(depth < size ? depth : size) - 1].view());
        return line.view();
    }

private:
    static constexpr size_t size = 128;
    nwhost::CallCopy calls[size];
    volatile size_t depth = 0;
};

NotedCalls callsInProgress;
char token[80];
volatile size_t tokenLength = 0;
volatile int recordDescriptor = -1; // -1: notes go to standard error as a line
volatile bool exitsGuarded = false;
std::mutex recordWriting;

// A line or record put together in a fixed buffer.
class Line {
public:
    void add(std::string_view part) noexcept {
        const size_t room = sizeof buffer - length;
        const size_t count = part.size() < room ? part.size() : room;
        std::memcpy(buffer + length, part.data(), count);
        length += count;
    }
    std::string_view view() const noexcept { return {buffer, length}; }

private:
    char buffer[24000];
    size_t length = 0;
};

// The last calls into and out of the module, oldest first, each made into
// its line only when it goes with a note, cut to 300 bytes: what a check that
// crashes or hangs shows of how it got there.
class RecentCalls {
public:
    void add(const nwhost::CallView &call, bool answer) noexcept {
        Entry &entry = entries[next];
        entry.call.set(call);
        entry.answer = answer;
        next = (next + 1) % size;
        if (kept < size)
            kept = kept + 1;
    }
    // `,"lastCalls":[...]`, or nothing when no call was kept.
    void addTo(Line &line) const noexcept {
        if (kept == 0)
            return;
        line.add(",\"lastCalls\":[");
        for (size_t i = 0; i < kept; ++i) {
            const Entry &entry = entries[(next + size - kept + i) % size];
            char text[300];
            nwhost::TextWriter call(text, sizeof text);
            const nwhost::CallView view = entry.call.view();
            for (int indent = 0; indent < view.record.depth; ++indent)
                call.add("  ");
            if (entry.answer)
                nwhost::writeAnswerLine(call, view);
            else
                nwhost::writeCallLine(call, view);
            char escaped[1800];
            line.add(i == 0 ? "\"" : ",\"");
            line.add(std::string_view(escaped, escapeInto(call.view(), escaped, sizeof escaped)));
            line.add("\"");
        }
        line.add("]");
    }

private:
    static constexpr size_t size = 8;
    struct Entry {
        nwhost::CallCopy call;
        bool answer = false;
    };
    Entry entries[size];
    volatile size_t next = 0;
    volatile size_t kept = 0;
};

RecentCalls recentCalls;

// "signal", "exit", "sanitizer": how the process is ending.
void writeNote(std::string_view how) noexcept {
    if (stage.length == 0 && !callsInProgress.any())
        return;
    char callText[500];
    const std::string_view call = callsInProgress.innermost(callText, sizeof callText);
    Line line;
    if (recordDescriptor >= 0) {
        line.add("{\"token\":\"");
        line.add(std::string_view(token, tokenLength));
        line.add("\",\"record\":\"died\",\"how\":\"");
        line.add(how);
        line.add("\",\"stage\":\"");
        line.add(stage.view());
        line.add("\",\"call\":\"");
        char escaped[3000];
        line.add(std::string_view(escaped, escapeInto(call, escaped, sizeof escaped)));
        line.add("\"");
        recentCalls.addTo(line);
        line.add("}\n");
        writeWhole(recordDescriptor, line.view());
        return;
    }
    line.add(how == "exit" ? "modhost: error: the module ended the process" : "modhost: error: the module crashed");
    if (!call.empty()) {
        line.add(" in ");
        line.add(call);
    } else {
        line.add(" during ");
        line.add(stage.line());
    }
    line.add("\n");
    writeWhole(2, line.view());
}

void onExit() {
    static std::atomic_flag noted;
    if (!exitsGuarded || noted.test_and_set())
        return;
    writeNote("exit");
    // In one process the exit is the verdict: it must not read as success.
    // A child's parent sees the exit code the module gave, and judges.
    if (recordDescriptor < 0)
        endProcessNow(1);
}

#if defined(MODHOST_ADDRESS_SANITIZER)
void onSanitizerDeath() { writeNote("sanitizer"); }
#endif

} // namespace

void writeRecordLine(std::string_view line) noexcept {
    const std::lock_guard<std::mutex> guard(recordWriting);
    writeWhole(recordDescriptor, line);
}

void writeHang(std::string_view callText, std::string_view seconds) noexcept {
    char escaped[3000];
    const std::string_view call(escaped, escapeInto(callText, escaped, sizeof escaped));
    Line line;
    if (recordDescriptor < 0) {
        line.add("modhost: error: the module hangs: ");
        line.add(callText.substr(0, 500));
        line.add(" did not return within ");
        line.add(seconds);
        line.add(" seconds\n");
        writeWhole(2, line.view());
        return;
    }
    line.add("{\"token\":\"");
    line.add(std::string_view(token, tokenLength));
    line.add("\",\"record\":\"hang\",\"call\":\"");
    line.add(call);
    line.add("\",\"seconds\":");
    line.add(seconds);
    recentCalls.addTo(line);
    line.add("}\n");
    writeRecordLine(line.view());
}

void noteStage(std::string_view text) noexcept { stage.set(text); }
void noteCallBegun(const nwhost::CallView &call) noexcept { callsInProgress.begun(call); }
void noteCallFinished() noexcept { callsInProgress.finished(); }
void noteNoCall() noexcept { callsInProgress.clear(); }
void noteRecentCall(const nwhost::CallView &call, bool answer) noexcept { recentCalls.add(call, answer); }

void sendNotesAsRecords(int descriptor, std::string_view value) noexcept {
    const size_t length = value.size() < sizeof token ? value.size() : sizeof token;
    value.copy(token, length);
    tokenLength = length;
    recordDescriptor = descriptor;
}

#if defined(_WIN32) && defined(__i386__)

namespace {

// On Windows a module ends the process with ExitProcess, which runs no exit
// handler of modhost's. While exits are guarded, the entry itself leads here:
// its first bytes become a jump, put back when the guard ends.
class ExitProcessCatch {
public:
    void set(bool caught) noexcept {
        if (entry == nullptr) {
            const HMODULE kernel = GetModuleHandleA("kernel32.dll");
            entry = kernel == nullptr ? nullptr
                                      : reinterpret_cast<unsigned char *>(GetProcAddress(kernel, "ExitProcess"));
            if (entry == nullptr)
                return;
            std::memcpy(original, entry, sizeof original);
        }
        unsigned char jump[sizeof original] = {0xE9};
        const auto target = reinterpret_cast<uintptr_t>(&caughtExit);
        const auto offset = static_cast<uint32_t>(target - reinterpret_cast<uintptr_t>(entry + sizeof jump));
        std::memcpy(jump + 1, &offset, sizeof offset);
        write(caught ? jump : original);
    }

private:
    static void WINAPI caughtExit(UINT code) {
        onExit();
        endProcessNow(static_cast<int>(code));
    }

    void write(const unsigned char *bytes) noexcept {
        DWORD was = 0;
        if (!VirtualProtect(entry, sizeof original, PAGE_EXECUTE_READWRITE, &was))
            return;
        std::memcpy(entry, bytes, sizeof original);
        VirtualProtect(entry, sizeof original, was, &was);
        FlushInstructionCache(GetCurrentProcess(), entry, sizeof original);
    }

    unsigned char *entry = nullptr;
    unsigned char original[5] = {};
};

ExitProcessCatch exitProcessCatch;

} // namespace

#endif

void guardExits(bool guarded) noexcept {
    static const bool registered = std::atexit(onExit) == 0;
    (void)registered;
    exitsGuarded = guarded;
#if defined(_WIN32) && defined(__i386__)
    exitProcessCatch.set(guarded);
#endif
}

#ifdef _WIN32

void endProcessNow(int code) noexcept {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::abort(); // not reached
}

void writeWhole(int descriptor, std::string_view text) noexcept {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    while (!text.empty() && handle != INVALID_HANDLE_VALUE) {
        DWORD wrote = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) || wrote == 0)
            return;
        text.remove_prefix(wrote);
    }
}

namespace {

// The stack is aligned on entry, as for a signal handler (below).
[[gnu::force_align_arg_pointer]] LONG WINAPI endOnCrash(EXCEPTION_POINTERS *info) {
    writeNote("signal");
    endProcessNow(static_cast<int>(info->ExceptionRecord->ExceptionCode));
}

} // namespace

void quietCrashes() noexcept {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
#if defined(MODHOST_ADDRESS_SANITIZER)
    __sanitizer_set_death_callback(onSanitizerDeath);
#endif
}

#else

void endProcessNow(int code) noexcept { _exit(code); }

void writeWhole(int descriptor, std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t wrote = ::write(descriptor, text.data(), text.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(wrote));
    }
}

namespace {

// Writes the note and returns: the signal's default action, restored, then
// ends the process as the fault would have. The stack is aligned on entry:
// a fault can come at any point of the module's code, and an i386 signal
// frame is not always aligned as compiled code expects (an emulator's may
// not be), where an aligned SSE store would fault again.
[[gnu::force_align_arg_pointer]] void noteCrash(int) { writeNote("signal"); }

} // namespace

void quietCrashes() noexcept {
    struct sigaction action {};
    action.sa_handler = noteCrash;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(signal, &action, nullptr);
#if defined(MODHOST_ADDRESS_SANITIZER)
    __sanitizer_set_death_callback(onSanitizerDeath);
    // gcc's undefined-behaviour sanitizer is a runtime of its own, which ends
    // the process through its own copy of the death callback.
    if (void *undefinedBehaviour = dlopen("libubsan.so.1", RTLD_LAZY | RTLD_NOLOAD))
        if (const auto setCallback = reinterpret_cast<void (*)(void (*)())>(
                dlsym(undefinedBehaviour, "__sanitizer_set_death_callback")))
            setCallback(onSanitizerDeath);
#endif
}

#endif

} // namespace modhost
