#include "modhost_cli.h"

#include "child_channel.h"
#include "commands.h"
#include "module_records.h"

namespace modhost {

namespace {

std::string &childProgramPath() {
    static std::string path;
    return path;
}

int dispatch(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    if (args.empty())
        throw usageError("no subcommand given (see 'modhost --help')");
    const std::string &first = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (first == "-h" || first == "--help") {
        printHelp("", out);
        return exitOk;
    }
    if (first == "--version") {
        out << "modhost " << MODHOST_VERSION << " (module SDK version " << MODULE_SDK_VERSION << ")\n";
        return exitOk;
    }
    if (first == "help") {
        if (rest.size() > 1)
            throw usageError("help takes at most one subcommand");
        if (!printHelp(rest.empty() ? "" : rest.front(), out))
            throw usageError("no help for unknown subcommand '" + rest.front() + "'");
        return exitOk;
    }
    if (first == "info")
        return infoCommand(rest, out, err);
    if (first == "run")
        return runCommand(rest, out, err);
    if (first == "validate")
        return validateCommand(rest, out, err);
    if (first == "new")
        return newCommand(rest, out);
    if (first == "fuzz")
        return fuzzCommand(rest, out, err);
    if (first == "serve")
        return serveCommand(rest, out, err);
    if (first.starts_with('-'))
        throw usageError("unknown option '" + first + "' (see 'modhost --help')");
    throw usageError("unknown subcommand '" + first + "' (see 'modhost --help')");
}

} // namespace

std::unique_ptr<nwhost::Host> loadModule(const std::string &path) {
    std::string error;
    std::unique_ptr<nwhost::Host> host = nwhost::Host::load(path, error);
    if (host == nullptr)
        throw moduleError(error);
    return host;
}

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

double parseTimeout(const std::string &text, const std::string &option) {
    try {
        size_t used = 0;
        const double seconds = std::stod(text, &used);
        if (used == text.size() && seconds >= 0 && seconds <= longestLimitSeconds)
            return seconds;
    } catch (const std::exception &) {
    }
    throw usageError(option + " takes a number of seconds from 0 (no limit) to 86400 (a day), not '" + text + "'");
}


bool parseChildLimit(const std::vector<std::string> &args, size_t &position, ChildLimits &limits) {
    const std::string &option = args[position];
    if (option != "--cpu-limit" && option != "--memory-limit")
        return false;
    if (++position == args.size())
        throw usageError(option + " needs a value");
    const std::string &text = args[position];
    if (option == "--cpu-limit") {
        limits.cpuSeconds = parseTimeout(text, option);
        return true;
    }
    try {
        size_t used = 0;
        const unsigned long long mib = std::stoull(text, &used);
        if (used == text.size() && !text.starts_with('-') && mib <= (uint64_t(1) << 30)) {
            if (mib > 0 && !addressSpaceLimited)
                throw usageError("--memory-limit: this build sets no limit on a child's address space (the "
                                 "address sanitizer reserves terabytes of it; a 32-bit Linux build may run under "
                                 "qemu-user, which reserves it up front)");
            limits.memoryBytes = mib << 20;
            return true;
        }
    } catch (const std::logic_error &) {
    }
    throw usageError("--memory-limit takes a number of MiB, 0 (no limit) or more, not '" + text + "'");
}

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
