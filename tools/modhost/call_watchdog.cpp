#include "call_watchdog.h"

#include <algorithm>
#include <cstdlib>

#include "modhost_cli.h"

namespace modhost {

CallWatchdog::CallWatchdog(double seconds, Expired expired)
    : seconds(seconds), expired(std::move(expired)), watcher([this] { watch(); }) {}

CallWatchdog::CallWatchdog(double seconds, std::ostream &err)
    : CallWatchdog(seconds, [seconds, &err](const std::string &call) {
          err << "modhost: error: the module hangs: " << call << " did not return within " << seconds << " seconds"
              << std::endl;
          std::_Exit(exitModuleError);
      }) {}

CallWatchdog::~CallWatchdog() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_one();
    watcher.join();
}

void CallWatchdog::callBegun(std::string call) {
    const std::lock_guard<std::mutex> guard(lock);
    if (inProgress.empty())
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    inProgress.push_back(std::move(call));
}

void CallWatchdog::callFinished() {
    const std::lock_guard<std::mutex> guard(lock);
    if (!inProgress.empty())
        inProgress.pop_back();
}

// The watcher looks a few times per time limit, so that the calls, which may
// be many and short, never have to wake it.
void CallWatchdog::watch() {
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::min(1.0, std::max(0.01, seconds / 8))));
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping) {
        changed.wait_for(guard, period);
        if (stopping || inProgress.empty() || Clock::now() < deadline)
            continue;
        // The call still runs on the main thread and will not come back.
        std::string call = inProgress.back();
        call.erase(0, call.find_first_not_of(' '));
        expired(call);
        std::_Exit(exitModuleError); // in case the handler did not end the process
    }
}

} // namespace modhost
