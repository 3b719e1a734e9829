/*
 * Keeps the page state as one dumped JSON text with a version, and the trace as dumped records in
 * a bounded deque beside a count of every record ever added. Writers replace or append under the
 * lock and wake every waiter. events compares a page's cursor with both counters and builds only
 * what that page missed.
 */
#include "panel_state.h"

#include <algorithm>
#include <chrono>

namespace modhost {

namespace {

std::string dumped(const nlohmann::json &value) {
    // The replace handler substitutes invalid UTF-8 instead of throwing, so bytes from the module
    // never make dumping fail.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

void PanelState::setState(const nlohmann::json &state) {
    // Dumped before the lock is taken, so waiting pages are not held up while the text is made.
    std::string text = dumped(state);
    {
        const std::lock_guard<std::mutex> guard(lock);
        stateText = std::move(text);
        ++stateVersion;
    }
    changed.notify_all();
}

nlohmann::json PanelState::state() const {
    const std::lock_guard<std::mutex> guard(lock);
    return nlohmann::json::parse(stateText);
}

void PanelState::addTrace(const nlohmann::json &record) {
    std::string text = dumped(record);
    {
        const std::lock_guard<std::mutex> guard(lock);
        trace.push_back(std::move(text));
        ++traceCount;
        if (trace.size() > traceKept)
            trace.pop_front();
    }
    changed.notify_all();
}

std::string PanelState::events(Cursor &cursor, double seconds) {
    std::unique_lock<std::mutex> guard(lock);
    const auto fresh = [&] { return closed || cursor.state != stateVersion || cursor.trace != traceCount; };
    // On timeout, an SSE comment line goes out so that a page that has gone away is noticed when
    // the write fails.
    if (!changed.wait_for(guard, std::chrono::duration<double>(seconds), fresh))
        return ": still here\n\n";
    if (closed)
        return "";
    std::string text;
    if (cursor.state != stateVersion) {
        text += "event: state\ndata: " + stateText + "\n\n";
        cursor.state = stateVersion;
    }
    // oldest is the number of the first kept record. With 6000 records added and 5000 kept it is
    // 1000, so a cursor at 400 has missed 600; that count is the array's first item, and reading
    // resumes at 1000.
    const uint64_t oldest = traceCount - trace.size();
    const uint64_t forgotten = cursor.trace < oldest ? oldest - cursor.trace : 0;
    cursor.trace = std::max(cursor.trace, oldest);
    if (cursor.trace < traceCount) {
        // At most recordsPerEvent records go out per call; the rest are still fresh, so the next
        // call sends them at once.
        const uint64_t end = std::min<uint64_t>(traceCount, cursor.trace + recordsPerEvent);
        text += "event: trace\ndata: [" + std::to_string(forgotten);
        for (uint64_t record = cursor.trace; record < end; ++record)
            text += "," + trace[static_cast<size_t>(record - oldest)];
        text += "]\n\n";
        cursor.trace = end;
    }
    return text;
}

void PanelState::close() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        closed = true;
    }
    changed.notify_all();
}

} // namespace modhost
