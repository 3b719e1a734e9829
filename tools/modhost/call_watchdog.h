// A time limit on the calls into a module. A call that has not returned in
// time cannot be taken back, so the watchdog says which call it was and ends
// the process.
#ifndef MODHOST_CALL_WATCHDOG_H
#define MODHOST_CALL_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace modhost {

class CallWatchdog {
public:
    // Told, on the watchdog's own thread, of the call that has not returned
    // (as callBegun described it, without its indent). It must end the process.
    using Expired = std::function<void(const std::string &call)>;

    CallWatchdog(double seconds, Expired expired);
    // When a call runs longer than `seconds`, writes "modhost: error: ..." to
    // `err` and ends the process with exitModuleError.
    CallWatchdog(double seconds, std::ostream &err);
    CallWatchdog(const CallWatchdog &) = delete;
    CallWatchdog &operator=(const CallWatchdog &) = delete;
    ~CallWatchdog();

    // A call begins, described as the trace shows it. The clock starts when no
    // other call is in progress; a nested call is named instead of the one
    // around it until it returns.
    void callBegun(std::string call);
    // The innermost call in progress returned.
    void callFinished();

private:
    using Clock = std::chrono::steady_clock;

    void watch();

    const double seconds;
    Expired expired;
    std::mutex lock;
    std::condition_variable changed; // told when the watchdog stops
    std::vector<std::string> inProgress;
    Clock::time_point deadline;
    bool stopping = false;
    std::thread watcher; // last, so it starts after the rest is set up
};

} // namespace modhost

#endif
