// modhost run as its own program, its output read through a pipe: a module
// that crashes leaves every line printed before the crash, then modhost names
// the call it crashed in; one that hangs is stopped by --timeout, which names
// the call that did not return.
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


struct RunCase {
    const char *what;
    std::vector<std::string> args;
    ChildOutcome::Ending ending;
    int exitCode;   // when it exited
    Lines lastLines; // how the output ends
    const char *absent; // a line that must not be printed: the run stops where the module failed
};

void PrintTo(const RunCase &c, std::ostream *out) { *out << c.what; }

class ModhostRunProgram : public testing::TestWithParam<RunCase> {};

TEST_P(ModhostRunProgram, EndsWithTheCallTheModuleDidNotReturnFrom) {
    const RunCase &expected = GetParam();
    // Far beyond any --timeout given: a run that overstays it was not stopped by modhost.
    const ChildOutcome run = modhost::runProgram(MODHOST_PROGRAM, expected.args, 60);
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers a crash is theirs to report: they end the process
    // before modhost can name the call. What was written before must be there.
    if (expected.ending == ChildOutcome::Ending::Crashed) {
        const Lines all = lines(run.output);
        EXPECT_THAT(all, testing::Contains(expected.lastLines.front())) << run.output;
        EXPECT_THAT(all, testing::Not(testing::Contains(expected.absent))) << run.output;
        return;
    }
#endif
    ASSERT_EQ(run.ending, expected.ending) << run.description << "\n" << run.output;
    if (expected.ending == ChildOutcome::Ending::Exited) {
        EXPECT_EQ(run.exitCode, expected.exitCode) << run.output;
    }
    const Lines all = lines(run.output);
    ASSERT_GE(all.size(), expected.lastLines.size()) << run.output;
    EXPECT_THAT(Lines(all.end() - static_cast<long>(expected.lastLines.size()), all.end()),
                ElementsAreArray(expected.lastLines))
        << run.output;
    // The lines before the failure are all there: setup and the first step with its plugs.
    EXPECT_THAT(all, testing::Contains("== step 1: set Value=1"));
    EXPECT_THAT(all, testing::Contains("  1     Copy   DT_FLOAT  DIR_OUT    1"));
    EXPECT_THAT(all, testing::Not(testing::Contains(expected.absent)));
}

const auto crashed = ChildOutcome::Ending::Crashed;
const auto exited = ChildOutcome::Ending::Exited;

INSTANTIATE_TEST_SUITE_P(
    CrashesAndHangs, ModhostRunProgram,
    testing::Values(
        RunCase{"crash, traced",
                {"run", "--trace", broken("crash_on_value"), "set Value=1", "set Value=13", "set Value=2"},
                crashed,
                0,
{"== step 2: set Value=13", "-- calls", "  gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\"",
                 "    gui#1 <- GUI_HOST_GET_VALUE plug 0 \"Value\"", "    gui#1 <- GUI_HOST_GET_VALUE => 13 (0x41500000) written",
                 "modhost: error: the module crashed in gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\""},
                "== step 3: set Value=2"},
        RunCase{"crash, untraced",
                {"run", broken("crash_on_value"), "set Value=1", "set Value=13", "set Value=2"},
                crashed,
                0,
                {"== step 2: set Value=13", "modhost: error: the module crashed in gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\""},
                "== step 3: set Value=2"},
        RunCase{"hang, traced",
                {"run", broken("hang_on_value"), "--trace", "--timeout", "2", "set Value=1", "set Value=13",
                 "set Value=2"},
                exited,
                1,
{"== step 2: set Value=13", "-- calls", "  gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\"",
                 "    gui#1 <- GUI_HOST_GET_VALUE plug 0 \"Value\"", "    gui#1 <- GUI_HOST_GET_VALUE => 13 (0x41500000) written",
                 "modhost: error: the module hangs: gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\" did not return within 2 "
                 "seconds"},
                "== step 3: set Value=2"},
        RunCase{"hang, untraced",
                {"run", broken("hang_on_value"), "--timeout", "2", "set Value=1", "set Value=13", "set Value=2"},
                exited,
                1,
                {"== step 2: set Value=13",
                 "modhost: error: the module hangs: gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Value\" did not return within 2 "
                 "seconds"},
                "== step 3: set Value=2"},
        RunCase{"no fault, with a time limit",
                {"run", broken("hang_on_value"), "--timeout", "2", "set Value=1", "set Value=2"},
                exited,
                0,
                {"== 0 violations"},
                "modhost: error"}));

TEST(ModhostRunProgram, NamesTheCallThatHangsDuringSetup) {
    const ChildOutcome run = modhost::runProgram(MODHOST_PROGRAM, {"run", broken("hang_in_open"), "--timeout", "1.5"}, 60);
    ASSERT_EQ(run.ending, exited) << run.description << "\n" << run.output;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(lines(run.output),
                ElementsAre("== setup: open the audio object, initialise the GUI object, deliver its texts",
                            "modhost: error: the module hangs: audio#2 -> AUDIO_OP_OPEN did not return within 1.5 "
                            "seconds"));
}

TEST(ModhostRunProgram, RefusesAWrongTimeLimit) {
    for (const char *limit : {"0", "-1", "soon"}) {
        const ChildOutcome run = modhost::runProgram(MODHOST_PROGRAM, {"run", broken("hang_on_value"), "--timeout", limit}, 60);
        ASSERT_EQ(run.ending, exited) << run.description;
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_THAT(lines(run.output), ElementsAre(std::string("modhost: error: --timeout takes a number of seconds above 0, not '") + limit + "'"));
    }
}

} // namespace
