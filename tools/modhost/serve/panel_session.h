// The module behind the browser panel: played in one long-lived child of
// `modhost run` (its hidden options --child --panel), step by step as the
// page asks. A crash or a hang ends the child and leaves a fault for the
// page, with the command that replays it; restarting replays the steps taken
// before it. When the library file changes and then stays as it is for a
// moment (a rebuild), the module is started again from it and the steps are
// replayed, and every plug whose value now differs is marked.
#ifndef MODHOST_SERVE_PANEL_SESSION_H
#define MODHOST_SERVE_PANEL_SESSION_H

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "host.h"
#include "panel_state.h"
#include "serve_options.h"

namespace modhost {

class PanelSession {
public:
    // Starts playing the module on a thread of its own; what it shows goes
    // to `state`, what the module writes to `err`.
    PanelSession(const ServeOptions &options, PanelState &state, std::ostream &err);
    PanelSession(const PanelSession &) = delete;
    PanelSession &operator=(const PanelSession &) = delete;
    ~PanelSession();

    // A request of the page: {"plug": N, "set": VALUE}, {"plug": N, "list":
    // TEXT} or {"step": STEP}. The step it makes is queued; "" then, else why not.
    std::string request(const nlohmann::json &request);
    // Starts the module again after a fault, replaying the steps before it.
    void restart();
    // The steps taken so far played by `modhost run --record`: its transcript,
    // or nullopt with the reason in `error`.
    std::optional<std::string> transcript(std::string &error) const;

private:
    struct Task {
        enum class Kind { Step, Restart } kind = Kind::Step;
        std::string step;
    };

    void work();
    void describeLibrary();
    // A fresh child, the steps replayed: false when it fails on the way.
    bool startAndReplay(std::vector<std::string> steps);
    bool play(const std::string &step);
    // Takes the child's records up to the end of the command in progress:
    // false when the child ended instead.
    bool readUntilDone();
    void reload();
    // Marks each plug whose value or text differs from `before`, the plugs' records.
    void markDifferences(const nlohmann::json &before);
    bool libraryChanged();
    void publish();

    ServeOptions options;
    PanelState &state;
    std::unique_ptr<ChildOutputSink> relay;
    std::unique_ptr<ChildProcess> child; // the worker's alone

    mutable std::mutex lock; // guards what follows, shared with the server's threads
    std::condition_variable wake;
    std::deque<Task> tasks;
    std::vector<std::string> steps;         // taken, in order
    std::vector<nlohmann::json> stepNotes;  // per step: its violations and warnings
    std::vector<nwhost::Plug> plugs;        // as the child last showed them, to read steps with
    nlohmann::json plugRecords = nlohmann::json::array();
    nlohmann::json marks = nlohmann::json::object(); // plug index: the value before a reload
    nlohmann::json fault;                   // null, or {"text", "command", "step"}
    std::string identity;                   // what `modhost info` says
    std::string busy;                       // what the worker does now, "" when idle
    std::string note;                       // the last thing said to the user
    int reloads = 0;
    bool stopping = false;

    nlohmann::json findingsOfStep = nlohmann::json::object();
    std::optional<std::pair<std::filesystem::file_time_type, uintmax_t>> seenFile;
    std::chrono::steady_clock::time_point fileChangedAt;
    bool reloadDue = false;
    std::thread worker;
};

} // namespace modhost

#endif
