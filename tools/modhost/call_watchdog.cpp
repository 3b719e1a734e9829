#include "call_watchdog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "modhost_cli.h"
#include "process_notes.h"

namespace modhost {

CallWatchdog::CallWatchdog(double seconds, std::function<void()> tick)
    : seconds(seconds), tick(std::move(tick)), watcher([this] { watch(); }) {
    // On Windows a thread that has not yet begun waits for the loader's lock,
    // which a library's attach holds: the watcher must be running before a
    // load it times.
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return started; });
}

CallWatchdog::~CallWatchdog() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_one();
    watcher.join();
}

void CallWatchdog::callBegun(std::string_view call) {
    const std::lock_guard<std::mutex> guard(lock);
    if (inProgress.empty())
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    inProgress.emplace_back(call.substr(std::min(call.find_first_not_of(' '), call.size())));
}

void CallWatchdog::callFinished() {
    const std::lock_guard<std::mutex> guard(lock);
    if (!inProgress.empty())
        inProgress.pop_back();
}

// The watcher looks a few times per time limit, so that the calls, which may
// be many and short, never have to wake it.
void CallWatchdog::watch() {
    std::snprintf(secondsText, sizeof secondsText, "%g", seconds);
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::min(1.0, std::max(0.01, seconds / 8))));
    Clock::time_point ticked = Clock::now();
    std::unique_lock<std::mutex> guard(lock);
    started = true;
    changed.notify_all();
    while (!stopping) {
        changed.wait_for(guard, period);
        if (stopping)
            break;
        if (tick && Clock::now() - ticked >= std::chrono::seconds(1)) {
            ticked = Clock::now();
            tick();
        }
        if (inProgress.empty() || Clock::now() < deadline)
            continue;
        // The call still runs on its own thread and will not come back.
        writeHang(inProgress.back(), secondsText);
        endProcessNow(exitModuleError);
    }
}

CallsInProgress::~CallsInProgress() { noteCall(""); }

void CallsInProgress::begun(const nwhost::CallEntry &entry, std::string_view line) {
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    // A request of the module to the host is part of the call it makes it in.
    if (watchdog != nullptr && entry.direction == nwhost::Direction::ToModule)
        watchdog->callBegun(line);
    calls.emplace_back(line);
    noteCall(line);
}

void CallsInProgress::finished(const nwhost::CallEntry &entry) {
    if (!calls.empty())
        calls.pop_back();
    noteCall(calls.empty() ? std::string_view() : std::string_view(calls.back()));
    if (watchdog != nullptr && entry.direction == nwhost::Direction::ToModule)
        watchdog->callFinished();
}

} // namespace modhost
