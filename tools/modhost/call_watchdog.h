// A time limit on the calls into a module. A call that has not returned in
// time cannot be taken back, so the watchdog says which call it was and ends
// the process; it writes with write(2) / WriteFile (process_notes.h), never
// through stdio, whose locks the module may hold.
#ifndef MODHOST_CALL_WATCHDOG_H
#define MODHOST_CALL_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "call_log.h"

namespace modhost {

class CallWatchdog {
public:
    // A limit of `seconds` on each call. `tick`, if given, is called on the
    // watchdog's own thread about once a second: a child's sign of life.
    explicit CallWatchdog(double seconds, std::function<void()> tick = {});
    CallWatchdog(const CallWatchdog &) = delete;
    CallWatchdog &operator=(const CallWatchdog &) = delete;
    ~CallWatchdog();

    // A call begins, described as the trace shows it. The clock starts when no
    // other call is in progress; a nested call is named instead of the one
    // around it until it returns.
    void callBegun(std::string_view call);
    // The innermost call in progress returned.
    void callFinished();

private:
    using Clock = std::chrono::steady_clock;

    void watch();

    const double seconds;
    char secondsText[32];
    std::function<void()> tick;
    std::mutex lock;
    std::condition_variable changed; // told when the watcher starts, and when it is to stop
    std::vector<std::string> inProgress;
    Clock::time_point deadline;
    bool started = false;
    bool stopping = false;
    std::thread watcher; // last, so it starts after the rest is set up
};

// The calls into a module in progress, kept where a dying process writes its
// note (process_notes.h), and timed by a watchdog if one is given. Every host
// that plays a module in modhost tells it of each call: as the host's call
// watcher, or from its own.
class CallsInProgress : public nwhost::CallWatcher {
public:
    explicit CallsInProgress(CallWatchdog *watchdog) noexcept : watchdog(watchdog) {}
    CallsInProgress(const CallsInProgress &) = delete;
    CallsInProgress &operator=(const CallsInProgress &) = delete;
    ~CallsInProgress() override;

    // `line`: the call as the trace shows it.
    void begun(const nwhost::CallEntry &entry, std::string_view line);
    void finished(const nwhost::CallEntry &entry);

    void callBegun(const nwhost::CallEntry &entry) override { begun(entry, nwhost::printable(entry.describe())); }
    void callFinished(const nwhost::CallEntry &entry) override { finished(entry); }

private:
    CallWatchdog *watchdog;
    std::vector<std::string> calls; // innermost last, without their indent
};

} // namespace modhost

#endif
