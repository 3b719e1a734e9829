// Checked builds (nw_add_module's CHECKED), driven by modhost as its own
// program: each misuse of the plug accessor stops the module the moment it
// happens, with one line on standard error naming the plugs and the operation,
// and modhost reports a crash; a sound module built checked runs and validates
// exactly as its ordinary build does; an ordinary build holds none of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "child_process.h"
#include "output_lines.h"

using modhost::ChildOutcome;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

using nwtest::Lines;
using nwtest::lines;

std::string testModule(const std::string &name) {
    return std::string(TEST_MODULES_DIR) + "/" + name + MODULE_SUFFIX;
}

ChildOutcome runModhost(const std::vector<std::string> &args) {
    return modhost::runProgram(MODHOST_PROGRAM, args, 120);
}


struct MisuseCase {
    const char *fault;     // the test module checked_<fault>
    const char *report;    // the checked build's line
    const char *crashedIn; // the call modhost names, as its words begin
};

void PrintTo(const MisuseCase &c, std::ostream *out) { *out << c.fault; }

class CheckedBuildMisuse : public testing::TestWithParam<MisuseCase> {};

TEST_P(CheckedBuildMisuse, StopsTheModuleWithALineNamingThePlugsAndTheOperation) {
    const MisuseCase &c = GetParam();
    const ChildOutcome run =
        runModhost({"run", testModule(std::string("checked_") + c.fault), "set Value=1", "set Value=2"});
    const Lines all = lines(run.output);
    // Written whole, and flushed, before the module stops: the run goes no further.
    EXPECT_THAT(all, Contains(c.report)) << run.output;
    EXPECT_THAT(run.output, Not(HasSubstr("== step 2"))) << run.output;
    // modhost played the module in a child: it names the call and exits with status 1.
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description << "\n" << run.output;
    EXPECT_EQ(run.exitCode, 1);
    // The line comes as the module stops, modhost's word on the crash right after it.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], c.report) << run.output;
    EXPECT_THAT(all.back(), StartsWith(std::string("modhost: error: the module crashed in ") + c.crashedIn));
}

const char *const inPlugChange = "gui#1 -> GUI_OP_PLUG_CHANGED plug 0";

INSTANTIATE_TEST_SUITE_P(
    Misuses, CheckedBuildMisuse,
    testing::Values(
        MisuseCase{"reaimed_before_use",
                   "nodeweave module check: plug(0) re-aimed the accessor before plug(1)'s accessor was used; "
                   "then getFloat used it, on plug 0. The accessor acts on the plug named last: use each plug() "
                   "result at once, one plug() call per statement",
                   inPlugChange},
        MisuseCase{"kept_accessor",
                   "nodeweave module check: setFloat on plug 1 through an accessor that getText already used "
                   "since plug(1) aimed it: a plug() result serves one operation, and one kept across a later "
                   "plug() call acts on the plug named last",
                   inPlugChange},
        MisuseCase{"aimed_twice",
                   "nodeweave module check: plug(0) re-aimed the accessor before plug(1)'s accessor was used, "
                   "and no plug operation followed before the host call into the GUI object (GUI opcode 7) "
                   "returned: two plug() calls with no operation between them",
                   inPlugChange},
        MisuseCase{"in_constructor",
                   "nodeweave module check: setFloat on plug 1 while no host call into a GUI object is in "
                   "progress: plug operations belong in the GUI object's handlers (initialise and after), not "
                   "in its constructor or a static's initialisation",
                   "gui#1 -> makeModule index 0 type PROCESS_GUI"},
        MisuseCase{"never_added",
                   "nodeweave module check: setFloat on plug 2, which this GUI object never added: the plugs it "
                   "added end at 1",
                   inPlugChange},
        MisuseCase{"negative_plug",
                   "nodeweave module check: getInt on plug -1, which no GUI object has: plugs are numbered "
                   "from 0",
                   inPlugChange}));

// What may differ between two runs of one module: the library's file, and
// where its objects were placed in memory.
std::string withoutPlaces(std::string text, const std::string &library) {
    for (size_t at = text.find(library); at != std::string::npos; at = text.find(library, at))
        text.replace(at, library.size(), "LIBRARY");
    static const std::regex record("makeModule => 0x[0-9A-F]+");
    static const std::regex seconds(" \\([0-9]+\\.[0-9]+ s\\)");
    return std::regex_replace(std::regex_replace(text, record, "makeModule => RECORD"), seconds, " (SECONDS)");
}

struct SoundCase {
    const char *module; // built as checked_<module> and as unchecked_<module>
    std::vector<std::string> args; // modhost's arguments, "LIBRARY" where the library goes
    const char *shown;  // a line the run shows, so that it did what it was meant to
};

void PrintTo(const SoundCase &c, std::ostream *out) { *out << c.module << ' ' << c.args.front(); }

class CheckedBuildOfASoundModule : public testing::TestWithParam<SoundCase> {};

TEST_P(CheckedBuildOfASoundModule, BehavesExactlyAsItsOrdinaryBuild) {
    const SoundCase &c = GetParam();
    const auto runOn = [&](const std::string &library) {
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("LIBRARY"), library);
        return runModhost(args);
    };
    const std::string checkedLibrary = testModule(std::string("checked_") + c.module);
    const std::string ordinaryLibrary = testModule(std::string("unchecked_") + c.module);
    const ChildOutcome checked = runOn(checkedLibrary);
    const ChildOutcome ordinary = runOn(ordinaryLibrary);
    ASSERT_EQ(ordinary.ending, ChildOutcome::Ending::Exited) << ordinary.description;
    EXPECT_EQ(ordinary.exitCode, 0) << ordinary.output;
    EXPECT_THAT(lines(ordinary.output), Contains(StartsWith(c.shown))) << ordinary.output;
    ASSERT_EQ(checked.ending, ChildOutcome::Ending::Exited) << checked.description << "\n" << checked.output;
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_EQ(withoutPlaces(checked.output, checkedLibrary), withoutPlaces(ordinary.output, ordinaryLibrary));
}

INSTANTIATE_TEST_SUITE_P(
    SoundModules, CheckedBuildOfASoundModule,
    testing::Values(
        // "Copy"'s write is reported back while it is in progress, and that
        // report aims the accessor at "Copy" again: no misuse.
        SoundCase{"sound",
                  {"run", "--trace", "LIBRARY", "set Value=1", "set Value=20", "set Copy=3", "message O"},
                  "  1     Copy   DT_FLOAT  DIR_OUT    40     \"big\""},
        SoundCase{"sound", {"validate", "LIBRARY", "--seed", "1"}, "  passed     plug-reports"},
        // The example module, one plug() call per statement.
        SoundCase{"float_scale",
                  {"run", "--trace", "LIBRARY", "set In=2", "set Factor=3.5", "set Out=1", "set In=-4"},
                  "  2     Out     DT_FLOAT  DIR_OUT    -14"},
        SoundCase{"float_scale", {"validate", "LIBRARY", "--seed", "1"}, "  passed     random-walk"}));

bool holdsText(const std::string &file, const std::string &text) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << file;
    return bytes.find(text) != std::string::npos;
}

// The checks' texts are in a library exactly when its framework is the
// checked one: the ordinary builds, the shipped modules among them, carry none.
TEST(CheckedBuild, OnlyACheckedBuildCarriesTheChecks) {
    const std::string mark = "re-aimed the accessor before";
    for (const char *name : {"checked_sound", "checked_float_scale", "checked_never_added"})
        EXPECT_TRUE(holdsText(testModule(name), mark)) << name;
    for (const std::string &file : {testModule("unchecked_sound"), testModule("unchecked_float_scale"),
                                    std::string(BOOL_TO_FLOAT_MODULE), std::string(FLOAT_DIVIDE_MODULE),
                                    std::string(INT_TO_LIST_MODULE)})
        EXPECT_FALSE(holdsText(file, mark)) << file;
}

} // namespace
