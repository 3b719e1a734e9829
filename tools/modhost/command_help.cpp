// What `modhost --help`, `modhost COMMAND --help` and `modhost help COMMAND`
// print, made from the definitions of the commands: their usage lines from
// their arguments and options, then their text, their subcommands and their
// options with what each does.
#include <algorithm>
#include <sstream>

#include <CLI/CLI.hpp>

#include "command_line.h"

namespace modhost {

namespace {

// The limit wrap keeps to; a word that would pass it starts a new line, and a word longer than the
// whole width still stands alone on its line rather than being split.
constexpr size_t lineWidth = 79;

// `words` in lines of at most lineWidth columns (a longer word alone on its
// line), the first line begun by `first`, the others by `indent` spaces.
std::string wrap(const std::vector<std::string> &words, const std::string &first, size_t indent) {
    std::string text = first;
    // Counts only what follows the last newline in `first`, so a prefix that already ends a line
    // and pads the next one (as options() does for a long option) starts at that padding: "  --x
    // VALUE\n" plus 25 spaces gives column 25, not 37.
    size_t column = first.size() - (first.rfind('\n') == std::string::npos ? 0 : first.rfind('\n') + 1);
    // True at the start, even after a non-empty `first`: the first word follows `first` with no
    // space between, so callers end `first` with a space or padding themselves.
    bool lineEmpty = true;
    for (const std::string &word : words) {
        // The break test counts the space that would go before the word: at column 75 a 7-letter
        // word needs 75 + 1 + 7 = 83 > 79, so it goes to a new line at `indent`.
        if (!lineEmpty && column + 1 + word.size() > lineWidth) {
            text += '\n' + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        lineEmpty = false;
    }
    // Always one newline at the end; with no words the result is `first` followed by a newline.
    return text + '\n';
}

// Splits on any whitespace, so the description's own line breaks and runs of spaces are dropped,
// and wrap lays the words out again.
std::vector<std::string> wordsOf(const std::string &text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// An option whose group is empty is left out of both the usage lines and the option list; this is
// the test used for hiding.
bool shown(const CLI::Option *option) { return !option->get_group().empty(); }

// "--timeout" with its value: "--timeout SECONDS".
std::string withValue(const std::string &name, const CLI::Option *option) {
    // An option with no type name (a flag) is shown without a value word.
    return option->get_type_name().empty() ? name : name + " " + option->get_type_name();
}

// "--timeout SECONDS", "-h, --help".
std::string optionText(const CLI::Option *option) {
    std::string text;
    // Short names come before long names, each prefixed by its dashes and the names joined by ",
    // ".
    for (const std::string &name : option->get_snames())
        text += (text.empty() ? "-" : ", -") + name;
    for (const std::string &name : option->get_lnames())
        text += (text.empty() ? "--" : ", --") + name;
    return withValue(text, option);
}

// The last long name and its value: "--timeout SECONDS".
std::string optionUsage(const CLI::Option *option) {
    // Takes the last long name, so the option must have at least one long name; synopsis only
    // calls this for shown, non-positional options.
    return withValue("--" + option->get_lnames().back(), option);
}

bool repeats(const CLI::Option *option) {
    // An option that collects every occurrence gets "..." after its brackets in the synopsis.
    return option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
}

// The usage of a command as its definition makes it: the arguments it
// needs first, the options (two that exclude each other as one choice, and
// none that makes another form), then the arguments that take the rest.
std::vector<std::string> synopsis(const CLI::App &command, const std::vector<std::string> &otherForms) {
    // Any subcommand at all, hidden or not, gives this fixed three-word form instead of one built
    // from the options.
    if (!command.get_subcommands([](const CLI::App *) { return true; }).empty())
        return {"<subcommand>", "[options]", "[arguments]"};
    std::vector<std::string> words;
    const std::vector<const CLI::Option *> options = command.get_options();
    // Single-value positionals come first, in definition order: bare when required, bracketed when
    // not.
    for (const CLI::Option *option : options)
        if (option->get_positional() && option->get_items_expected_max() == 1)
            words.push_back(option->get_required() ? option->get_name() : "[" + option->get_name() + "]");
    std::vector<const CLI::Option *> done;
    // Every "--" word in the other forms marks its option as done, so an option shown on its own
    // usage line is not repeated in the main one. A word naming no option adds a null, which
    // matches no option in the find below.
    for (const std::string &form : otherForms)
        for (const std::string &word : wordsOf(form))
            if (word.starts_with("--"))
                done.push_back(command.get_option_no_throw(word));
    for (const CLI::Option *option : options) {
        // The help option is skipped here as well; it is listed only under Options.
        if (option->get_positional() || !shown(option) || option == command.get_help_ptr() ||
            std::find(done.begin(), done.end(), option) != done.end())
            continue;
        std::string word = "[" + optionUsage(option);
        // A pair is joined only when each option excludes the other. The partner goes into `done`,
        // so it is not listed again when the loop reaches it: "[--a X | --b Y]" appears once, led
        // by whichever comes first.
        for (const CLI::Option *other : option->get_excludes())
            if (shown(other) && std::ranges::count(other->get_excludes(), option) > 0) {
                word += " | " + optionUsage(other);
                done.push_back(other);
            }
        words.push_back(word + (repeats(option) ? "]..." : "]"));
    }
    // Positionals taking more than one value come last with "...", after all the options.
    for (const CLI::Option *option : options)
        if (option->get_positional() && option->get_items_expected_max() > 1)
            words.push_back(option->get_name() + "...");
    return words;
}

class HelpFormatter : public CLI::FormatterBase {
public:
    // Each string is one extra usage form, its words written after the command's name on a line of
    // its own.
    explicit HelpFormatter(std::vector<std::string> otherForms) : otherForms(std::move(otherForms)) {}

    // The usage lines of `command`, called `name`, each begun by `first` and
    // the lines they go on to by `indent` spaces.
    static std::string usage(const CLI::App &command, const std::string &name, const std::string &first,
                             size_t indent) {
        // The forms live in the command's own formatter; a command whose formatter is not a
        // HelpFormatter gets its synopsis alone.
        const auto *formatter = dynamic_cast<const HelpFormatter *>(command.get_formatter().get());
        const std::vector<std::string> forms = formatter != nullptr ? formatter->otherForms : std::vector<std::string>();
        std::string text = wrap(synopsis(command, forms), first + name + ' ', indent);
        for (const std::string &form : forms)
            text += wrap(wordsOf(form), std::string(first.size(), ' ') + name + ' ', indent);
        return text;
    }

    std::string make_help(const CLI::App *command, std::string name, CLI::AppFormatMode) const override {
        // The indent puts continuation lines under the first word after the name: for the name
        // "modhost run" it is 7 + 11 + 1 = 19.
        std::string text = usage(*command, name, "usage: ", std::string("usage: ").size() + name.size() + 1);
        if (!command->get_footer().empty())
            text += '\n' + command->get_footer();
        const std::vector<const CLI::App *> subcommands =
            command->get_subcommands([](const CLI::App *subcommand) { return !subcommand->get_group().empty(); });
        if (!subcommands.empty()) {
            text += "\nSubcommands:\n";
            for (const CLI::App *subcommand : subcommands) {
                // "  " plus the name plus a space is 3 + the name's length, so a synopsis that
                // wraps continues under its own first word.
                text += usage(*subcommand, subcommand->get_name(), "  ", 3 + subcommand->get_name().size());
                // Each description goes beneath its usage line, indented 4 and wrapped.
                text += wrap(wordsOf(subcommand->get_description()), "    ", 4);
            }
        }
        return text + options(*command);
    }

private:
    std::vector<std::string> otherForms;

    // "Options:" and each option the help shows with what it does, the help last.
    static std::string options(const CLI::App &command) {
        std::vector<const CLI::Option *> listed = command.get_options(
            [&](const CLI::Option *option) { return !option->get_positional() && shown(option); });
        // Moves help to the end while every other option keeps its definition order.
        std::stable_partition(listed.begin(), listed.end(),
                              [&](const CLI::Option *option) { return option != command.get_help_ptr(); });
        // Caps the description column: a long option text does not push every description to the
        // right.
        constexpr size_t widest = 21;
        size_t width = 0;
        for (const CLI::Option *option : listed)
            width = std::max(width, std::min(widest, optionText(option).size()));
        std::string text = "\nOptions:\n";
        // The descriptions start after two spaces of indent, the widest text kept and a gap of
        // two: with a capped width of 21 that is column 25.
        const size_t column = 2 + width + 2;
        for (const CLI::Option *option : listed) {
            std::string entry = "  " + optionText(option);
            // Only a text longer than the capped width gets here; its description starts on the
            // next line at the column, since wrap counts from after that newline.
            if (entry.size() + 2 > column)
                entry += "\n" + std::string(column, ' ');
            else
                entry.resize(column, ' ');
            // wrap starts at the column because of the padding, so the first word of the
            // description follows it directly.
            text += wrap(wordsOf(option->get_description()), entry, column);
        }
        return text;
    }
};

} // namespace

// The summary becomes the description, shown under the parent's Subcommands list, and the text
// becomes the footer printed after the usage lines; the formatter holds the command's other usage
// forms.
void defineHelp(CLI::App &command, const std::string &summary, const std::string &text,
                std::vector<std::string> otherForms) {
    command.description(summary);
    command.footer(text);
    command.formatter(std::make_shared<HelpFormatter>(std::move(otherForms)));
}

// Raw strings: a footer given to defineHelp is printed unwrapped, so each text carries its own
// line breaks and ends in a newline before the closing delimiter.
const char *const overviewText = R"(Loads a Nodeweave module library and drives it the way the host does. The
module plays in a child process of modhost's, with time, CPU and memory
limits, so whatever it does (crash, hang, exit, write without end) ends as a
verdict, never as the end of modhost.

Exit status: 0 on success, 1 when the library cannot be loaded or the module
breaks the contract, 2 when the command line is wrong.
)";

const char *const infoText = R"(Shows the module's name, identifier, about text, flags and SDK version, the
functions the library file exports (read from the file itself), the pins
its audio object describes, and the plugs its GUI object has once the host
has initialised it, with their values and lists.

The module is loaded and played in a child process, each call into it (and
its load) under a time limit, so a module that crashes, hangs or exits
cannot take info down: what was shown stands, and info says what happened,
in place of the GUI plugs when it happened there, and exits with status 1.
)";

// Within a raw string, \n, \r\n and \xNN stay as a backslash and letters, printed exactly as
// written; the step table keeps its columns only because the footer is not rewrapped.
const char *const runText = R"(Creates the module's audio and GUI objects, opens the audio object,
initialises the GUI object and delivers the audio object's texts to it. Then
applies each step in order. The plugs are shown at the start and after every
step, followed by any contract violations of the module the host saw, and
apart from them any misuse of the host itself; a run with violations exits
with status 1.

Steps (quote a step, or its operand, when a name holds spaces):
  set PLUG=VALUE     set a plug, as the user would; PLUG is a name or an index.
                     VALUE is read by the plug's datatype: a float (also nan,
                     inf, -0), an integer, true or false, an enumeration
                     item's text or number; any plug takes raw bits 0x7F800001
  list PLUG=TEXT     set a plug's enumeration list text ("Off,On", "range 0,9")
                     and report the plug changed
  message TEXT       hand the GUI object a text from its audio half
  process N          call the process routine N times, then deliver texts
  event TYPE [INT1 [INT2]]
                     hand the audio object an event (its ptr 0)
  opcode gui|audio OPCODE [INDEX [VALUE [OPT]]]
                     call a dispatcher; OPCODE a name (GUI_OP_12,
                     AUDIO_OP_GET_PIN_PROPERTIES) or a number, OPT a float or
                     raw bits. Closing and opening are not opcodes but
                     recreate; a text from the audio half is message
  recreate gui|audio close that object, make a new one and set it up again

The validator's random walk takes these same steps and names each one, so
the steps it took can be replayed with modhost run.

  e.g. modhost run float_divide.so "set Input 1=1" set "Input 2=4" "process 2"

The module plays in a child process that takes the steps one at a time;
modhost shows each line as soon as it is known. With --trace a call is shown
before it is made and again with its answer when it returns, so when the
module crashes or hangs the last line shows the call it did not return from.
A module that crashes, hangs, stops, or ends the process before the run is
complete (whatever exit status it gives) ends the run with a line on
standard error naming the step and the call, and exit status 1; an --expect
then fails too. Whatever the module itself prints goes to standard error,
apart from these lines, and texts from the module show control characters
and bytes from 0x80 up as \xNN.

The run's transcript is what --trace shows, every call and every plug table,
with what differs from run to run or from platform to platform left out: an
address is "<address>", a float shown with its bits is its bits alone
("opt 0x3F800000"), and so is a float plug's value. So a transcript recorded
on Linux holds for the Windows build of the module, and a 64-bit one for a
32-bit one. Its first line is "# modhost transcript 1", then one line per
line of the run, each ended by \n (\r\n is read too). With --expect, a run
that parts from the transcript shows the first line where it does: its
number in the file, the line expected and the line seen (or which one ended
early), and exits with status 1; a run that matches exits as it would
without --expect.
)";

const char *const validateText = R"(Runs conformance checks against a module library: its exports and
properties, the records it hands out, both dispatchers, its pin
descriptions, the audio and GUI objects' life cycles, plug-changed reports,
a seeded random walk, and thousands of create/close cycles. Each check runs
in a child process that streams its calls to modhost as it makes them, so a
module that crashes or hangs is reported with the step it was at, the last
calls between host and module, the last lines it wrote to standard error,
and the command that replays the check; the other checks still run. A module
that ends the check's process (whatever exit status it gives) fails the
check; one that stops it, or blocks it, hangs. A later check that would call
into an operation that hung is skipped, naming it. A library that cannot be
loaded (the loader refuses it, or its load crashes, hangs or exits) is one
line on standard error, and no check is reported.
A random walk that crashes or fails is shrunk as modhost fuzz shrinks a run,
its steps replayed with modhost run, for at most --shrink-time seconds
(default 30, 0: not shrunk); the shortest command line that still fails is
shown as "shrunk: modhost run ...".

The values the random walk give plugs are drawn the way an author thinks
of them: small integers (-16 to 256), powers of two and one either side,
each plug's current value and one either side, the positions and item values
of the lists in play (0, the count, one either side of it), float edge cases
(zeros, halves, ones, integers as floats, denormals, infinities, NaNs with
payloads), and uniformly random words, which keep a share. Lists are given
huge and degenerate texts too. --value and --dictionary add the author's own
values, drawn often, and one either side of each integer.

Each check ends passed, failed, crashed, timed out or skipped, with its
seconds and the detail that shows the fault; a finding that repeats is shown
once, with a count. A module that writes much is told so ("the module wrote
1.2 GB in 40,000 lines"). A request the headless host does not know is a
warning: the real host may answer it. Exit status 1 when any check failed,
crashed or timed out (or, with --strict, warned); 2 for a wrong command
line, found before any check.
)";

// The paragraph on drawn values appears word for word in validateText too; a change to how values
// are drawn concerns both texts.
const char *const fuzzText = R"(Plays random sequences of the steps of `modhost run` on the module: each run
is a fresh session and N random actions, seeded from the seed and the run's
number, played in child processes, many runs to a child, each announced as
it begins. A run fails when the module crashes, hangs, ends the process or
breaks the contract (warnings are no failure). Failures are told apart by
how the run ended, a violation by its text with the numbers taken out, a
crash, hang or exit by the operation of the call it happened in. A failing
run is played again alone for its steps.

Each new failure is shrunk: chunks of steps are dropped (halves, quarters,
... single steps), then values made simpler (smaller numbers, shorter
texts), each candidate replayed with `modhost run` in a child process and
kept while the same failure still happens. The shrunk sequence is printed
as one `modhost run` command line, quoted for a POSIX shell, with the seed
and run number of the run that found it. Every few seconds, and at the end,
the runs done, actions per second and failures found are shown.

The values the random actions give plugs are drawn the way an author thinks
of them: small integers (-16 to 256), powers of two and one either side,
each plug's current value and one either side, the positions and item values
of the lists in play (0, the count, one either side of it), float edge cases
(zeros, halves, ones, integers as floats, denormals, infinities, NaNs with
payloads), and uniformly random words, which keep a share. Lists are given
huge and degenerate texts too. --value and --dictionary add the author's own
values, drawn often, and one either side of each integer.

Exit status 0 when no run failed, 1 when one did, 2 for a wrong command line
(found before any run).
)";

// The rules stated here for NAME and DIR, and the exit status 2, describe checks made by the code
// that writes the project, not by this text.
const char *const newText = R"(Writes a module project into DIR (default: ./NAME), which must be new or
empty: a CMakeLists.txt that builds the module library NAME against the
installed SDK, NAME.cpp with a GUI object that computes one plug from
another, NAME.transcript, a README.md on building, testing and validating
it for Linux and for the host's 32-bit Windows, and a .gitignore. As it
stands it builds, and its tests pass: `modhost validate` on the library,
and a run compared with NAME.transcript.

NAME names the target, the library and the source file: letters, digits
and '_', not beginning with a digit.

Exit status 2 when NAME is not such a name or DIR is not empty.
)";

// Like the others, the text begins right after the raw string's opening, so the footer has no
// blank first line.
const char *const serveText = R"(Starts a web server for a panel of the module and prints its address, which
carries a random token: the module's identity and pins, its GUI plugs as
controls, the calls between host and module as they are made, the steps
taken as one `modhost run` command line and as a transcript to save. The
module plays in a child process; a crash or a hang is shown with the command
that replays it, and the module can be restarted with the steps replayed.
When the library file changes (a rebuild), it is loaded again, the steps are
replayed, and the plugs that now differ are marked. It runs until ended
(Ctrl-C). Only x86-64 Linux builds have it; others exit with status 2.
)";

} // namespace modhost
