// modhost run: one session with a module, step by step, as the host drives it.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "call_watchdog.h"
#include "child_process.h"
#include "commands.h"
#include "host_actions.h"
#include "plug_values.h"
#include "text_table.h"
#include "transcript.h"

namespace modhost {

namespace {

// A step as given, its keyword and operand joined; read into an action when
// its turn comes, against the plugs as they are then.
struct Step {
    std::string text;
};

// A step's operand is the rest of its own argument ("set Input 2=0") or, after
// a bare keyword, the next argument (set "Input 2=0").
Step parseStep(const std::vector<std::string> &args, size_t &position) {
    const std::string &arg = args[position];
    const size_t space = arg.find(' ');
    if (!nwhost::Action::isKeyword(arg.substr(0, space)))
        throw usageError("cannot parse step '" + arg +
                         "': a step begins with set, list, message, process, event, opcode or recreate");
    Step step{arg};
    if (space == std::string::npos) {
        if (position + 1 == args.size())
            throw usageError("cannot parse step '" + arg + "': it needs an operand (see 'modhost run --help')");
        step.text += " " + args[++position];
    }
    // Checked now, so that a mistyped step stops the run before it starts.
    std::string error;
    if (!nwhost::Action::parse(step.text, nullptr, error))
        throw usageError("cannot parse step '" + step.text + "': " + error);
    return step;
}

// The two halves of a module, driven step by step, with what each step did.
// The trace is written as the calls are made, each call before its answer, so
// that it stops at a call that crashes or hangs; the crash note and the
// watchdog name the innermost call in progress. Every line, traced or not,
// also goes to the transcript when one is kept.
class Session : private nwhost::CallWatcher {
public:
    Session(nwhost::Host &host, std::ostream &out, bool trace, CallWatchdog *watchdog, Transcript *transcript)
        : host(host), out(out), trace(trace), watchdog(watchdog), transcript(transcript) {
        host.log().watch(this);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session() override {
        host.log().watch(nullptr);
        setCrashNote("");
    }

    // Creates and sets up both objects, as the host does before the user acts.
    void start() {
        begin("== setup: open the audio object, initialise the GUI object, deliver its texts");
        std::tie(objects.audio, objects.gui) = host.createPair();
        if (objects.audio == nullptr || objects.gui == nullptr) {
            report();
            throw moduleError(std::string("the module did not give ") +
                              (objects.audio == nullptr ? "an audio" : "a GUI") + " object");
        }
        nwhost::setUpSession(host, objects);
        report();
    }

    void apply(const Step &step, size_t number) {
        line("", false);
        begin("== step " + std::to_string(number) + ": " + step.text);
        std::string error;
        const std::optional<nwhost::Action> action = nwhost::Action::parse(step.text, &objects.gui->plugs(), error);
        if (!action)
            throw usageError("step '" + step.text + "': " + error);
        if (!action->perform(host, objects)) {
            report();
            throw moduleError(std::string("the module did not give ") +
                              (objects.audio == nullptr ? "an audio" : "a GUI") + " object");
        }
        report();
    }

    // The count of what the host saw; the findings of the whole run.
    const PrintedFindings &end() {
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

private:
    // A stage begins: its heading, and the heading of its calls when they are traced.
    void begin(const std::string &heading) {
        line(printable(heading), false);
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
        std::string call = printable(entry.describe());
        line("  " + call, true);
        // A request of the module to the host is part of the call it makes it in.
        if (watchdog != nullptr && entry.direction == nwhost::Direction::ToModule)
            watchdog->callBegun(call);
        call.erase(0, call.find_first_not_of(' '));
        inProgress.push_back(std::move(call));
        setCrashNote("modhost: error: the module crashed in " + inProgress.back() + '\n');
    }

    void callFinished(const nwhost::CallEntry &entry) override {
        inProgress.pop_back();
        setCrashNote(inProgress.empty() ? "" : "modhost: error: the module crashed in " + inProgress.back() + '\n');
        if (watchdog != nullptr && entry.direction == nwhost::Direction::ToModule)
            watchdog->callFinished();
        line("  " + printable(entry.describeAnswer()), true);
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

    static std::string printable(const std::string &text) { return nwhost::printable(text); }

    nwhost::Host &host;
    std::ostream &out;
    bool trace;
    CallWatchdog *watchdog;
    Transcript *transcript; // null when none is kept
    std::vector<std::string> inProgress; // the calls begun and not yet returned, innermost last
    nwhost::Session objects;
    PrintedFindings printed;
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

// The file a run's transcript is recorded in: found writable before the run
// starts (a file made only to find that out is removed at once, so a run that
// crashes leaves none), written when the run is complete.
class RecordFile {
public:
    explicit RecordFile(const std::string &path) : path(path) {
        std::error_code ignored;
        const bool existed = std::filesystem::exists(this->path, ignored);
        const bool writable = static_cast<bool>(std::ofstream(this->path, std::ios::binary | std::ios::app));
        if (writable && !existed)
            std::filesystem::remove(this->path, ignored);
        if (!writable)
            throw usageError("cannot write the transcript " + path);
    }

    void write(const Transcript &transcript) const {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        transcript.write(file);
        file.close();
        if (!file)
            throw moduleError("could not write the transcript " + path.string());
    }

private:
    std::filesystem::path path;
};

// Where the run first parts from its transcript, each side's line under the other.
void showDifference(const TranscriptDifference &difference, std::ostream &out) {
    const auto shown = [](const std::optional<std::string> &line, const char *ended) {
        return !line ? std::string(ended) : line->empty() ? std::string("(an empty line)") : *line;
    };
    out << "\n== the run differs from the transcript at line " << difference.lineNumber << '\n'
        << "  expected: " << shown(difference.expected, "(the transcript ends here)") << '\n'
        << "  seen:     " << shown(difference.seen, "(the run ended here)") << '\n';
}

} // namespace

int runCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    bool trace = false;
    std::optional<double> timeoutSeconds;
    std::optional<std::string> recordPath;
    std::optional<std::string> expectPath;
    std::optional<std::string> library;
    std::vector<Step> steps;
    for (size_t position = 0; position < args.size(); ++position) {
        const std::string &arg = args[position];
        if (arg == "-h" || arg == "--help") {
            printHelp("run", out);
            return exitOk;
        }
        if (arg == "--trace")
            trace = true;
        else if (arg == "--timeout") {
            if (++position == args.size())
                throw usageError("--timeout needs a value");
            timeoutSeconds = parseTimeout(args[position]);
        } else if (arg == "--record" || arg == "--expect") {
            if (++position == args.size())
                throw usageError(arg + " needs a transcript file");
            (arg == "--record" ? recordPath : expectPath) = args[position];
        } else if (arg.starts_with('-') && arg.size() > 1)
            throw usageError("unknown option '" + arg + "' for run (see 'modhost run --help')");
        else if (!library)
            library = arg;
        else
            steps.push_back(parseStep(args, position));
    }
    if (!library)
        throw usageError("run needs a library file (see 'modhost run --help')");
    if (recordPath && expectPath)
        throw usageError("--record and --expect cannot be given together (see 'modhost run --help')");
    std::optional<Transcript> expected;
    if (expectPath)
        expected = expectedTranscript(*expectPath);
    std::optional<RecordFile> record;
    if (recordPath)
        record.emplace(*recordPath);
    std::optional<Transcript> kept;
    if (expected || record)
        kept.emplace();

    // Only a program of its own may end when a call does not return: the
    // in-process tests give no time limit.
    std::optional<CallWatchdog> watchdog;
    if (timeoutSeconds)
        watchdog.emplace(*timeoutSeconds, err);
    if (watchdog)
        watchdog->callBegun("the load of " + *library);
    std::unique_ptr<nwhost::Host> host = loadModule(*library);
    if (watchdog)
        watchdog->callFinished();
    Session session(*host, out, trace, watchdog ? &*watchdog : nullptr, kept ? &*kept : nullptr);
    session.start();
    for (size_t number = 0; number < steps.size(); ++number)
        session.apply(steps[number], number + 1);
    const PrintedFindings &found = session.end();
    if (record) {
        record->write(*kept);
        out << "== transcript recorded in " << nwhost::printable(*recordPath) << '\n';
    }
    if (expected) {
        if (const std::optional<TranscriptDifference> difference = firstDifference(*expected, *kept)) {
            showDifference(*difference, out);
            throw moduleError("the run differs from the transcript " + *expectPath + " at line " +
                              std::to_string(difference->lineNumber) + ", shown above");
        }
        out << "== the run matches the transcript " << nwhost::printable(*expectPath) << '\n';
    }
    return verdict(found.violations);
}

} // namespace modhost
