// modhost run --record and --expect, as their own program: a run's transcript
// is kept in a file and a later run is compared with it, line by line, with
// addresses, float renderings and line endings left out of the comparison.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "child_process.h"
#include "output_lines.h"

using modhost::ChildOutcome;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

using nwtest::Lines;
using nwtest::lines;


// Reads the whole file as bytes. Binary mode keeps any '\r' as it is, which the line-end check in
// the first test depends on. A file that cannot be opened yields an empty string, because
// inserting a stream buffer that gives no characters leaves the text empty.
std::string readFile(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Binary mode writes "\r\n" unchanged, so a hand-made Windows-style transcript reaches modhost as
// written. The temporary stream is flushed and closed at the end of the statement, before any
// later run reads the file.
void writeFile(const std::filesystem::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Puts the "run" subcommand in front of the test's arguments, so each test passes only the module,
// its steps and options. The returned outcome carries how the child ended, its exit code and its
// output.
ChildOutcome modhost(const std::vector<std::string> &args) {
    std::vector<std::string> all{"run"};
    all.insert(all.end(), args.begin(), args.end());
    return modhost::runProgram(MODHOST_PROGRAM, all, 60);
}

// A directory of the test's own for its transcripts, gone afterwards.
class Transcripts : public testing::Test {
protected:
    // The directory is named after the suite and the test, under gtest's temporary directory, so
    // tests never share transcripts. Anything left from an earlier run at that path is removed
    // first, so each test starts with an empty directory.
    void SetUp() override {
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        // For parameterised tests both names contain '/', for example the test name
        // "ShowTheFirstDifferenceAndFail/0", and each slash would otherwise become a subdirectory
        // level.
        std::string name = std::string("modhost_transcript_") + test->test_suite_name() + "_" + test->name();
        std::replace(name.begin(), name.end(), '/', '_'); // "Cases/TranscriptDifferences" and the like
        directory = std::filesystem::path(testing::TempDir()) / name;
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Only builds the path inside the test's directory and creates nothing, so tests can also name
    // files that must not appear.
    std::string file(const char *name) const { return (directory / name).string(); }

    // Records a transcript of float_divide after the two steps, and checks the run went well.
    std::string recordDivision(const std::string &path, const char *divisor = "set Input 2=4") {
        // EXPECT rather than ASSERT is used because gtest's ASSERT macros return from a function,
        // which a function returning a string cannot do. On failure the test still goes on and
        // compares whatever was read.
        const ChildOutcome run = modhost({FLOAT_DIVIDE_MODULE, "set Input 1=1", divisor, "--record", path});
        EXPECT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description << "\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return readFile(path);
    }

    std::filesystem::path directory;
};

TEST_F(Transcripts, HoldTheTracedRunWithoutAddressesAndWithFloatsByTheirBits) {
    const std::string path = file("divide.txt");
    const ChildOutcome run =
        modhost({FLOAT_DIVIDE_MODULE, "set Input 1=1", "set Input 2=4", "--record", path});
    // ASSERT here, because every later check reads the file that a failed run may not have
    // written.
    ASSERT_EQ(run.exitCode, 0) << run.description << "\n" << run.output;
    // The run shows what it shows without --record: no trace asked for, none shown.
    EXPECT_THAT(lines(run.output), Not(Contains("-- calls")));
    // The confirmation must be the very last output line, after everything the run itself shows.
    EXPECT_EQ(lines(run.output).back(), "== transcript recorded in " + path);

    const std::string text = readFile(path);
    // Even in binary mode the recording holds bare '\n' line ends and ends with one, so
    // transcripts from all platforms are byte-comparable.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    ASSERT_TRUE(text.ends_with('\n'));
    const Lines kept = lines(text);
    ASSERT_GE(kept.size(), 3u);
    EXPECT_EQ(kept[0], "# modhost transcript 1");
    EXPECT_EQ(kept[1], "== setup: open the audio object, initialise the GUI object, deliver its texts");
    EXPECT_EQ(kept[2], "-- calls");
    // Addresses are recorded as the literal placeholder "<address>" instead of a hexadecimal
    // value.
    EXPECT_THAT(kept, Contains("  audio#1 -> makeModule => <address>"));
    EXPECT_THAT(kept, Contains("    audio#2 <- HOST_PROCESS_CHANGED => routine <address>"));
    // The float option is kept by its bits alone; 0x3E800000 is the value that a later test gives
    // the decimal rendering 0.25.
    EXPECT_THAT(kept, Contains(nwtest::matchesRegex(".*GUI_HOST_SET_VALUE plug 2.* opt 0x3E800000")));
    EXPECT_THAT(kept, Contains("  Plug  Name     Datatype  Direction  Value       Text"));
    EXPECT_THAT(kept, Contains("  1     Input 2  DT_FLOAT  DIR_IN     0x40800000"));
    EXPECT_EQ(kept.back(), "== 0 violations");
    // Nothing in it names an address or a float's decimal rendering.
    EXPECT_THAT(kept, Not(Contains(nwtest::containsRegex("(makeModule =>|routine) 0x"))));
    EXPECT_THAT(kept, Not(Contains(nwtest::containsRegex(" \\(0x[0-9A-F]{8}\\)"))));

    // A second recording, its addresses wherever the loader put them this time, is the same.
    EXPECT_EQ(recordDivision(file("again.txt")), text);
}

TEST_F(Transcripts, ARunLikeTheRecordedOneMatchesIt) {
    const std::string path = file("divide.txt");
    recordDivision(path);
    // --expect anywhere among the arguments, as --trace may be.
    const ChildOutcome run =
        modhost({"--expect", path, FLOAT_DIVIDE_MODULE, "set Input 1=1", "--trace", "set Input 2=4"});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description << "\n" << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // --trace adds the calls to the output but does not change the comparison with the transcript.
    EXPECT_THAT(lines(run.output), Contains("-- calls"));
    EXPECT_EQ(lines(run.output).back(), "== the run matches the transcript " + path);
}

// A transcript made by hand, or on Windows, or by a 32-bit build: other line
// ends, other addresses, floats rendered by another C runtime.
TEST_F(Transcripts, IgnoreLineEndsAddressesAndFloatRenderings) {
    const std::string recorded = recordDivision(file("divide.txt"));
    // Builds a transcript as another platform might write it: real-looking addresses, floats with
    // a decimal rendering before their bits, and CRLF line ends.
    std::string other = std::regex_replace(recorded, std::regex("<address>"), "0x0BADF00D");
    other = std::regex_replace(other, std::regex("opt 0x7149F2CA"), "opt 1.00000002e+030 (0x7149F2CA)");
    other = std::regex_replace(other, std::regex("opt 0x3E800000"), "opt 0.25 (0x3E800000)");
    // CRLF is applied last, so the earlier patterns, none of which contain a line end, still
    // match.
    other = std::regex_replace(other, std::regex("\n"), "\r\n");
    // These ASSERTs make sure each substitution took effect. Without them, a change in transcript
    // format could make a pattern miss, and the test would pass without proving anything.
    ASSERT_THAT(other, HasSubstr("makeModule => 0x0BADF00D\r\n"));
    ASSERT_THAT(other, HasSubstr("opt 1.00000002e+030 (0x7149F2CA)\r\n"));
    ASSERT_THAT(other, HasSubstr("opt 0.25 (0x3E800000)\r\n"));
    const std::string path = file("other.txt");
    writeFile(path, other);

    const ChildOutcome run =
        modhost({FLOAT_DIVIDE_MODULE, "set Input 1=1", "set Input 2=4", "--expect", path});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description << "\n" << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(lines(run.output).back(), "== the run matches the transcript " + path);
}

// One way a run and its transcript can part. "what" names the case, "seen" is the line the run
// shows where the transcript expected "expected", and either may be a parenthesised end marker.
struct DifferenceCase {
    const char *what;
    const char *divisor;                          // the second step of the run compared
    std::function<std::string(std::string)> edit; // what is done to the recorded transcript
    const char *expected;                         // the lines shown at the first difference
    const char *seen;
};

// Lets gtest name a failing parameter by its description instead of dumping the struct's bytes.
void PrintTo(const DifferenceCase &c, std::ostream *out) {
    *out << c.what;
}

// Reuses the per-test directory and recordDivision, with one DifferenceCase per instance.
class TranscriptDifferences : public Transcripts, public testing::WithParamInterface<DifferenceCase> {};

// The first line where the run parts from the transcript, counted in the file.
TEST_P(TranscriptDifferences, ShowTheFirstDifferenceAndFail) {
    const DifferenceCase &c = GetParam();
    const std::string path = file("divide.txt");
    writeFile(path, c.edit(recordDivision(path)));
    const Lines expectedFile = lines(readFile(path));
    // The line number is 1-based in the edited file. When the expected text is not in the file, as
    // with the "(the transcript ends here)" marker, the number is one past the last line. Example:
    // after truncation a file of N lines gives N+1, where the run's "== 0 violations" has no
    // counterpart.
    const auto at = std::find(expectedFile.begin(), expectedFile.end(), c.expected);
    const size_t lineNumber = at != expectedFile.end() ? static_cast<size_t>(at - expectedFile.begin()) + 1
                                                       : expectedFile.size() + 1;

    const ChildOutcome run = modhost({FLOAT_DIVIDE_MODULE, "set Input 1=1", c.divisor, "--expect", path});
    ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description << "\n" << run.output;
    // Exit status 1 marks a difference, unlike the 2 used for refused options and wrong steps.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const Lines shown = lines(run.output);
    // The report takes exactly the last four output lines: the header, the expected line, the seen
    // line and the error.
    ASSERT_GE(shown.size(), 4u) << run.output;
    EXPECT_THAT(Lines(shown.end() - 4, shown.end()),
                ElementsAre("== the run differs from the transcript at line " + std::to_string(lineNumber),
                            std::string("  expected: ") + c.expected, std::string("  seen:     ") + c.seen,
                            "modhost: error: the run differs from the transcript " + path + " at line " +
                                std::to_string(lineNumber) + ", shown above"))
        << run.output;
}

// Used where only the run changes and the recorded transcript is compared as it was.
std::string unchanged(std::string text) {
    return text;
}

// "A step changed" parts at the step header itself. "A value changed" rewrites the header to match
// the run, so the first difference falls on a value differing in its last bit, showing floats are
// compared by bits. The last two cases cut or extend the transcript for an otherwise identical
// run.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptDifferences,
    testing::Values(DifferenceCase{"a step changed", "set Input 2=5", unchanged, "== step 2: set Input 2=4",
                                   "== step 2: set Input 2=5"},
                    DifferenceCase{"a value changed", "set Input 2=0x40800001",
                                   [](std::string text) {
                                       // Only the step header is rewritten, so the GUI's read-back
                                       // value is the first line that still differs.
                                       return std::regex_replace(text, std::regex("== step 2: set Input 2=4"),
                                                                 "== step 2: set Input 2=0x40800001");
                                   },
                                   "    gui#1 <- GUI_HOST_GET_VALUE => 0x40800000 written",
                                   "    gui#1 <- GUI_HOST_GET_VALUE => 0x40800001 written"},
                    DifferenceCase{
                        "the transcript ends early", "set Input 2=4",
                        [](std::string text) { return text.substr(0, text.rfind("== 0 violations")); },
                        "(the transcript ends here)", "== 0 violations"},
                    DifferenceCase{"the run ends early", "set Input 2=4",
                                   [](std::string text) { return text + "-- more\n"; }, "-- more",
                                   "(the run ended here)"}));

// Exit status 1 for a run that breaks the contract, as without --expect,
// though the run matches its transcript.
TEST_F(Transcripts, AMatchingRunWithViolationsStillFails) {
    const std::string path = file("probe.txt");
    const std::vector<std::string> steps{PROBE_MODULE, "set Toggle=true"};
    std::vector<std::string> recording = steps;
    // The recording run itself exits 1 because of the violation, yet the transcript is still
    // written and contains the violation.
    recording.insert(recording.end(), {"--record", path});
    const ChildOutcome recorded = modhost(recording);
    ASSERT_EQ(recorded.ending, ChildOutcome::Ending::Exited) << recorded.description << "\n"
                                                             << recorded.output;
    EXPECT_EQ(recorded.exitCode, 1);
    EXPECT_THAT(lines(readFile(path)),
                Contains(testing::StartsWith("  !! violation: plug-changed reports nested")));

    std::vector<std::string> comparing = steps;
    comparing.insert(comparing.end(), {"--expect", path});
    const ChildOutcome compared = modhost(comparing);
    ASSERT_EQ(compared.ending, ChildOutcome::Ending::Exited) << compared.description << "\n"
                                                             << compared.output;
    EXPECT_EQ(compared.exitCode, 1);
    const Lines shown = lines(compared.output);
    // The match is reported first, and the violation error still decides the exit status.
    EXPECT_THAT(Lines(shown.end() - 2, shown.end()),
                ElementsAre("== the run matches the transcript " + path,
                            "modhost: error: the module broke the contract: 1 violation, shown above"));
}

// Wrong options are found before the run starts: one line, exit status 2.
TEST_F(Transcripts, RefuseWrongOptionsBeforeTheRun) {
    const std::string recorded = file("recorded.txt");
    recordDivision(recorded);
    const std::string wrong = file("wrong.txt");
    // A plausible transcript line that lacks the required first header line.
    writeFile(wrong, "== setup: open the audio object, initialise the GUI object, deliver its texts\n");
    const std::string missing = file("missing.txt");
    // Cannot be created because its parent directories do not exist; the directory cases cover a
    // path that exists but is not a file.
    const std::string unwritable = file("no/such/directory/t.txt");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Each case must be refused with exit status 2 and a single line of output, and no run output.
    for (const Case &c : {
             Case{{"--record", file("new.txt"), "--expect", recorded},
                  "--record and --expect cannot be given together (see 'modhost run --help')"},
             Case{{"--expect", missing}, "cannot read the transcript " + missing},
             Case{{"--expect", directory.string()}, "cannot read the transcript " + directory.string()},
             Case{{"--expect", wrong},
                  wrong + " is not a modhost transcript: its first line is not '# modhost transcript 1'"},
             Case{{"--record", unwritable}, "cannot write the transcript " + unwritable},
             Case{{"--record", directory.string()}, "cannot write the transcript " + directory.string()},
             Case{{"--expect"}, "--expect needs a transcript file"},
         }) {
        std::vector<std::string> args{FLOAT_DIVIDE_MODULE, "set Input 1=1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ChildOutcome run = modhost(args);
        ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description << "\n" << run.output;
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_THAT(lines(run.output), ElementsAre("modhost: error: " + c.error));
    }
    // Giving both options is refused before anything is written, so the --record target never
    // appears.
    EXPECT_FALSE(std::filesystem::exists(file("new.txt")));
}

// A run that stops at a wrong step records nothing: an earlier transcript
// stays as it was, and no file is left where there was none.
TEST_F(Transcripts, ARunThatStopsRecordsNothing) {
    const std::string earlier = file("earlier.txt");
    const std::string text = recordDivision(earlier);
    const std::string fresh = file("fresh.txt");
    // Both an existing transcript and a path with no file are tried, with a step naming no plug of
    // float_divide.
    for (const std::string &path : {earlier, fresh}) {
        const ChildOutcome run =
            modhost({FLOAT_DIVIDE_MODULE, "set Input 1=1", "set Volume=1", "--record", path});
        ASSERT_EQ(run.ending, ChildOutcome::Ending::Exited) << run.description << "\n" << run.output;
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_THAT(lines(run.output), Contains(HasSubstr("no plug named or numbered 'Volume'")));
    }
    // The earlier transcript is unchanged byte for byte, and the new path was never created.
    EXPECT_EQ(readFile(earlier), text);
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

} // namespace
