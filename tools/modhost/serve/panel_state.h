// What the browser panel shows, shared between the thread that plays the
// module and the server's threads: the page's state, replaced whole, and the
// trace, a bounded run of records. A page follows both through server-sent
// events from a cursor of its own.
#ifndef MODHOST_SERVE_PANEL_STATE_H
#define MODHOST_SERVE_PANEL_STATE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace modhost {

class PanelState {
public:
    // The records of the trace kept for a page that comes late or falls behind.
    static constexpr size_t traceKept = 5000;
    // At most this many records go in one event.
    static constexpr size_t recordsPerEvent = 1000;

    // How far a page has read.
    struct Cursor {
        uint64_t state = 0;
        uint64_t trace = 0;
    };

    // Replaces the page's state.
    void setState(const nlohmann::json &state);
    nlohmann::json state() const;
    // Appends a record to the trace, forgetting the oldest beyond traceKept.
    void addTrace(const nlohmann::json &record);

    // The events that take a page from `cursor` to now, as server-sent event
    // text ("event: state", "event: trace" with a JSON array, whose first
    // item says how many records were forgotten before the page read them),
    // waiting at most `seconds` for anything new; a comment when nothing came,
    // "" once closed.
    std::string events(Cursor &cursor, double seconds);
    // Wakes every page for good: the server ends.
    void close();

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    std::string stateText = "{}";
    uint64_t stateVersion = 0;
    std::deque<std::string> trace; // dumped records
    uint64_t traceCount = 0;       // records ever added
    bool closed = false;
};

} // namespace modhost

#endif
