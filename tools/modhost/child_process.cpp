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

// What the child wrote on one of its streams (0: standard output, 1: standard
// error): to the sink, or else into the outcome, both streams as one.
void deliver(std::string_view chunk, int stream, ChildOutputSink *sink, ChildOutcome &outcome) {
    if (sink == nullptr)
        outcome.output.append(chunk);
    else if (stream == 0)
        sink->standardOutput(chunk);
    else
        sink->standardError(chunk);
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

ChildOutcome runProgram(const std::string &program, const std::vector<std::string> &args, double timeoutSeconds,
                        ChildOutputSink *sink) {
    ChildOutcome outcome;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Standard output and standard error: one pipe for both, or one each for a sink.
    HANDLE readEnds[2] = {nullptr, nullptr};
    HANDLE writeEnds[2] = {nullptr, nullptr};
    const int streams = sink != nullptr ? 2 : 1;
    for (int i = 0; i < streams; ++i) {
        if (!CreatePipe(&readEnds[i], &writeEnds[i], &inherit, 1 << 20)) {
            for (HANDLE end : {readEnds[0], writeEnds[0]})
                if (end != nullptr)
                    CloseHandle(end);
            outcome.description = "no pipe for the child";
            return outcome;
        }
        SetHandleInformation(readEnds[i], HANDLE_FLAG_INHERIT, 0);
    }

    std::string commandLine = quoteArgument(program);
    for (const std::string &arg : args)
        commandLine += ' ' + quoteArgument(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnds[0];
    startup.hStdError = writeEnds[streams - 1];
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    for (int i = 0; i < streams; ++i)
        CloseHandle(writeEnds[i]);
    const auto closeReadEnds = [&] {
        for (int i = 0; i < streams; ++i)
            CloseHandle(readEnds[i]);
    };
    if (!started) {
        closeReadEnds();
        outcome.description = "could not start " + program;
        return outcome;
    }
    CloseHandle(process.hThread);

    // Reads what is there; whether there was anything.
    const auto drain = [&] {
        bool read = false;
        for (int i = 0; i < streams; ++i) {
            DWORD available = 0;
            while (PeekNamedPipe(readEnds[i], nullptr, 0, nullptr, &available, nullptr) && available > 0) {
                char buffer[4096];
                DWORD got = 0;
                if (!ReadFile(readEnds[i], buffer, available < sizeof buffer ? available : sizeof buffer, &got,
                              nullptr) ||
                    got == 0)
                    break;
                deliver(std::string_view(buffer, got), i, sink, outcome);
                available = 0;
                read = true;
            }
        }
        return read;
    };
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    bool running = true;
    for (bool busy = false; running;) {
        // A child that writes much is not kept waiting between reads.
        running = WaitForSingleObject(process.hProcess, busy ? 0 : 10) == WAIT_TIMEOUT;
        busy = drain();
        if (running && millisecondsLeft(deadline) == 0) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            drain();
            outcome.ending = ChildOutcome::Ending::TimedOut;
            outcome.description = "no end within the time limit";
            CloseHandle(process.hProcess);
            closeReadEnds();
            return outcome;
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    closeReadEnds();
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

ChildOutcome runProgram(const std::string &program, const std::vector<std::string> &args, double timeoutSeconds,
                        ChildOutputSink *sink) {
    ChildOutcome outcome;
    // Standard output and standard error: one pipe for both, or one each for a sink.
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (pipe(outPipe) != 0 || (sink != nullptr && pipe(errPipe) != 0)) {
        for (int end : {outPipe[0], outPipe[1]})
            if (end >= 0)
                close(end);
        outcome.description = "no pipe for the child";
        return outcome;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(sink != nullptr ? errPipe[1] : outPipe[1], STDERR_FILENO);
        for (int end : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (end >= 0)
                close(end);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    for (int end : {outPipe[1], errPipe[1]})
        if (end >= 0)
            close(end);
    if (child < 0) {
        for (int end : {outPipe[0], errPipe[0]})
            if (end >= 0)
                close(end);
        outcome.description = "could not start " + program;
        return outcome;
    }

    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    bool timedOut = false;
    pollfd watch[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    const nfds_t streams = sink != nullptr ? 2 : 1;
    // Until the child closes its output: it has ended, or is about to.
    for (size_t open = streams; open > 0;) {
        const int ready = poll(watch, streams, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        for (nfds_t i = 0; i < streams; ++i) {
            if (watch[i].fd < 0 || watch[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(watch[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(watch[i].fd);
                watch[i].fd = -1;
                --open;
                continue;
            }
            deliver(std::string_view(buffer, static_cast<size_t>(got)), static_cast<int>(i), sink, outcome);
        }
    }
    for (const pollfd &stream : watch)
        if (stream.fd >= 0)
            close(stream.fd);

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
