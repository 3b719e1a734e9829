// modhost against a hostile module, run as its own program: whatever the
// module does (exit, crash, hang, stop, kill its process group, forge
// records, leave helpers behind, hold the stderr lock, write without end),
// modhost gives an honest verdict within its time limits, survives, leaves
// nothing running, and every JSON document it writes parses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "output_lines.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using modhost::ChildOutcome;
using testing::HasSubstr;
using testing::Not;

namespace {

using nwtest::Lines;
using nwtest::lines;

void setEnvironment(const char *name, const std::string &value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

// This test process's id, which names its files in the shared temporary folder.
unsigned long ownProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// The misbehaviour the hostile module takes on in the processes modhost starts
// while this lives, and the file where it notes the processes it leaves: one
// of this test process's own, so that tests run side by side (another build's)
// see only their processes.
class Hostile {
public:
    explicit Hostile(const std::string &behaviour, std::vector<std::pair<const char *, std::string>> more = {})
        : pids(testing::TempDir() + "hostile_pids_" + std::to_string(ownProcessId()) + ".txt"),
          more(std::move(more)) {
        std::filesystem::remove(pids);
        setEnvironment("NW_HOSTILE", behaviour);
        setEnvironment("NW_HOSTILE_PIDS", pids);
        for (const auto &[name, value] : this->more)
            setEnvironment(name, value);
    }
    ~Hostile() {
        for (const char *name : {"NW_HOSTILE", "NW_HOSTILE_PIDS"})
            setEnvironment(name, "");
        for (const auto &entry : more)
            setEnvironment(entry.first, "");
        std::filesystem::remove(pids);
    }
    Hostile(const Hostile &) = delete;
    Hostile &operator=(const Hostile &) = delete;

    // The processes the module noted: every process that loaded it, and its helpers.
    std::vector<unsigned long> noted() const {
        std::ifstream file(pids);
        std::vector<unsigned long> ids;
        for (unsigned long id = 0; file >> id;)
            ids.push_back(id);
        return ids;
    }

private:
    std::string pids;
    std::vector<std::pair<const char *, std::string>> more;
};

// Whether a process still runs (a zombie waiting for its reaper does not).
bool running(unsigned long pid) {
#ifdef _WIN32
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return false;
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
#else
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
#endif
}

// Waits a little for what was ended to go.
bool goneSoon(unsigned long pid) {
    for (int tries = 0; tries < 50 && running(pid); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !running(pid);
}

struct Played {
    ChildOutcome outcome;
    std::string out;
    std::string err;
    double seconds = 0;
};

// modhost as its own program, given at most `limit` seconds: a verdict must come well within.
Played modhost(const std::vector<std::string> &args, double limit = 120) {
    struct Split : modhost::ChildOutputSink {
        void standardOutput(std::string_view chunk) override { out.append(chunk); }
        void standardError(std::string_view chunk) override { err.append(chunk); }
        std::string out;
        std::string err;
    } split;
    const auto start = std::chrono::steady_clock::now();
    Played played;
    played.outcome = modhost::runProgram(MODHOST_PROGRAM, args, limit, &split);
    played.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::erase(split.out, '\r');
    std::erase(split.err, '\r');
    played.out = std::move(split.out);
    played.err = std::move(split.err);
    return played;
}

const std::string library = HOSTILE_MODULE;

std::vector<std::string> withLibrary(std::vector<std::string> args) {
    std::replace(args.begin(), args.end(), std::string("LIB"), library);
    return args;
}

// One misbehaviour, one command: modhost's exit status, its last line on
// standard error, and how long it may take (the time limits given, with room
// for a slow machine; an emulated one is slow).
struct VerdictCase {
    const char *behaviour;
    std::vector<std::string> args; // "LIB" stands for the hostile module
    int exitCode;
    std::string lastError; // a regular expression for the whole line
    double seconds;
};

void PrintTo(const VerdictCase &c, std::ostream *out) {
    *out << c.behaviour;
    for (const std::string &arg : c.args)
        *out << " '" << arg << "'";
}

class HostileModule : public testing::TestWithParam<VerdictCase> {};

TEST_P(HostileModule, GetsAnHonestVerdictAndLeavesNothingRunning) {
    const VerdictCase &c = GetParam();
#ifdef _WIN32
    if (std::string(c.behaviour) == "kill-group-on-change")
        GTEST_SKIP() << "Windows has no process groups to kill; a job object holds the child";
#endif
    const Hostile hostile(c.behaviour);
    const Played played = modhost(withLibrary(c.args));
    ASSERT_EQ(played.outcome.ending, ChildOutcome::Ending::Exited)
        << played.outcome.description << "\n" << played.out << played.err;
    EXPECT_EQ(played.outcome.exitCode, c.exitCode) << played.out << played.err;
    const Lines errors = lines(played.err);
    ASSERT_FALSE(errors.empty()) << played.out;
    EXPECT_THAT(errors.back(), nwtest::matchesRegex(c.lastError)) << played.err;
    EXPECT_LT(played.seconds, c.seconds);
    // Nothing the module wrote reached modhost's own output as it was written.
    EXPECT_THAT(played.out, Not(HasSubstr("result\tpassed")));
    for (const unsigned long pid : hostile.noted())
        EXPECT_TRUE(goneSoon(pid)) << "process " << pid << " is still running";
}

// The call in progress is named where the process could still say it; an
// exit that runs no exit handler (_exit, ExitProcess) leaves the step.
const std::string inChange = "during step 1 \\(set Value=1\\)(, in gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\")?";
const std::string load = "during the load of .*hostile_module.*";

INSTANTIATE_TEST_SUITE_P(
    Run, HostileModule,
    testing::Values(
        VerdictCase{"exit-on-change", {"run", "LIB", "set Value=1"}, 1,
                    "modhost: error: the module ended the process \\(exit code 0\\) " + inChange, 30},
        VerdictCase{"quick-exit-on-change", {"run", "LIB", "set Value=1"}, 1,
                    "modhost: error: the module ended the process \\(exit code 0\\) " + inChange, 30},
        // Under the address sanitizer its own fault handler may come first.
        VerdictCase{"handler-exit-on-change", {"run", "LIB", "set Value=1"}, 1,
                    "modhost: error: the module (ended the process \\(exit code 0\\) " + inChange + "|crashed .*)", 30},
        VerdictCase{"forge-on-change", {"run", "LIB", "set Value=1"}, 1,
                    "modhost: error: the module ended the process \\(exit code 0\\) " + inChange, 30},
        VerdictCase{"kill-group-on-change", {"run", "LIB", "set Value=1"}, 1,
                    "modhost: error: the module crashed during step 1 \\(set Value=1\\): the process ended with "
                    "signal 9 .*",
                    30},
        VerdictCase{"stop-on-change", {"run", "LIB", "--timeout", "1", "set Value=1"}, 1,
                    "modhost: error: the module hangs: its process showed no sign of life for 4 seconds \\(stopped, "
                    "or blocked\\) during step 1 \\(set Value=1\\)",
                    30},
        VerdictCase{"lock-stderr-on-change", {"run", "LIB", "--timeout", "1", "set Value=1"}, 1,
                    "modhost: error: the module hangs: gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\" did not return "
                    "within 1 seconds",
                    30},
        // The run is over, the objects still closed under the time limit.
        VerdictCase{"hang-on-close", {"run", "LIB", "--timeout", "1", "set Value=1"}, 1,
                    "modhost: error: the module hangs: gui#1 -> GUI_OP_CLOSE did not return within 1 seconds", 30},
        VerdictCase{"exit-on-load", {"run", "LIB", "set Value=1"}, 1,
                    "modhost: error: the module ended the process \\(exit code 0\\) " + load, 30},
        VerdictCase{"crash-on-load", {"run", "LIB"}, 1, "modhost: error: the module crashed " + load + ": the .*",
                    30},
        VerdictCase{"hang-on-load", {"run", "LIB", "--timeout", "1"}, 1,
                    "modhost: error: the module hangs: the load of .*hostile_module.* did not return within 1 "
                    "seconds",
                    30}));

// In one process, for a debugger: an exit of the module still fails the run,
// named by an exit handler; a call that holds the stderr lock still ends by
// the time limit, which writes without stdio.
INSTANTIATE_TEST_SUITE_P(
    InProcess, HostileModule,
    testing::Values(VerdictCase{"exit-on-change", {"run", "LIB", "--in-process", "set Value=1"}, 1,
                                "modhost: error: the module ended the process in gui#1 -> GUI_OP_PLUG_CHANGED plug 0 "
                                "\"Value\"",
                                30},
                    VerdictCase{"lock-stderr-on-change", {"run", "LIB", "--in-process", "--timeout", "1", "set Value=1"},
                                1,
                                "modhost: error: the module hangs: gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\" did "
                                "not return within 1 seconds",
                                30}));

// info plays the module in a child too: a load that exits, crashes or hangs is named.
INSTANTIATE_TEST_SUITE_P(
    Info, HostileModule,
    testing::Values(VerdictCase{"exit-on-load", {"info", "LIB"}, 1,
                                "modhost: error: the module ended the process \\(exit code 0\\) " + load, 30},
                    VerdictCase{"crash-on-load", {"info", "LIB"}, 1,
                                "modhost: error: the module crashed " + load + ": the .*", 30},
                    VerdictCase{"hang-on-close", {"info", "LIB", "--timeout", "1"}, 1,
                                "modhost: error: the GUI object failed after its plugs were shown \\(see above\\)",
                                30},
                    VerdictCase{"hang-on-load", {"info", "LIB", "--timeout", "1"}, 1,
                                "modhost: error: the module hangs: the load of .*hostile_module.* did not return "
                                "within 1 seconds",
                                30}));

// validate: the check's verdict, and the run's; a load that fails ends the run after one check.
INSTANTIATE_TEST_SUITE_P(
    Validate, HostileModule,
    testing::Values(
        VerdictCase{"exit-on-change", {"validate", "LIB", "--check", "gui-plugs", "--seed", "1"}, 1,
                    "modhost: error: the module did not pass validation \\(seed 1\\)", 30},
        VerdictCase{"forge-on-change", {"validate", "LIB", "--check", "exports", "--check", "gui-plugs", "--seed", "1"},
                    1, "modhost: error: the module did not pass validation \\(seed 1\\)", 30},
        VerdictCase{"stop-on-change", {"validate", "LIB", "--check", "gui-plugs", "--timeout", "1", "--seed", "1"}, 1,
                    "modhost: error: the module did not pass validation \\(seed 1\\)", 30},
        VerdictCase{"hang-on-load", {"validate", "LIB", "--timeout", "1", "--seed", "1"}, 1,
                    "modhost: error: the module hangs: the load of .*hostile_module.* did not return within 1 "
                    "seconds",
                    30},
        VerdictCase{"exit-on-load", {"validate", "LIB", "--seed", "1"}, 1,
                    "modhost: error: the module ended the process \\(exit code 0\\) " + load, 30},
        VerdictCase{"exit-on-change", {"validate", "LIB", "--in-process", "--check", "gui-plugs", "--seed", "1"}, 1,
                    "modhost: error: the module ended the process in gui#1 -> GUI_OP_PLUG_CHANGED .*", 30}));

// fuzz: the exit is a failure, found and pinned to a run.
INSTANTIATE_TEST_SUITE_P(
    Fuzz, HostileModule,
    testing::Values(VerdictCase{"exit-on-change", {"fuzz", "LIB", "--runs", "5", "--seed", "1", "--shrink-time", "1"},
                                1, "modhost: error: the fuzzer found 1 failure, shown above", 60},
                    VerdictCase{"exit-on-load", {"fuzz", "LIB", "--runs", "5", "--seed", "1"}, 1,
                                "modhost: error: the fuzzer found 1 failure, shown above", 60}));

TEST(HostileModuleReports, ValidateNamesAnExitAndWritesNoJsonInOneProcess) {
    const Hostile hostile("exit-on-change");
    const std::string json = testing::TempDir() + "hostile_validate.json";
    std::filesystem::remove(json);
    const Played child = modhost({"validate", library, "--check", "gui-plugs", "--seed", "1", "--json", json});
    EXPECT_THAT(child.out, HasSubstr("  failed     gui-plugs ("));
    EXPECT_THAT(child.out, nwtest::containsRegex("\n      the module ended the process \\(exit code 0\\)"));
    EXPECT_EQ(nlohmann::json::parse(std::ifstream(json))["checks"][0]["outcome"], "failed");
    std::filesystem::remove(json);

    // A replay in one process ends where the module ends it: no document, rather than an empty one.
    const Played here = modhost({"validate", library, "--check", "gui-plugs", "--seed", "1", "--in-process", "--json", json});
    EXPECT_EQ(here.outcome.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(json));
}

TEST(HostileModuleReports, FuzzNamesTheExitAndItsRun) {
    const Hostile hostile("exit-on-change");
    const Played played = modhost({"fuzz", library, "--runs", "5", "--seed", "1", "--shrink-time", "10", "--json", "-"});
    const nlohmann::json document = nlohmann::json::parse(played.out);
    ASSERT_EQ(document["failures"].size(), 1u) << played.out;
    EXPECT_EQ(document["failures"][0]["outcome"], "exit");
    EXPECT_EQ(document["failures"][0]["detail"], "gui -> GUI_OP_PLUG_CHANGED");
    // Every run that sets a plug fails: the shortest is one step.
    EXPECT_EQ(document["failures"][0]["shrunk"]["steps"].size(), 1u);
    EXPECT_THAT(played.err, nwtest::containsRegex("== failure 1: exit in gui -> GUI_OP_PLUG_CHANGED \\(seed 1, run [0-9]+\\)"));
}

// A module's helper that holds the child's pipes open neither holds modhost
// nor outlives the child.
TEST(HostileModuleReports, HelpersEndWithTheirChild) {
    const Hostile hostile("helper-on-change");
    const Played played = modhost({"validate", library, "--check", "gui-plugs", "--seed", "1"});
    EXPECT_EQ(played.outcome.exitCode, 0) << played.out << played.err;
    EXPECT_LT(played.seconds, 30);
    const std::vector<unsigned long> pids = hostile.noted();
    EXPECT_GE(pids.size(), 2u); // the child, and at least one helper
    for (const unsigned long pid : pids)
        EXPECT_TRUE(goneSoon(pid)) << "process " << pid << " is still running";
}

// A child has its standard input, output and error, and the descriptor it
// writes its records to, whatever modhost itself was given.
TEST(HostileModuleReports, AChildInheritsNoOtherDescriptor) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux descriptors; on Windows the child's handles are named in PROC_THREAD_ATTRIBUTE_HANDLE_LIST";
#else
    const std::string list = testing::TempDir() + "hostile_descriptors.txt";
    const Hostile hostile("list-descriptors", {{"NW_HOSTILE_DESCRIPTORS", list}});
    // Given to modhost as a careless parent gives it: open, inheritable, high.
    const int given = dup2(open("/dev/null", O_RDONLY), 50);
    ASSERT_EQ(given, 50);
    const std::string command = std::string("'") + MODHOST_PROGRAM + "' info '" + library + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    close(given);
    EXPECT_EQ(status, 0);
    std::ifstream file(list);
    std::vector<int> open;
    for (int descriptor = 0; file >> descriptor;)
        open.push_back(descriptor);
    std::filesystem::remove(list);
    std::sort(open.begin(), open.end());
    EXPECT_THAT(open, testing::ElementsAre(0, 1, 2, 3));
#endif
}

// Ended from outside, modhost ends its children first.
TEST(HostileModuleReports, AnInterruptedModhostLeavesNoChild) {
#ifdef _WIN32
    GTEST_SKIP() << "no signals to send on Windows; there the job object of each child ends it with modhost";
#else
    const Hostile hostile("hang-on-change");
    Played played;
    std::thread validate([&] {
        played = modhost({"validate", library, "--check", "gui-plugs", "--timeout", "600", "--seed", "1"});
    });
    // The child notes itself as it loads the module; its parent is modhost.
    unsigned long child = 0;
    for (int tries = 0; tries < 300 && child == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<unsigned long> pids = hostile.noted();
        child = pids.empty() ? 0 : pids.front();
    }
    ASSERT_NE(child, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // into the plug change
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    ASSERT_GT(parent, 1);
    kill(parent, SIGTERM);
    validate.join();
    EXPECT_EQ(played.outcome.ending, ChildOutcome::Ending::Crashed) << played.outcome.description;
    EXPECT_TRUE(goneSoon(child));
#endif
}

// What the module writes is kept within bounds, and said when it is much.
TEST(HostileModuleReports, OutputIsBoundedAndItsVolumeShown) {
    {
        const Hostile hostile("chatter-on-change", {{"NW_HOSTILE_LINES", "20000"}});
        const Played played = modhost({"validate", library, "--check", "gui-plugs", "--seed", "1"});
        EXPECT_EQ(played.outcome.exitCode, 0) << played.out << played.err;
        EXPECT_THAT(played.out, nwtest::containsRegex("\n      the module wrote [0-9.]+ [kMG]B in [0-9,]+ lines "
                                                      "\\([0-9,]+ lines a call into it\\)\n"));
    }
    // A flood of 128 MB a change passes through a modhost of a few megabytes.
    // Under Wine in an emulated guest a change takes longer than the default
    // limit of 5 s to write it: the calls are given the time.
    const Hostile hostile("chatter-on-change", {{"NW_HOSTILE_LINES", "128"}, {"NW_HOSTILE_LINE_BYTES", "1000000"}});
    const Played played =
        modhost({"validate", library, "--check", "gui-plugs", "--seed", "1", "--timeout", "300", "--json", "-"});
    const nlohmann::json document = nlohmann::json::parse(played.out);
    EXPECT_EQ(document["checks"][0]["outcome"], "passed") << played.err;
    const uint64_t written = document["checks"][0]["moduleOutputBytes"];
    EXPECT_GE(written, 256000000u);
    // The largest of the processes waited for, modhost and its children among
    // them. Not under the address sanitizer, whose quarantine keeps up to
    // 256 MB of freed memory in any process that reads much.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(static_cast<uint64_t>(usage.ru_maxrss) * 1024, written / 2);
#endif
}

// A library file that is cut short: one line, whatever the loader makes of it.
TEST(HostileModuleReports, ATruncatedLibraryIsOneLine) {
    const std::string cut = testing::TempDir() + "truncated_module" MODULE_SUFFIX;
    std::filesystem::copy_file(FLOAT_DIVIDE_MODULE, cut, std::filesystem::copy_options::overwrite_existing);
    // Its headers whole, its segments cut off: the loader itself may fault.
    std::filesystem::resize_file(cut, 2000);
    for (const char *command : {"info", "run", "validate"}) {
        const Played played = modhost({command, cut});
        EXPECT_EQ(played.outcome.exitCode, 1) << command << played.out << played.err;
        const Lines errors = lines(played.err);
        ASSERT_FALSE(errors.empty()) << command;
        EXPECT_THAT(errors.back(), nwtest::matchesRegex("modhost: error: (cannot load|the module crashed during the "
                                                        "load of) .*truncated_module.*"))
            << command;
        EXPECT_THAT(played.out + played.err, Not(HasSubstr("replay")));
    }
    std::filesystem::remove(cut);
}

// Texts from the module and the file's own name reach JSON escaped, so it parses.
TEST(HostileModuleReports, FuzzJsonIsValidWhateverTheBytes) {
#ifdef _WIN32
    const std::string odd = testing::TempDir() + "odd name" MODULE_SUFFIX;
#else
    const std::string odd = testing::TempDir() + "odd\xff\x01name" MODULE_SUFFIX;
#endif
    std::filesystem::copy_file(FLOAT_DIVIDE_MODULE, odd, std::filesystem::copy_options::overwrite_existing);
    const Played played = modhost({"fuzz", odd, "--runs", "3", "--seed", "2", "--json", "-"});
    std::filesystem::remove(odd);
    EXPECT_EQ(played.outcome.exitCode, 0) << played.err;
    const nlohmann::json document = nlohmann::json::parse(played.out);
    EXPECT_EQ(document["formatVersion"], 1);
    EXPECT_EQ(document["runs"], 3);
    EXPECT_EQ(document["stepsPerRun"], 20);
    EXPECT_TRUE(document["actionsPerSecond"].is_number());
    EXPECT_EQ(document["passed"], true);
#ifndef _WIN32
    EXPECT_THAT(document["library"].get<std::string>(), HasSubstr("odd\\xFF\\x01name"));
#endif
    EXPECT_THAT(played.err, HasSubstr("== 3 runs, "));
}

} // namespace
