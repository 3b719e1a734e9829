// modhost driven in-process: its output for the probe modules, and its errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "commands.h"
#include "modhost_cli.h"
#include "output_lines.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

namespace {

using Lines = std::vector<std::string>;
using Row = std::vector<std::string>;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs modhost in this process, with its standard output and error caught in string streams, so
// that each test compares text. The child program is set again on every call, before the run.
Outcome modhost(const std::vector<std::string> &args) {
    // info and run play the module in a child process: the built modhost, never this test program.
    modhost::setChildProgram(MODHOST_PROGRAM);
    std::ostringstream out;
    std::ostringstream err;
    // The code starts at -1 and is overwritten by the run's exit status, which the tests compare
    // with 0, 1 or 2.
    Outcome result;
    result.code = modhost::runModhost(args, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// Splits text at line feeds with getline. A final line feed adds no empty last line, a blank line
// inside stays as an empty string, and empty text gives no lines. For example, "a\n\nb\n" gives
// {"a", "", "b"}.
Lines lines(const std::string &text) {
    Lines result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The lines under `heading` (a line starting with it), up to the next blank line.
Lines section(const std::string &text, const std::string &heading) {
    const Lines all = lines(text);
    Lines result;
    // Matches by prefix, so "Exports (ELF" finds the ELF export heading whatever follows it on
    // that line. Only the first matching line counts.
    auto line = std::find_if(all.begin(), all.end(), [&](const std::string &l) { return l.starts_with(heading); });
    // A missing heading gives a single marker line rather than nothing. A matcher then fails and
    // shows which heading was absent, instead of passing on an empty list.
    if (line == all.end())
        return {"(no section " + heading + ")"};
    // The heading line itself is skipped. Collection stops at the first empty line or at the end
    // of the text.
    for (++line; line != all.end() && !line->empty(); ++line)
        result.push_back(*line);
    return result;
}

// A table row cut into its cells: columns are at least two spaces apart.
Row cells(const std::string &line) {
    Row result;
    size_t at = line.find_first_not_of(' ');
    while (at != std::string::npos) {
        const size_t gap = line.find("  ", at);
        // Without a gap the cell runs to the end of the line.
        result.push_back(line.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
        // After the last cell, at becomes npos and the loop ends.
        at = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
    }
    return result;
}

// The plug table of one stage of a run ("== setup", "== step 2"), without its header.
std::vector<Row> plugs(const std::string &out, const std::string &stage) {
    const Lines stageLines = section(out, stage);
    std::vector<Row> rows;
    // The table is found by an exact line "-- plugs" inside the stage's section. The section
    // already ends at the stage's blank line.
    auto line = std::find(stageLines.begin(), stageLines.end(), "-- plugs");
    // This advances onto the header line. If "-- plugs" is the last line there is no header, and
    // the result is a one-cell marker row.
    if (line == stageLines.end() || ++line == stageLines.end())
        return {{"(no plug table in " + stage + ")"}};
    // The loop starts past the header. Rows are the lines indented by two spaces. It stops at a
    // finding line ("  !! ...") or at the first unindented line.
    for (++line; line != stageLines.end() && line->starts_with("  ") && !line->starts_with("  !!"); ++line)
        rows.push_back(cells(*line));
    return rows;
}

// Returns the stage's traced calls as whole lines, nested ones keeping their deeper indent.
// Without "-- calls", as in a run without --trace, it returns an empty list.
Lines calls(const std::string &out, const std::string &stage) {
    const Lines stageLines = section(out, stage);
    Lines result;
    auto line = std::find(stageLines.begin(), stageLines.end(), "-- calls");
    if (line == stageLines.end())
        return result;
    // The call lines run up to the first line that is not indented, such as "-- plugs".
    for (++line; line != stageLines.end() && line->starts_with("  "); ++line)
        result.push_back(*line);
    return result;
}

#ifdef _WIN32
// Chosen at compile time, so one test can expect either a PE export table with ordinals or an ELF
// table with names only.
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

// ---------------------------------------------------------------- info

TEST(ModhostInfo, DescribesTheProbeModule) {
    const Outcome result = modhost({"info", PROBE_MODULE});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_THAT(result.err, IsEmpty());
    // IsSupersetOf ignores order and other lines. The second About line is the about text's
    // continuation, indented to the value column.
    EXPECT_THAT(lines(result.out), testing::IsSupersetOf(Lines{
                                       "Name         Probe",
                                       "Identifier   Nodeweave test probe",
                                       "About        A module for testing the framework",
                                       "             and the headless host.",
                                       "Flags        0x00000100",
                                       "SDK version  2190",
                                       std::string("File         ") + PROBE_MODULE,
                                   }));
    // The export table's heading and columns differ by the library format of the platform.
    if (windows)
        EXPECT_THAT(section(result.out, "Exports (PE32)"),
                    ElementsAre("  Ordinal  Name", "  1        getModuleProperties", "  2        makeModule"));
    else
        EXPECT_THAT(section(result.out, "Exports (ELF"),
                    ElementsAre("  Name", "  getModuleProperties", "  makeModule"));
    // Pin flags are shown in hex, followed by the names of the set bits, e.g. 0x8 REPEATING.
    EXPECT_THAT(section(result.out, "Pins"), ElementsAre("  Pin  Name    Datatype  Direction  Flags          List",
                                                         "  0    Gain    DT_FLOAT  DIR_IN     0x0",
                                                         "  1    Signal  DT_AUDIO  DIR_OUT    0x8 REPEATING"));
}

TEST(ModhostInfo, ShowsPinsThatAreGuiPlugsWithTheirLists) {
    // The second probe's pins carry the GUI flag, and its enumeration pin has a list.
    const Outcome result = modhost({"info", SECOND_PROBE_MODULE});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_THAT(lines(result.out), testing::Contains("Name         Probe With Pins"));
    // The List column is filled only where the pin has a list, and the list is shown quoted.
    EXPECT_THAT(section(result.out, "Pins"),
                ElementsAre("  Pin  Name    Datatype  Direction  Flags      List",
                            "  0    Number  DT_INT    DIR_IN     0x400 GUI",
                            "  1    Choice  DT_ENUM   DIR_OUT    0x400 GUI  \"Low=-1,Mid,High=10\""));
}

// The GUI plugs, made and initialised in a child process: each module's
// plugs as its GUI object adds them, with their values and lists.
struct GuiPlugsCase {
    // The library path, also printed by PrintTo below to name each instance.
    const char *library;
    Lines table;
};

// gtest uses this PrintTo for the parameter, so a failing instance names its library instead of
// dumping raw bytes.
void PrintTo(const GuiPlugsCase &c, std::ostream *out) { *out << c.library; }

class ModhostInfoGuiPlugs : public testing::TestWithParam<GuiPlugsCase> {};

TEST_P(ModhostInfoGuiPlugs, ShowsThePlugsAfterEverythingElse) {
    const GuiPlugsCase &expected = GetParam();
    const Outcome result = modhost({"info", expected.library});
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    EXPECT_THAT(result.err, IsEmpty());
    // The GUI plugs table includes its header line.
    EXPECT_THAT(section(result.out, "GUI plugs"), ElementsAreArray(expected.table));
    // Positions of the two headings compare their order. If "GUI plugs" were missing, find gives
    // npos and this check would pass, but the section check above would fail.
    EXPECT_LT(result.out.find("\nPins\n"), result.out.find("\nGUI plugs\n"));
}

// The Value column shows the value each module leaves after initialising. An enumeration value is
// followed by its item's name when its list has one.
INSTANTIATE_TEST_SUITE_P(
    EachModule, ModhostInfoGuiPlugs,
    testing::Values(GuiPlugsCase{FLOAT_DIVIDE_MODULE,
                                 {"  Plug  Name     Datatype  Direction  Value  List",
                                  "  0     Input 1  DT_FLOAT  DIR_IN     0",
                                  "  1     Input 2  DT_FLOAT  DIR_IN     0",
                                  "  2     Output   DT_FLOAT  DIR_IN     1e+30",
                                  "  3     Output   DT_FLOAT  DIR_OUT    1e+30"}},
                    GuiPlugsCase{INT_TO_LIST_MODULE,
                                 {"  Plug  Name  Datatype  Direction  Value      List",
                                  "  0     In    DT_INT    DIR_IN     0",
                                  "  1     Out   DT_ENUM   DIR_OUT    0",
                                  "  2     Mode  DT_ENUM   DIR_IN     0 (Index)  \"Index,Value\""}},
                    // Pins that are GUI plugs come first, with the lists their pins describe.
                    GuiPlugsCase{SECOND_PROBE_MODULE,
                                 {"  Plug  Name    Datatype  Direction  Value    List",
                                  "  0     Number  DT_INT    DIR_IN     0",
                                  "  1     Choice  DT_ENUM   DIR_OUT    0 (Mid)  \"Low=-1,Mid,High=10\""}}));

// A module whose GUI object crashes or hangs, or that makes none the host
// accepts: info still shows everything else, then says why there are no plugs.
struct GuiFaultCase {
    const char *fault;
    // Passed to --timeout. The hang case's expected line echoes this number.
    const char *timeout; // seconds: short where the module hangs, the default's length where it should not
    int code;
    // A trailing "..." turns the comparison into a prefix match.
    std::string line; // the one line under "GUI plugs", or its start when ending in "..."
    std::string error;
};

// Names each instance by its fault, which is also the middle of the library's file name.
void PrintTo(const GuiFaultCase &c, std::ostream *out) { *out << c.fault; }

class ModhostInfoGuiFaults : public testing::TestWithParam<GuiFaultCase> {};

TEST_P(ModhostInfoGuiFaults, LeaveTheRestOfInfoStanding) {
    const GuiFaultCase &expected = GetParam();
    // For example, the fault "record_magic" gives BROKEN_MODULES_DIR + "/broken_record_magic" +
    // MODULE_SUFFIX.
    const std::string library = std::string(BROKEN_MODULES_DIR) + "/broken_" + expected.fault + MODULE_SUFFIX;
    const Outcome result = modhost({"info", library, "--timeout", expected.timeout});
    // On failure, stdout is printed to show what info still produced.
    EXPECT_EQ(result.code, expected.code) << result.out;
    // What the module wrote as it died (an emulator's or a sanitizer's report) may come first.
    EXPECT_THAT(result.err, testing::EndsWith(expected.error));
    // The module's name line still appears although its GUI part failed.
    EXPECT_THAT(lines(result.out), testing::Contains("Name         Broken"));
    // Listed by name, and on Windows beside its ordinal.
    EXPECT_THAT(section(result.out, "Exports"), testing::Contains(nwtest::matchesRegex(" +([0-9]+ +)?makeModule")));
    const Lines shown = section(result.out, "GUI plugs");
    // A fault must leave exactly one explanatory line under "GUI plugs". The ASSERT stops the test
    // before front() is used on an empty list.
    ASSERT_THAT(shown, testing::SizeIs(1)) << result.out;
    if (expected.line.ends_with("..."))
        EXPECT_THAT(shown.front(), StartsWith(expected.line.substr(0, expected.line.size() - 3)));
    else
        EXPECT_EQ(shown.front(), expected.line);
}

// The closing error line shared by the crash and hang cases.
const std::string notShown = "modhost: error: the GUI plugs could not be shown (see above)\n";

// The crash and hang cases end with the "could not be shown" error. The bad-magic case is counted
// as a contract violation instead. All three exit with 1.
INSTANTIATE_TEST_SUITE_P(
    EachFault, ModhostInfoGuiFaults,
    testing::Values(
        // The signal or exception that ended the child follows (or the sanitizer's exit).
        GuiFaultCase{"crash_in_gui_initialise", "10", 1,
                     "  the GUI plugs could not be shown: the module crashed in gui#1 -> GUI_OP_INITIALISE index 0: "
                     "the ...",
                     notShown},
        GuiFaultCase{"hang_in_gui_initialise", "2", 1,
                     "  the GUI plugs could not be shown: the module hangs: gui#1 -> GUI_OP_INITIALISE index 0 did "
                     "not return within 2 seconds",
                     notShown},
        GuiFaultCase{"record_magic", "10", 1,
                     "  no GUI object to show: makeModule: the GUI record has magic 0x4D50574E, expected 0x4E57504D",
                     "modhost: error: the module broke the contract: 1 violation, shown above\n"}));

// ---------------------------------------------------------------- texts from the module

// The module's name holds 0x01 0x7F 0xFF, its about text a tab, an escape
// sequence and a byte that is no UTF-8, its output plug's name a bell.
const std::string oddTexts = std::string(BROKEN_MODULES_DIR) + "/broken_odd_texts" + MODULE_SUFFIX;

struct OddTextCase {
    std::vector<std::string> args;
    // Escaped as the output shows them, line feeds included, so each piece also pins down where
    // lines break.
    Lines shown; // pieces of output that must appear, escaped
};

// Prints the subcommand and the last argument, e.g. "run set Nope=1".
void PrintTo(const OddTextCase &c, std::ostream *out) { *out << c.args.front() << " " << c.args.back(); }

class ModhostOddTexts : public testing::TestWithParam<OddTextCase> {};

TEST_P(ModhostOddTexts, AreShownEscapedNeverRaw) {
    const OddTextCase &expected = GetParam();
    const Outcome result = modhost(expected.args);
    // Out and err are searched together, since the plug list in the last case comes in an error
    // message.
    const std::string all = result.out + result.err;
    for (const std::string &piece : expected.shown)
        EXPECT_THAT(all, HasSubstr(piece));
    // Each byte named in the odd texts must appear only in its escaped \xNN form. A tab is escaped
    // too, as \x09.
    for (const char raw : {'\x01', '\x07', '\x7F', '\xFF', '\x09', '\x1B', '\xC3'})
        EXPECT_EQ(all.find(raw), std::string::npos) << "raw byte " << (raw & 0xFF) << " in\n" << all;
}

// The same odd texts are checked through info, through a traced run, and through a run's error
// about an unknown plug.
INSTANTIATE_TEST_SUITE_P(
    EachCommand, ModhostOddTexts,
    testing::Values(
        // Line feeds of the about text still start new lines.
        OddTextCase{{"info", oddTexts},
                    {"Name         Odd\\x01\\x7F\\xFFName\n", "\nAbout        First line\n",
                     "\n             second\\x09line\\x1B[31m red\\xC3\n",
                     "\n  1     Copy\\x07  DT_FLOAT  DIR_OUT    0\n"}},
        OddTextCase{{"run", "--trace", oddTexts, "set 0=2"},
                    {"  1     Copy\\x07  DT_FLOAT  DIR_OUT    2\n",
                     "    gui#1 <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_OUT \"Copy\\x07\"\n"}},
        OddTextCase{{"run", oddTexts, "set Nope=1"}, {"(plugs: 0 \"Value\", 1 \"Copy\\x07\")\n"}}));

// ---------------------------------------------------------------- run

TEST(ModhostRun, ShowsThePlugsAfterEveryStep) {
    // A step may be split across arguments: "set" followed by "0=-1.5" forms the step "set
    // 0=-1.5", as the step 2 heading shows.
    const Outcome result =
        modhost({"run", PROBE_MODULE, "set Float In=2.5", "set", "0=-1.5", "list Choice=Low=-1,Mid,High=10",
                 "set", "Choice=High", "message hello", "set Int Out=0x7FFFFFFF", "process 2"});
    // On failure, err and out are printed for diagnosis.
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    EXPECT_THAT(result.err, IsEmpty());

    // The audio object's "O" reached the GUI object during setup: plug 0's text, its length in plug 1.
    EXPECT_THAT(plugs(result.out, "== setup"), ElementsAre(Row{"0", "Float In", "DT_FLOAT", "DIR_IN", "0", "\"O\""},
                                                           Row{"1", "Int Out", "DT_INT", "DIR_OUT", "1"},
                                                           Row{"2", "Toggle", "DT_BOOL", "DIR_IN", "false"},
                                                           Row{"3", "Choice", "DT_ENUM", "DIR_IN", "0"},
                                                           Row{"4", "Float Out", "DT_FLOAT", "DIR_OUT", "0"}));
    // As shown here, the probe writes twice Float In to Float Out and Float In without its
    // fraction to Int Out. So 2.5 gives 5 and 2.
    EXPECT_THAT(plugs(result.out, "== step 1: set Float In=2.5"),
                ElementsAre(Row{"0", "Float In", "DT_FLOAT", "DIR_IN", "2.5", "\"O\""},
                            Row{"1", "Int Out", "DT_INT", "DIR_OUT", "2"},
                            Row{"2", "Toggle", "DT_BOOL", "DIR_IN", "false"},
                            Row{"3", "Choice", "DT_ENUM", "DIR_IN", "0"},
                            Row{"4", "Float Out", "DT_FLOAT", "DIR_OUT", "5"}));
    // By index, operand as its own argument.
    const std::vector<Row> second = plugs(result.out, "== step 2: set 0=-1.5");
    // The size is asserted before indexing, so a short table stops the test instead of reading out
    // of range.
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second[0][4], "-1.5");
    EXPECT_EQ(second[1][4], "-1");
    // From -1.5 the probe writes -3 to Float Out and -1 to Int Out, so the fraction is dropped
    // toward zero.
    EXPECT_EQ(second[4][4], "-3");
    // A list names the items; the value 0 is now "Mid". The list is reported,
    // and the probe puts it into the plug's text.
    EXPECT_THAT(plugs(result.out, "== step 3: list Choice=")[3],
                ElementsAre("3", "Choice", "DT_ENUM", "DIR_IN", "0 (Mid)", "\"Low=-1,Mid,High=10\""));
    // Setting the item by its text: the probe puts the list into the plug's text and its length into plug 1.
    const std::vector<Row> fourth = plugs(result.out, "== step 4: set Choice=High");
    ASSERT_EQ(fourth.size(), 5u);
    EXPECT_THAT(fourth[3], ElementsAre("3", "Choice", "DT_ENUM", "DIR_IN", "10 (High)", "\"Low=-1,Mid,High=10\""));
    // 18 is the length of "Low=-1,Mid,High=10": 6 + 1 + 3 + 1 + 7.
    EXPECT_EQ(fourth[1][4], "18");
    // A text from the audio half: the probe shows it and its length.
    const std::vector<Row> fifth = plugs(result.out, "== step 5: message hello");
    ASSERT_EQ(fifth.size(), 5u);
    EXPECT_THAT(fifth[0], ElementsAre("0", "Float In", "DT_FLOAT", "DIR_IN", "-1.5", "\"hello\""));
    // 5 is the length of "hello".
    EXPECT_EQ(fifth[1][4], "5");
    // A value given as raw bits, 0x7FFFFFFF, is shown in decimal for an int plug.
    EXPECT_EQ(plugs(result.out, "== step 6: set Int Out=0x7FFFFFFF")[1][4], "2147483647");
    // The first block delivers the callback event scheduled at open; its text reaches the GUI object.
    const std::vector<Row> seventh = plugs(result.out, "== step 7: process 2");
    ASSERT_EQ(seventh.size(), 5u);
    EXPECT_THAT(seventh[0], ElementsAre("0", "Float In", "DT_FLOAT", "DIR_IN", "-1.5", "\"callback 0\""));
    // 10 is the length of "callback 0".
    EXPECT_EQ(seventh[1][4], "10");

    // The run's last line sums up the findings.
    EXPECT_THAT(lines(result.out).back(), "== 0 violations");
    // Without --trace no stage has a call trace.
    EXPECT_THAT(result.out, testing::Not(HasSubstr("-- calls")));
}

TEST(ModhostRun, ShowsEnumerationPlugsOfTheSecondProbe) {
    // The last step sets the enumeration by its numeric value, -1, instead of by an item name.
    const Outcome result = modhost({"run", SECOND_PROBE_MODULE, "set Choice=High", "set Number=1", "set Choice=-1"});
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // Setup: the probe writes the length of the audio object's "O" to "Choice"; 1 is no item's value.
    EXPECT_THAT(plugs(result.out, "== setup"), ElementsAre(Row{"0", "Number", "DT_INT", "DIR_IN", "0", "\"O\""},
                                                           Row{"1", "Choice", "DT_ENUM", "DIR_OUT", "1 (no item)"}));
    // Setting Choice by the item name High stores High's value, 10.
    EXPECT_THAT(plugs(result.out, "== step 1")[1], ElementsAre("1", "Choice", "DT_ENUM", "DIR_OUT", "10 (High)"));
    // "Number" picks an item by position; the probe writes the position itself, which is no item's value.
    EXPECT_THAT(plugs(result.out, "== step 2"), ElementsAre(Row{"0", "Number", "DT_INT", "DIR_IN", "1", "\"O\""},
                                                            Row{"1", "Choice", "DT_ENUM", "DIR_OUT", "1 (no item)", "\"Mid\""}));
    // -1 is Low's value, so the item's name is shown. Plug 1's text column keeps "Mid" from step
    // 2.
    EXPECT_THAT(plugs(result.out, "== step 3")[1], ElementsAre("1", "Choice", "DT_ENUM", "DIR_OUT", "-1 (Low)", "\"Mid\""));
}

TEST(ModhostRun, TracesTheCallsOfEachStepInBothDirections) {
    // --trace adds each stage's calls: "->" for a call into the module and "<-" for the module
    // calling the host. Deeper indent marks a call made during another.
    const Outcome result = modhost({"run", "--trace", PROBE_MODULE, "set Float In=2", "message hey"});
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // Each call is shown as it is made, then with its answer when it returns.
    const Lines setup = calls(result.out, "== setup");
    // Only some of setup's calls are required, in any order, since setup also makes calls this
    // test does not pin down.
    EXPECT_THAT(setup, testing::IsSupersetOf(Lines{
                           "  audio#2 -> AUDIO_OP_OPEN",
                           "    audio#2 <- HOST_SEND_TO_GUI index 2 value 0 \"O\"",
                           "    audio#2 <- HOST_SEND_TO_GUI => returned",
                           "  audio#2 -> AUDIO_OP_OPEN => 0",
                           "  gui#1 -> GUI_OP_INITIALISE index 0",
                           "    gui#1 <- GUI_HOST_ADD_PLUG DT_FLOAT DIR_IN \"Float In\"",
                           "    gui#1 <- GUI_HOST_ADD_PLUG => plug 0",
                           "  gui#1 -> GUI_OP_INITIALISE => 0",
                           "  gui#1 -> GUI_OP_AUDIO_MESSAGE value 0 index 2 \"O\"",
                           "  gui#1 -> GUI_OP_AUDIO_MESSAGE => 0",
                       }));
    // The probe's SET_VALUE calls made inside a PLUG_CHANGED report trigger a nested PLUG_CHANGED
    // for the changed plug before they return. Floats are shown with their IEEE bits, 2 as
    // 0x40000000 and 4 as 0x40800000.
    EXPECT_THAT(calls(result.out, "== step 1"),
                ElementsAre("  gui#1 -> GUI_OP_PLUG_CHANGED plug 0 \"Float In\"",
                            "    gui#1 <- GUI_HOST_GET_VALUE plug 0 \"Float In\"",
                            "    gui#1 <- GUI_HOST_GET_VALUE => 2 (0x40000000) written",
                            "    gui#1 <- GUI_HOST_SET_VALUE plug 4 \"Float Out\" value 0 opt 4 (0x40800000)",
                            "      gui#1 -> GUI_OP_PLUG_CHANGED plug 4 \"Float Out\"",
                            "      gui#1 -> GUI_OP_PLUG_CHANGED => 0",
                            "    gui#1 <- GUI_HOST_SET_VALUE => 4 (0x40800000) kept",
                            "    gui#1 <- GUI_HOST_SET_VALUE plug 1 \"Int Out\" value 2 opt 0 (0x00000000)",
                            "      gui#1 -> GUI_OP_PLUG_CHANGED plug 1 \"Int Out\"",
                            "      gui#1 -> GUI_OP_PLUG_CHANGED => 0",
                            "    gui#1 <- GUI_HOST_SET_VALUE => 0x00000002 kept",
                            "  gui#1 -> GUI_OP_PLUG_CHANGED => 0"));
    // The message's text becomes plug 0's text. Its length, 3, goes to Int Out.
    EXPECT_THAT(calls(result.out, "== step 2"),
                ElementsAre("  gui#1 -> GUI_OP_AUDIO_MESSAGE value 0 index 2 \"hey\"",
                            "    gui#1 <- GUI_HOST_SET_TEXT plug 0 \"Float In\" text \"hey\"",
                            "    gui#1 <- GUI_HOST_SET_TEXT => returned",
                            "    gui#1 <- GUI_HOST_GET_TEXT plug 0 \"Float In\"",
                            "    gui#1 <- GUI_HOST_GET_TEXT => \"hey\"",
                            "    gui#1 <- GUI_HOST_SET_VALUE plug 1 \"Int Out\" value 3 opt 0 (0x00000000)",
                            "      gui#1 -> GUI_OP_PLUG_CHANGED plug 1 \"Int Out\"",
                            "      gui#1 -> GUI_OP_PLUG_CHANGED => 0",
                            "    gui#1 <- GUI_HOST_SET_VALUE => 0x00000003 kept",
                            "  gui#1 -> GUI_OP_AUDIO_MESSAGE => 0"));
    // The trace comes before the step's plug table.
    const Lines stage = section(result.out, "== step 2");
    // Both iterators come from the same vector, so comparing them orders the two headings within
    // the stage.
    EXPECT_LT(std::find(stage.begin(), stage.end(), "-- calls"), std::find(stage.begin(), stage.end(), "-- plugs"));
}

TEST(ModhostRun, TakesEveryKindOfHostAction) {
    // "opcode" followed by "audio AUDIO_OP_GET_PIN_PROPERTIES 1" forms one step, like "set"
    // followed by its operand.
    const Outcome result = modhost({"run", "--trace", PROBE_MODULE, "event 2 5 7", "opcode gui GUI_OP_12", "opcode",
                                    "audio AUDIO_OP_GET_PIN_PROPERTIES 1", "opcode audio 3 0 256", "process 2",
                                    "set Float In=2", "recreate gui", "recreate audio", "set Float In=0x7F800001"});
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    EXPECT_THAT(result.err, IsEmpty());
    // The event's fields are type, int1 and int2. The trace shows time 0.
    EXPECT_THAT(calls(result.out, "== step 1: event 2 5 7"),
                ElementsAre("  audio#2 -> event type 2 time 0 int1 5 int2 7", "  audio#2 -> event => returned"));
    // A GUI opcode given by name reaches the GUI object with index 0.
    EXPECT_THAT(calls(result.out, "== step 2: opcode gui GUI_OP_12"),
                testing::AllOf(testing::Contains("  gui#1 -> GUI_OP_12 index 0"), testing::Contains("  gui#1 -> GUI_OP_12 => 0")));
    EXPECT_THAT(calls(result.out, "== step 3: opcode audio AUDIO_OP_GET_PIN_PROPERTIES 1"),
                ElementsAre("  audio#2 -> AUDIO_OP_GET_PIN_PROPERTIES pin 1",
                            "  audio#2 -> AUDIO_OP_GET_PIN_PROPERTIES => 1"));
    // A numeric audio opcode, 3, is shown by its name in the trace, with 256 as its value.
    EXPECT_THAT(calls(result.out, "== step 4: opcode audio 3 0 256"),
                ElementsAre("  audio#2 -> AUDIO_OP_SET_BLOCK_SIZE value 256", "  audio#2 -> AUDIO_OP_SET_BLOCK_SIZE => 0"));
    // The second block starts where the block size set in step 4 ends the first.
    EXPECT_THAT(calls(result.out, "== step 5: process 2"), testing::Contains("  audio#2 -> process clock 256"));
    // Setting Float In still works after the raw opcodes.
    EXPECT_EQ(plugs(result.out, "== step 6")[0][4], "2");
    // A new GUI object, initialised; its plugs start afresh.
    const Lines newGui = calls(result.out, "== step 7: recreate gui");
    // Asserted before front() is used.
    ASSERT_FALSE(newGui.empty());
    // The old GUI object is closed first.
    EXPECT_EQ(newGui.front(), "  gui#1 -> GUI_OP_CLOSE");
    EXPECT_THAT(newGui, testing::IsSupersetOf(Lines{"  gui#2 -> makeModule index 0 type PROCESS_GUI",
                                                    "  gui#2 -> GUI_OP_INITIALISE index 0"}));
    // The new GUI object's plugs hold their initial values, not step 6's 2.
    EXPECT_EQ(plugs(result.out, "== step 7")[0][4], "0");
    // A new audio object, opened; its text reaches the new GUI object.
    const Lines newAudio = calls(result.out, "== step 8: recreate audio");
    ASSERT_FALSE(newAudio.empty());
    // Recreating audio first closes the old audio object.
    EXPECT_EQ(newAudio.front(), "  audio#2 -> AUDIO_OP_CLOSE");
    EXPECT_THAT(newAudio, testing::IsSupersetOf(Lines{"  audio#3 -> AUDIO_OP_OPEN",
                                                      "  gui#2 -> GUI_OP_AUDIO_MESSAGE value 0 index 2 \"O\""}));
    // Plug changes now go to the new GUI object.
    EXPECT_THAT(calls(result.out, "== step 9"), testing::Contains("  gui#2 -> GUI_OP_PLUG_CHANGED plug 0 \"Float In\""));
    // Raw bits of a NaN are kept and shown beside "nan".
    EXPECT_EQ(plugs(result.out, "== step 9")[0][4], "nan (0x7F800001)");
    // None of these host actions counts as a violation.
    EXPECT_EQ(lines(result.out).back(), "== 0 violations");
}

TEST(ModhostRun, ReportsContractViolationsAndFails) {
    // The probe's "Toggle" flips itself on every change: the reports never end.
    const Outcome result = modhost({"run", PROBE_MODULE, "set Toggle=true", "set Float In=3"});
    // One violation is enough for exit status 1.
    EXPECT_EQ(result.code, 1);
    EXPECT_THAT(section(result.out, "== step 1"),
                testing::Contains(StartsWith("  !! violation: plug-changed reports nested deeper than 32 (plug 2")));
    // A later step reports no new violation.
    EXPECT_THAT(section(result.out, "== step 2"), testing::Not(testing::Contains(HasSubstr("!! violation"))));
    // The run goes on after a violation.
    EXPECT_EQ(plugs(result.out, "== step 2")[4][4], "6");
    // The error line counts the violations of the whole run.
    EXPECT_EQ(result.err, "modhost: error: the module broke the contract: 1 violation, shown above\n");
}

TEST(ModhostFindings, PrintsTheHostsMisuseApartFromTheModulesViolations) {
    // Drives the host library directly instead of the command line, so the host itself can be
    // misused.
    std::unique_ptr<nwhost::Host> host = modhost::loadModule(PROBE_MODULE);
    nwhost::GuiObject *gui = host->createGui();
    ASSERT_NE(gui, nullptr);
    gui->initialise();
    // The probe, asked by GUI_OP_12 with 9, writes plug 9, which is a violation by the module.
    gui->dispatch(GUI_OP_12, 9); // the probe writes plug 9, which does not exist
    // The host setting plug 9 itself is counted separately, as host misuse.
    gui->setPlugInt(9, 1);       // the host is asked to set it too
    std::ostringstream out;
    modhost::PrintedFindings printed;
    // PrintedFindings carries the counts already printed between calls, so each call prints only
    // newer findings.
    modhost::printFindings(*host, printed, out);
    // A module's violation and the host's misuse are labelled apart, and both name the object's
    // plug count.
    EXPECT_THAT(lines(out.str()),
                ElementsAre("  !! violation: GUI_HOST_SET_VALUE names plug 9, but GUI object #1 has 5 plugs",
                            "  !! host misuse: setting a value names plug 9, but GUI object #1 has 5 plugs"));
    EXPECT_EQ(printed.violations, 1u);
    EXPECT_EQ(printed.misuses, 1u);
    // Only what is new is printed the next time: the second close is the host's misuse.
    gui->close();
    // Closing twice is the host's misuse. The first close is allowed.
    gui->close();
    // Empties the stream so only the second printing is checked.
    out.str("");
    modhost::printFindings(*host, printed, out);
    EXPECT_THAT(lines(out.str()),
                ElementsAre("  !! host misuse: the host tried to use GUI object #1 after closing it"));
    // misuses went from 1 to 2. violations stays 1, since nothing new was reported for the module.
    EXPECT_EQ(printed.misuses, 2u);
}

// A request the headless host does not know may be one the real host answers:
// a warning, shown and counted, which leaves the exit status alone.
TEST(ModhostFindings, AnUnknownHostRequestIsAWarningNotAViolation) {
    const Outcome result = modhost({"run", std::string(BROKEN_MODULES_DIR) + "/broken_unknown_request" + MODULE_SUFFIX});
    // A warning leaves the exit status 0.
    EXPECT_EQ(result.code, 0) << result.err << result.out;
    EXPECT_THAT(lines(result.out),
                testing::Contains("  !! warning: the headless host does not know GUI host opcode 5 and answered 0"));
    // The summary counts warnings apart from violations.
    EXPECT_THAT(lines(result.out), testing::Contains("== 0 violations, 1 warning"));
}

// ---------------------------------------------------------------- the modules

// The Value column of one stage's plug table, plug by plug.
Lines values(const std::string &out, const std::string &stage) {
    // The Value column is cell 4 of each row.
    Lines result;
    for (const Row &row : plugs(out, stage))
        result.push_back(row.size() > 4 ? row[4] : "(no value in row)");
    return result;
}

TEST(ModhostModules, FloatDivide) {
    // The last step, "set 1=-8", sets plug 1, Input 2, by its number.
    const Outcome result = modhost({"run", FLOAT_DIVIDE_MODULE, "set Input 1=1", "set Input 2=4", "set Input 2=0",
                                    "set Input 2=-0", "set Input 1=nan", "set 1=-8"});
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // Two plugs are both named "Output", one in and one out. Only their numbers tell them apart.
    EXPECT_THAT(plugs(result.out, "== setup"), ElementsAre(Row{"0", "Input 1", "DT_FLOAT", "DIR_IN", "0"},
                                                           Row{"1", "Input 2", "DT_FLOAT", "DIR_IN", "0"},
                                                           Row{"2", "Output", "DT_FLOAT", "DIR_IN", "1e+30"},
                                                           Row{"3", "Output", "DT_FLOAT", "DIR_OUT", "1e+30"}));
    // 1 / 0 gives 1e+30, as shown, both initially and after step 1.
    EXPECT_THAT(values(result.out, "== step 1"), ElementsAre("1", "0", "1e+30", "1e+30"));
    EXPECT_THAT(values(result.out, "== step 2"), ElementsAre("1", "4", "0.25", "0.25"));
    EXPECT_THAT(values(result.out, "== step 3"), ElementsAre("1", "0", "1e+30", "1e+30"));
    // Dividing by -0 also gives 1e+30.
    EXPECT_THAT(values(result.out, "== step 4"), ElementsAre("1", "-0", "1e+30", "1e+30"));
    // The NaN input is shown with its bits. The output stays 1e+30 because Input 2 is still -0.
    EXPECT_THAT(values(result.out, "== step 5"), ElementsAre("nan (0x7FC00000)", "-0", "1e+30", "1e+30"));
    const Lines last = values(result.out, "== step 6");
    // NaN / -8 is a NaN whose bits are not pinned down. Only the prefix is checked, and the two
    // Output plugs must agree.
    EXPECT_THAT(last[2], StartsWith("nan ("));
    EXPECT_EQ(last[3], last[2]);
}

TEST(ModhostModules, BoolToFloat) {
    const Outcome result = modhost({"run", BOOL_TO_FLOAT_MODULE, "set Bool In=true", "set Hi Val=2.5",
                                    "set Bool In=false", "set Bool In=0x100", "set Float Out=0", "set Float Out=3.5"});
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // Hi Val starts at 10 and Lo Val at 0.
    EXPECT_THAT(plugs(result.out, "== setup"), ElementsAre(Row{"0", "Bool In", "DT_BOOL", "DIR_IN", "false"},
                                                           Row{"1", "Lo Val", "DT_FLOAT", "DIR_IN", "0"},
                                                           Row{"2", "Hi Val", "DT_FLOAT", "DIR_IN", "10"},
                                                           Row{"3", "Float Out", "DT_FLOAT", "DIR_OUT", "0"}));
    // Bool In true copies Hi Val, 10, to Float Out.
    EXPECT_THAT(values(result.out, "== step 1"), ElementsAre("true", "0", "10", "10"));
    // A new "Hi Val" waits for "Bool In" to flip.
    EXPECT_THAT(values(result.out, "== step 2"), ElementsAre("true", "0", "2.5", "10"));
    // Bool In false copies Lo Val, 0.
    EXPECT_THAT(values(result.out, "== step 3"), ElementsAre("false", "0", "2.5", "0"));
    // Raw bits 0x100 count as true. The value is shown with its bits because they are not the
    // plain true value.
    EXPECT_THAT(values(result.out, "== step 4"), ElementsAre("true (0x00000100)", "0", "2.5", "2.5"));
    // "Float Out" set from outside is mapped back onto "Bool In".
    EXPECT_THAT(values(result.out, "== step 5"), ElementsAre("false", "0", "2.5", "0"));
    // Float Out 3.5 maps back onto Bool In as true with raw bits shown, and Float Out keeps 3.5
    // rather than taking Hi Val.
    EXPECT_THAT(values(result.out, "== step 6"), ElementsAre("true (0x00000005)", "0", "2.5", "3.5"));
}

TEST(ModhostModules, IntToList) {
    // Out gets the list Red=10, Green=20, Blue=30 before any value is set.
    const Outcome result = modhost({"run", INT_TO_LIST_MODULE, "list Out=Red=10,Green=20,Blue=30", "set In=1",
                                    "set Out=Blue", "set Mode=Value", "set In=20", "set Out=Red"});
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    EXPECT_THAT(plugs(result.out, "== setup"), ElementsAre(Row{"0", "In", "DT_INT", "DIR_IN", "0"},
                                                           Row{"1", "Out", "DT_ENUM", "DIR_OUT", "0"},
                                                           Row{"2", "Mode", "DT_ENUM", "DIR_IN", "0 (Index)"}));
    // Out's 0 matches no item's value in the new list.
    EXPECT_THAT(values(result.out, "== step 1"), ElementsAre("0", "0 (no item)", "0 (Index)"));
    // In Index mode, In=1 picks the item at position 1, Green, and Out gets its value, 20.
    EXPECT_THAT(values(result.out, "== step 2"), ElementsAre("1", "20 (Green)", "0 (Index)"));
    // Setting Out to Blue writes Blue's position, 2, back to In.
    EXPECT_THAT(values(result.out, "== step 3"), ElementsAre("2", "30 (Blue)", "0 (Index)"));
    // Step 4 switched Mode to Value, so In=20 names Green by its value.
    EXPECT_THAT(values(result.out, "== step 5"), ElementsAre("20", "20 (Green)", "1 (Value)"));
    // In Value mode, Out=Red writes Red's value, 10, back to In.
    EXPECT_THAT(values(result.out, "== step 6"), ElementsAre("10", "10 (Red)", "1 (Value)"));
}

// ---------------------------------------------------------------- help and errors

TEST(ModhostHelp, AnswersEveryWayOfAsking) {
    // The other two ways of asking must give byte-for-byte the same text as --help.
    const Outcome overview = modhost({"--help"});
    EXPECT_EQ(overview.code, 0);
    EXPECT_THAT(overview.out, StartsWith("usage: modhost <subcommand>"));
    EXPECT_EQ(modhost({"help"}).out, overview.out);
    EXPECT_EQ(modhost({"-h"}).out, overview.out);

    // For each subcommand, "X --help" and "help X" give the same text. Its usage line starts with
    // the library argument.
    for (const std::string subcommand : {"info", "run"}) {
        const Outcome help = modhost({subcommand, "--help"});
        EXPECT_EQ(help.code, 0);
        EXPECT_THAT(help.out, StartsWith("usage: modhost " + subcommand + " LIB"));
        EXPECT_EQ(modhost({"help", subcommand}).out, help.out);
        EXPECT_THAT(help.err, IsEmpty());
    }
    const Outcome version = modhost({"--version"});
    EXPECT_EQ(version.code, 0);
    // The version line also names the module SDK version, 2190, the same as info shows for the
    // probe.
    EXPECT_EQ(version.out, "modhost 2.0.0 (module SDK version 2190)\n");
}

struct ErrorCase {
    std::vector<std::string> args;
    int code;
    // A trailing "..." makes the check a prefix match, as for GuiFaultCase.
    std::string message; // the whole line after "modhost: error: ", or its start when ending in "..."
    // Errors found while parsing come before any output. Errors that need the module's plugs come
    // after the setup stage is printed.
    bool ranSetup;       // whether the module was run before the error
};

// Quotes each argument, so a case with split arguments can be told apart from one with joined
// arguments.
void PrintTo(const ErrorCase &c, std::ostream *out) {
    *out << "modhost";
    for (const std::string &arg : c.args)
        *out << " '" << arg << "'";
}

class ModhostErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ModhostErrors, GiveOneLineAndTheExitCode) {
    const ErrorCase &expected = GetParam();
    const Outcome result = modhost(expected.args);
    EXPECT_EQ(result.code, expected.code);
    // Every error is a single line on stderr. The ASSERT also ensures err is not empty before the
    // substr below.
    ASSERT_THAT(lines(result.err), testing::SizeIs(1)) << result.err;
    // Drops the final line feed, which the one-line check implies is there.
    const std::string message = result.err.substr(0, result.err.size() - 1);
    if (expected.message.ends_with("..."))
        EXPECT_THAT(message, StartsWith("modhost: error: " + expected.message.substr(0, expected.message.size() - 3)));
    else
        EXPECT_EQ(message, "modhost: error: " + expected.message);
    // Checks whether the setup stage was printed, matching ranSetup.
    EXPECT_EQ(result.out.starts_with("== setup"), expected.ranSetup) << result.out;
}

const std::string probe = PROBE_MODULE;
// Appended to every unknown-plug error, listing the probe's plugs by number and name.
const std::string plugList = "(plugs: 0 \"Float In\", 1 \"Int Out\", 2 \"Toggle\", 3 \"Choice\", 4 \"Float Out\")";

// Usage and parse errors exit with 2, and so do bad values in steps. Files that cannot be loaded
// exit with 1. Each step is split as the run test shows: "set" takes only the next argument, so
// "set", "Float", "In=1" fails on the step "set Float".
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ModhostErrors,
    testing::Values(
        ErrorCase{{}, 2, "no subcommand given (see 'modhost --help')", false},
        ErrorCase{{"frobnicate"}, 2, "unknown subcommand 'frobnicate' (see 'modhost --help')", false},
        ErrorCase{{"--frob"}, 2, "unknown option '--frob' (see 'modhost --help')", false},
        ErrorCase{{"help", "frobnicate"}, 2, "no help for unknown subcommand 'frobnicate'", false},
        ErrorCase{{"info"}, 2, "info needs a library file (see 'modhost info --help')", false},
        ErrorCase{{"info", probe, probe}, 2, "info takes one library file, not 2", false},
        ErrorCase{{"info", "--verbose", probe}, 2, "unknown option '--verbose' for info (see 'modhost info --help')",
                  false},
        ErrorCase{{"info", probe, "--timeout"}, 2, "--timeout needs a value", false},
        ErrorCase{{"info", probe, "--timeout", "-1"}, 2,
                  "--timeout takes a number of seconds from 0 (no limit) to 86400 (a day), not '-1'", false},
        ErrorCase{{"info", probe, "--cpu-limit", "1e10"}, 2,
                  "--cpu-limit takes a number of seconds from 0 (no limit) to 86400 (a day), not '1e10'", false},
        ErrorCase{{"info", probe, "--memory-limit", "lots"}, 2,
                  "--memory-limit takes a number of MiB, 0 (no limit) or more, not 'lots'", false},
        ErrorCase{{"run"}, 2, "run needs a library file (see 'modhost run --help')", false},
        ErrorCase{{"run", probe, "--fast"}, 2, "unknown option '--fast' for run (see 'modhost run --help')", false},
        ErrorCase{{"run", probe, "jump 3"}, 2,
                  "cannot parse step 'jump 3': a step begins with set, list, message, process, event, opcode or "
                  "recreate", false},
        ErrorCase{{"run", probe, "set Float In=1", "set"}, 2,
                  "cannot parse step 'set': it needs an operand (see 'modhost run --help')", false},
        ErrorCase{{"run", probe, "set", "Float", "In=1"}, 2,
                  "cannot parse step 'set Float': expected PLUG=VALUE (quote a name with spaces: \"set Input 2=0\")",
                  false},
        ErrorCase{{"run", probe, "list =a,b"}, 2, "cannot parse step 'list =a,b': expected PLUG=TEXT...", false},
        ErrorCase{{"run", probe, "process 0"}, 2,
                  "cannot parse step 'process 0': expected a count of blocks from 1 to 1000000", false},
        ErrorCase{{"run", probe, "process", "2x"}, 2, "cannot parse step 'process 2x': expected a count...", false},
        ErrorCase{{"run", "no/such/module.so"}, 1, "cannot load no/such/module.so: no such file", false},
        ErrorCase{{"info", "no/such/module.so"}, 1, "cannot load no/such/module.so: no such file", false},
        ErrorCase{{"info", NOT_A_MODULE}, 1,
                  "cannot load " + std::string(NOT_A_MODULE) + ": not a module library (it does not export getModuleProperties)", false},
        ErrorCase{{"run", probe, "set Volume=1"}, 2, "step 'set Volume=1': no plug named or numbered 'Volume' " + plugList,
                  true},
        ErrorCase{{"run", probe, "set 5=1"}, 2, "step 'set 5=1': no plug named or numbered '5' " + plugList, true},
        ErrorCase{{"run", probe, "list Nope=a"}, 2, "step 'list Nope=a': no plug named or numbered 'Nope' " + plugList,
                  true},
        ErrorCase{{"run", probe, "set Float In=fast"}, 2,
                  "step 'set Float In=fast': 'fast' is not a float (give a number, nan, inf, or raw bits such as "
                  "0x7F800001)",
                  true},
        ErrorCase{{"run", probe, "set Float In=1e39"}, 2, "step 'set Float In=1e39': '1e39' is not a float...", true},
        ErrorCase{{"run", probe, "set Int Out=1.5"}, 2,
                  "step 'set Int Out=1.5': '1.5' is not an integer (give a decimal or raw bits 0x...)", true},
        ErrorCase{{"run", probe, "set Int Out=2147483648"}, 2,
                  "step 'set Int Out=2147483648': '2147483648' is not an integer...", true},
        ErrorCase{{"run", probe, "set Toggle=yes"}, 2,
                  "step 'set Toggle=yes': 'yes' is not a bool (give true, false, a number or raw bits 0x...)", true},
        ErrorCase{{"run", probe, "list Choice=Low=-1,Mid,High=10", "set Choice=Top"}, 2,
                  "step 'set Choice=Top': 'Top' is neither an item nor a number (items: Low, Mid, High)", true},
        ErrorCase{{"run", probe, "opcode gui GUI_OP_CLOSE"}, 2,
                  "cannot parse step 'opcode gui GUI_OP_CLOSE': a GUI object is closed by 'recreate gui', not by an "
                  "opcode",
                  false},
        ErrorCase{{"run", probe, "event", "21 x"}, 2, "cannot parse step 'event 21 x': expected event TYPE...", false},
        ErrorCase{{"run", probe, "recreate both"}, 2,
                  "cannot parse step 'recreate both': expected recreate gui or recreate audio", false},
        ErrorCase{{"run", probe, "opcode gui GUI_OP_PLUG_CHANGED 5"}, 2,
                  "step 'opcode gui GUI_OP_PLUG_CHANGED 5': GUI_OP_PLUG_CHANGED names plug 5, which does not exist",
                  true}));

TEST(ModhostErrorsOnFiles, RefusesAFileThatIsNoLibrary) {
    // The path lies in gtest's temporary directory, and the .txt name is not a library suffix.
    const std::string path = testing::TempDir() + "modhost_not_a_library.txt";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // modhost reads it.
    std::ofstream(path) << "plain text\n";
    const Outcome result = modhost({"info", path});
    // The file is removed before any check, so a failing expectation does not leave it behind.
    std::remove(path.c_str());
    EXPECT_EQ(result.code, 1);
    // Only the start is checked. The reason after the colon is not pinned down.
    EXPECT_THAT(result.err, StartsWith("modhost: error: cannot load " + path + ": "));
    // Still a single error line.
    EXPECT_THAT(lines(result.err), testing::SizeIs(1));
}

} // namespace
