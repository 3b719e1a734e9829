/*
 * Registers on CLI11 apps the options that several modhost commands share, and words the usage
 * error for a command line CLI11 refused. Each public add function binds a caller's variable
 * through a lambda to a private helper. That helper adds a string option whose callback checks the
 * text during parsing, so a bad value throws CLI::ValidationError in the option's own words. The
 * bound variables are held by reference and must outlive the parse. usageMessage runs after
 * parsing fails: it checks arguments left over, then the error's type together with the options'
 * counts.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include "child_process.h"

namespace modhost {

namespace {

// The seconds in `text`, from 0 to a day (above 0 when `zeroMeans` is empty).
double secondsFrom(const std::string &option, const std::string &text, const std::string &zeroMeans) {
    // std::stod throws on text that is no number or is out of range; the catch turns that into the
    // same validation error as a number outside the range.
    try {
        size_t used = 0;
        const double seconds = std::stod(text, &used);
        // Requiring `used == text.size()` rejects trailing text: "5s" stops after 1 of 2
        // characters. "0" passes only when zeroMeans names what 0 means, and 86400.5 fails.
        if (used == text.size() && (zeroMeans.empty() ? seconds > 0 : seconds >= 0) && seconds <= longestLimitSeconds)
            return seconds;
    } catch (const std::exception &) {
    }
    // For --timeout given "x" this reads "--timeout takes a number of seconds from 0 (no limit) to
    // 86400 (a day), not 'x'".
    throw CLI::ValidationError(option + " takes a number of seconds " +
                               (zeroMeans.empty() ? "above 0, up to" : "from 0 (" + zeroMeans + ") to") +
                               " 86400 (a day), not '" + text + "'");
}

// The whole number in `text`, in decimal, at least `least` (0 or 1).
uint64_t wholeNumber(const std::string &option, const std::string &text, uint64_t least) {
    // Allowing digits only rejects an empty text, spaces, "+5" and "-1", which std::stoull would
    // otherwise accept and, for "-1", wrap to the largest value.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        try {
            // Text above 18446744073709551615 makes stoull throw out_of_range, which ends in the
            // validation error below.
            const unsigned long long number = std::stoull(text);
            if (number >= least)
                return number;
        } catch (const std::exception &) {
        }
    }
    throw CLI::ValidationError(option + " takes a whole number " +
                               (least > 0 ? std::string("above 0") : "from 0 to 18446744073709551615") + ", not '" +
                               text + "'");
}

// " (see 'modhost COMMAND --help')"
std::string seeHelp(const CLI::App &command) {
    // Only the root app has no parent, so its hint names no subcommand.
    return command.get_parent() == nullptr ? " (see 'modhost --help')"
                                           : " (see 'modhost " + command.get_name() + " --help')";
}

// The positional arguments of `command`: options with no dash name, such as LIB.
std::vector<const CLI::Option *> positionals(const CLI::App &command) {
    return command.get_options([](const CLI::Option *option) { return option->get_positional(); });
}

// An argument no option or argument of `command` took: an unknown option, or
// one argument more than it takes.
std::string unexpected(const CLI::App &command, const std::vector<std::string> &left) {
    const std::string name = command.get_name();
    const bool root = command.get_parent() == nullptr;
    // Any dash-led leftover is reported before extra positionals; a lone "-" is not taken for an
    // option.
    for (const std::string &arg : left)
        if (arg.size() > 1 && arg.front() == '-')
            return "unknown option '" + arg + "'" + (root ? "" : " for " + name) + seeHelp(command);
    // At the root, a leftover without a dash can only be a subcommand name CLI11 did not know.
    if (root)
        return "unknown subcommand '" + left.front() + "'" + seeHelp(command);
    const std::vector<const CLI::Option *> taken = positionals(command);
    // With one positional, the count adds what it took to what was left: LIB given "a.so b.so"
    // takes 1 and leaves 1, giving "... takes one library file, not 2".
    if (taken.size() == 1)
        return name + " takes " + (taken.front()->get_required() ? "one " : "at most one ") +
               taken.front()->get_description() + ", not " + std::to_string(taken.front()->count() + left.size());
    std::string what;
    // Builds "a X and a Y" from the descriptions, in the order get_options returns them.
    for (const CLI::Option *option : taken)
        what += (what.empty() ? "a " : " and a ") + option->get_description();
    return name + " takes " + what + ", no more" + seeHelp(command);
}

CLI::Option *addSeconds(CLI::App &command, const std::string &name, const std::string &zeroMeans,
                        const std::string &description, std::function<void(double, const std::string &)> take) {
    // The lambda copies name, zeroMeans and take because CLI11 keeps it after this call returns;
    // take also gets the text as given.
    const auto read = [name, zeroMeans, take](const std::string &text) { take(secondsFrom(name, text, zeroMeans), text); };
    return command.add_option_function<std::string>(name, read, description)->type_name("SECONDS");
}

CLI::Option *addCount(CLI::App &command, const std::string &name, uint64_t least, const std::string &valueName,
                      const std::string &description, std::function<void(uint64_t)> take) {
    const auto read = [name, least, take](const std::string &text) { take(wholeNumber(name, text, least)); };
    return command.add_option_function<std::string>(name, read, description)->type_name(valueName);
}

} // namespace

CLI::Option *addSeconds(CLI::App &command, const std::string &name, double &seconds, const std::string &zeroMeans,
                        const std::string &description, std::string *text) {
    // The text pointer is written only when given, so callers that need no text pass nullptr.
    return addSeconds(command, name, zeroMeans, description, [&seconds, text](double given, const std::string &as) {
        seconds = given;
        if (text != nullptr)
            *text = as;
    });
}

CLI::Option *addSeconds(CLI::App &command, const std::string &name, std::optional<double> &seconds,
                        const std::string &zeroMeans, const std::string &description) {
    return addSeconds(command, name, zeroMeans, description,
                      [&seconds](double given, const std::string &) { seconds = given; });
}

CLI::Option *addTimeout(CLI::App &command, double &seconds, std::string &text, const std::string &description) {
    // 0 is allowed and means no limit; the text as given goes to `text`.
    return addSeconds(command, "--timeout", seconds, "no limit", description, &text);
}

CLI::Option *addCount(CLI::App &command, const std::string &name, uint64_t &count, uint64_t least,
                      const std::string &valueName, const std::string &description) {
    return addCount(command, name, least, valueName, description, [&count](uint64_t given) { count = given; });
}

CLI::Option *addCount(CLI::App &command, const std::string &name, std::optional<uint64_t> &count, uint64_t least,
                      const std::string &valueName, const std::string &description) {
    return addCount(command, name, least, valueName, description, [&count](uint64_t given) { count = given; });
}

CLI::Option *addSeed(CLI::App &command, uint64_t &seed, const std::string &description) {
    // A least of 0 lets the seed be any 64-bit value, 0 included.
    return addCount(command, "--seed", seed, 0, "N", description);
}

CLI::Option *addShrinkTime(CLI::App &command, double &seconds) {
    return addSeconds(command, "--shrink-time", seconds, "no shrinking",
                      "shrink each failure for at most SECONDS (default 30; 0: no shrinking)");
}

void addChildLimits(CLI::App &command, ChildLimits &limits) {
    addSeconds(command, "--cpu-limit", limits.cpuSeconds, "no limit",
               "CPU time of a child process (default 600; 0: no limit)");
    // Parses MiB itself, since the address-space check and the shift to bytes are special to this
    // option.
    const auto memory = [&limits](const std::string &text) {
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
            // Only std::logic_error is caught: stoull's invalid_argument and out_of_range derive
            // from it. The ValidationError thrown below derives from std::runtime_error in CLI11,
            // so it passes through with its own words.
            try {
                const unsigned long long mib = std::stoull(text);
                // The cap of 2^30 MiB keeps `mib << 20` within 64 bits (2^50 bytes); the default
                // 4096 becomes 4294967296 bytes.
                if (mib <= (uint64_t(1) << 30)) {
                    // 0 is accepted even where no address-space limit can be set, since it asks
                    // for none.
                    if (mib > 0 && !addressSpaceLimited)
                        throw CLI::ValidationError(
                            "--memory-limit: this build sets no limit on a child's address space (the address "
                            "sanitizer reserves terabytes of it; a 32-bit Linux build may run under qemu-user, which "
                            "reserves it up front)");
                    limits.memoryBytes = mib << 20;
                    return;
                }
            } catch (const std::logic_error &) {
            }
        }
        throw CLI::ValidationError("--memory-limit takes a number of MiB, 0 (no limit) or more, not '" + text + "'");
    };
    command
        .add_option_function<std::string>("--memory-limit", memory,
                                          "address space of a child process (default 4096; 0: no limit; builds "
                                          "with the address sanitizer and 32-bit Linux builds set none, and refuse "
                                          "one)")
        ->type_name("MIB");
}

CLI::Option *addLibrary(CLI::App &command, std::string &library) {
    // The description names the argument in the usage errors about it.
    return command.add_option("LIB", library, "library file")->required();
}

// CLI11 leaves options in the empty group out of the help.
CLI::Option *hidden(CLI::Option *option) { return option->group(""); }

std::string usageMessage(const CLI::App &modhost, const CLI::ParseError &error, const std::vector<std::string> &args) {
    // get_subcommands lists the subcommands that parsing chose; the first is the command in use.
    const std::vector<CLI::App *> chosen = modhost.get_subcommands();
    const CLI::App &command = chosen.empty() ? modhost : *chosen.front();
    // modhost is checked first, so leftovers it kept are worded for the root. With no subcommand
    // chosen, both entries are modhost.
    for (const CLI::App *reader : {&modhost, &command})
        if (const std::vector<std::string> left = reader->remaining(); !left.empty())
            return unexpected(*reader, left);
    // A RequiredError with no subcommand chosen means modhost itself lacked one; otherwise it is
    // looked for among the command's required positionals that took nothing.
    if (dynamic_cast<const CLI::RequiredError *>(&error) != nullptr) {
        if (chosen.empty())
            return "no subcommand given" + seeHelp(command);
        for (const CLI::Option *option : positionals(command))
            if (option->get_required() && option->count() == 0)
                return command.get_name() + " needs a " + option->get_description() + seeHelp(command);
    }
    // A value is missing only at the end of the command line.
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&error) != nullptr && !args.empty() &&
        command.get_option_no_throw(args.back()) != nullptr)
        return args.back() + " needs a value";
    // Reports the first pair of options, one excluding the other, that were both given.
    if (dynamic_cast<const CLI::ExcludesError *>(&error) != nullptr)
        for (const CLI::Option *option : command.get_options())
            for (const CLI::Option *excluded : option->get_excludes())
                if (option->count() > 0 && excluded->count() > 0)
                    return option->get_name() + " and " + excluded->get_name() + " cannot be given together" +
                           seeHelp(command);
    // The option's own words about its value.
    return error.what();
}

} // namespace modhost
