#include "call_watchdog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "modhost_cli.h"
#include "process_notes.h"

namespace modhost {

CallWatchdog::CallWatchdog(double seconds, std::function<void()> tick)
    : seconds(seconds), tick(std::move(tick)), inProgress(std::make_unique<Place[]>(places)),
      watcher([this] { watch(); }) {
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

CallWatchdog::Place &CallWatchdog::begin() {
    if (depth == 0)
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Place &place = inProgress[depth < places ? depth : places - 1];
    ++depth;
    return place;
}

void CallWatchdog::callBegun(const nwhost::CallView &call) {
    const std::lock_guard<std::mutex> guard(lock);
    Place &place = begin();
    place.call.set(call);
    place.isText = false;
}

void CallWatchdog::callBegun(std::string_view text) {
    const std::lock_guard<std::mutex> guard(lock);
    texts.emplace_back(text.substr(std::min(text.find_first_not_of(' '), text.size())));
    begin().isText = true;
}

void CallWatchdog::callFinished() {
    const std::lock_guard<std::mutex> guard(lock);
    if (depth == 0)
        return;
    --depth;
    if (inProgress[depth < places ? depth : places - 1].isText && !texts.empty())
        texts.pop_back();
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
        if (depth == 0 || Clock::now() < deadline)
            continue;
        // The call still runs on its own thread and will not come back. Its
        // text is made here, without allocating: the module may hold the
        // allocator's lock.
        const Place &innermost = inProgress[(depth < places ? depth : places) - 1];
        nwhost::FixedText<nwhost::callLineRoom> call;
        if (innermost.isText && !texts.empty())
            call.add(texts.back());
        else
            nwhost::writeCallLine(call, innermost.call.view());
        writeHang(call.view(), secondsText);
        endProcessNow(exitModuleError);
    }
}

CallsInProgress::~CallsInProgress() { noteNoCall(); }

void CallsInProgress::begun(const nwhost::CallEntry &entry) {
    const nwhost::CallView call = entry.view();
    // A request of the module to the host is part of the call it makes it in.
    if (watchdog != nullptr && entry.direction == nwhost::Direction::ToModule)
        watchdog->callBegun(call);
    noteCallBegun(call);
}

void CallsInProgress::finished(const nwhost::CallEntry &entry) {
    noteCallFinished();
    if (watchdog != nullptr && entry.direction == nwhost::Direction::ToModule)
        watchdog->callFinished();
}

} // namespace modhost
