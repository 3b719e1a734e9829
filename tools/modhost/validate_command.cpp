// modhost validate: runs the conformance checks against a module library,
// each in a child process that streams what it does to this one, so that a
// crash, a hang or an exit of the module is reported with the calls and the
// step that led to it.
#include <chrono>
#include <random>
#include <stdexcept>
#include <utility>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "json_document.h"
#include "text_table.h"
#include "validate_parts.h"

namespace modhost {

using namespace validating;

namespace {

using Clock = std::chrono::steady_clock;

// "OPERATION=CHECK": an operation that hung in a check.
HungOperation parseHung(const std::string &text) {
    // The split is at the last '=', so an operation may itself hold '=' but a check name may not:
    // "audio AUDIO_OP_OPEN=load" gives operation "audio AUDIO_OP_OPEN" and check "load".
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos)
        throw CLI::ValidationError("--leave-out takes OPERATION=CHECK, not '" + text + "'");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

int listChecks(std::ostream &out) {
    // Each check takes two rows: its name with what it shows, then a row with an empty first cell
    // holding its rules.
    TextTable table({"check", "what it shows"});
    for (const nwhost::CheckInfo &check : nwhost::validationChecks()) {
        table.addRow({check.name, check.description});
        table.addRow({"", std::string("rules: ") + check.rules});
    }
    table.print(out, "");
    out << "The rules are written in the framework's headers, each as \"Rule <name>:\".\n";
    return exitOk;
}

class ValidateCommand : public Subcommand {
public:
    void define(CLI::App &command) override {
        defineHelp(command, "check the library against the module contract, or list the checks", validateText,
                   {"--list"});
        CLI::Option *library = addLibrary(command, options.library);
        // The --list callback drops the library's requirement, so the checks can be listed without
        // naming a library.
        command.add_flag_callback(
            "--list",
            [this, library] {
                options.list = true;
                library->required(false);
            },
            "list the checks with what each one shows");
        command
            .add_option_function<std::vector<std::string>>(
                "--check",
                [this](const std::vector<std::string> &names) {
                    // Every name is checked before any is stored, so one unknown name rejects the
                    // whole option and leaves the earlier selection untouched.
                    for (const std::string &name : names)
                        if (!nwhost::isValidationCheck(name))
                            throw CLI::ValidationError("no check named '" + name +
                                                       "' (see 'modhost validate --list')");
                    options.checks = names;
                },
                "run only this check (may be given more than once)")
            ->type_name("NAME")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        // The seed is drawn before parsing, so a given --seed overwrites it. Otherwise this fresh
        // value is printed in the report's header and the JSON, which lets the run be repeated.
        options.validation.seed = std::random_device{}();
        addSeed(command, options.validation.seed, "seed of the random checks (default: a fresh one, printed)");
        command
            .add_option_function<std::string>("--json", [this](const std::string &path) { options.jsonPath = path; },
                                              "also write the results as JSON; \"-\" writes the JSON to standard "
                                              "output and the report to standard error")
            ->type_name("FILE");
        addTimeout(command, options.callLimitSeconds, options.callLimitText,
                   "a call into the module, or the load of the library, that has not returned within SECONDS hangs "
                   "(default 5; 0: no limit; at most 86400)");
        command.add_flag("--strict", options.strict, "count warnings as failures");
        command.add_flag("--in-process", options.inProcess,
                         "run the checks in this process, one after another (for a debugger; a crash then ends the "
                         "run; nothing is shrunk)");
        addShrinkTime(command, options.shrinkSeconds);
        addChildLimits(command, options.limits);
        addAuthorValues(command, options.authorValues);
        command
            .add_option_function<std::vector<std::string>>(
                "--leave-out",
                [this](const std::vector<std::string> &texts) {
                    for (const std::string &text : texts)
                        options.hung.push_back(parseHung(text));
                },
                "leave out the calls into OPERATION (\"audio AUDIO_OP_OPEN\"), which hung in CHECK, as a replay does "
                "after a hang")
            ->type_name("OPERATION=CHECK")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        // A hidden flag: it makes this process the child side of a single check (runChild) instead
        // of a parent that runs and reports checks.
        hidden(command.add_flag("--child", options.child));
    }

    int run(std::ostream &out, std::ostream &err) override {
        // --list returns before any option is copied into the validation settings, so listing
        // needs none of them.
        if (options.list)
            return listChecks(out);
        options.validation.libraryPath = options.library;
        options.validation.values = nwhost::ValueDraws(options.authorValues.values);
        // The per-call limit is copied into the child limits, so a child process enforces the same
        // --timeout.
        options.limits.callSeconds = options.callLimitSeconds;
        // With no --check, every known check runs, in the order validationChecks gives.
        if (options.checks.empty())
            for (const nwhost::CheckInfo &check : nwhost::validationChecks())
                options.checks.emplace_back(check.name);
        if (options.child)
            return runChild(options);
        return validate(out, err);
    }

private:
    ValidateOptions options;

    int validate(std::ostream &out, std::ostream &err);
};

} // namespace

std::unique_ptr<Subcommand> validateCommand() { return std::make_unique<ValidateCommand>(); }

int ValidateCommand::validate(std::ostream &out, std::ostream &err) {
    // Found now, before any check runs: a run must not end unable to write its results.
    const JsonDestination json(options.jsonPath);

    // With "--json -" the JSON owns standard output, so the human report moves to standard error.
    std::ostream &report = json.toStandardOutput() ? err : out;
    std::vector<CheckReport> reports;
    std::vector<std::string> notRun;
    Totals tally;
    std::string unloadable; // why the library cannot be loaded
    for (const std::string &check : options.checks) {
        // Once a check has found the library unloadable or failed during its load, each remaining
        // check is only recorded as not run.
        if (!reports.empty() && (reports.back().result.libraryUnloadable || reports.back().loadFailed)) {
            notRun.push_back(check);
            continue;
        }
        const Clock::time_point start = Clock::now();
        // The timing covers the whole check, including the start of a child process when there is
        // one.
        CheckReport r = options.inProcess ? runHere(options, check) : runInChild(options, check);
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // A load failure counts as unloadable only on the first check. On a later check it is
        // reported like any result, and the test above then stops the rest. An unloadable check is
        // itself listed as not run.
        if (r.result.libraryUnloadable || (reports.empty() && r.loadFailed)) {
            // The loader's own word, once: there is nothing to replay.
            unloadable = r.result.details.empty() ? "cannot load " + options.library : r.result.details.front();
            notRun.push_back(check);
            reports.push_back(std::move(r));
            continue;
        }
        // The header is printed once, before the first check that loaded.
        if (reports.empty())
            report << "validating " << options.library << " (seed " << options.validation.seed << ")\n";
        // leftOut is taken before this check's own hang is appended below, so its replay leaves
        // out only the operations that hung earlier.
        r.leftOut = options.hung;
        // Strictness is applied before printing and counting, so a warning turned failure shows
        // and counts as a failure.
        applyStrictness(options, r.result);
        // Shrinking needs child processes, so an in-process run is never shrunk.
        if (!options.inProcess)
            shrinkRandomWalk(options, r);
        printReport(options, r, report);
        // Flushing after each check keeps the printed reports even if a later check ends this
        // process.
        report.flush();
        // Each later check leaves the hung operation out.
        if (r.hung)
            options.hung.push_back(*r.hung);
        ++tally.outcomes[static_cast<size_t>(r.result.outcome)];
        tally.warnings += r.result.warnings.size();
        ++tally.run;
        reports.push_back(std::move(r));
    }
    // Unloadable reports are dropped from the JSON checks; their names are already in notRun and
    // their message is in unloadable.
    std::erase_if(reports, [](const CheckReport &r) { return r.result.libraryUnloadable; });
    tally.notRun = notRun.size();
    // When the library cannot be loaded, no summary is printed; the loader's message reaches the
    // user through the error thrown below.
    if (unloadable.empty()) {
        if (!notRun.empty())
            report << "  the library cannot be loaded, so "
                   << plural(notRun.size(), "other check was", "other checks were") << " not run\n";
        report << tally.summary() << '\n';
        if (tally.warnings > 0 && !options.strict)
            report << "Warnings are what the headless host cannot judge; --strict makes them failures.\n";
    }
    // The JSON is written before either throw, so a failed run still leaves its results.
    json.write(jsonDocument(options, reports, notRun, tally, unloadable), out);
    if (!unloadable.empty())
        throw moduleError(unloadable);
    // Only failed, crashed or timed-out checks fail the run; warnings count only after --strict
    // has turned them into failures.
    if (tally.bad())
        throw moduleError("the module did not pass validation (seed " + std::to_string(options.validation.seed) + ")");
    return exitOk;
}

} // namespace modhost
