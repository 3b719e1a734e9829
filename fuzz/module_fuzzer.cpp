// The driver of a module's coverage-guided fuzzer (nw_add_module_fuzzer):
// reads each input as a sequence of host actions (host_actions.h: plug
// values as raw 32-bit words, list texts, audio messages, events, opcodes,
// processing, objects closed and made again) and plays them on the module's
// sanitized copy in the headless host. A crash, a sanitizer's report, or a
// breach of the contract the host notes is a finding. With a misbehaving
// host (NW_FUZZ_MISBEHAVING_HOST), one byte in eight also turns the host's
// quirks on or off, in the ways a module must survive.
//
// `<module>_fuzz CRASH_FILE` replays no input: it shows the file's steps and
// hands them to `modhost run --shrink` on the module's ordinary library,
// which shows the shortest command line that still fails; where that library
// runs them without a fault, the fault shows only under a sanitizer, and this
// names it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host_actions.h"
#include "run_command_line.h"

extern char **environ;

namespace {

constexpr bool misbehavingHost = NW_FUZZ_MISBEHAVING_HOST != 0;
constexpr int mostSteps = 200;

std::unique_ptr<nwhost::Host> loadModule() {
    std::string error;
    std::unique_ptr<nwhost::Host> host = nwhost::Host::load(NW_FUZZ_MODULE, error);
    if (!host) {
        std::fprintf(stderr, "cannot load %s: %s\n", NW_FUZZ_MODULE, error.c_str());
        __builtin_trap();
    }
    host->reportDepthLimit = 64;
    return host;
}

// The host misbehaves on purpose, as `what` says, until it is told otherwise.
void misbehave(nwhost::Host &host, uint8_t what) {
    const intptr_t counts[] = {0, -1, 1, 2, 5, INT32_MAX, INT32_MIN};
    host.quirks.enumListCount = what % 8 == 7 ? std::nullopt : std::optional<intptr_t>(counts[what % 8 % 7]);
    host.quirks.enumListUnterminated = (what & 0x10) != 0;
    host.quirks.getValueWritesNothing = (what & 0x20) != 0;
    host.reportModuleWrites = (what & 0x40) == 0;
}

// The next step of the input: an action, or (with a misbehaving host) a
// change of the host's quirks, which is no action.
std::optional<nwhost::Action> nextStep(nwhost::Host &host, nwhost::ActionBytes &in,
                                       const std::vector<nwhost::Plug> &plugs) {
    if (misbehavingHost)
        if (const uint8_t what = in.byte(); what % 8 == 7) {
            misbehave(host, in.byte());
            return std::nullopt;
        }
    return nwhost::Action::fromBytes(in, plugs);
}

void play(nwhost::Host &host, nwhost::ActionBytes &in) {
    nwhost::Session session;
    std::tie(session.audio, session.gui) = host.createPair();
    if (session.audio == nullptr || session.gui == nullptr)
        return;
    nwhost::setUpSession(host, session);
    for (int step = 0; step < mostSteps && !in.empty(); ++step) {
        const std::optional<nwhost::Action> action = nextStep(host, in, session.gui->plugs());
        if (action && !action->perform(host, session))
            return;
        host.log().clear();
    }
    if (session.gui->isOpen())
        session.gui->close();
    if (session.audio->isOpen())
        session.audio->close();
}

// Runs a program, its standard error into `errorFile` if one is named; its exit status, or -1.
int runProgram(const std::vector<std::string> &args, const char *errorFile = nullptr) {
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errorFile != nullptr)
        posix_spawn_file_actions_addopen(&actions, 2, errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The sanitizer whose report a run of this program left, or what else ended it.
std::string sanitizerIn(const std::string &report) {
    const std::pair<const char *, const char *> reports[] = {
        {"ERROR: AddressSanitizer", "AddressSanitizer"},
        {"ERROR: LeakSanitizer", "LeakSanitizer"},
        {"runtime error:", "UndefinedBehaviorSanitizer"},
        {"ERROR: libFuzzer: timeout", "libFuzzer's time limit"},
        {"ERROR: libFuzzer: out-of-memory", "libFuzzer's memory limit"},
    };
    for (const auto &[mark, name] : reports)
        if (report.find(mark) != std::string::npos)
            return name;
    return {};
}

// The steps of a crash file, shown; then the shortest `modhost run` line
// that fails on the ordinary library, or the sanitizer that alone shows the fault.
int replay(const char *program, const char *crashFile) {
    std::ifstream file(crashFile, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The steps are read, not played: the plugs they name are those of a fresh session.
    std::unique_ptr<nwhost::Host> host = loadModule();
    nwhost::Session session;
    std::tie(session.audio, session.gui) = host->createPair();
    if (session.audio == nullptr || session.gui == nullptr) {
        std::fprintf(stderr, "the module did not give both objects\n");
        return 1;
    }
    nwhost::setUpSession(*host, session);
    nwhost::ActionBytes in(bytes.data(), bytes.size());
    std::vector<nwhost::Action> actions;
    int quirkSteps = 0;
    for (int step = 0; step < mostSteps && !in.empty(); ++step)
        if (const std::optional<nwhost::Action> action = nextStep(*host, in, session.gui->plugs()))
            actions.push_back(*action);
        else
            ++quirkSteps;
    std::vector<std::string> steps;
    for (const nwhost::Action &action : actions)
        steps.push_back(action.text());
    std::cout << crashFile << ": " << steps.size() << (steps.size() == 1 ? " step" : " steps") << '\n';
    for (size_t i = 0; i < steps.size(); ++i)
        std::cout << "  " << i + 1 << ". " << nwhost::printable(steps[i]) << '\n';
    if (quirkSteps > 0)
        std::cout << "and " << quirkSteps << " changes of the host's misbehaviour, which modhost run "
                  << "cannot make: the command below leaves them out\n";
    std::cout << "\nmodhost run --shrink on the ordinary library:\n";
    std::cout.flush();
    std::vector<std::string> args = {NW_FUZZ_MODHOST, "run", NW_FUZZ_LIBRARY, "--shrink", "--timeout", "5"};
    args.insert(args.end(), steps.begin(), steps.end());
    const int status = runProgram(args);
    if (status == 1)
        return 0;
    if (status != 0) {
        std::cout << "modhost could not run (exit status " << status << ")\n";
        return 1;
    }
    // The ordinary library survives the steps: play the file in this sanitized build.
    const std::string report = (std::filesystem::temp_directory_path() / "module_fuzzer_replay.txt").string();
    runProgram({"/proc/self/exe", "-runs=1", crashFile}, report.c_str());
    std::ifstream reportFile(report);
    const std::string text{std::istreambuf_iterator<char>(reportFile), std::istreambuf_iterator<char>()};
    std::filesystem::remove(report);
    const std::string sanitizer = sanitizerIn(text);
    const std::string line = nwhost::runCommandLine(NW_FUZZ_LIBRARY, "5", actions);
    if (sanitizer.empty()) {
        std::cout << "this sanitizer build plays the file without a fault too: the fault is not repeatable\n";
        return 1;
    }
    std::cout << "the fault shows only under " << sanitizer << ": in the sanitizer build, "
              << nwhost::shellWord(program) << " -runs=1 " << nwhost::shellWord(crashFile)
              << ", or with modhost on a build of the module with -fsanitize=address,undefined:\n"
              << line << '\n';
    return 0;
}

} // namespace

// libFuzzer's options that this driver sets unless they are given: compares
// count as progress by how close their operands come (which reaches exact
// values), and inputs of about 20 actions.
constexpr const char *defaultOptions[] = {"-use_value_profile=1", "-max_len=128"};

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // One argument, a file: a crash file to show, not an input to fuzz with.
    if (*argc == 2 && (*argv)[1][0] != '-' && std::filesystem::is_regular_file((*argv)[1]))
        std::exit(replay((*argv)[0], (*argv)[1]));
    static std::vector<char *> args(*argv, *argv + *argc);
    for (const char *option : defaultOptions) {
        const std::string_view name = std::string_view(option).substr(0, std::string_view(option).find('=') + 1);
        if (std::none_of(args.begin(), args.end(), [&](const char *arg) { return std::string_view(arg).starts_with(name); }))
            args.insert(args.begin() + 1, const_cast<char *>(option));
    }
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Kept loaded between inputs, so each input loads it cheaply and the
    // module's coverage counters stay mapped.
    static std::unique_ptr<nwhost::Host> keeper = loadModule();
    std::unique_ptr<nwhost::Host> host = loadModule();
    nwhost::ActionBytes in(data, size);
    play(*host, in);
    if (!host->violations().empty()) {
        for (size_t i = 0; i < host->violations().size(); ++i)
            std::fprintf(stderr, "%s: %s [%s]\n", NW_FUZZ_MODULE, host->violations()[i].c_str(),
                         host->violationCalls()[i].c_str());
        __builtin_trap();
    }
    return 0;
}
