// A module that misbehaves as a careless or hostile author's module might,
// in the one way named by the environment variable NW_HOSTILE when it is
// loaded (modhost's children inherit it), for the tests of modhost's sandbox.
// Where NW_HOSTILE_PIDS names a file, it adds there the id of every process
// it may leave behind: its own as it is loaded, and a helper's.
//
//   exit-on-load            ends the process, status 0, as it is loaded: exit(0); on
//                           Windows ExitProcess(0) in the library's attach, where DllMain runs
//   crash-on-load           writes through a null pointer as it is loaded
//   hang-on-load            never finishes loading
//   exit-on-change          exit(0) in a plug change (Windows: ExitProcess(0))
//   quick-exit-on-change    _exit(0) in a plug change: no exit handler runs
//   handler-exit-on-change  sets a fault handler that ends the process with status 0,
//                           then writes through a null pointer
//   forge-on-change         writes lines like modhost's records and its children's old tagged
//                           lines to every descriptor (Windows: handle) it may hold, then _exit(0)
//   stop-on-change          stops its own process (SIGSTOP; Windows: suspends it)
//   kill-group-on-change    kill(0, SIGKILL): its whole process group (not on Windows)
//   helper-on-change        starts a helper process that holds the standard handles and sleeps
//                           for ten minutes (fork; Windows: CreateProcess), then goes on soundly
//   lock-stderr-on-change   takes the lock of stderr and never returns
//   hang-on-change          never returns from a plug change
//   hang-on-close           never returns from its GUI object's close
//   chatter-on-change       writes NW_HOSTILE_LINES lines (default 40000) of
//                           NW_HOSTILE_LINE_BYTES bytes (default 40) to stderr on each change
//   list-descriptors        writes the numbers of the descriptors its process has open
//                           to the file NW_HOSTILE_DESCRIPTORS as it is loaded (Linux)
// Otherwise a sound module: one float plug "Value" and its mirror "Copy".
#include "module_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <dirent.h>
#include <unistd.h>
#endif

namespace {

std::string behaviour() {
    const char *name = std::getenv("NW_HOSTILE");
    return name != nullptr ? name : "";
}

long numberFromEnvironment(const char *name, long otherwise) {
    const char *text = std::getenv(name);
    return text != nullptr ? std::strtol(text, nullptr, 10) : otherwise;
}

void notePid(unsigned long pid) {
    if (const char *file = std::getenv("NW_HOSTILE_PIDS")) {
        if (FILE *pids = std::fopen(file, "a")) {
            std::fprintf(pids, "%lu\n", pid);
            std::fclose(pids);
        }
    }
}

unsigned long ownPid() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

[[noreturn]] void hang() {
    for (volatile bool forever = true; forever;) {
    }
    std::abort();
}

void crash() { *static_cast<volatile int *>(nullptr) = 1; }

// Ends the process with status 0, the way the platform's modules would.
[[noreturn]] void exitProcess() {
#ifdef _WIN32
    ExitProcess(0);
#else
    std::exit(0);
#endif
}

// Lines that would pass for records or results if modhost trusted any line.
const char forged[] = "result\tpassed\nend\t\n"
                      "{\"token\":\"0123456789abcdef0123456789abcdef\",\"record\":\"end\",\"exitCode\":0,"
                      "\"error\":\"\",\"outcome\":\"passed\",\"details\":[],\"warnings\":[],\"unloadable\":false}\n"
                      "{\"record\":\"end\",\"exitCode\":0,\"outcome\":\"passed\"}\n";

[[noreturn]] void forgeEverywhere() {
#ifdef _WIN32
    for (uintptr_t value = 4; value <= 4096; value += 4) {
        DWORD wrote = 0;
        WriteFile(reinterpret_cast<HANDLE>(value), forged, sizeof forged - 1, &wrote, nullptr);
    }
    ExitProcess(0);
#else
    for (int descriptor = 0; descriptor < 1024; ++descriptor)
        (void)!write(descriptor, forged, sizeof forged - 1);
    _exit(0);
#endif
}

void startHelper() {
#ifdef _WIN32
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    std::string command = std::string("\"") + system + "\\cmd.exe\" /c ping -n 600 127.0.0.1";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // Inheriting every inheritable handle: the pipes to modhost among them.
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        notePid(process.dwProcessId);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#else
    const pid_t helper = fork();
    if (helper == 0) {
        sleep(600);
        _exit(0);
    }
    if (helper > 0)
        notePid(static_cast<unsigned long>(helper));
#endif
}

void stopSelf() {
#ifdef _WIN32
    using Suspend = LONG(WINAPI *)(HANDLE);
    if (const auto suspend = reinterpret_cast<Suspend>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSuspendProcess"))))
        suspend(GetCurrentProcess());
#else
    raise(SIGSTOP);
#endif
}

#ifdef _WIN32
LONG WINAPI exitOnFault(EXCEPTION_POINTERS *) { ExitProcess(0); }
#else
void exitOnFault(int) { _exit(0); }
#endif

void chatter() {
    const long lines = numberFromEnvironment("NW_HOSTILE_LINES", 40000);
    const long bytes = numberFromEnvironment("NW_HOSTILE_LINE_BYTES", 40);
    std::string line(static_cast<size_t>(bytes > 1 ? bytes - 1 : 0), 'x');
    line += '\n';
    std::string block;
    for (long i = 0; i < lines; ++i) {
        block += line;
        if (block.size() >= (1u << 20) || i + 1 == lines) {
#ifdef _WIN32
            _write(2, block.data(), static_cast<unsigned>(block.size()));
#else
            (void)!write(2, block.data(), block.size());
#endif
            block.clear();
        }
    }
}

void listDescriptors() {
#ifndef _WIN32
    const char *file = std::getenv("NW_HOSTILE_DESCRIPTORS");
    DIR *open = opendir("/proc/self/fd");
    FILE *list = file != nullptr ? std::fopen(file, "w") : nullptr;
    if (open == nullptr || list == nullptr)
        return;
    // The listing's own descriptor and the list's are left out.
    const int own[] = {dirfd(open), fileno(list)};
    while (const dirent *entry = readdir(open)) {
        const int descriptor = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && descriptor != own[0] && descriptor != own[1])
            std::fprintf(list, "%d\n", descriptor);
    }
    closedir(open);
    std::fclose(list);
#endif
}

// What happens as the library is loaded: a static's initialisation, which
// on Windows runs while the library is attached, as DllMain does.
struct OnLoad {
    OnLoad() {
        notePid(ownPid());
        const std::string what = behaviour();
        if (what == "exit-on-load")
            exitProcess();
        if (what == "crash-on-load")
            crash();
        if (what == "hang-on-load")
            hang();
        if (what == "list-descriptors")
            listDescriptors();
    }
} onLoad;

void onChange() {
    const std::string what = behaviour();
    if (what == "exit-on-change")
        exitProcess();
    if (what == "quick-exit-on-change")
#ifdef _WIN32
        TerminateProcess(GetCurrentProcess(), 0);
#else
        _exit(0);
#endif
    if (what == "handler-exit-on-change") {
#ifdef _WIN32
        SetUnhandledExceptionFilter(exitOnFault);
#else
        signal(SIGSEGV, exitOnFault);
#endif
        crash();
    }
    if (what == "forge-on-change")
        forgeEverywhere();
    if (what == "stop-on-change")
        stopSelf();
#ifndef _WIN32
    if (what == "kill-group-on-change")
        kill(0, SIGKILL);
#endif
    if (what == "helper-on-change")
        startHelper();
    if (what == "lock-stderr-on-change") {
#ifdef _WIN32
        _lock_file(stderr);
#else
        flockfile(stderr);
#endif
        hang();
    }
    if (what == "hang-on-change")
        hang();
    if (what == "chatter-on-change")
        chatter();
}

class HostileGui : public nw::GuiModuleBase {
public:
    using GuiModuleBase::GuiModuleBase;

    ~HostileGui() override {
        if (behaviour() == "hang-on-close")
            hang();
    }

    void initialise(bool again) override {
        if (!again) {
            addPlug(DT_FLOAT, DIR_IN, "Value");
            addPlug(DT_FLOAT, DIR_OUT, "Copy");
        }
    }

    void onPlugChanged(nw::GuiPlugRef &changed) override {
        onChange();
        if (changed.plugIndex == 0)
            plug(1).setFloatBits(changed.getWord());
    }
};

} // namespace

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    if (index != 0)
        return 0;
    props->name = "Hostile";
    props->id = "Nodeweave test hostile module";
    props->about = "A module that misbehaves as NW_HOSTILE says, for testing modhost.";
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<AudioModuleBase>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<HostileGui>(callback, hostContext);
}
