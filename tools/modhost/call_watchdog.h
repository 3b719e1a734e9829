// A time limit on the calls into a module. A call that has not returned in
// time cannot be taken back, so the watchdog says which call it was and ends
// the process; it writes with write(2) / WriteFile (process_notes.h), never
// through stdio, whose locks the module may hold.
#ifndef MODHOST_CALL_WATCHDOG_H
#define MODHOST_CALL_WATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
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

    // A call begins: a call into the module, kept as its record (its text is
    // made only if it hangs), or anything else given by its text ("the load
    // of LIB"). The clock starts when no other call is in progress; a nested
    // call is named instead of the one around it until it returns.
    void callBegun(const nwhost::CallView &call);
    void callBegun(std::string_view text);
    // The innermost call in progress returned.
    void callFinished();

private:
    using Clock = std::chrono::steady_clock;
    // A call in progress: its record, or the last of `texts`. Calls nested
    // deeper than there are places share the last one, which holds the
    // innermost while it runs.
    struct Place {
        nwhost::CallCopy call;
        bool isText = false;
    };
    static constexpr size_t places = 64;

    // The next place, the clock started if no call is in progress; under the lock.
    Place &begin();
    void watch();

    const double seconds;
    char secondsText[32];
    std::function<void()> tick;
    std::mutex lock;
    std::condition_variable changed; // told when the watcher starts, and when it is to stop
    std::unique_ptr<Place[]> inProgress;
    size_t depth = 0;
    std::vector<std::string> texts;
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

    // Keeps the calls as records: no text is made unless the process dies or
    // a call hangs.
    void begun(const nwhost::CallEntry &entry);
    void finished(const nwhost::CallEntry &entry);

    void callBegun(const nwhost::CallEntry &entry) override { begun(entry); }
    void callFinished(const nwhost::CallEntry &entry) override { finished(entry); }

private:
    CallWatchdog *watchdog;
};

} // namespace modhost

#endif
