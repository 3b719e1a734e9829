// modhost validate: runs the conformance checks against a module library,
// each in a child process that streams what it does to this one, so that a
// crash, a hang or an exit of the module is reported with the calls and the
// step that led to it.
#include <chrono>
#include <random>
#include <stdexcept>
#include <utility>

#include "commands.h"
#include "json_document.h"
#include "text_table.h"
#include "validate_parts.h"

namespace modhost {

using namespace validating;

namespace {

using Clock = std::chrono::steady_clock;

uint64_t parseSeed(const std::string &text) {
    if (!text.empty() && text.front() != '-' && text.front() != '+') {
        try {
            size_t used = 0;
            const unsigned long long seed = std::stoull(text, &used, 0);
            if (used == text.size())
                return seed;
        } catch (const std::exception &) {
        }
    }
    throw usageError("--seed takes a whole number from 0 to 18446744073709551615, not '" + text + "'");
}

// "OPERATION=CHECK": an operation that hung in a check.
HungOperation parseHung(const std::string &text) {
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos)
        throw usageError("--leave-out takes OPERATION=CHECK, not '" + text + "'");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

ValidateOptions parse(const std::vector<std::string> &args) {
    ValidateOptions options;
    options.validation.seed = std::random_device{}();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        auto operand = [&]() -> const std::string & {
            if (i + 1 == args.size())
                throw usageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--list")
            options.list = true;
        else if (arg == "--check") {
            const std::string &name = operand();
            if (!nwhost::isValidationCheck(name))
                throw usageError("no check named '" + name + "' (see 'modhost validate --list')");
            options.checks.push_back(name);
        } else if (arg == "--seed")
            options.validation.seed = parseSeed(operand());
        else if (arg == "--json")
            options.jsonPath = operand();
        else if (arg == "--timeout") {
            options.callLimitText = operand();
            options.callLimitSeconds = parseTimeout(options.callLimitText);
        } else if (arg == "--strict")
            options.strict = true;
        else if (arg == "--shrink-time") {
            const std::string &text = operand();
            try {
                size_t used = 0;
                options.shrinkSeconds = std::stod(text, &used);
                if (used != text.size() || !(options.shrinkSeconds >= 0) || options.shrinkSeconds > longestLimitSeconds)
                    throw std::invalid_argument(text);
            } catch (const std::exception &) {
                throw usageError("--shrink-time takes a number of seconds from 0 to 86400 (a day), not '" + text +
                                 "'");
            }
        } else if (arg == "--in-process")
            options.inProcess = true;
        else if (arg == "--child")
            options.child = true;
        else if (arg == "--leave-out")
            options.hung.push_back(parseHung(operand()));
        else if (parseChildLimit(args, i, options.limits) || parseAuthorValue(args, i, options.authorValues))
            continue;
        else if (arg.starts_with('-'))
            throw usageError("validate: unknown option '" + arg + "'");
        else if (options.library.empty())
            options.library = arg;
        else
            throw usageError("validate takes one library, not also '" + arg + "'");
    }
    if (!options.list && options.library.empty())
        throw usageError("validate needs a library (see 'modhost validate --help')");
    options.validation.libraryPath = options.library;
    options.validation.values = nwhost::ValueDraws(options.authorValues.values);
    options.limits.callSeconds = options.callLimitSeconds;
    if (options.checks.empty())
        for (const nwhost::CheckInfo &check : nwhost::validationChecks())
            options.checks.emplace_back(check.name);
    return options;
}

int listChecks(std::ostream &out) {
    TextTable table({"check", "what it shows"});
    for (const nwhost::CheckInfo &check : nwhost::validationChecks()) {
        table.addRow({check.name, check.description});
        table.addRow({"", std::string("rules: ") + check.rules});
    }
    table.print(out, "");
    out << "The rules are written in the framework's headers, each as \"Rule <name>:\".\n";
    return exitOk;
}

} // namespace

int validateCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    for (const std::string &arg : args)
        if (arg == "-h" || arg == "--help") {
            printHelp("validate", out);
            return exitOk;
        }
    ValidateOptions options = parse(args);
    if (options.list)
        return listChecks(out);
    if (options.child)
        return runChild(options);
    // Found now, before any check runs: a run must not end unable to write its results.
    const JsonDestination json(options.jsonPath);

    std::ostream &report = json.toStandardOutput() ? err : out;
    std::vector<CheckReport> reports;
    std::vector<std::string> notRun;
    Totals tally;
    std::string unloadable; // why the library cannot be loaded
    for (const std::string &check : options.checks) {
        if (!reports.empty() && (reports.back().result.libraryUnloadable || reports.back().loadFailed)) {
            notRun.push_back(check);
            continue;
        }
        const Clock::time_point start = Clock::now();
        CheckReport r = options.inProcess ? runHere(options, check) : runInChild(options, check);
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (r.result.libraryUnloadable || (reports.empty() && r.loadFailed)) {
            // The loader's own word, once: there is nothing to replay.
            unloadable = r.result.details.empty() ? "cannot load " + options.library : r.result.details.front();
            notRun.push_back(check);
            reports.push_back(std::move(r));
            continue;
        }
        if (reports.empty())
            report << "validating " << options.library << " (seed " << options.validation.seed << ")\n";
        r.leftOut = options.hung;
        applyStrictness(options, r.result);
        if (!options.inProcess)
            shrinkRandomWalk(options, r);
        printReport(options, r, report);
        report.flush();
        if (r.hung)
            options.hung.push_back(*r.hung);
        ++tally.outcomes[static_cast<size_t>(r.result.outcome)];
        tally.warnings += r.result.warnings.size();
        ++tally.run;
        reports.push_back(std::move(r));
    }
    std::erase_if(reports, [](const CheckReport &r) { return r.result.libraryUnloadable; });
    tally.notRun = notRun.size();
    if (unloadable.empty()) {
        if (!notRun.empty())
            report << "  the library cannot be loaded, so "
                   << plural(notRun.size(), "other check was", "other checks were") << " not run\n";
        report << tally.summary() << '\n';
        if (tally.warnings > 0 && !options.strict)
            report << "Warnings are what the headless host cannot judge; --strict makes them failures.\n";
    }
    json.write(jsonDocument(options, reports, notRun, tally, unloadable), out);
    if (!unloadable.empty())
        throw moduleError(unloadable);
    if (tally.bad())
        throw moduleError("the module did not pass validation (seed " + std::to_string(options.validation.seed) + ")");
    return exitOk;
}

} // namespace modhost
