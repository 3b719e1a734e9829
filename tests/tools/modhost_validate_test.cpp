// modhost validate, run as its own program the way a module author runs it:
// every check passes on this project's modules, and each broken test module is
// reported by the right check, crashes and hangs included, with exit status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "output_lines.h"
#include "validator.h"

using modhost::ChildOutcome;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsSupersetOf;
using testing::Not;

namespace {

using nwtest::Lines;
using nwtest::lines;

// Runs the modhost program as a child process with the given arguments and a default limit of 600
// seconds. The tests assert that the child's ending is Exited before they read its exit code.
ChildOutcome modhost(const std::vector<std::string> &args, double timeoutSeconds = 600) {
    return modhost::runProgram(MODHOST_PROGRAM, args, timeoutSeconds);
}

// Builds the path from the fault name, so broken("hang_in_open") gives BROKEN_MODULES_DIR +
// "/broken_hang_in_open" + MODULE_SUFFIX.
std::string broken(const char *fault) {
    return std::string(BROKEN_MODULES_DIR) + "/broken_" + fault + MODULE_SUFFIX;
}

// Output lines come with "\r\n" on Windows.
std::string plain(std::string text) {
    // Every '\r' is erased, so expected texts can be written with "\n" alone and compared the same
    // way on every platform.
    std::erase(text, '\r');
    return text;
}


// A child's standard output and standard error, apart.
struct ChildOutputSplitter : modhost::ChildOutputSink {
    // The sink is handed chunks as the child writes them. Appending each one keeps out and err as
    // the two whole streams, in order.
    void standardOutput(std::string_view chunk) override { out.append(chunk); }
    void standardError(std::string_view chunk) override { err.append(chunk); }
    std::string out;
    std::string err;
};

// Each name is searched as "\n" + name + " ", so it must start a line of the listing and be
// followed by a space. That way a name inside another name does not count. The eleven names match
// the "11 checks" of a full run.
TEST(ModhostValidate, ListsEveryCheck) {
    const ChildOutcome run = modhost({"validate", "--list"});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 0);
    for (const char *check : {"exports", "properties", "make-module", "close", "unknown-opcodes", "pins",
                              "audio-lifecycle", "gui-plugs", "plug-reports", "random-walk", "cycles"})
        EXPECT_THAT(plain(run.output), HasSubstr("\n" + std::string(check) + " ")) << check;
}

// A fixed seed makes the run repeatable, and the seed must be echoed in the output. The summary
// must show all 11 checks passed.
TEST(ModhostValidate, PassesThisProjectsModulesInChildProcesses) {
    for (const char *library : {BOOL_TO_FLOAT_MODULE, FLOAT_DIVIDE_MODULE, INT_TO_LIST_MODULE}) {
        const ChildOutcome run = modhost({"validate", library, "--seed", "12345"});
        ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_THAT(plain(run.output), HasSubstr("(seed 12345)\n"));
        EXPECT_THAT(plain(run.output), HasSubstr("\n11 checks: 11 passed, 0 failed, 0 crashed, 0 timed out, 0 skipped\n"));
    }
}

// One row of the parameterized test: the fault part of the broken module's file name, the single
// check run on it, the outcome word it must get, and a piece of the detail text that must appear.
struct Fault {
    const char *fault;
    const char *check;
    const char *outcome;
    const char *detail;
};

// Each Fault row below runs as its own test through GetParam.
class BrokenModule : public testing::TestWithParam<Fault> {};

TEST_P(BrokenModule, IsReportedByTheRightCheckWithExitStatusOne) {
    const Fault &f = GetParam();
    // A two-second call limit keeps the hanging case short, and the hang's detail text below names
    // the same 2 seconds.
    const ChildOutcome run = modhost({"validate", broken(f.fault), "--check", f.check, "--timeout", "2", "--seed", "3"});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string output = plain(run.output);
    // An outcome line is two spaces, then the outcome padded with spaces to 11 characters, then
    // the check name and the " (" that opens its seconds. For example, "failed" (6 characters)
    // gets 5 spaces and "timed out" (9) gets 2.
    EXPECT_THAT(output, HasSubstr("  " + std::string(f.outcome) + std::string(11 - std::string(f.outcome).size(), ' ') +
                                  f.check + " ("));
    EXPECT_THAT(output, HasSubstr(f.detail));
    // With a single --check the summary says "1 check", singular.
    EXPECT_THAT(output, HasSubstr("\n1 check: "));
    EXPECT_THAT(output, HasSubstr("modhost: error: the module did not pass validation (seed 3)"));
}

// Each row pairs a broken module with the one check that must catch it. The hang row's detail must
// agree with --timeout 2 above.
INSTANTIATE_TEST_SUITE_P(
    EachFault, BrokenModule,
    testing::Values(
        // Under the sanitizers the crash is theirs to end: the process exits instead of dying of it.
        Fault{"crash_on_plug_change", "plug-reports", "crashed", "the module crashed: the "},
        Fault{"hang_in_open", "audio-lifecycle", "timed out",
              "the module hangs: audio#2 -> AUDIO_OP_OPEN did not return within 2 seconds"},
        Fault{"endless_chain", "plug-reports", "failed", "the notification chain does not end"},
        Fault{"record_magic", "make-module", "failed", "the GUI record has magic 0x4D50574E"},
        Fault{"properties_overrun", "properties", "failed", "relative to the record"}));

// Binary mode hands back the file's bytes as they are, '\r' included.
std::string readFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a check's report, from its outcome line to the next check's,
// the outcome line without the check's seconds.
Lines checkReport(const std::string &output, const std::string &check) {
    // An outcome line starts with exactly two spaces, not three, and holds " name (". The padding
    // before the name is what provides the leading space.
    Lines all = lines(output);
    auto first = std::find_if(all.begin(), all.end(), [&](const std::string &line) {
        return line.starts_with("  ") && !line.starts_with("   ") && line.find(" " + check + " (") != std::string::npos;
    });
    if (first != all.end()) {
        // The outcome line must end with its duration, as in " (0.25 s)". Erasing from the last "
        // (" turns "  passed     cycles (0.25 s)" into "  passed     cycles", so tests can compare
        // it exactly.
        EXPECT_THAT(*first, nwtest::matchesRegex(".* \\([0-9]+\\.[0-9]+ s\\)"));
        first->erase(first->rfind(" ("));
    }
    // The report runs on over every line indented six spaces or more, which includes the
    // eight-space entries under "last calls:". When the check is not found, both ends are
    // all.end(), so the result is empty, and the callers assert that it is not.
    auto last = std::find_if(first == all.end() ? first : first + 1, all.end(), [](const std::string &line) {
        return !line.starts_with("      ");
    });
    return Lines(first, last);
}

// With --shrink-time 0 nothing is shrunk. The report then ends with the replay line, not with a
// "shrunk:" line as in the next test.
TEST(ModhostValidate, ACrashIsReportedWithItsStepLastCallsWordsAndReplay) {
    const std::string library = broken("crash_on_message");
    const ChildOutcome run =
        modhost({"validate", library, "--check", "random-walk", "--seed", "5", "--shrink-time", "0"});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const Lines report = checkReport(plain(run.output), "random-walk");
    ASSERT_FALSE(report.empty()) << run.output;
    EXPECT_EQ(report.front(), "  crashed    random-walk");
    // The step it died in, with its input; the call it did not return from
    // last among the calls; what it said on its way; and how to replay it.
    EXPECT_THAT(report, Contains(nwtest::matchesRegex("      during step [0-9]+ \\(message xO\\)")));
    // Index 1 is the first detail line, straight after the outcome line.
    EXPECT_THAT(report.at(1), testing::StartsWith("      the module crashed: the "));
    const auto calls = std::find(report.begin(), report.end(), "      last calls:");
    const auto words = std::find(report.begin(), report.end(), "      last lines on standard error:");
    ASSERT_NE(calls, report.end()) << run.output;
    ASSERT_NE(words, report.end()) << run.output;
    // The entry just before the standard error heading is the last of the last calls. It must be
    // the audio message the module died in, with its text.
    EXPECT_EQ(*(words - 1), "        gui#1 -> GUI_OP_AUDIO_MESSAGE value 0 index 2 \"xO\"");
#if !defined(__SANITIZE_ADDRESS__) // where the sanitizer's report of the crash comes last
    EXPECT_THAT(Lines(words + 1, report.end()),
                IsSupersetOf(Lines{"        broken module: this goes to standard output",
                              "        broken module: cannot take the message \"xO\""}));
#endif
    // The replay repeats the check and the seed, and adds --in-process.
    EXPECT_EQ(report.back(), "      replay: modhost validate " + library + " --check random-walk --seed 5 --in-process");
    // The module's own words never mix into modhost's lines.
    EXPECT_THAT(lines(run.output), Not(Contains("broken module: this goes to standard output")));
}

// The random walk's crash above, shrunk from the dozens of actions it took to
// the one it died in, as a `modhost run` command line that crashes the same way.
TEST(ModhostValidate, ACrashedRandomWalkIsShrunkToARunCommandThatReplaysIt) {
    // The file is removed first, so a file left over from an earlier run cannot satisfy the parse
    // below.
    const std::string json = testing::TempDir() + "validate_shrunk.json";
    std::remove(json.c_str());
    const std::string library = broken("crash_on_message");
    const ChildOutcome run = modhost(
        {"validate", library, "--check", "random-walk", "--seed", "5", "--timeout", "4", "--json", json});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const Lines report = checkReport(plain(run.output), "random-walk");
    ASSERT_FALSE(report.empty()) << run.output;
    EXPECT_EQ(report.front(), "  crashed    random-walk");
    EXPECT_THAT(report, Contains(nwtest::matchesRegex("      during step [0-9]+ \\(message xO\\)")));
    EXPECT_EQ(report.back(), "      shrunk: modhost run " + library + " --timeout 4 'message xO'");
    // The JSON report carries the same shrink: a steps array of one action, and the command text
    // printed above.
    const nlohmann::json shrunk = nlohmann::json::parse(readFile(json))["checks"][0]["shrunk"];
    EXPECT_EQ(shrunk["steps"], nlohmann::json::array({"message xO"}));
    EXPECT_EQ(shrunk["command"], "modhost run " + library + " --timeout 4 'message xO'");
    std::remove(json.c_str());

    // modhost survives the crash: it played the module in a child.
    const ChildOutcome replay = modhost({"run", library, "--timeout", "4", "message xO"});
    // Here modhost exits with status 1 and reports the crash, which shows that it ran the module
    // in a child.
    EXPECT_EQ(replay.ending, ChildOutcome::Ending::Exited) << replay.description << replay.output;
    EXPECT_EQ(replay.exitCode, 1);
    EXPECT_THAT(replay.output, HasSubstr("modhost: error: the module crashed in gui#1 -> GUI_OP_AUDIO_MESSAGE"));
}

// A crash that only a sequence brings about, and a violation, each shrunk to
// the few steps that still fail as the walk did.
TEST(ModhostValidate, AFailedRandomWalkIsShrunkToTheStepsThatStillFail) {
    // Each case holds the fault, the expected outcome line, and the steps the shrink must reach.
    // Each step is single-quoted as one shell argument.
    const struct {
        const char *fault;
        const char *outcome;
        const char *steps;
    } cases[] = {
        {"crash_after_sequence", "  crashed    random-walk", "'set Value=-1' 'set Value=1' 'message O'"},
        {"endless_chain", "  failed     random-walk", "'list Value='"},
    };
    for (const auto &c : cases) {
        const std::string library = broken(c.fault);
        // Time enough to shrink to the end where each replay takes seconds (under Wine).
        const ChildOutcome run =
            modhost({"validate", library, "--check", "random-walk", "--seed", "3", "--shrink-time", "600"});
        ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        const Lines report = checkReport(plain(run.output), "random-walk");
        ASSERT_FALSE(report.empty()) << run.output;
        EXPECT_EQ(report.front(), c.outcome);
        // No --timeout was given, yet the shrunk command carries "--timeout 5", the same default
        // call limit that the hang test sees.
        EXPECT_EQ(report.back(), "      shrunk: modhost run " + library + " --timeout 5 " + c.steps);
    }
}

TEST(ModhostValidate, EachHangIsReportedOnceAndLaterChecksThatWouldEnterItAreSkipped) {
    // With the default options: each operation that hangs waits out one call's time limit, once.
    const std::string library = broken("hang_twice");
    // A 120-second limit for the whole child leaves room for two 5-second hangs plus the remaining
    // checks.
    const ChildOutcome run = modhost({"validate", library, "--seed", "1"}, 120);
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 1);
    const std::string output = plain(run.output);
    // Exactly two checks timed out: one for each hanging operation, not one for each check that
    // reaches it.
    EXPECT_THAT(output, HasSubstr(", 2 timed out, "));
    // Which check meets which hang first depends on the checks' order; each is
    // met once, named, and replayable.
    std::map<std::string, std::string> hungIn; // operation -> check
    // The loop takes the program's own list of checks, so every check's report is examined,
    // whatever their order.
    for (const nwhost::CheckInfo &info : nwhost::validationChecks()) {
        const Lines report = checkReport(output, info.name);
        ASSERT_FALSE(report.empty()) << info.name;
        if (report.front().starts_with("  timed out")) {
            // In a timed-out report, the first detail line names the hung call.
            const std::string &hang = report.at(1);
            ASSERT_THAT(hang, nwtest::matchesRegex("      the module hangs: (audio|gui)#[0-9]+ -> "
                                                    "(AUDIO_OP_OPEN|GUI_OP_PLUG_CHANGED plug 0 \"Value\") did not "
                                                    "return within 5 seconds"));
            // The two hanging operations are told apart by their opcode name.
            const std::string operation = hang.find("AUDIO_OP_OPEN") != std::string::npos ? "audio AUDIO_OP_OPEN"
                                                                                           : "gui GUI_OP_PLUG_CHANGED";
            // emplace returns false in .second when the operation is already mapped, that is, when
            // a second check also timed out on it.
            EXPECT_TRUE(hungIn.emplace(operation, info.name).second) << operation << " reported twice";
            // The call it did not return from is among its last calls.
            const auto calls = std::find(report.begin(), report.end(), "      last calls:");
            ASSERT_NE(calls, report.end()) << output;
            // The call entries are the eight-space lines after "last calls:". end is the first
            // line that is not one of them.
            const auto end = std::find_if(calls + 1, report.end(),
                                          [](const std::string &line) { return !line.starts_with("        "); });
            ASSERT_NE(end, calls + 1) << output;
            // The text after "hangs: " (7 characters) up to " did not return" is the call as the
            // trace writes it, for example "audio#2 -> AUDIO_OP_OPEN". It must appear among the
            // last calls.
            const size_t from = hang.find("hangs: ") + 7;
            EXPECT_THAT(Lines(calls + 1, end), Contains(HasSubstr(hang.substr(from, hang.find(" did not return") - from))));
            // StartsWith is used, so the replay line must begin with the check, the seed,
            // --in-process and the default --timeout 5.
            EXPECT_THAT(report.back(), testing::StartsWith("      replay: modhost validate " + library + " --check " +
                                                           info.name + " --seed 1 --in-process --timeout 5"));
        } else if (report.front().starts_with("  skipped")) {
            // A skipped check's report is exactly two lines: its outcome line, and one reason
            // naming the operation and the check it hung in.
            ASSERT_EQ(report.size(), 2u) << info.name;
            EXPECT_THAT(report[1], nwtest::matchesRegex("      it would call (audio AUDIO_OP_OPEN|gui "
                                                         "GUI_OP_PLUG_CHANGED), which did not return in the "
                                                         "[a-z-]+ check"));
        }
    }
    // Both operations were met, each in exactly one check.
    EXPECT_EQ(hungIn.size(), 2u) << output;
}

TEST(ModhostValidate, AnUnknownHostRequestIsAWarningThatStrictTurnsIntoAFailure) {
    const std::string library = broken("unknown_request");
    // Without --strict, the unknown request only warns, so the exit status is 0.
    const ChildOutcome lenient = modhost({"validate", library, "--check", "cycles", "--check", "gui-plugs", "--seed", "2"});
    ASSERT_EQ(lenient.ending, ChildOutcome::Ending::Exited) << lenient.description;
    EXPECT_EQ(lenient.exitCode, 0) << lenient.output;
    const std::string warning = "the headless host does not know GUI host opcode 5 and answered 0";
    // Once per check, however often it was seen.
    EXPECT_THAT(checkReport(plain(lenient.output), "cycles"),
                ElementsAre("  passed     cycles",
                            testing::AllOf(testing::StartsWith("      warning: cycle 0: " + warning),
                                           testing::EndsWith("(seen 2000 times)"))));
    // Two warnings, one per check, even though cycles alone met the request 2000 times.
    EXPECT_THAT(plain(lenient.output), HasSubstr("\n2 checks: 2 passed, 0 failed, 0 crashed, 0 timed out, 0 skipped; 2 warnings\n"));

    // The same module with --strict: the warning becomes the check's failure, and the exit status
    // becomes 1.
    const ChildOutcome strict = modhost({"validate", library, "--check", "gui-plugs", "--strict", "--seed", "2"});
    ASSERT_EQ(strict.ending, ChildOutcome::Ending::Exited) << strict.description;
    EXPECT_EQ(strict.exitCode, 1);
    // The failure's detail line starts with the marker that says a warning was turned into a
    // failure.
    EXPECT_THAT(plain(strict.output), nwtest::containsRegex("  failed     gui-plugs \\([0-9.]+ s\\)\n      warning, a failure under --strict: "));
    EXPECT_THAT(plain(strict.output), HasSubstr("\n1 check: 0 passed, 1 failed, "));
}

// One line naming the file and the reason: no check to read, nothing to replay.
TEST(ModhostValidate, ALibraryThatCannotBeLoadedIsOneLine) {
    const std::string json = testing::TempDir() + "validate_unloadable.json";
    // The path is string-literal concatenation, so MODULE_SUFFIX is joined on at compile time.
    const ChildOutcome run = modhost({"validate", "no/such/library" MODULE_SUFFIX, "--seed", "1", "--json", json});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 1);
    // ElementsAre with a single element requires the whole output to be exactly that one line.
    EXPECT_THAT(lines(run.output), ElementsAre("modhost: error: cannot load no/such/library" MODULE_SUFFIX ": no such file"));
    const nlohmann::json document = nlohmann::json::parse(readFile(json));
    std::remove(json.c_str());
    EXPECT_EQ(document["error"], "cannot load no/such/library" MODULE_SUFFIX ": no such file");
    // notRun names all 11 checks, since the library never loaded and no check ran.
    EXPECT_EQ(document["notRun"].size(), 11u);
    EXPECT_EQ(document["passed"], false);
}

TEST(ModhostValidate, TheRunGoesOnAfterACrashAndWritesJson) {
    const std::string json = testing::TempDir() + "validate.json";
    std::remove(json.c_str());
    const std::string library = broken("crash_on_plug_change");
    // The crash falls in the middle check. The run must still go on to cycles, which is how the
    // summary reaches 2 passed and 1 crashed.
    const ChildOutcome run = modhost(
        {"validate", library, "--check", "exports", "--check", "gui-plugs", "--check", "cycles", "--json", json, "--seed", "9"});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(plain(run.output), HasSubstr("\n3 checks: 2 passed, 0 failed, 1 crashed, 0 timed out, 0 skipped\n"));
    const nlohmann::json document = nlohmann::json::parse(readFile(json));
    std::remove(json.c_str());
    EXPECT_THAT(document["tool"].get<std::string>(), testing::StartsWith("modhost "));
    EXPECT_EQ(document["formatVersion"], 1);
    EXPECT_EQ(document["seed"], 9);
    // error is null when the library loaded, even though a check crashed.
    EXPECT_EQ(document["error"], nullptr);
    ASSERT_EQ(document["checks"].size(), 3u);
    const nlohmann::json &exports = document["checks"][0];
    EXPECT_EQ(exports["name"], "exports");
    EXPECT_EQ(exports["outcome"], "passed");
    EXPECT_TRUE(exports["seconds"].is_number());
    // Passing checks get a replay command too, in the same form as a crashed one.
    EXPECT_EQ(exports["replay"], "modhost validate " + library + " --check exports --seed 9 --in-process");
    const nlohmann::json &crash = document["checks"][1];
    EXPECT_EQ(crash["name"], "gui-plugs");
    EXPECT_EQ(crash["outcome"], "crashed");
    EXPECT_THAT(crash["details"][0].get<std::string>(), testing::StartsWith("the module crashed: the "));
    EXPECT_EQ(crash["replay"], "modhost validate " + library + " --check gui-plugs --seed 9 --in-process");
    // The last of lastCalls is the plug change the module crashed in.
    EXPECT_THAT(crash["lastCalls"].back().get<std::string>(), HasSubstr("-> GUI_OP_PLUG_CHANGED plug 0 \"Value\""));
    // The summary text is the printed summary line without its line end.
    EXPECT_EQ(document["summary"]["text"], "3 checks: 2 passed, 0 failed, 1 crashed, 0 timed out, 0 skipped");
    EXPECT_EQ(document["passed"], false);
}

TEST(ModhostValidate, WritesJsonToStandardOutputAndTheReportToStandardError) {
    ChildOutputSplitter split;
    // With --json "-", the JSON goes to standard output. Passing a sink separates the two streams,
    // so each can be checked alone.
    const ChildOutcome run = modhost::runProgram(
        MODHOST_PROGRAM, {"validate", FLOAT_DIVIDE_MODULE, "--check", "exports", "--json", "-", "--seed", "4"}, 600, &split);
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 0) << split.err;
    // The JSON is pretty-printed with a two-space indent, with "tool" as its first key.
    EXPECT_THAT(plain(split.out), testing::StartsWith("{\n  \"tool\": "));
    EXPECT_THAT(plain(split.out), HasSubstr("\"passed\": true\n}\n"));
    EXPECT_THAT(plain(split.err), HasSubstr("validating "));
    EXPECT_THAT(plain(split.err), HasSubstr("\n1 check: 1 passed, 0 failed, 0 crashed, 0 timed out, 0 skipped\n"));
}

TEST(ModhostValidate, RunsInProcessWhenAsked) {
    // --in-process runs the check inside modhost itself. On a passing module the outcome is the
    // same as in a child.
    const ChildOutcome run = modhost({"validate", FLOAT_DIVIDE_MODULE, "--in-process", "--check", "random-walk", "--seed", "4"});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(plain(run.output), HasSubstr("  passed     random-walk ("));
}

TEST(ModhostValidate, RefusesWrongOptionsBeforeAnyCheckRuns) {
    // Each case is a bad command line and a piece of its message. HasSubstr leaves the seed's
    // upper bound and the rest of each text unchecked.
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{"validate"}, "validate needs a library"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--check", "nothing"}, "no check named 'nothing'"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--seed", "x"}, "--seed takes a whole number from 0 to"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--seed", "-1"}, "--seed takes a whole number from 0 to"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--timeout", "-1"}, "--timeout takes a number of seconds from 0"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--timeout", "1e10"}, "--timeout takes a number of seconds from 0"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--shrink-time", "-1"}, "--shrink-time takes a number of seconds from 0"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--json", "no/such/folder/results.json"},
         "cannot write the JSON file no/such/folder/results.json"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const auto &[args, message] : cases) {
        const ChildOutcome run = modhost(args);
        ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
        // Status 2 marks a usage error. Status 1 is kept for a module that fails validation.
        EXPECT_EQ(run.exitCode, 2) << message;
        EXPECT_THAT(run.output, HasSubstr(message));
        // "validating" is never printed, so no check started before the refusal.
        EXPECT_THAT(run.output, Not(HasSubstr("validating")));
    }
}

} // namespace
