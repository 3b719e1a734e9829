// The checked build's watch over the plug accessor; built into a checked
// build's framework only.
#include "plug_use_checks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nw::checked {

namespace {

// What the shared accessor has been through since the outermost host call
// into a GUI object of this library began. One thread at a time calls the GUI
// objects of a library, so one watch serves them all, as one accessor does.
struct AccessorWatch {
    enum class State { Unaimed, Aimed, Used };
    State state = State::Unaimed;
    int32_t aimedAt = 0;          // the plug the last plug() call named
    const char *usedBy = nullptr; // State::Used: the operation that used that aim
    // A plug() call that re-aimed the accessor before the aim it replaced was used.
    bool lost = false;
    int32_t lostAim = 0;    // the plug whose accessor was never used
    int32_t reaimedFor = 0; // the plug the re-aiming call named
};

AccessorWatch watch;
int32_t hostCallDepth = 0; // host calls into GUI objects in progress, nested ones included

// Ends the module as a crash that the host sees: abort() on Windows would end
// it with exit code 3 instead, so a trap there.
[[noreturn]] void stop() noexcept {
#ifdef _WIN32
    __builtin_trap();
#else
    std::abort();
#endif
}

// Writes one line, "nodeweave module check: " and the text, to standard error
// in one piece, and stops the module.
[[noreturn]] __attribute__((format(printf, 1, 2))) void report(const char *format, ...) noexcept {
    char line[640] = "nodeweave module check: ";
    const size_t prefix = std::strlen(line);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + prefix, sizeof line - prefix - 1, format, args); // room kept for the line feed
    va_end(args);
    std::strcat(line, "\n");
    std::fputs(line, stderr);
    std::fflush(stderr);
    stop();
}

} // namespace

void plugAimed(int32_t index) noexcept {
    if (watch.state == AccessorWatch::State::Aimed && !watch.lost) {
        watch.lost = true;
        watch.lostAim = watch.aimedAt;
        watch.reaimedFor = index;
    }
    watch.state = AccessorWatch::State::Aimed;
    watch.aimedAt = index;
    watch.usedBy = nullptr;
}

void plugUsed(const char *operation, int32_t plugIndex, bool sharedAccessor) noexcept {
    if (hostCallDepth == 0)
        report("%s on plug %d while no host call into a GUI object is in progress: plug operations belong in "
               "the GUI object's handlers (initialise and after), not in its constructor or a static's "
               "initialisation",
               operation, plugIndex);
    if (!sharedAccessor)
        return; // onPlugChanged's accessor, aimed once for the whole call
    if (watch.lost)
        report("plug(%d) re-aimed the accessor before plug(%d)'s accessor was used; then %s used it, on plug "
               "%d. The accessor acts on the plug named last: use each plug() result at once, one plug() "
               "call per statement",
               watch.reaimedFor, watch.lostAim, operation, plugIndex);
    if (watch.state == AccessorWatch::State::Used)
        report("%s on plug %d through an accessor that %s already used since plug(%d) aimed it: a plug() "
               "result serves one operation, and one kept across a later plug() call acts on the plug "
               "named last",
               operation, plugIndex, watch.usedBy, watch.aimedAt);
    if (watch.state == AccessorWatch::State::Unaimed)
        report("%s on plug %d through an accessor that no plug() call of this host call aimed: one kept from "
               "an earlier call acts on whatever plug() named last",
               operation, plugIndex);
    watch.state = AccessorWatch::State::Used;
    watch.usedBy = operation;
}

void plugInRange(const char *operation, int32_t plugIndex, int32_t addedPlugEnd) noexcept {
    if (plugIndex < 0)
        report("%s on plug %d, which no GUI object has: plugs are numbered from 0", operation, plugIndex);
    if (addedPlugEnd > 0 && plugIndex >= addedPlugEnd)
        report("%s on plug %d, which this GUI object never added: the plugs it added end at %d",
               operation, plugIndex, addedPlugEnd - 1);
}

HostCallScope::HostCallScope(int32_t opcode) noexcept : opcode(opcode) {
    if (hostCallDepth++ == 0)
        watch = AccessorWatch{};
}

HostCallScope::~HostCallScope() {
    if (--hostCallDepth == 0 && watch.lost)
        report("plug(%d) re-aimed the accessor before plug(%d)'s accessor was used, and no plug operation "
               "followed before the host call into the GUI object (GUI opcode %d) returned: two plug() "
               "calls with no operation between them",
               watch.reaimedFor, watch.lostAim, opcode);
}

} // namespace nw::checked
