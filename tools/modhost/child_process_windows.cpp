// Children on Windows: each in a job object of its own that kills every
// process in it when its handle closes, so that modhost ending in any way
// ends its children and whatever they started; limits on the job's per-process
// user time and committed memory; only the child's three standard handles are
// inherited, named in PROC_THREAD_ATTRIBUTE_HANDLE_LIST (no other handle of
// modhost is inheritable either, for systems that do not honour the list).
#define _CRT_RAND_S
#include <cstdlib>

#include "child_process_platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include <windows.h>

namespace modhost {

struct ChildProcess::Platform {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    DWORD pollWait = 1;  // ms: how long the next idle look at the pipes waits
    bool ended = false; // and its pipes are being drained
    std::chrono::steady_clock::time_point lastRead;
};

namespace {

// The jobs of the children now running, for the console control handler.
std::atomic<HANDLE> runningJobs[64];

BOOL WINAPI onControl(DWORD) {
    for (std::atomic<HANDLE> &slot : runningJobs)
        if (const HANDLE job = slot.load(); job != nullptr)
            TerminateJobObject(job, 1);
    return FALSE; // the default handler ends modhost
}

void track(HANDLE job, bool running) {
    for (std::atomic<HANDLE> &slot : runningJobs) {
        HANDLE expected = running ? nullptr : job;
        if (slot.compare_exchange_strong(expected, running ? job : nullptr))
            return;
    }
}

void closeEnd(HANDLE &handle) {
    if (handle != nullptr)
        CloseHandle(handle);
    handle = nullptr;
}

// One argument quoted the way the C runtime splits a command line again.
std::string quoteArgument(const std::string &arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + '"';
}

std::string lastError(const std::string &what) {
    return what + " (error " + std::to_string(GetLastError()) + ")";
}

HANDLE makeJob(const ChildLimits &limits) {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
        // Where jobs do not nest (before Windows 8), a modhost that runs in
        // one of these jobs (a test's) gives its own children jobs of their
        // own by breaking them away; they still end with it, as it holds
        // their jobs. A process must ask to break away: a module's helper that
        // asks leaves its job.
        JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (limits.cpuSeconds > 0) {
        info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
        info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
            static_cast<LONGLONG>(limits.cpuSeconds * 1e7);
    }
    if (limits.memoryBytes > 0) {
        info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        info.ProcessMemoryLimit = static_cast<SIZE_T>(
            std::min<uint64_t>(limits.memoryBytes, static_cast<uint64_t>(static_cast<SIZE_T>(-1))));
    }
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// An inheritable copy of `handle`, for the child alone.
HANDLE inheritable(HANDLE handle) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

} // namespace

void ChildProcess::PlatformDeleter::operator()(Platform *child) const noexcept {
    closeEnd(child->in);
    closeEnd(child->out);
    closeEnd(child->err);
    closeEnd(child->process);
    if (child->job != nullptr) {
        track(child->job, false);
        closeEnd(child->job); // kills whatever still runs in it
    }
    delete child;
}

namespace platform {

ChildProcess::Platform *start(const std::string &program, const std::vector<std::string> &args,
                              const ChildLimits &limits, std::string &error) {
    static const bool prepared = SetConsoleCtrlHandler(onControl, TRUE) != 0;
    (void)prepared;
    auto *child = new ChildProcess::Platform;
    const auto fail = [&](const std::string &why) -> ChildProcess::Platform * {
        error = why;
        ChildProcess::PlatformDeleter()(child);
        return nullptr;
    };
    // Pipes made uninheritable; the child's ends passed as inheritable copies.
    HANDLE childIn = nullptr;
    HANDLE childOut = nullptr;
    HANDLE childErr = nullptr;
    if (!CreatePipe(&childIn, &child->in, nullptr, 1 << 16) || !CreatePipe(&child->out, &childOut, nullptr, 1 << 20) ||
        !CreatePipe(&child->err, &childErr, nullptr, 1 << 20)) {
        for (HANDLE end : {childIn, childOut, childErr})
            if (end != nullptr)
                CloseHandle(end);
        return fail(lastError("no pipe for the child"));
    }
    HANDLE given[3] = {inheritable(childIn), inheritable(childOut), inheritable(childErr)};
    for (HANDLE end : {childIn, childOut, childErr})
        CloseHandle(end);
    const auto closeGiven = [&] {
        for (HANDLE &end : given)
            closeEnd(end);
    };
    if (given[0] == nullptr || given[1] == nullptr || given[2] == nullptr) {
        closeGiven();
        return fail(lastError("no handles for the child"));
    }

    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listRoom(listSize);
    auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listRoom.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, given, sizeof given, nullptr,
                                   nullptr)) {
        closeGiven();
        return fail(lastError("cannot name the handles the child inherits"));
    }
    child->job = makeJob(limits);
    if (child->job == nullptr) {
        DeleteProcThreadAttributeList(list);
        closeGiven();
        return fail(lastError("no job object for the child"));
    }
    track(child->job, true);

    std::string commandLine = quoteArgument(program);
    for (const std::string &arg : args)
        commandLine += ' ' + quoteArgument(arg);
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = given[0];
    startup.StartupInfo.hStdOutput = given[1];
    startup.StartupInfo.hStdError = given[2];
    startup.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    // Suspended until it is in its job, so that nothing it starts escapes.
    // Put in a job of its own within the one modhost runs in, if any; where
    // jobs do not nest, broken away from that one first.
    std::string why;
    for (const DWORD breakaway : {DWORD(0), DWORD(CREATE_BREAKAWAY_FROM_JOB)}) {
        if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                            CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | breakaway, nullptr, nullptr,
                            &startup.StartupInfo, &process)) {
            why = lastError("could not start " + program);
            break;
        }
        if (AssignProcessToJobObject(child->job, process.hProcess))
            break;
        why = lastError("could not put " + program + " in a job object of its own");
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        process = {};
    }
    DeleteProcThreadAttributeList(list);
    closeGiven();
    if (process.hProcess == nullptr)
        return fail(why);
    child->process = process.hProcess;
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    return child;
}

namespace {

// Reads what is there now; whether anything was.
bool readAvailable(HANDLE &pipe, std::string &into) {
    bool read = false;
    for (int reads = 0; pipe != nullptr && reads < 16; ++reads) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
            closeEnd(pipe); // broken: every writer has gone
            return read;
        }
        if (available == 0)
            return read;
        const size_t at = into.size();
        into.resize(at + std::min<DWORD>(available, 256 * 1024));
        DWORD got = 0;
        const bool ok = ReadFile(pipe, into.data() + at, static_cast<DWORD>(into.size() - at), &got, nullptr);
        into.resize(at + got);
        if (!ok || got == 0) {
            closeEnd(pipe);
            return read;
        }
        read = true;
    }
    return read;
}

} // namespace

Pumped pump(ChildProcess::Platform &child, int milliseconds, Read &read) {
    using Clock = std::chrono::steady_clock;
    if (!child.ended) {
        const bool busy = readAvailable(child.out, read.out) | readAvailable(child.err, read.err);
        // A child that writes much is not kept waiting between reads. A pipe
        // cannot be waited on with the process, so an idle child's pipes are
        // looked at again after 1 ms, then twice as long each time, up to
        // 100 ms: an answer to a request comes at once, and a child that
        // works long is not slowed by the looking (at every 10 ms it took
        // the time of Wine's server from the child: a check ran twice as long).
        const DWORD wait = busy ? 0 : std::min<DWORD>(static_cast<DWORD>(milliseconds), child.pollWait);
        child.pollWait = busy ? 1 : std::min<DWORD>(child.pollWait * 2, 100);
        if (WaitForSingleObject(child.process, wait) != WAIT_OBJECT_0)
            return Pumped::Running;
        // Whatever it started goes with it, so that nothing holds its pipes
        // open: what they hold is read to its end. Wine's pipes take all that
        // a child writes without making it wait, so that can be much.
        TerminateJobObject(child.job, 1);
        child.ended = true;
        child.lastRead = Clock::now();
    }
    if (readAvailable(child.out, read.out) | readAvailable(child.err, read.err))
        child.lastRead = Clock::now();
    else
        Sleep(5);
    // A pipe that stays silent for 2 s is given up.
    const bool open = child.out != nullptr || child.err != nullptr;
    return open && Clock::now() - child.lastRead < std::chrono::seconds(2) ? Pumped::Draining : Pumped::Ended;
}

bool write(ChildProcess::Platform &child, std::string_view bytes) {
    child.pollWait = 1; // an answer is due
    while (!bytes.empty() && child.in != nullptr) {
        DWORD wrote = 0;
        if (!WriteFile(child.in, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) || wrote == 0)
            return false;
        bytes.remove_prefix(wrote);
    }
    return bytes.empty();
}

void closeInput(ChildProcess::Platform &child) { closeEnd(child.in); }

ChildEnding collect(ChildProcess::Platform &child) {
    // The job goes in any case: a child that ended may have left helpers.
    TerminateJobObject(child.job, 1);
    WaitForSingleObject(child.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.process, &code);
    closeEnd(child.in);
    closeEnd(child.out);
    closeEnd(child.err);
    ChildEnding ending;
    ending.code = static_cast<int>(code);
    // Exception codes (0xC...) mean the process died of a fault.
    if ((code & 0xF0000000u) == 0xC0000000u) {
        char text[64];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        ending.kind = ChildEnding::Kind::Signaled;
        ending.description = text;
    } else {
        ending.kind = ChildEnding::Kind::Exited;
        ending.description = "exit code " + std::to_string(code);
    }
    return ending;
}

std::string randomToken() {
    std::string token;
    const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        unsigned int word = 0;
        rand_s(&word);
        for (int shift = 28; shift >= 0; shift -= 4)
            token += digits[(word >> shift) & 15];
    }
    return token;
}

} // namespace platform

std::string currentProgram() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

} // namespace modhost
