#include "child_process.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace modhost {

namespace {

using Clock = std::chrono::steady_clock;

// Read by the crash handler as it stands: written only by the thread that
// makes the calls, which is the one that crashes.
char crashNote[1000];
volatile size_t crashNoteLength = 0;

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

void setCrashNote(std::string_view line) noexcept {
    crashNoteLength = 0;
    const size_t length = line.size() < sizeof crashNote ? line.size() : sizeof crashNote;
    line.copy(crashNote, length);
    crashNoteLength = length;
}

#ifdef _WIN32

namespace {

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

LONG WINAPI endOnCrash(EXCEPTION_POINTERS *info) {
    DWORD wrote = 0;
    if (crashNoteLength > 0)
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), crashNote, static_cast<DWORD>(crashNoteLength), &wrote, nullptr);
    ExitProcess(info->ExceptionRecord->ExceptionCode);
}

} // namespace

ChildOutcome runProgram(const std::string &program, const std::vector<std::string> &args, double timeoutSeconds) {
    ChildOutcome outcome;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        outcome.description = "no pipe for the child";
        return outcome;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    std::string commandLine = quoteArgument(program);
    for (const std::string &arg : args)
        commandLine += ' ' + quoteArgument(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        outcome.description = "could not start " + program;
        return outcome;
    }
    CloseHandle(process.hThread);

    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    bool running = true;
    while (running) {
        running = WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT;
        DWORD available = 0;
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) ||
                got == 0)
                break;
            outcome.output.append(buffer, got);
            available = 0;
        }
        if (running && millisecondsLeft(deadline) == 0) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            outcome.ending = ChildOutcome::Ending::TimedOut;
            outcome.description = "no end within the time limit";
            CloseHandle(process.hProcess);
            CloseHandle(readEnd);
            return outcome;
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    // Exception codes (0xC...) mean the process died of a fault.
    if ((code & 0xF0000000u) == 0xC0000000u) {
        char text[64];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        outcome.ending = ChildOutcome::Ending::Crashed;
        outcome.description = text;
    } else {
        outcome.ending = ChildOutcome::Ending::Exited;
        outcome.exitCode = static_cast<int>(code);
        outcome.description = "exit code " + std::to_string(code);
    }
    return outcome;
}

std::string currentProgram() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

void quietCrashes() noexcept {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
}

#else

ChildOutcome runProgram(const std::string &program, const std::vector<std::string> &args, double timeoutSeconds) {
    ChildOutcome outcome;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        outcome.description = "no pipe for the child";
        return outcome;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        outcome.description = "could not start " + program;
        return outcome;
    }
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);

    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    bool timedOut = false;
    for (;;) {
        pollfd watch{pipeEnds[0], POLLIN, 0};
        const int ready = poll(&watch, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break; // the child closed its output: it has ended, or is about to
        outcome.output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);

    int status = 0;
    if (!timedOut) {
        // The output is closed; give the child the rest of its time to end.
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (millisecondsLeft(deadline) == 0) {
                timedOut = true;
                break;
            }
            usleep(1000);
        }
    }
    if (timedOut) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        outcome.ending = ChildOutcome::Ending::TimedOut;
        outcome.description = "no end within the time limit";
        return outcome;
    }
    if (WIFSIGNALED(status)) {
        outcome.ending = ChildOutcome::Ending::Crashed;
        outcome.description = "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    } else {
        outcome.ending = ChildOutcome::Ending::Exited;
        outcome.exitCode = WEXITSTATUS(status);
        outcome.description = "exit code " + std::to_string(outcome.exitCode);
    }
    return outcome;
}

std::string currentProgram() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

namespace {

// Writes the note and returns: the signal's default action, restored, then ends
// the process as the fault would have.
void noteCrash(int) {
    if (crashNoteLength > 0)
        (void)!write(STDERR_FILENO, crashNote, crashNoteLength);
}

} // namespace

void quietCrashes() noexcept {
    struct sigaction action {};
    action.sa_handler = noteCrash;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(signal, &action, nullptr);
}

#endif

} // namespace modhost
