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
#include "process_notes.h"
#include "run_player.h"
#include "shrinking.h"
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
    std::vector<TypedStep> steps;
    bool inProcess = false;
    bool child = false; // the child that plays the session, its steps sent one at a time
    bool quiet = false; // a child that shows nothing: only its records count (shrinking)
    bool shrink = false; // tell whether the steps fail and shrink them, showing no plugs
    bool panel = false;  // a child that also sends calls and plugs as records (serve)
    ChildLimits limits;
};

// A step read once; a usage error when it is no action.
TypedStep readStep(const std::string &step) {
    std::string error;
    std::optional<nwhost::Action> action = nwhost::Action::parse(step, error);
    if (!action)
        throw usageError("cannot parse step '" + step + "': " + error);
    return {step, *std::move(action)};
}

// A step's operand is the rest of its own argument ("set Input 2=0") or, after
// a bare keyword, the next argument (set "Input 2=0"). Read now, so that a
// mistyped step stops the run before it starts.
TypedStep parseStep(const std::vector<std::string> &args, size_t &position) {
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
    return readStep(step);
}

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
    RunPlayer player(*host, out, options.trace, watchdog ? &*watchdog : nullptr, kept ? &*kept : nullptr, channel,
                     options.panel);
    const auto report = [&] {
        if (channel != nullptr)
            channel->send("findings", {{"violations", player.violations()}});
    };
    try {
        player.start();
        if (channel == nullptr) {
            for (size_t number = 0; number < options.steps.size(); ++number)
                player.apply(options.steps[number], number + 1);
        } else {
            channel->send("done");
            for (size_t number = 1; const std::optional<nlohmann::json> command = channel->command(); ++number) {
                player.apply(readStep(bytesFromJson(command->value("step", ""))), number);
                channel->send("done");
            }
        }
    } catch (const std::exception &) {
        report();
        throw;
    }
    const PrintedFindings &found = player.end();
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
        running = child.send({{"step", bytesAsJson(options.steps[i].text)}}) && showUntilDone();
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
        hidden(command.add_flag("--panel", options.panel));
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
            std::vector<nwhost::Action> actions;
            for (const TypedStep &step : options.steps)
                actions.push_back(step.action);
            return shrinkRunSteps(options.library, options.timeoutSeconds, options.timeoutText, actions, out);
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
