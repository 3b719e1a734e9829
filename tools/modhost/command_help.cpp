// What `modhost --help` and `modhost help SUBCOMMAND` print.
#include <ostream>
#include <string_view>

#include "commands.h"

namespace modhost {

namespace {

constexpr std::string_view overview = R"(usage: modhost <subcommand> [options] [arguments]

Loads a Nodeweave module library and drives it the way the host does. The
module plays in a child process of modhost's, with time, CPU and memory
limits, so whatever it does (crash, hang, exit, write without end) ends as a
verdict, never as the end of modhost.

Subcommands:
  info LIB [OPTIONS]        describe the module: properties, exports, pins,
                            and the GUI object's plugs
  run LIB [OPTIONS] STEP... [--record FILE | --expect FILE]
                            create the module's objects, apply the steps,
                            and show the plugs after each one; keep the
                            run's transcript, or compare it with one kept
  validate LIB [OPTIONS]    check the library against the module contract
  validate --list           list the checks
  fuzz LIB [OPTIONS]        play random sequences of host actions and shrink
                            each failure to a short run command line
  serve LIB [OPTIONS]       a panel in the browser: the plugs as controls,
                            the calls beside them, reloaded on a rebuild
  new NAME [DIR]            start a module project in DIR (default: NAME)
  help [SUBCOMMAND]         show this text, or a subcommand's

Options:
  -h, --help                show this text
  --version                 show the version

Exit status: 0 on success, 1 when the library cannot be loaded or the module
breaks the contract, 2 when the command line is wrong.
)";

constexpr std::string_view infoHelp = R"(usage: modhost info LIB [--timeout SECONDS] [--cpu-limit SECONDS]
                    [--memory-limit MIB]

Shows the module's name, identifier, about text, flags and SDK version, the
functions the library file exports (read from the file itself), the pins
its audio object describes, and the plugs its GUI object has once the host
has initialised it, with their values and lists.

The module is loaded and played in a child process, each call into it (and
its load) under a time limit, so a module that crashes, hangs or exits
cannot take info down: what was shown stands, and info says what happened,
in place of the GUI plugs when it happened there, and exits with status 1.

Options:
  --timeout SECONDS    time limit of the load and of each call into the
                       module (default 5; 0: no limit; at most 86400)
)";

constexpr std::string_view serveHelp = R"(usage: modhost serve LIB [--port N] [--listen ADDR] [--open] [--timeout SECONDS]
                     [--cpu-limit SECONDS] [--memory-limit MIB]

Starts a web server for a panel of the module and prints its address, which
carries a random token: the module's identity and pins, its GUI plugs as
controls, the calls between host and module as they are made, the steps
taken as one `modhost run` command line and as a transcript to save. The
module plays in a child process; a crash or a hang is shown with the command
that replays it, and the module can be restarted with the steps replayed.
When the library file changes (a rebuild), it is loaded again, the steps are
replayed, and the plugs that now differ are marked. It runs until ended
(Ctrl-C). Only x86-64 Linux builds have it; others exit with status 2.

Options:
  --port N             the port (default 0: any free port)
  --listen ADDR        the address to listen on (default 127.0.0.1: this
                       machine only)
  --open               open the address in the browser (xdg-open)
  --timeout SECONDS    time limit of the load and of each call into the
                       module (default 5; 0: no limit; at most 86400)
)";

constexpr std::string_view runHelp = R"(usage: modhost run LIB [--trace] [--timeout SECONDS] [--in-process]
                   [--cpu-limit SECONDS] [--memory-limit MIB]
                   [--record FILE | --expect FILE] STEP...
       modhost run LIB --shrink [--timeout SECONDS] STEP...

Creates the module's audio and GUI objects, opens the audio object,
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

Options:
  --trace              show every call between host and module, decoded, as
                       it is made
  --record FILE        write the run's transcript to FILE once the run is
                       complete (a run that stops early writes nothing)
  --expect FILE        compare the run's transcript with the one in FILE
  --timeout SECONDS    end the run, naming the call, when the load of the
                       library or a call into the module has not returned
                       within SECONDS (default 5; 0: no limit; at most 86400)
  --in-process         play the module in modhost's own process, for a
                       debugger: a crash then ends modhost, and an exit of the
                       module is named by an exit handler (one that bypasses
                       exit handlers cannot be seen)
  --shrink             show no plugs: tell whether the steps fail (crash, hang,
                       exit, violation) and, when they do, shrink them as fuzz
                       shrinks a run (for at most 30 seconds) and show the
                       shortest `modhost run` line that still fails; exit
                       status 1 when they fail, 0 when they do not
)";

constexpr std::string_view validateHelp = R"(usage: modhost validate LIB [--check NAME]... [--seed N] [--json FILE|-]
                        [--timeout SECONDS] [--strict] [--in-process]
                        [--shrink-time SECONDS] [--cpu-limit SECONDS]
                        [--memory-limit MIB] [--value N]... [--dictionary FILE]
       modhost validate --list

Runs conformance checks against a module library: its exports and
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
1.2 GB in 40,000 lines"). A request the headless host does not know is a warning: the real host
may answer it. Exit status 1 when any check failed, crashed or timed out (or,
with --strict, warned); 2 for a wrong command line, found before any check.

Options:
  --list             list the checks with what each one shows
  --check NAME       run only this check (may be given more than once)
  --seed N           seed of the random checks (default: a fresh one, printed)
  --json FILE        also write the results as JSON; "-" writes the JSON to
                     standard output and the report to standard error
  --timeout SECONDS  a call into the module, or the load of the library,
                     that has not returned within SECONDS hangs (default 5;
                     0: no limit; at most 86400)
  --strict           count warnings as failures
  --in-process       run the checks in this process, one after another (for a
                     debugger; a crash then ends the run; nothing is shrunk)
  --shrink-time SECONDS
                     shrink a random walk that crashed or failed for at most
                     SECONDS (default 30; 0: not shrunk)
  --leave-out OPERATION=CHECK
                     leave out the calls into OPERATION ("audio AUDIO_OP_OPEN"),
                     which hung in CHECK, as a replay does after a hang
)";

constexpr std::string_view newHelp = R"(usage: modhost new NAME [DIR]

Writes a module project into DIR (default: ./NAME), which must be new or
empty: a CMakeLists.txt that builds the module library NAME against the
installed SDK, NAME.cpp with a GUI object that computes one plug from
another, NAME.transcript, a README.md on building, testing and validating
it for Linux and for the host's 32-bit Windows, and a .gitignore. As it
stands it builds, and its tests pass: `modhost validate` on the library,
and a run compared with NAME.transcript.

NAME names the target, the library and the source file: letters, digits
and '_', not beginning with a digit.

Options:
  -h, --help   show this text

Exit status 2 when NAME is not such a name or DIR is not empty.
)";

constexpr std::string_view fuzzHelp = R"(usage: modhost fuzz LIB [--time SECONDS | --runs N] [--max-failures N] [--seed N]
                    [--steps N] [--timeout SECONDS] [--shrink-time SECONDS] [--json FILE|-]
                    [--cpu-limit SECONDS] [--memory-limit MIB]
                    [--value N]... [--dictionary FILE]

Plays random sequences of the steps of `modhost run` on the module: each run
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

Options:
  --time SECONDS         fuzz for this long (default 60)
  --runs N               play N runs instead
  --max-failures N       stop once N different failures are found (default:
                         go on for the time or the runs)
  --seed N               seed of the runs (default: a fresh one, printed)
  --steps N              actions a run (default 20)
  --timeout SECONDS      a call into the module that has not returned within
                         SECONDS hangs (default 5; 0: no limit; at most
                         86400); shrinking a hang waits this long for each
                         candidate
  --shrink-time SECONDS  time to shrink each failure (default 30)
  --json FILE            also write the counts and the failures, with their
                         shrunk command lines, as JSON; "-" writes the JSON to
                         standard output and the report to standard error
)";

} // namespace

bool printHelp(std::string_view subcommand, std::ostream &out) {
    // The options of every subcommand that plays a module in a child process.
    constexpr std::string_view limitsHelp =
        R"(  --cpu-limit SECONDS  CPU time of a child process (default 600; 0: no limit)
  --memory-limit MIB   address space of a child process (default 4096; 0: no
                       limit; builds with the address sanitizer and 32-bit
                       Linux builds set none, and refuse one)
  -h, --help           show this text
)";
    // The author's values, of the subcommands that draw random actions.
    constexpr std::string_view authorValuesHelp =
        R"(  --value N            a value to draw for plugs: an integer, a float or raw
                       bits 0x...; a text that is no number is given as a
                       list text or an audio message (may be given more
                       than once)
  --dictionary FILE    the values of a dictionary in libFuzzer's format, so
                       that one file serves this and a module's coverage
                       fuzzer: a line "TEXT" or NAME="TEXT", with \\, \" and
                       \xNN escapes, '#' begins a comment; integers and
                       floats are read from the text, and an entry of four
                       bytes that is no number is a word, first byte highest,
                       as the fuzzer reads one
)";
    if (subcommand.empty())
        out << overview;
    else if (subcommand == "info")
        out << infoHelp << limitsHelp;
    else if (subcommand == "run")
        out << runHelp << limitsHelp;
    else if (subcommand == "validate")
        out << validateHelp << authorValuesHelp << limitsHelp;
    else if (subcommand == "serve")
        out << serveHelp << limitsHelp;
    else if (subcommand == "new")
        out << newHelp;
    else if (subcommand == "fuzz")
        out << fuzzHelp << authorValuesHelp << limitsHelp;
    else
        return false;
    return true;
}

} // namespace modhost
