#include "call_watchdog.h"

#include <cstdlib>

#include "modhost_cli.h"

namespace modhost {

CallWatchdog::CallWatchdog(double seconds, std::ostream &err)
    : seconds(seconds), err(err), watcher([this] { watch(); }) {}

CallWatchdog::~CallWatchdog() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_one();
    watcher.join();
}

void CallWatchdog::callBegun(std::string call) {
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (inProgress.empty())
            deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        inProgress.push_back(std::move(call));
    }
    changed.notify_one();
}

void CallWatchdog::callFinished() {
    const std::lock_guard<std::mutex> guard(lock);
    if (!inProgress.empty())
        inProgress.pop_back();
}

void CallWatchdog::watch() {
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping) {
        if (inProgress.empty()) {
            changed.wait(guard);
            continue;
        }
        if (changed.wait_until(guard, deadline) == std::cv_status::no_timeout || inProgress.empty() ||
            Clock::now() < deadline)
            continue;
        // The call still runs on the main thread and will not come back.
        std::string call = inProgress.back();
        call.erase(0, call.find_first_not_of(' '));
        err << "modhost: error: the module hangs: " << call << " did not return within " << seconds << " seconds" << std::endl;
        std::_Exit(exitModuleError);
    }
}

} // namespace modhost
