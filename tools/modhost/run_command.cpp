// modhost run: one session with a module, step by step, as the host drives it.
// The module plays in a child process that takes the steps one at a time and
// sends back each line to show; modhost only relays them and judges how the
// child ended. --in-process plays it here, for a debugger.
#include <fstream>
#include <sstream>
#include <tuple>

#include <CLI/CLI.hpp>

#include "call_watchdog.h"
#include "child_channel.h"
#include "child_process.h"
#include "commands.h"
#include "host_actions.h"
#include "json_document.h"
#include "plug_values.h"
#include "process_notes.h"
#include "shrinking.h"
#include "text_table.h"
#include "transcript.h"

namespace modhost {

namespace {

constexpr double defaultCallLimitSeconds = 5;

struct RunOptions {
    std::string library;
    bool trace = false;
    double timeoutSeconds = defaultCallLimitSeconds;
    std::string timeoutText = "5"; // as given, for the child
    std::optional<std::string> recordPath;
    std::optional<std::string> expectPath;
    std::vector<std::string> steps;
    bool inProcess = false;
    bool child = false; // the child that plays the session, its steps sent one at a time
    bool quiet = false; // a child that shows nothing: only its records count (shrinking)
    bool shrink = false; // tell whether the steps fail and shrink them, showing no plugs
    ChildLimits limits;
};

// A step's operand is the rest of its own argument ("set Input 2=0") or, after
// a bare keyword, the next argument (set "Input 2=0").
std::string parseStep(const std::vector<std::string> &args, size_t &position) {
    const std::string &arg = args[position];
    const size_t space = arg.find(' ');
    if (!nwhost::Action::isKeyword(arg.substr(0, space)))
        throw usageError("cannot parse step '" + arg +
                         "': a step begins with set, list, message, process, event, opcode or recreate");
    std::string step = arg;
    if (space == std::string::npos) {
        if (position + 1 == args.size())
            throw usageError("cannot parse step '" + arg + "': it needs an operand (see 'modhost run --help')");
        step += " " + args[++position];
    }
    // Checked now, so that a mistyped step stops the run before it starts.
    std::string error;
    if (!nwhost::Action::parse(step, nullptr, error))
        throw usageError("cannot parse step '" + step + "': " + error);
    return step;
}

// The two halves of a module, driven step by step, with what each step did.
// The trace is written as the calls are made, each call before its answer, so
// that it stops at a call that crashes or hangs. Every line, traced or not,
// also goes to the transcript when one is kept. Each stage is announced to a
// parent, if there is one, and noted for a process that dies in it.
class Session : private nwhost::CallWatcher {
public:
    Session(nwhost::Host &host, std::ostream &out, bool trace, CallWatchdog *watchdog, Transcript *transcript,
            const ChildChannel *channel)
        : host(host), out(out), trace(trace), calls(watchdog), transcript(transcript), channel(channel) {
        host.log().watch(this);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    // Closes the objects, their calls timed as every other, though no longer
    // shown: the run is over.
    ~Session() override {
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

    void apply(const std::string &step, size_t number) {
        line("", false);
        begin("step " + std::to_string(number) + " (" + step + ")",
              "== step " + std::to_string(number) + ": " + step);
        std::string error;
        const std::optional<nwhost::Action> action = nwhost::Action::parse(step, &objects.gui->plugs(), error);
        if (!action)
            throw usageError("step '" + step + "': " + error);
        if (!action->perform(host, objects)) {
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

    void callBegun(const nwhost::CallEntry &entry) override {
        const std::string call = nwhost::printable(entry.describe());
        if (!closing)
            line("  " + call, true);
        calls.begun(entry, call);
    }

    void callFinished(const nwhost::CallEntry &entry) override {
        calls.finished(entry);
        if (!closing)
            line("  " + nwhost::printable(entry.describeAnswer()), true);
    }

    // What the last stage left: the plugs as they now are, new findings.
    void report() {
        host.log().clear();
        if (objects.gui != nullptr && objects.gui->isOpen()) {
            line("-- plugs", false);
            printPlugs();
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
        plugTable(plugs, formatPlugValue).print(out);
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
    nwhost::Session objects;
    PrintedFindings printed;
    bool closing = false; // the run is over: the calls are timed, not shown
};

// The transcript a run is compared with, read before the run starts.
Transcript expectedTranscript(const std::string &path) {
    std::error_code ignored;
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file || std::filesystem::is_directory(path, ignored))
        throw usageError("cannot read the transcript " + path);
    const std::optional<Transcript> transcript = Transcript::read(file);
    if (file.bad())
        throw usageError("cannot read the transcript " + path);
    if (!transcript)
        throw usageError(path + " is not a modhost transcript: its first line is not '" +
                         std::string(transcriptHeading) + "'");
    return *transcript;
}

// Where the run first parts from its transcript, each side's line under the other.
void showDifference(const TranscriptDifference &difference, std::ostream &out) {
    const auto shown = [](const std::optional<std::string> &line, const char *ended) {
        return !line ? std::string(ended) : line->empty() ? std::string("(an empty line)") : *line;
    };
    out << "\n== the run differs from the transcript at line " << difference.lineNumber << '\n'
        << "  expected: " << shown(difference.expected, "(the transcript ends here)") << '\n'
        << "  seen:     " << shown(difference.seen, "(the run ended here)") << '\n';
}

// Plays the session: here (`channel` null) with the steps given, or in a
// child with the steps its parent sends, announcing each one's end ("done").
int play(const RunOptions &options, std::ostream &out, ChildChannel *channel) {
    std::optional<Transcript> expected;
    if (options.expectPath)
        expected = expectedTranscript(*options.expectPath);
    std::optional<OutputFile> record;
    if (options.recordPath)
        record.emplace(*options.recordPath, "transcript");
    std::optional<Transcript> kept;
    if (expected || record)
        kept.emplace();

    const ExitGuard exitGuard;
    std::optional<CallWatchdog> watchdog;
    if (options.timeoutSeconds > 0)
        watchdog.emplace(options.timeoutSeconds, [channel] {
            if (channel != nullptr)
                channel->alive();
        });
    const std::string load = "the load of " + options.library;
    noteStage(nwhost::printable(load));
    if (channel != nullptr)
        channel->send("stage", {{"text", nwhost::printable(load)}});
    if (watchdog)
        watchdog->callBegun(load);
    std::unique_ptr<nwhost::Host> host = loadModule(options.library);
    if (watchdog)
        watchdog->callFinished();
    Session session(*host, out, options.trace, watchdog ? &*watchdog : nullptr, kept ? &*kept : nullptr, channel);
    const auto report = [&] {
        if (channel != nullptr)
            channel->send("findings", {{"violations", session.violations()}});
    };
    try {
        session.start();
        if (channel == nullptr) {
            for (size_t number = 0; number < options.steps.size(); ++number)
                session.apply(options.steps[number], number + 1);
        } else {
            channel->send("done");
            for (size_t number = 1; const std::optional<nlohmann::json> command = channel->command(); ++number) {
                session.apply(bytesFromJson(command->value("step", "")), number);
                channel->send("done");
            }
        }
    } catch (const std::exception &) {
        report();
        throw;
    }
    const PrintedFindings &found = session.end();
    report();
    if (record) {
        std::ostringstream text;
        kept->write(text);
        record->write(text.str());
        out << "== transcript recorded in " << nwhost::printable(*options.recordPath) << '\n';
    }
    if (expected) {
        if (const std::optional<TranscriptDifference> difference = firstDifference(*expected, *kept)) {
            showDifference(*difference, out);
            throw moduleError("the run differs from the transcript " + *options.expectPath + " at line " +
                              std::to_string(difference->lineNumber) + ", shown above");
        }
        out << "== the run matches the transcript " << nwhost::printable(*options.expectPath) << '\n';
    }
    return verdict(found.violations);
}

// The parent's part: the steps sent to a child one at a time, its lines shown
// as they come, what the module writes passed on to `err`.
int playInChild(const RunOptions &options, std::ostream &out, std::ostream &err) {
    // Found wrong before the child starts.
    if (options.expectPath)
        expectedTranscript(*options.expectPath);
    if (options.recordPath)
        OutputFile(*options.recordPath, "transcript");
    std::vector<std::string> args{"run", options.library, "--child", "--timeout", options.timeoutText};
    if (options.trace)
        args.push_back("--trace");
    for (const auto &[option, path] : {std::pair{"--record", options.recordPath}, {"--expect", options.expectPath}})
        if (path) {
            args.push_back(option);
            args.push_back(*path);
        }
    ModuleOutputRelay relay(err);
    ChildProcess child(childProgram(), args, options.limits, &relay);
    // Shows the lines up to the end of the command in progress; false once the child has ended.
    const auto showUntilDone = [&] {
        while (const std::optional<nlohmann::json> record = child.next()) {
            const std::string kind = record->value("record", "");
            if (kind == "line")
                out << bytesFromJson(record->value("text", "")) << '\n' << std::flush;
            else if (kind == "done")
                return true;
        }
        return false;
    };
    bool running = showUntilDone();
    for (size_t i = 0; running && i < options.steps.size(); ++i)
        running = child.send({{"step", bytesAsJson(options.steps[i])}}) && showUntilDone();
    child.closeInput();
    while (showUntilDone()) {
    }
    out.flush();
    return closingVerdict(child.verdict());
}

class RunCommand : public Subcommand {
public:
    void define(CLI::App &command) override {
        defineHelp(command,
                   "create the module's objects, apply the steps, and show the plugs after each one; keep the run's "
                   "transcript, or compare it with one kept; or shrink steps that fail",
                   runText, {"LIB --shrink [--timeout SECONDS] STEP..."});
        addLibrary(command, options.library);
        command.add_flag("--trace", options.trace, "show every call between host and module, decoded, as it is made");
        addTimeout(command, options.timeoutSeconds, options.timeoutText,
                   "end the run, naming the call, when the load of the library or a call into the module has not "
                   "returned within SECONDS (default 5; 0: no limit; at most 86400)");
        command.add_flag("--in-process", options.inProcess,
                         "play the module in modhost's own process, for a debugger: a crash then ends modhost, and an "
                         "exit of the module is named by an exit handler (one that bypasses exit handlers cannot be "
                         "seen)");
        CLI::Option *record = transcriptOption(command, "--record", options.recordPath,
                                               "write the run's transcript to FILE once the run is complete (a run "
                                               "that stops early writes nothing)");
        CLI::Option *expect = transcriptOption(command, "--expect", options.expectPath,
                                               "compare the run's transcript with the one in FILE");
        record->excludes(expect);
        expect->excludes(record);
        command.add_flag("--shrink", options.shrink,
                         "show no plugs: tell whether the steps fail (crash, hang, exit, violation) and, when they "
                         "do, shrink them as fuzz shrinks a run (for at most 30 seconds) and show the shortest "
                         "`modhost run` line that still fails; exit status 1 when they fail, 0 when they do not");
        addChildLimits(command, options.limits);
        command.add_option_function<std::vector<std::string>>(
            "STEP",
            [this](const std::vector<std::string> &words) {
                for (size_t position = 0; position < words.size(); ++position)
                    options.steps.push_back(parseStep(words, position));
            },
            "step");
        hidden(command.add_flag("--child", options.child));
        hidden(command.add_flag("--quiet", options.quiet));
    }

    int run(std::ostream &out, std::ostream &err) override {
        options.limits.callSeconds = options.timeoutSeconds;
        if (options.child) {
            ChildChannel channel;
            return serveAsChild(channel, options.quiet,
                                [&](std::ostream &lines) { return play(options, lines, &channel); });
        }
        if (options.shrink) {
            if (options.inProcess || options.trace || options.recordPath || options.expectPath)
                throw usageError("--shrink takes none of --in-process, --trace, --record and --expect");
            return shrinkRunSteps(options.library, options.timeoutSeconds, options.timeoutText, options.steps, out);
        }
        if (options.inProcess)
            return play(options, out, nullptr);
        return playInChild(options, out, err);
    }

private:
    RunOptions options;

    // --record FILE or --expect FILE.
    static CLI::Option *transcriptOption(CLI::App &command, const std::string &name,
                                         std::optional<std::string> &path, const std::string &description) {
        const auto take = [name, &path](const std::string &file) {
            if (file.empty())
                throw CLI::ValidationError(name + " needs a transcript file");
            path = file;
        };
        return command.add_option_function<std::string>(name, take, description)->type_name("FILE")->expected(0, 1);
    }
};

} // namespace

std::unique_ptr<Subcommand> runCommand() { return std::make_unique<RunCommand>(); }

} // namespace modhost
