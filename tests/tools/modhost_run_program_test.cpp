// modhost run as its own program, its output read through a pipe: a module
// that crashes leaves every line printed before the crash, then modhost, which
// played it in a child process, names the call it crashed in and exits with
// status 1; one that hangs is stopped by --timeout, which names the call that
// did not return.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "child_process.h"
#include "output_lines.h"

using modhost::ChildOutcome;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

using nwtest::Lines;
using nwtest::lines;

std::string broken(const char *fault) {
    return std::string(BROKEN_MODULES_DIR) + "/broken_" + fault + MODULE_SUFFIX;
}


// A child's standard output and standard error, apart.
struct Split : modhost::ChildOutputSink {
    void standardOutput(std::string_view chunk) override { out.append(chunk); }
    void standardError(std::string_view chunk) override { err.append(chunk); }
    std::string out;
    std::string err;
};

struct RunCase {
    const char *what;
    std::vector<std::string> args;
    int exitCode;
    Lines lastLines;   // how standard output ends
    std::string error; // the last line on standard error, or its start when ending in "..."
    const char *absent; // a line that must not be printed: the run stops where the module failed
};

void PrintTo(const RunCase &c, std::ostream *out) { *out << c.what; }

class ModhostRunProgram : public testing::TestWithParam<RunCase> {};

TEST_P(ModhostRunProgram, EndsWithTheCallTheModuleDidNotReturnFrom) {
    const RunCase &expected = GetParam();
    // Far beyond any --timeout given: a run that overstays it was not stopped by modhost.
    Split split;
    const ChildOutcome run = modhost::runProgram(MODHOST_PROGRAM, expected.args, 60, &split);
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description << "\n" << split.out << split.err;
    EXPECT_EQ(run.exitCode, expected.exitCode) << split.out << split.err;
    const Lines all = lines(split.out);
    ASSERT_GE(all.size(), expected.lastLines.size()) << split.out;
    EXPECT_THAT(Lines(all.end() - static_cast<long>(expected.lastLines.size()), all.end()),
                ElementsAreArray(expected.lastLines))
        << split.out;
    // The module's own words (a sanitizer's report among them) come before modhost's last one.
    const Lines errors = lines(split.err);
    if (expected.error.empty()) {
        EXPECT_THAT(errors, testing::IsEmpty());
    } else {
        ASSERT_FALSE(errors.empty());
        if (expected.error.ends_with("..."))
            EXPECT_THAT(errors.back(), testing::StartsWith(expected.error.substr(0, expected.error.size() - 3)));
        else
            EXPECT_EQ(errors.back(), expected.error) << split.err;
    }
    // The lines before the failure are all there: setup and the first step with its plugs.
    EXPECT_THAT(all, testing::Contains("== step 1: set Value=1"));
    EXPECT_THAT(all, testing::Contains("  1     Copy   DT_FLOAT  DIR_OUT    1"));
    EXPECT_THAT(all, testing::Not(testing::Contains(expected.absent)));
}

// The signal follows the call, or under the sanitizers their exit.
const std::string crashLine =
    "modhost: error: the module crashed in gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\": the ...";

INSTANTIATE_TEST_SUITE_P(
    CrashesAndHangs, ModhostRunProgram,
    testing::Values(
        RunCase{"crash, traced",
                {"run", "--trace", broken("crash_on_value"), "set Value=1", "set Value=13", "set Value=2"},
                1,
                {"== step 2: set Value=13", "-- calls", "  gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\"",
                 "    gui#1 <- GUI_HOST_GET_VALUE plug 0 \"Value\"", "    gui#1 <- GUI_HOST_GET_VALUE => 13 (0x41500000) written"},
                crashLine,
                "== step 3: set Value=2"},
        RunCase{"crash, untraced",
                {"run", broken("crash_on_value"), "set Value=1", "set Value=13", "set Value=2"},
                1,
                {"== step 2: set Value=13"},
                crashLine,
                "== step 3: set Value=2"},
        RunCase{"hang, traced",
                {"run", broken("hang_on_value"), "--trace", "--timeout", "2", "set Value=1", "set Value=13",
                 "set Value=2"},
                1,
                {"== step 2: set Value=13", "-- calls", "  gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\"",
                 "    gui#1 <- GUI_HOST_GET_VALUE plug 0 \"Value\"", "    gui#1 <- GUI_HOST_GET_VALUE => 13 (0x41500000) written"},
                "modhost: error: the module hangs: gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\" did not return within 2 "
                "seconds",
                "== step 3: set Value=2"},
        RunCase{"hang, untraced",
                {"run", broken("hang_on_value"), "--timeout", "2", "set Value=1", "set Value=13", "set Value=2"},
                1,
                {"== step 2: set Value=13"},
                "modhost: error: the module hangs: gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\" did not return within 2 "
                "seconds",
                "== step 3: set Value=2"},
        RunCase{"no fault, with a time limit",
                {"run", broken("hang_on_value"), "--timeout", "2", "set Value=1", "set Value=2"},
                0,
                {"== 0 violations"},
                "",
                "modhost: error"}));

TEST(ModhostRunProgram, NamesTheCallThatHangsDuringSetup) {
    const ChildOutcome run = modhost::runProgram(MODHOST_PROGRAM, {"run", broken("hang_in_open"), "--timeout", "1.5"}, 60);
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description << "\n" << run.output;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(lines(run.output),
                ElementsAre("== setup: open the audio object, initialise the GUI object, deliver its texts",
                            "modhost: error: the module hangs: audio#2 -> AUDIO_OP_OPEN did not return within 1.5 "
                            "seconds"));
}

// Above a day is refused, 1e10 too (it once overflowed the deadline); 0 is no limit.
TEST(ModhostRunProgram, RefusesAWrongTimeLimit) {
    for (const char *limit : {"-1", "soon", "nan", "86401", "1e10"}) {
        const ChildOutcome run = modhost::runProgram(MODHOST_PROGRAM, {"run", broken("hang_on_value"), "--timeout", limit}, 60);
        ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_THAT(lines(run.output), ElementsAre(std::string("modhost: error: --timeout takes a number of seconds from 0 "
                                                               "(no limit) to 86400 (a day), not '") + limit + "'"));
    }
    const ChildOutcome unlimited =
        modhost::runProgram(MODHOST_PROGRAM, {"run", broken("hang_on_value"), "--timeout", "0", "set Value=2"}, 60);
    EXPECT_EQ(unlimited.exitCode, 0) << unlimited.output;
}

// Without --timeout a call has 5 seconds: a test made of `modhost run` cannot hang.
TEST(ModhostRunProgram, HasATimeLimitByDefault) {
    const ChildOutcome run = modhost::runProgram(MODHOST_PROGRAM, {"run", broken("hang_on_value"), "set Value=13"}, 60);
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(lines(run.output).back(), "modhost: error: the module hangs: gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\" "
                                        "did not return within 5 seconds");
}

} // namespace
