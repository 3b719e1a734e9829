// Children on Linux: fork and exec, the child in a process group of its own,
// every descriptor but its three standard ones closed, its limits set with
// setrlimit; the group killed whole when the child ends and when modhost is
// interrupted (SIGINT, SIGTERM, SIGHUP).
#include "child_process_platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace modhost {

struct ChildProcess::Platform {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
};

namespace {

// The process groups of the children now running, for the interrupt handler.
std::atomic<pid_t> runningGroups[64];

void onInterrupt(int signal) {
    for (std::atomic<pid_t> &group : runningGroups)
        if (const pid_t id = group.load(); id > 0)
            kill(-id, SIGKILL);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Once: interruptions end the children first; a child that stops reading
// its input is told by EPIPE, not by a signal that ends modhost.
void prepareParent() {
    static const bool prepared = [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            sigaction(signal, nullptr, &old);
            if (old.sa_handler == SIG_IGN) // left ignored, as nohup asks
                continue;
            struct sigaction action {};
            action.sa_handler = onInterrupt;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)prepared;
}

void track(pid_t group, bool running) {
    for (std::atomic<pid_t> &slot : runningGroups) {
        pid_t expected = running ? 0 : group;
        if (slot.compare_exchange_strong(expected, running ? group : 0))
            return;
    }
}

void closeEnd(int &descriptor) {
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
}

// In the child, before exec: every descriptor from `from` up is closed but `keep`.
void closeFrom(int from, int keep) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, from, keep - 1, 0) == 0 && syscall(SYS_close_range, keep + 1, ~0U, 0) == 0)
        return;
#endif
    // Where the kernel (or an emulator) lacks close_range.
    struct rlimit files {};
    const long most = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                          ? static_cast<long>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                          : 1 << 16;
    for (long descriptor = from; descriptor < most; ++descriptor)
        if (descriptor != keep)
            close(static_cast<int>(descriptor));
}

void setLimit(int resource, rlim_t soft, rlim_t hard) {
    struct rlimit limit {};
    if (getrlimit(resource, &limit) != 0)
        return;
    if (limit.rlim_max != RLIM_INFINITY) {
        hard = std::min(hard, limit.rlim_max);
        soft = std::min(soft, hard);
    }
    limit.rlim_cur = soft;
    limit.rlim_max = hard;
    setrlimit(resource, &limit);
}

// The child's side of fork: never returns.
[[noreturn]] void becomeChild(const std::vector<char *> &argv, const int (&pipes)[3][2], int failure,
                              const ChildLimits &limits, pid_t parent) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL); // should modhost itself be killed
    if (getppid() != parent)
        _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    dup2(pipes[0][0], 0);
    dup2(pipes[1][1], 1);
    dup2(pipes[2][1], 2);
    closeFrom(3, failure);
    setLimit(RLIMIT_CORE, 0, 0);
    if (limits.cpuSeconds > 0) {
        const auto seconds = static_cast<rlim_t>(std::ceil(limits.cpuSeconds));
        setLimit(RLIMIT_CPU, seconds, seconds + 1);
    }
    if (addressSpaceLimited && limits.memoryBytes > 0)
        setLimit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes));
    execv(argv[0], argv.data());
    const int error = errno;
    (void)!::write(failure, &error, sizeof error);
    _exit(127);
}

} // namespace

void ChildProcess::PlatformDeleter::operator()(Platform *child) const noexcept {
    closeEnd(child->in);
    closeEnd(child->out);
    closeEnd(child->err);
    delete child;
}

namespace platform {

ChildProcess::Platform *start(const std::string &program, const std::vector<std::string> &args,
                              const ChildLimits &limits, std::string &error) {
    prepareParent();
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    int failure[2] = {-1, -1}; // tells the parent why exec failed; closed by a successful exec
    const auto closeAll = [&] {
        for (auto &ends : pipes)
            for (int &end : ends)
                closeEnd(end);
        closeEnd(failure[0]);
        closeEnd(failure[1]);
    };
    for (auto &ends : pipes)
        if (pipe2(ends, O_CLOEXEC) != 0) {
            error = std::string("no pipe for the child: ") + std::strerror(errno);
            closeAll();
            return nullptr;
        }
    if (pipe2(failure, O_CLOEXEC) != 0) {
        error = std::string("no pipe for the child: ") + std::strerror(errno);
        closeAll();
        return nullptr;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        becomeChild(argv, pipes, failure[1], limits, parent);
    if (pid < 0) {
        error = "could not start " + program + ": " + std::strerror(errno);
        closeAll();
        return nullptr;
    }
    setpgid(pid, pid); // whichever of the two comes first
    track(pid, true);
    auto *child = new ChildProcess::Platform{pid, pipes[0][1], pipes[1][0], pipes[2][0]};
    pipes[0][1] = pipes[1][0] = pipes[2][0] = -1;
    closeEnd(failure[1]);
    int execError = 0;
    ssize_t got;
    while ((got = read(failure[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    closeAll();
    if (got == sizeof execError) {
        collect(*child);
        ChildProcess::PlatformDeleter()(child);
        error = "could not start " + program + ": " + std::strerror(execError);
        return nullptr;
    }
    fcntl(child->out, F_SETFL, O_NONBLOCK);
    fcntl(child->err, F_SETFL, O_NONBLOCK);
    return child;
}

namespace {

// Reads what is there now; false once the pipe is closed.
bool readAvailable(int &descriptor, std::string &into) {
    char buffer[65536];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        closeEnd(descriptor);
        return false;
    }
    return true;
}

bool hasEnded(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT: the child stays a zombie, so its process group's number stays
    // its own until the group has been ended.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits up to `milliseconds` for either pipe and reads both.
void readBoth(ChildProcess::Platform &child, int milliseconds, Read &read) {
    pollfd watch[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    if (child.out < 0 && child.err < 0) {
        usleep(static_cast<useconds_t>(std::min(milliseconds, 5)) * 1000);
        return;
    }
    if (poll(watch, 2, milliseconds) <= 0)
        return;
    if (watch[0].revents != 0)
        readAvailable(child.out, read.out);
    if (watch[1].revents != 0)
        readAvailable(child.err, read.err);
}

} // namespace

Pumped pump(ChildProcess::Platform &child, int milliseconds, Read &read) {
    readBoth(child, milliseconds, read);
    if (!hasEnded(child.pid))
        return Pumped::Running;
    // Whatever it started goes with it, so that nothing holds its pipes open.
    kill(-child.pid, SIGKILL);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
    while ((child.out >= 0 || child.err >= 0) && Clock::now() < until)
        readBoth(child, 50, read);
    return Pumped::Ended;
}

bool write(ChildProcess::Platform &child, std::string_view bytes) {
    while (!bytes.empty() && child.in >= 0) {
        const ssize_t wrote = ::write(child.in, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return bytes.empty();
}

void closeInput(ChildProcess::Platform &child) { closeEnd(child.in); }

ChildEnding collect(ChildProcess::Platform &child) {
    ChildEnding ending;
    // The group goes in any case: a child that ended may have left helpers;
    // and the child itself, should it have left the group.
    kill(-child.pid, SIGKILL);
    kill(child.pid, SIGKILL);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    track(child.pid, false);
    closeEnd(child.in);
    closeEnd(child.out);
    closeEnd(child.err);
    if (WIFSIGNALED(status)) {
        ending.kind = ChildEnding::Kind::Signaled;
        ending.code = WTERMSIG(status);
        ending.description = "signal " + std::to_string(ending.code) + " (" + strsignal(ending.code) + ")";
    } else {
        ending.kind = ChildEnding::Kind::Exited;
        ending.code = WEXITSTATUS(status);
        ending.description = "exit code " + std::to_string(ending.code);
    }
    return ending;
}

std::string randomToken() {
    std::random_device source;
    std::string token;
    const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = source();
        for (int shift = 28; shift >= 0; shift -= 4)
            token += digits[(word >> shift) & 15];
    }
    return token;
}

} // namespace platform

std::string currentProgram() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

} // namespace modhost
