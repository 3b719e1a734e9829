// One session of `modhost run` with a module: its two objects driven step by
// step, each step's calls, plugs and findings shown, kept in a transcript,
// and sent to a parent as they come.
#ifndef MODHOST_RUN_PLAYER_H
#define MODHOST_RUN_PLAYER_H

#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "call_watchdog.h"
#include "child_channel.h"
#include "commands.h"
#include "host_actions.h"
#include "panel_records.h"
#include "plug_values.h"
#include "process_notes.h"
#include "text_table.h"
#include "transcript.h"

namespace modhost {

// A step as the user typed it, which the run shows, and the action read from it.
struct TypedStep {
    std::string text;
    nwhost::Action action;
};

// The two halves of a module, driven step by step, with what each step did.
// The trace is written as the calls are made, each call before its answer, so
// that it stops at a call that crashes or hangs. Every line, traced or not,
// also goes to the transcript when one is kept. Each stage is announced to a
// parent, if there is one, and noted for a process that dies in it.
class RunPlayer : private nwhost::CallWatcher {
public:
    RunPlayer(nwhost::Host &host, std::ostream &out, bool trace, CallWatchdog *watchdog, Transcript *transcript,
              const ChildChannel *channel, bool panel)
        : host(host), out(out), trace(trace), calls(watchdog), transcript(transcript), channel(channel) {
        if (panel && channel != nullptr)
            panelRecords.emplace(*channel, host);
        host.log().watch(this);
    }
    RunPlayer(const RunPlayer &) = delete;
    RunPlayer &operator=(const RunPlayer &) = delete;
    // Closes the objects, their calls timed as every other, though no longer
    // shown: the run is over.
    ~RunPlayer() override {
        closing = true;
        noteStage("the close of the objects");
        try {
            for (nwhost::HostedObject *object : {static_cast<nwhost::HostedObject *>(objects.audio),
                                                 static_cast<nwhost::HostedObject *>(objects.gui)})
                if (object != nullptr && object->isOpen())
                    object->close();
        } catch (const std::exception &) {
        }
        host.log().watch(nullptr);
    }

    // Creates and sets up both objects, as the host does before the user acts.
    void start() {
        begin("setup", "== setup: open the audio object, initialise the GUI object, deliver its texts");
        std::tie(objects.audio, objects.gui) = host.createPair();
        if (objects.audio == nullptr || objects.gui == nullptr) {
            report();
            throw moduleError(std::string("the module did not give ") +
                              (objects.audio == nullptr ? "an audio" : "a GUI") + " object");
        }
        nwhost::setUpSession(host, objects);
        report();
    }

    void apply(const TypedStep &typed, size_t number) {
        const std::string &step = typed.text;
        nwhost::Action action = typed.action;
        line("", false);
        begin("step " + std::to_string(number) + " (" + step + ")",
              "== step " + std::to_string(number) + ": " + step);
        std::string error;
        if (!action.resolve(objects.gui->plugs(), error))
            throw usageError("step '" + step + "': " + error);
        if (!action.perform(host, objects)) {
            report();
            throw moduleError(std::string("the module did not give ") +
                              (objects.audio == nullptr ? "an audio" : "a GUI") + " object");
        }
        report();
    }

    // The count of what the host saw; the findings of the whole run.
    const PrintedFindings &end() {
        noteStage("the end of the run");
        std::string count = "== " + std::to_string(printed.violations);
        count += printed.violations == 1 ? " violation" : " violations";
        if (printed.misuses > 0)
            count += ", " + std::to_string(printed.misuses) + (printed.misuses == 1 ? " host misuse" : " host misuses");
        if (printed.warnings > 0)
            count += ", " + std::to_string(printed.warnings) + (printed.warnings == 1 ? " warning" : " warnings");
        line("", false);
        line(count, false);
        out.flush();
        return printed;
    }

    // The module's violations seen so far, for a parent, as they are shown.
    std::vector<std::string> violations() const {
        std::vector<std::string> shown;
        for (const std::string &violation : host.violations())
            shown.push_back(nwhost::printable(violation));
        return shown;
    }

private:
    // A stage begins: its heading, and the heading of its calls when they are traced.
    void begin(const std::string &stage, const std::string &heading) {
        const std::string shown = nwhost::printable(stage);
        noteStage(shown);
        if (channel != nullptr)
            channel->send("stage", {{"text", shown}});
        line(nwhost::printable(heading), false);
        line("-- calls", true);
        out.flush();
    }

    // A line of the run: shown unless it is part of a trace no one asked for;
    // a traced line at once, so that a crash cannot lose it.
    void line(const std::string &text, bool traced) {
        if (trace || !traced)
            out << text << '\n';
        if (trace && traced)
            out.flush();
        if (transcript != nullptr)
            transcript->add(text);
    }

    // A call's lines are made only when they are shown or kept.
    bool callsShown() const noexcept { return !closing && (trace || transcript != nullptr); }

    void callBegun(const nwhost::CallEntry &entry) override {
        if (callsShown())
            line("  " + nwhost::printable(entry.describe()), true);
        if (panelRecords && !closing)
            panelRecords->call(entry, false);
        calls.begun(entry);
    }

    void callFinished(const nwhost::CallEntry &entry) override {
        calls.finished(entry);
        if (callsShown())
            line("  " + nwhost::printable(entry.describeAnswer()), true);
        if (panelRecords && !closing)
            panelRecords->call(entry, true);
    }

    // What the last stage left: the plugs as they now are, new findings.
    void report() {
        host.log().clear();
        if (objects.gui != nullptr && objects.gui->isOpen()) {
            line("-- plugs", false);
            printPlugs();
            if (panelRecords)
                panelRecords->plugs(objects.gui->plugs());
        }
        std::ostringstream found;
        printFindings(host, printed, found);
        out << found.str();
        if (transcript != nullptr && !found.str().empty())
            transcript->add(found.str());
        out.flush();
    }

    void printPlugs() {
        const std::vector<nwhost::Plug> &plugs = objects.gui->plugs();
        if (plugs.empty()) {
            line("  no plugs", false);
            return;
        }
        plugTable(plugs, nwhost::formatPlugValue).print(out);
        if (transcript != nullptr) {
            std::ostringstream kept;
            plugTable(plugs, transcriptPlugValue).print(kept);
            transcript->add(kept.str());
        }
    }

    static TextTable plugTable(const std::vector<nwhost::Plug> &plugs, std::string (*value)(const nwhost::Plug &)) {
        TextTable rows({"Plug", "Name", "Datatype", "Direction", "Value", "Text"});
        for (size_t index = 0; index < plugs.size(); ++index) {
            const nwhost::Plug &plug = plugs[index];
            rows.addRow({std::to_string(index), plug.name, nwhost::datatypeName(plug.datatype),
                         nwhost::directionName(plug.direction), value(plug),
                         plug.text.empty() ? "" : nwhost::quoted(plug.text.c_str(), plug.text.size() + 1)});
        }
        return rows;
    }

    nwhost::Host &host;
    std::ostream &out;
    bool trace;
    CallsInProgress calls;
    Transcript *transcript;        // null when none is kept
    const ChildChannel *channel;   // null in one process
    std::optional<PanelRecords> panelRecords; // with --panel
    nwhost::Session objects;
    PrintedFindings printed;
    bool closing = false; // the run is over: the calls are timed, not shown
};

} // namespace modhost

#endif
