/*
 * Plays the module for the panel on one worker thread that alone owns the child process. The
 * server's threads only queue tasks and read shared members under the lock. The worker takes
 * tasks, sends each step to the child, reads its records up to a done record, and publishes a
 * whole state snapshot to PanelState after each change. A child that ends instead leaves a fault
 * with a command that replays it. A restart, or a library file that changed and then stayed quiet,
 * starts a fresh child and replays the steps taken.
 */
#include "panel_session.h"

#include <fstream>
#include <sstream>

#include "child_channel.h"
#include "child_process_platform.h"
#include "commands.h"
#include "host_actions.h"
#include "run_command_line.h"
#include "shrinking.h"

namespace modhost {

namespace {

using Clock = std::chrono::steady_clock;

// The library file must stay as it is this long before it is loaded again.
constexpr auto quietBeforeReload = std::chrono::milliseconds(500);
// How long the worker waits for the child's records, or for a task, at a time.
constexpr double pollSeconds = 0.2;

// Pairs the write time with the size; gives nullopt when either cannot be read, as while the file
// is missing, so a vanished file differs from any present one.
std::optional<std::pair<std::filesystem::file_time_type, uintmax_t>> fileSignature(const std::string &path) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    return std::pair{time, size};
}

// Any field missing from the child's record is left empty or 0.
nwhost::Plug plugOf(const nlohmann::json &record) {
    nwhost::Plug plug;
    plug.name = bytesFromJson(record.value("rawName", ""));
    plug.datatype = record.value("datatype", 0);
    plug.direction = record.value("direction", 0);
    plug.word = record.value("word", 0u);
    const std::string list = bytesFromJson(record.value("rawList", ""));
    plug.enumList.assign(list.begin(), list.end());
    return plug;
}

// The steps taken, each read back as an action: the panel took only steps that read.
std::vector<nwhost::Action> actionsOf(const std::vector<std::string> &steps) {
    std::vector<nwhost::Action> actions;
    for (const std::string &step : steps)
        actions.push_back(announcedAction(step));
    return actions;
}

} // namespace

PanelSession::PanelSession(const ServeOptions &options, PanelState &state, std::ostream &err)
    : options(options), state(state), relay(std::make_unique<ModuleOutputRelay>(err)) {
    // The signature is taken before the worker starts, so only changes made after construction
    // lead to a reload.
    seenFile = fileSignature(options.library);
    worker = std::thread([this] { work(); });
}

PanelSession::~PanelSession() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Set under the lock so that the worker's wait predicate sees it when woken.
        stopping = true;
    }
    wake.notify_all();
    // The worker leaves its loop on stopping and resets the child before it returns, so the child
    // is gone before the members are destroyed.
    worker.join();
}

std::string PanelSession::request(const nlohmann::json &request) {
    const std::lock_guard<std::mutex> guard(lock);
    // While a fault stands, nothing is queued; startAndReplay, through a restart or a reload,
    // clears it.
    if (!fault.is_null())
        return "the module is not running: restart it first";
    std::string step;
    if (request.contains("plug")) {
        // An index outside 0 to plugs.size()-1 is refused: with 3 plugs, both 3 and -1 get "there
        // is no plug".
        const int64_t plug = request.value("plug", int64_t(-1));
        if (plug < 0 || static_cast<size_t>(plug) >= plugs.size())
            return "there is no plug " + std::to_string(plug);
        const auto index = static_cast<int32_t>(plug);
        if (request.contains("set")) {
            // The page's text becomes the action's valueText, and the text made from it is parsed
            // again below, like any typed step.
            nwhost::Action action = nwhost::Action::set(plugs, index, 0);
            action.valueText = request.value("set", "");
            step = action.text();
        } else {
            step = nwhost::Action::list(plugs, index, request.value("list", "")).text();
        }
    } else {
        step = request.value("step", "");
    }
    std::string error;
    // Every kind of request goes through the same parse and resolve against the plugs last shown,
    // and the resolved action's own text is what gets queued.
    std::optional<nwhost::Action> action = nwhost::Action::parse(step, error);
    if (!action || !action->resolve(plugs, error))
        return "cannot take the step '" + nwhost::printable(step) + "': " + error;
    tasks.push_back({Task::Kind::Step, action->text()});
    wake.notify_all();
    return "";
}

void PanelSession::restart() {
    const std::lock_guard<std::mutex> guard(lock);
    tasks.push_back({Task::Kind::Restart, ""});
    wake.notify_all();
}

std::optional<std::string> PanelSession::transcript(std::string &error) const {
    std::vector<std::string> args;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // The steps are copied under the lock; the run is made without it and never touches the
        // live child.
        args = {"run", options.library, "--timeout", options.timeoutText, "--record"};
        args.push_back((std::filesystem::temp_directory_path() / ("modhost_serve_" + platform::randomToken() +
                                                                  ".transcript"))
                           .string());
        args.insert(args.end(), steps.begin(), steps.end());
    }
    // The temporary path is args[5], after "run", the library, "--timeout", its text and
    // "--record".
    const std::string path = args[5];
    const ChildOutcome run = runProgram(childProgram(), args, longestLimitSeconds);
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    file.close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    // An empty or unreadable file counts as no transcript whatever the run's outcome, and the
    // run's description and output become the error.
    if (text.str().empty()) {
        error = "modhost run kept no transcript (" + run.description + "): " + run.output;
        return std::nullopt;
    }
    return text.str();
}

void PanelSession::work() {
    describeLibrary();
    startAndReplay({});
    for (;;) {
        std::optional<Task> task;
        {
            std::unique_lock<std::mutex> guard(lock);
            // The worker sleeps on the condition only when no child is live. With a live child it
            // waits in nextWithin instead, so the child's records keep being read.
            if (child == nullptr || child->hasEnded())
                wake.wait_for(guard, std::chrono::duration<double>(pollSeconds),
                              [this] { return stopping || !tasks.empty(); });
            if (stopping)
                break;
            if (!tasks.empty()) {
                task = std::move(tasks.front());
                tasks.pop_front();
            }
        }
        // A restart replays only the steps taken; the step that faulted was never appended to
        // steps, since play appends only finished steps.
        if (task && task->kind == Task::Kind::Restart) {
            std::vector<std::string> before;
            {
                const std::lock_guard<std::mutex> guard(lock);
                before = steps;
                note = "restarted: the steps before the fault replayed";
            }
            startAndReplay(before);
        } else if (task) {
            bool faulted = false;
            {
                const std::lock_guard<std::mutex> guard(lock);
                // A step queued before a fault came is dropped once the fault is there. Each new
                // step clears the marks and the note left by a reload.
                faulted = !fault.is_null();
                marks = nlohmann::json::object();
                note.clear();
            }
            if (!faulted)
                play(task->step);
        } else if (libraryChanged()) {
            reload();
        } else if (child != nullptr && !child->hasEnded()) {
            // Idle: the child's heartbeats are read, and an end is seen.
            if (!child->nextWithin(pollSeconds) && child->hasEnded()) {
                readUntilDone();
                publish();
            }
        }
    }
    // The child is destroyed on the worker, the only thread that uses it.
    child.reset();
}

void PanelSession::describeLibrary() {
    const ChildOutcome info =
        runProgram(childProgram(), {"info", options.library, "--timeout", options.timeoutText}, 120);
    const std::lock_guard<std::mutex> guard(lock);
    // The identity is replaced with the info run's output whatever that run's outcome.
    identity = info.output;
}

bool PanelSession::startAndReplay(std::vector<std::string> replayed) {
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Shown to the page while it works, as "starting the module" or, for three steps,
        // "replaying 3 steps".
        busy = replayed.empty() ? "starting the module" : "replaying " + std::to_string(replayed.size()) + " steps";
        steps.clear();
        stepNotes.clear();
        // Steps are cleared because play appends each replayed step again as it finishes, so steps
        // always match what this child has taken.
        fault = nullptr;
    }
    publish();
    // The old child is destroyed before the new one is made.
    child.reset();
    std::vector<std::string> args{"run", options.library, "--child", "--panel", "--timeout", options.timeoutText};
    child = std::make_unique<ChildProcess>(childProgram(), args, options.limits, relay.get());
    state.addTrace({{"record", "stage"}, {"text", "the module starts"}});
    findingsOfStep = nlohmann::json::object();
    // If the child ends before its first done record, alive is false and no step is replayed.
    bool alive = readUntilDone();
    for (size_t played = 0; alive && played < replayed.size(); ++played)
        alive = play(replayed[played]);
    {
        const std::lock_guard<std::mutex> guard(lock);
        busy.clear();
    }
    publish();
    return alive;
}

bool PanelSession::play(const std::string &step) {
    // Findings are counted per step, starting empty for each one.
    findingsOfStep = nlohmann::json::object();
    // A child that no longer reads has ended: its records tell how.
    child->send({{"step", bytesAsJson(step)}});
    const bool done = readUntilDone();
    bool shown = false;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // A finished step joins steps together with its findings. A failed one becomes the fault's
        // step, and its command replays the steps plus that one, replacing the command
        // readUntilDone wrote without it.
        if (done) {
            steps.push_back(step);
            stepNotes.push_back(findingsOfStep);
        } else {
            std::vector<std::string> failing = steps;
            failing.push_back(step);
            fault["step"] = step;
            fault["command"] = nwhost::runCommandLine(options.library, options.timeoutText, actionsOf(failing));
        }
        // A replay is shown once, at its end.
        shown = busy.empty();
    }
    if (shown)
        publish();
    return done;
}

bool PanelSession::readUntilDone() {
    // Reads records until a done record. When next yields none, the child has ended, and what
    // follows turns its verdict into a fault.
    while (const std::optional<nlohmann::json> record = child->next()) {
        const std::string kind = record->value("record", "");
        if (kind == "done")
            return true;
        // Call, stage and finding records also go to the trace for the page.
        if (kind == "call" || kind == "stage" || kind == "finding")
            state.addTrace(*record);
        if (kind == "finding") {
            nlohmann::json &count = findingsOfStep[record->value("kind", "")];
            // Findings are counted by their kind: two findings of kind K in one step give {K: 2}.
            count = count.is_number() ? count.get<int>() + 1 : 1;
        } else if (kind == "plugs") {
            std::vector<nwhost::Plug> seen;
            for (const nlohmann::json &plug : (*record)["plugs"])
                seen.push_back(plugOf(plug));
            const std::lock_guard<std::mutex> guard(lock);
            // The plugs are replaced under the lock because request reads them on the server's
            // threads.
            plugs = std::move(seen);
            plugRecords = (*record)["plugs"];
        }
    }
    const ChildVerdict &verdict = child->verdict();
    // A closed child's own closing record says what went wrong when it has an error; otherwise the
    // verdict describes itself.
    const std::string text = verdict.kind == ChildVerdict::Kind::Closed
                                 ? bytesFromJson(verdict.closing.value("error", "the module's process ended"))
                                 : verdict.describe();
    state.addTrace({{"record", "fault"}, {"text", nwhost::printable(text)}});
    const std::lock_guard<std::mutex> guard(lock);
    fault = {{"text", nwhost::printable(text)},
             {"stage", nwhost::printable(verdict.stage)},
             {"command", nwhost::runCommandLine(options.library, options.timeoutText, actionsOf(steps))},
             {"step", nullptr}};
    return false;
}

// Debounces rebuilds. A changed signature only restarts the quiet period and returns false. True
// comes once, at the first call at least 500 ms after the last change while the file exists:
// changes at 0 and 300 ms lead to a reload at the first check from 800 ms on.
bool PanelSession::libraryChanged() {
    const auto signature = fileSignature(options.library);
    if (signature != seenFile) {
        seenFile = signature;
        fileChangedAt = Clock::now();
        reloadDue = true;
        return false;
    }
    if (!reloadDue || !signature || Clock::now() - fileChangedAt < quietBeforeReload)
        return false;
    reloadDue = false;
    return true;
}

void PanelSession::reload() {
    std::vector<std::string> replayed;
    nlohmann::json before;
    {
        const std::lock_guard<std::mutex> guard(lock);
        replayed = steps;
        // A step that faulted in play is replayed after the reload too, so the rebuilt library is
        // tried on the failing step; a fault from a child that ended idle has a null step.
        if (!fault.is_null() && fault["step"].is_string())
            replayed.push_back(fault["step"]);
        // The plugs as they were before the reload, for markDifferences to compare against.
        before = plugRecords;
        ++reloads;
    }
    state.addTrace({{"record", "stage"}, {"text", "the library changed: loaded again, the steps replayed"}});
    describeLibrary();
    startAndReplay(replayed);
    // The comparison runs after the replay, so it sets plugs after all steps against plugs before
    // the reload.
    markDifferences(before);
    publish();
}

void PanelSession::markDifferences(const nlohmann::json &before) {
    const std::lock_guard<std::mutex> guard(lock);
    marks = nlohmann::json::object();
    // Only indices that both lists have are compared. A plug is marked with its former value when
    // its value or its text changed: plug 2 going from "3" to "7" gives {"2": "3"}.
    for (size_t index = 0; index < plugRecords.size() && index < before.size(); ++index)
        if (plugRecords[index].value("value", "") != before[index].value("value", "") ||
            plugRecords[index].value("text", "") != before[index].value("text", ""))
            marks[std::to_string(index)] = before[index].value("value", "");
    note = "reloaded after the library changed (" + std::to_string(reloads) + "): " +
           std::to_string(marks.size()) + (marks.size() == 1 ? " plug differs" : " plugs differ");
    // A changed number of plugs is added to the note, since plugs past the shorter list are never
    // marked.
    if (plugRecords.size() != before.size())
        note += "; the module now has " + std::to_string(plugRecords.size()) + " plugs, before " +
                std::to_string(before.size());
}

// Builds the whole page state under the lock, so each snapshot is consistent. Steps and stepNotes
// have the same length, since play appends to both together and startAndReplay clears both.
void PanelSession::publish() {
    const std::lock_guard<std::mutex> guard(lock);
    nlohmann::json shownSteps = nlohmann::json::array();
    for (size_t index = 0; index < steps.size(); ++index)
        shownSteps.push_back({{"text", nwhost::printable(steps[index])}, {"findings", stepNotes[index]}});
    state.setState({{"library", nwhost::printable(options.library)},
                    {"identity", nwhost::printable(identity, true)},
                    {"steps", shownSteps},
                    {"command", nwhost::runCommandLine(options.library, options.timeoutText, actionsOf(steps))},
                    {"plugs", plugRecords},
                    {"marks", marks},
                    {"fault", fault},
                    {"busy", busy},
                    {"note", note},
                    {"reloads", reloads}});
}

} // namespace modhost
