// modhost validate: runs the conformance checks against a module library,
// each in a child process with a time limit unless told otherwise.
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>

#include "child_process.h"
#include "commands.h"
#include "text_table.h"
#include "validator.h"

namespace modhost {

namespace {

struct ValidateOptions {
    std::string library;
    std::vector<std::string> checks;
    nwhost::ValidationOptions validation;
    std::string jsonFile;
    double timeoutSeconds = 120.0;
    bool inProcess = false;
    bool child = false; // run one check and report it on the last line, for a parent
    bool list = false;
};

// The line a child ends with, for its parent: "RESULT<TAB>outcome<TAB>detail".
constexpr std::string_view resultTag = "RESULT\t";

std::string escape(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else
            escaped += c;
    }
    return escaped;
}

std::string unescape(const std::string &text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        const char next = text[++i];
        plain += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return plain;
}

uint64_t parseSeed(const std::string &text) {
    try {
        size_t used = 0;
        const unsigned long long seed = std::stoull(text, &used, 0);
        if (used == text.size())
            return seed;
    } catch (const std::exception &) {
    }
    throw usageError("--seed takes a whole number, not '" + text + "'");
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
            options.jsonFile = operand();
        else if (arg == "--timeout")
            options.timeoutSeconds = parseTimeout(operand());
        else if (arg == "--in-process")
            options.inProcess = true;
        else if (arg == "--child")
            options.child = options.inProcess = true;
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
    if (options.checks.empty())
        for (const nwhost::CheckInfo &check : nwhost::validationChecks())
            options.checks.emplace_back(check.name);
    return options;
}

// The last lines of a child's output, to show what it said before it died.
std::string lastLines(const std::string &output, size_t count) {
    size_t start = output.size();
    for (size_t lines = 0; start > 0 && lines <= count;)
        if (output[--start] == '\n')
            ++lines;
    std::string tail = output.substr(start);
    while (!tail.empty() && (tail.front() == '\n' || tail.front() == ' '))
        tail.erase(tail.begin());
    while (!tail.empty() && tail.back() == '\n')
        tail.pop_back();
    return tail;
}

nwhost::CheckResult runInChild(const ValidateOptions &options, const std::string &check) {
    const ChildOutcome child = runProgram(
        currentProgram(),
        {"validate", options.library, "--check", check, "--seed", std::to_string(options.validation.seed), "--child"},
        options.timeoutSeconds);
    nwhost::CheckResult result{check, nwhost::Outcome::Crashed, {}};
    if (child.ending == ChildOutcome::Ending::TimedOut) {
        std::ostringstream detail;
        detail << "no answer within " << options.timeoutSeconds << " seconds: the module hangs";
        result.outcome = nwhost::Outcome::TimedOut;
        result.detail = detail.str();
        return result;
    }
    const size_t tag = child.output.rfind(resultTag);
    if (child.ending == ChildOutcome::Ending::Exited && tag != std::string::npos) {
        std::string line = child.output.substr(tag + resultTag.size());
        line = line.substr(0, line.find('\n'));
        if (!line.empty() && line.back() == '\r') // a Windows line end
            line.pop_back();
        const size_t tab = line.find('\t');
        const std::string outcome = line.substr(0, tab);
        result.detail = tab == std::string::npos ? "" : unescape(line.substr(tab + 1));
        for (nwhost::Outcome o : {nwhost::Outcome::Passed, nwhost::Outcome::Failed, nwhost::Outcome::Skipped})
            if (outcome == nwhost::outcomeName(o))
                result.outcome = o;
        return result;
    }
    result.detail = "the check's process ended with " + child.description;
    const std::string said = lastLines(child.output, 6);
    if (!said.empty())
        result.detail += "; its last words:\n" + said;
    return result;
}

std::string jsonString(const std::string &text) {
    std::string json = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c == '\n') {
            json += "\\n";
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else {
            json += static_cast<char>(c);
        }
    }
    return json + '"';
}

void writeJson(const ValidateOptions &options, const std::vector<nwhost::CheckResult> &results,
               const std::string &summary) {
    std::ofstream file(options.jsonFile);
    if (!file)
        throw moduleError("cannot write " + options.jsonFile);
    file << "{\n  \"library\": " << jsonString(options.library) << ",\n  \"seed\": " << options.validation.seed
         << ",\n  \"results\": [";
    for (size_t i = 0; i < results.size(); ++i)
        file << (i == 0 ? "\n" : ",\n") << "    {\"check\": " << jsonString(results[i].check)
             << ", \"outcome\": " << jsonString(nwhost::outcomeName(results[i].outcome))
             << ", \"detail\": " << jsonString(results[i].detail) << "}";
    file << "\n  ],\n  \"summary\": " << jsonString(summary) << "\n}\n";
}

void printDetail(const std::string &detail, std::ostream &out) {
    std::istringstream lines(detail);
    for (std::string line; std::getline(lines, line);)
        out << "      " << nwhost::printable(line) << '\n';
}

} // namespace

int validateCommand(const std::vector<std::string> &args, std::ostream &out) {
    for (const std::string &arg : args)
        if (arg == "-h" || arg == "--help") {
            printHelp("validate", out);
            return exitOk;
        }
    const ValidateOptions options = parse(args);
    if (options.list) {
        TextTable table({"check", "what it shows"});
        for (const nwhost::CheckInfo &check : nwhost::validationChecks()) {
            table.addRow({check.name, check.description});
            table.addRow({"", std::string("rules: ") + check.rules});
        }
        table.print(out, "");
        out << "The rules are written in the framework's headers, each as \"Rule <name>:\".\n";
        return exitOk;
    }
    if (options.child) {
        quietCrashes();
        const nwhost::CheckResult result = nwhost::runValidationCheck(options.checks.front(), options.validation);
        out << resultTag << nwhost::outcomeName(result.outcome) << '\t' << escape(result.detail) << '\n';
        return exitOk;
    }

    out << "validating " << options.library << " (seed " << options.validation.seed << ")\n";
    std::vector<nwhost::CheckResult> results;
    size_t counts[5] = {};
    for (const std::string &check : options.checks) {
        nwhost::CheckResult result = options.inProcess ? nwhost::runValidationCheck(check, options.validation)
                                                       : runInChild(options, check);
        const std::string outcome = nwhost::outcomeName(result.outcome);
        out << "  " << outcome << std::string(11 - outcome.size(), ' ') << check << '\n';
        printDetail(result.detail, out);
        out.flush();
        ++counts[static_cast<size_t>(result.outcome)];
        results.push_back(std::move(result));
    }
    std::ostringstream summary;
    summary << results.size() << " checks: " << counts[0] << " passed, " << counts[1] << " failed, " << counts[2]
            << " crashed, " << counts[3] << " timed out, " << counts[4] << " skipped";
    out << summary.str() << '\n';
    if (!options.jsonFile.empty())
        writeJson(options, results, summary.str());
    const bool bad = counts[static_cast<size_t>(nwhost::Outcome::Failed)] +
                         counts[static_cast<size_t>(nwhost::Outcome::Crashed)] +
                         counts[static_cast<size_t>(nwhost::Outcome::TimedOut)] >
                     0;
    if (bad)
        throw moduleError("the module did not pass validation (seed " + std::to_string(options.validation.seed) +
                          ")");
    return exitOk;
}

} // namespace modhost
