/*
 * Parses modhost's command line with CLI11 and runs the subcommand it names, or prints the help or
 * version it asks for. runModhost wraps dispatch and turns each exception into an error line and
 * an exit code. The remaining functions are shared by the subcommands: they load a module, print
 * only the findings not yet shown, convert a child's closing record into an exit code or
 * exception, and remember which program to start as a child.
 */
#include "modhost_cli.h"

#include <CLI/CLI.hpp>

#include "child_channel.h"
#include "commands.h"
#include "module_records.h"

namespace modhost {

namespace {

// A function-local static holds the child program path. It is set by setChildProgram, or filled
// lazily from currentProgram on the first call to childProgram.
std::string &childProgramPath() {
    static std::string path;
    return path;
}

// Reads the command line into the subcommand it names, which runs; or prints
// the help or the version it asks for.
int dispatch(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    CLI::App modhost("", "modhost");
    // Inherited by the subcommands: a path beginning with '/' is no option,
    // and an option given twice keeps its last value.
    modhost.allow_windows_style_options(false);
    modhost.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    modhost.set_help_flag("-h,--help", "show this text");
    modhost.set_version_flag("--version",
                             "modhost " MODHOST_VERSION " (module SDK version " + std::to_string(MODULE_SDK_VERSION) + ")",
                             "show the version");
    modhost.require_subcommand(1);
    defineHelp(modhost, "", overviewText);
    std::vector<std::pair<const CLI::App *, std::unique_ptr<Subcommand>>> commands;
    // Each CLI11 subcommand is paired with its Subcommand object, so after parsing, the app that
    // was parsed finds the object that runs it.
    const auto add = [&](const char *name, std::unique_ptr<Subcommand> command) {
        CLI::App *app = modhost.add_subcommand(name);
        command->define(*app);
        commands.emplace_back(app, std::move(command));
    };
    add("info", infoCommand());
    add("run", runCommand());
    add("validate", validateCommand());
    add("fuzz", fuzzCommand());
    add("serve", serveCommand());
    add("new", newCommand());
    CLI::App *help = modhost.add_subcommand("help");
    std::string topic;
    help->add_option_function<std::string>(
        "SUBCOMMAND",
        [&](const std::string &name) {
            if (name == "help" ||
                modhost.get_subcommands([&](const CLI::App *command) { return command->get_name() == name; }).empty())
                throw CLI::ValidationError("no help for unknown subcommand '" + name + "'");
            topic = name;
        },
        "subcommand");
    defineHelp(*help, "show this text, or a subcommand's", "Shows this help of modhost's, or a subcommand's.\n");

    try {
        // CLI11's vector overload takes the arguments last first, hence the reversed copy.
        modhost.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp &) {
        out << modhost.help();
        return exitOk;
    } catch (const CLI::CallForVersion &version) {
        out << version.what() << '\n';
        return exitOk;
    } catch (const CLI::ParseError &error) {
        throw usageError(usageMessage(modhost, error, args));
    }
    if (help->parsed()) {
        // With no topic, prints the overview help; otherwise prints the named subcommand's own
        // help.
        out << (topic.empty() ? modhost.get_formatter()->make_help(&modhost, "modhost", CLI::AppFormatMode::Normal)
                              : modhost.get_subcommand(topic)->help("modhost"));
        return exitOk;
    }
    for (const auto &[app, command] : commands)
        if (app->parsed())
            return command->run(out, err);
    return exitUsageError; // not reached: CLI11 requires a subcommand
}

} // namespace

std::unique_ptr<nwhost::Host> loadModule(const std::string &path) {
    std::string error;
    std::unique_ptr<nwhost::Host> host = nwhost::Host::load(path, error);
    if (host == nullptr)
        throw moduleError(error);
    return host;
}

// Each count in printed marks how many findings of its kind were already shown, and advances as
// lines print. If printed.violations is 2 and the host now holds 3, only the third is printed, so
// repeated calls never show a finding twice.
void printFindings(const nwhost::Host &host, PrintedFindings &printed, std::ostream &out) {
    const auto print = [&out](const std::vector<std::string> &seen, size_t &count, const char *tag) {
        for (; count < seen.size(); ++count)
            out << "  !! " << tag << ": " << nwhost::printable(seen[count]) << '\n';
    };
    print(host.violations(), printed.violations, "violation");
    print(host.misuses(), printed.misuses, "host misuse");
    print(host.warnings(), printed.warnings, "warning");
}

void setChildProgram(const std::string &program) { childProgramPath() = program; }

const std::string &childProgram() {
    if (childProgramPath().empty())
        childProgramPath() = currentProgram();
    return childProgramPath();
}

// A child that did not close normally throws its description. A closing record with an error
// throws that error with the child's exit code. Otherwise the code is returned; a record without
// an exitCode gives exitModuleError.
int closingVerdict(const ChildVerdict &verdict) {
    if (verdict.kind != ChildVerdict::Kind::Closed)
        throw moduleError(verdict.describe());
    const int code = verdict.closing.value("exitCode", exitModuleError);
    const std::string error = bytesFromJson(verdict.closing.value("error", ""));
    if (!error.empty())
        throw CommandError(code, error);
    return code;
}

int verdict(size_t violations) {
    if (violations == 0)
        return exitOk;
    throw moduleError("the module broke the contract: " + std::to_string(violations) +
                      (violations == 1 ? " violation" : " violations") + ", shown above");
}

int runModhost(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    try {
        return dispatch(args, out, err);
    } catch (const CommandError &e) {
        // Flushing standard output first keeps the error line after everything already printed.
        out.flush();
        err << "modhost: error: " << nwhost::printable(e.what()) << '\n';
        return e.exitCode();
    } catch (const std::exception &e) {
        out.flush();
        err << "modhost: error: " << nwhost::printable(e.what()) << '\n';
        return exitModuleError;
    } catch (...) {
        out.flush();
        err << "modhost: error: unexpected failure\n";
        return exitModuleError;
    }
}

} // namespace modhost
