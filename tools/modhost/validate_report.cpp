// What modhost validate shows of its run: each check's report as text, the
// run's summary, and the JSON document.
#include "validate_parts.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "commands.h"
#include "json_document.h"
#include "run_command_line.h"
#include "shrinking.h"

namespace modhost::validating {

std::string plural(size_t count, const std::string &one, const std::string &many) {
    // plural(1, "check", "checks") gives "1 check", and plural(0, …) gives "0 checks".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

namespace {

// The one command that runs a check again, in this process, with its seed.
std::string replayCommand(const ValidateOptions &options, const CheckReport &report) {
    // A replay always runs the one check in process with the run's seed. The library path is
    // shell-quoted, while the check name is inserted as it is.
    std::string command = "modhost validate " + nwhost::shellWord(options.library) + " --check " + report.result.check +
                          " --seed " + std::to_string(options.validation.seed) + " --in-process";
    // The timeout is added only for a check that hung, using the text exactly as the user gave it.
    if (report.hung)
        command += " --timeout " + nwhost::shellWord(options.callLimitText);
    // The operations that had hung before this check are left out again, so the replay takes the
    // same path.
    for (const HungOperation &hung : report.leftOut)
        command += " --leave-out " + nwhost::shellWord(hung.operation + "=" + hung.check);
    // The author's --value and --dictionary arguments are passed on, each quoted, so the random
    // walk draws the same values.
    for (const std::string &argument : options.authorValues.arguments)
        command += " " + nwhost::shellWord(argument);
    return command;
}

std::vector<std::string> printableAll(const std::vector<std::string> &texts) {
    std::vector<std::string> shown;
    for (const std::string &text : texts)
        shown.push_back(nwhost::printable(text, true));
    return shown;
}

bool isBad(nwhost::Outcome outcome) {
    return outcome == nwhost::Outcome::Failed || outcome == nwhost::Outcome::Crashed ||
           outcome == nwhost::Outcome::TimedOut;
}

} // namespace

nlohmann::ordered_json jsonDocument(const ValidateOptions &options, const std::vector<CheckReport> &reports,
                                    const std::vector<std::string> &notRun, const Totals &tally,
                                    const std::string &error) {
    nlohmann::ordered_json checks = nlohmann::ordered_json::array();
    for (const CheckReport &r : reports) {
        // "shrunk" stays null unless shrinking produced a command.
        nlohmann::ordered_json shrunk = nullptr;
        if (!r.shrunkCommand.empty())
            shrunk = {{"steps", printableAll(stepTexts(r.shrunk))}, {"command", nwhost::printable(r.shrunkCommand)}};
        checks.push_back({{"name", r.result.check},
                          {"outcome", nwhost::outcomeName(r.result.outcome)},
                          {"seconds", std::round(r.seconds * 1000) / 1000},
                          {"details", printableAll(r.result.details)},
                          {"warnings", printableAll(r.result.warnings)},
                          {"step", textOrNull(nwhost::printable(r.step))},
                          {"lastCalls", printableAll(r.lastCalls)},
                          {"moduleOutput", printableAll(r.moduleOutput)},
                          {"moduleOutputBytes", r.outputBytes},
                          {"moduleOutputLines", r.outputLines},
                          {"replay", nwhost::printable(replayCommand(options, r))},
                          {"shrunk", shrunk}});
    }
    return {{"tool", std::string("modhost ") + MODHOST_VERSION},
            {"formatVersion", 1},
            {"library", nwhost::printable(options.library)},
            {"seed", options.validation.seed},
            {"strict", options.strict},
            {"error", textOrNull(nwhost::printable(error))},
            {"checks", checks},
            {"notRun", notRun},
            {"summary",
             {{"checks", tally.run + tally.notRun},
              {"passed", tally.of(nwhost::Outcome::Passed)},
              {"failed", tally.of(nwhost::Outcome::Failed)},
              {"crashed", tally.of(nwhost::Outcome::Crashed)},
              {"timedOut", tally.of(nwhost::Outcome::TimedOut)},
              {"skipped", tally.of(nwhost::Outcome::Skipped)},
              {"notRun", tally.notRun},
              {"warnings", tally.warnings},
              {"text", tally.summary()}}},
            {"passed", !tally.bad() && error.empty()}};
}

namespace {

void printLines(const std::vector<std::string> &lines, const std::string &indent, std::ostream &out) {
    // Each entry is split at its newlines and every line is indented on its own, so multi-line
    // details stay aligned; an empty entry prints nothing.
    for (const std::string &text : lines) {
        std::istringstream split(text);
        for (std::string line; std::getline(split, line);)
            out << indent << nwhost::printable(line) << '\n';
    }
}

std::string secondsText(double seconds) {
    char text[32];
    // Under ten seconds two decimals are shown ("3.14 s"), otherwise one ("12.3 s").
    std::snprintf(text, sizeof text, seconds < 10 ? "%.2f s" : "%.1f s", seconds);
    return text;
}

// "the module wrote 1.2 GB in 40,000 lines (20 lines a call)", where that is much.
std::string outputVolume(const CheckReport &report) {
    // Volume is mentioned only from 1,000,000 bytes or 10,000 lines on; either one is enough.
    if (report.outputBytes < 1000000 && report.outputLines < 10000)
        return {};
    std::string text = "the module wrote " + byteCount(report.outputBytes) + " in " +
                       groupedCount(report.outputLines) + (report.outputLines == 1 ? " line" : " lines");
    if (report.calls > 0)
        text += " (" + groupedCount(report.outputLines / report.calls) + " lines a call into it)";
    return text;
}

} // namespace

void printReport(const ValidateOptions &options, const CheckReport &report, std::ostream &out) {
    const nwhost::CheckResult &result = report.result;
    const std::string outcome = nwhost::outcomeName(result.outcome);
    // The outcome name is padded to 11 columns so that check names line up.
    out << "  " << outcome << std::string(11 - outcome.size(), ' ') << result.check << " ("
        << secondsText(report.seconds) << ")\n";
    printLines(result.details, "      ", out);
    if (!report.step.empty())
        out << "      during " << nwhost::printable(report.step) << '\n';
    if (!report.lastCalls.empty()) {
        out << "      last calls:\n";
        printLines(report.lastCalls, "        ", out);
    }
    if (!report.moduleOutput.empty()) {
        out << "      last lines on standard error:\n";
        printLines(report.moduleOutput, "        ", out);
    }
    if (const std::string volume = outputVolume(report); !volume.empty())
        out << "      " << volume << '\n';
    // A replay command is printed only for a failed, crashed or timed-out check.
    if (isBad(result.outcome))
        out << "      replay: " << nwhost::printable(replayCommand(options, report)) << '\n';
    if (!report.shrunkCommand.empty())
        out << "      shrunk: " << nwhost::printable(report.shrunkCommand) << '\n';
    for (const std::string &warning : result.warnings)
        out << "      warning: " << nwhost::printable(warning) << '\n';
}

// With --strict, what the host could not judge fails the check.
void applyStrictness(const ValidateOptions &options, nwhost::CheckResult &result) {
    // Without --strict, or with no warnings, the result is left as it is.
    if (!options.strict || result.warnings.empty())
        return;
    // Only Passed becomes Failed. Other outcomes are kept, but their warnings still move into the
    // details.
    if (result.outcome == nwhost::Outcome::Passed)
        result.outcome = nwhost::Outcome::Failed;
    for (const std::string &warning : result.warnings)
        result.details.push_back("warning, a failure under --strict: " + warning);
    // Clearing the warnings keeps the tally from also counting them as warnings.
    result.warnings.clear();
}

} // namespace modhost::validating
