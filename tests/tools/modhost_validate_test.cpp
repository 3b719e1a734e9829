// modhost validate, run as its own program the way a module author runs it:
// every check passes on this project's modules, and each broken test module is
// reported by the right check, crashes and hangs included, with exit status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "child_process.h"

using modhost::ChildOutcome;
using testing::HasSubstr;
using testing::Not;

namespace {

ChildOutcome modhost(const std::vector<std::string> &args, double timeoutSeconds = 600) {
    return modhost::runProgram(MODHOST_PROGRAM, args, timeoutSeconds);
}

std::string broken(const char *fault) {
    return std::string(BROKEN_MODULES_DIR) + "/broken_" + fault + MODULE_SUFFIX;
}

// Output lines come with "\r\n" on Windows.
std::string plain(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(ModhostValidate, ListsEveryCheck) {
    const ChildOutcome run = modhost({"validate", "--list"});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 0);
    for (const char *check : {"exports", "properties", "make-module", "close", "unknown-opcodes", "pins",
                              "audio-lifecycle", "gui-plugs", "plug-reports", "random-walk", "cycles"})
        EXPECT_THAT(plain(run.output), HasSubstr("\n" + std::string(check) + " ")) << check;
}

TEST(ModhostValidate, PassesThisProjectsModulesInChildProcesses) {
    for (const char *library : {BOOL_TO_FLOAT_MODULE, FLOAT_DIVIDE_MODULE, INT_TO_LIST_MODULE}) {
        const ChildOutcome run = modhost({"validate", library, "--seed", "12345"});
        ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_THAT(plain(run.output), HasSubstr("(seed 12345)\n"));
        EXPECT_THAT(plain(run.output), HasSubstr("\n11 checks: 11 passed, 0 failed, 0 crashed, 0 timed out, 0 skipped\n"));
    }
}

struct Fault {
    const char *fault;
    const char *check;
    const char *outcome;
    const char *detail;
};

class BrokenModule : public testing::TestWithParam<Fault> {};

TEST_P(BrokenModule, IsReportedByTheRightCheckWithExitStatusOne) {
    const Fault &f = GetParam();
    const ChildOutcome run = modhost({"validate", broken(f.fault), "--check", f.check, "--timeout", "5", "--seed", "3"});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string output = plain(run.output);
    EXPECT_THAT(output, HasSubstr("  " + std::string(f.outcome) + std::string(11 - std::string(f.outcome).size(), ' ') +
                                  f.check + "\n"));
    EXPECT_THAT(output, HasSubstr(f.detail));
    EXPECT_THAT(output, HasSubstr("modhost: error: the module did not pass validation (seed 3)"));
}

INSTANTIATE_TEST_SUITE_P(
    EachFault, BrokenModule,
    testing::Values(Fault{"crash_on_plug_change", "plug-reports", "crashed", "the check's process ended with"},
                    Fault{"hang_in_open", "audio-lifecycle", "timed out", "no answer within 5 seconds: the module hangs"},
                    Fault{"endless_chain", "plug-reports", "failed", "the notification chain does not end"},
                    Fault{"record_magic", "make-module", "failed", "the GUI record has magic 0x4D50574E"},
                    Fault{"properties_overrun", "properties", "failed", "relative to the record"}));

TEST(ModhostValidate, TheRunGoesOnAfterACrashAndWritesJson) {
    const std::string json = testing::TempDir() + "validate.json";
    std::remove(json.c_str());
    const ChildOutcome run = modhost({"validate", broken("crash_on_plug_change"), "--check", "exports", "--check",
                                      "gui-plugs", "--check", "cycles", "--json", json, "--seed", "9"});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(plain(run.output), HasSubstr("\n3 checks: 2 passed, 0 failed, 1 crashed, 0 timed out, 0 skipped\n"));
    std::ifstream file(json);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_THAT(text.str(), HasSubstr("\"seed\": 9,"));
    EXPECT_THAT(text.str(), HasSubstr("{\"check\": \"exports\", \"outcome\": \"passed\", \"detail\": \"\"}"));
    EXPECT_THAT(text.str(), HasSubstr("{\"check\": \"gui-plugs\", \"outcome\": \"crashed\", \"detail\": \"the check's process ended with"));
    EXPECT_THAT(text.str(), HasSubstr("\"summary\": \"3 checks: 2 passed, 0 failed, 1 crashed, 0 timed out, 0 skipped\""));
}

TEST(ModhostValidate, RunsInProcessWhenAsked) {
    const ChildOutcome run = modhost({"validate", FLOAT_DIVIDE_MODULE, "--in-process", "--check", "random-walk", "--seed", "4"});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(plain(run.output), HasSubstr("  passed     random-walk\n"));
}

TEST(ModhostValidate, RefusesWrongOptions) {
    const std::pair<std::vector<std::string>, const char *> cases[] = {
        {{"validate"}, "validate needs a library"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--check", "nothing"}, "no check named 'nothing'"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--seed", "x"}, "--seed takes a whole number, not 'x'"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--timeout", "0"}, "--timeout takes a number of seconds above 0"},
        {{"validate", FLOAT_DIVIDE_MODULE, "--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const auto &[args, message] : cases) {
        const ChildOutcome run = modhost(args);
        ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
        EXPECT_EQ(run.exitCode, 2) << message;
        EXPECT_THAT(run.output, HasSubstr(message));
        EXPECT_THAT(run.output, Not(HasSubstr("validating")));
    }
}

} // namespace
