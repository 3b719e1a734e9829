// modhost fuzz, run as its own program: it finds a crash that only a sequence
// of actions brings about, shrinks it to a command line that replays it, finds
// nothing in a sound module, and refuses a wrong command line before it runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "output_lines.h"

using modhost::ChildOutcome;
using testing::HasSubstr;
using testing::Not;

namespace {

// A child's standard output and standard error, apart.
struct ChildOutputSplitter : modhost::ChildOutputSink {
    void standardOutput(std::string_view chunk) override { out.append(chunk); }
    void standardError(std::string_view chunk) override { err.append(chunk); }
    std::string out;
    std::string err;
};

struct Played {
    ChildOutcome outcome;
    std::string out;
    std::string err;
};

Played modhost(const std::vector<std::string> &args) {
    Played run;
    ChildOutputSplitter output;
    run.outcome = modhost::runProgram(MODHOST_PROGRAM, args, 600, &output);
    run.out = output.out;
    run.err = output.err;
    std::erase(run.out, '\r');
    std::erase(run.err, '\r');
    return run;
}

std::string broken(const char *fault) {
    return std::string(BROKEN_MODULES_DIR) + "/broken_" + fault + MODULE_SUFFIX;
}

// The words of a POSIX shell command line quoted as fuzz quotes it: plain
// words, '...' and $'...' with \xNN, \' and \\.
std::vector<std::string> shellWords(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    const auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        while (i < line.size() && line[i] != ' ') {
            if (line[i] == '\'') {
                const size_t end = line.find('\'', i + 1);
                word += line.substr(i + 1, end - i - 1);
                i = end + 1;
            } else if (line.substr(i, 2) == "$'") {
                for (i += 2; line[i] != '\''; ++i) {
                    if (line[i] != '\\')
                        word += line[i];
                    else if (line[++i] == 'x') {
                        word += static_cast<char>(hex(line[i + 1]) * 16 + hex(line[i + 2]));
                        i += 2;
                    } else
                        word += line[i];
                }
                ++i;
            } else if (line[i] == '\\') {
                word += line[i + 1];
                i += 2;
            } else
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// A seed whose runs find the crash of the module crash_after_sequence among
// its first 60, after runs that pass; and how the crash is reported, from its
// run on: under the sanitizers too, which end the process their way.
const std::string crashSeed = "9";
const std::string crashFound = "== failure 1: crash in gui -> GUI_OP_AUDIO_MESSAGE (seed " + crashSeed + ", run ";

TEST(ModhostFuzz, ShrinksACrashThatNeedsASequenceToACommandThatReplaysIt) {
    const std::string json = testing::TempDir() + "modhost_fuzz_test.json";
    const std::string library = broken("crash_after_sequence");
    const Played run = modhost(
        {"fuzz", library, "--runs", "60", "--seed", crashSeed, "--steps", "30", "--timeout", "5", "--json", json,
         // time enough to shrink to the end where each replay takes seconds (under Wine)
         "--shrink-time", "600"});
    ASSERT_EQ(run.outcome.ending, ChildOutcome::Ending::Exited) << run.outcome.description;
    EXPECT_EQ(run.outcome.exitCode, 1) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(crashFound));
    EXPECT_THAT(run.out, HasSubstr("\n== 60 runs, "));
    EXPECT_THAT(run.out, HasSubstr(" actions/s, 1 failure found\n"));
    EXPECT_THAT(run.err, HasSubstr("modhost: error: the fuzzer found 1 failure"));

    const size_t start = run.out.find("   modhost run ");
    ASSERT_NE(start, std::string::npos) << run.out;
    const std::string command = run.out.substr(start + 3, run.out.find('\n', start) - start - 3);
    std::vector<std::string> words = shellWords(command);
    ASSERT_GE(words.size(), 5u) << command;
    EXPECT_EQ(words[0], "modhost");
    EXPECT_EQ(words[1], "run");
    EXPECT_EQ(words[2], library);
    EXPECT_EQ(words[3], "--timeout");
    const size_t steps = words.size() - 5;
    EXPECT_GE(steps, 3u) << command; // below zero, above zero, then the text
    EXPECT_LE(steps, 5u) << command;

    const Played replay = modhost(std::vector<std::string>(words.begin() + 1, words.end()));
    EXPECT_EQ(replay.outcome.ending, ChildOutcome::Ending::Exited) << replay.outcome.description << replay.out;
    EXPECT_EQ(replay.outcome.exitCode, 1);
    EXPECT_THAT(replay.err, HasSubstr("modhost: error: the module crashed in gui#1 -> GUI_OP_AUDIO_MESSAGE"));

    // Read and closed before the file is removed, as Windows wants.
    const nlohmann::json written = nlohmann::json::parse(std::ifstream(json));
    EXPECT_EQ(written["formatVersion"], 1);
    EXPECT_EQ(written["runs"], 60);
    EXPECT_EQ(written["passed"], false);
    ASSERT_EQ(written["failures"].size(), 1u);
    EXPECT_EQ(written["failures"][0]["outcome"], "crash");
    EXPECT_EQ(written["failures"][0]["shrunk"]["steps"].size(), steps);
    EXPECT_EQ(written["failures"][0]["shrunk"]["command"], command);
    std::filesystem::remove(json);
}

// A child plays many runs back to back: a crash in the middle of them is
// pinned to its own run, with that run's steps alone, and the runs before it
// pass when played without it.
TEST(ModhostFuzz, PinsACrashAmongManyRunsOfAChildToItsRun) {
    const std::string library = broken("crash_after_sequence");
    const Played run = modhost({"fuzz", library, "--runs", "60", "--seed", crashSeed, "--steps", "30", "--timeout",
                                "5", "--shrink-time", "1"});
    const std::string found = crashFound;
    const size_t at = run.out.find(found);
    ASSERT_NE(at, std::string::npos) << run.out << run.err;
    std::istringstream numbers(run.out.substr(at + found.size()));
    uint64_t failingRun = 0;
    size_t steps = 0;
    std::string rest;
    numbers >> failingRun >> rest >> rest >> steps;
    ASSERT_TRUE(numbers) << run.out;
    ASSERT_GT(failingRun, 0u) << "the crash should come after runs that pass";
    EXPECT_GE(steps, 3u);
    EXPECT_LE(steps, 30u);

    const Played before = modhost({"fuzz", library, "--runs", std::to_string(failingRun), "--seed", crashSeed,
                                   "--steps", "30", "--timeout", "5"});
    ASSERT_EQ(before.outcome.ending, ChildOutcome::Ending::Exited) << before.outcome.description;
    EXPECT_EQ(before.outcome.exitCode, 0) << before.out << before.err;
    EXPECT_THAT(before.out, HasSubstr("\n== " + std::to_string(failingRun) + " runs, "));
    EXPECT_THAT(before.out, HasSubstr(" actions/s, 0 failures found\n"));
}

// The command line a report shows after `prefix` ("   modhost run ..."), as words.
std::vector<std::string> commandAfter(const std::string &report, const std::string &prefix) {
    const size_t start = report.find(prefix + "modhost run ");
    if (start == std::string::npos)
        return {};
    const size_t from = start + prefix.size();
    return shellWords(report.substr(from, report.find('\n', from) - from));
}

// Pasted: the command crashes the module, in a plug change.
void expectCrashWhenPasted(const std::vector<std::string> &command) {
    ASSERT_GE(command.size(), 5u);
    const Played replay = modhost(std::vector<std::string>(command.begin() + 1, command.end()));
    EXPECT_EQ(replay.outcome.ending, ChildOutcome::Ending::Exited) << replay.outcome.description << replay.out;
    EXPECT_EQ(replay.outcome.exitCode, 1);
    EXPECT_THAT(replay.err, HasSubstr("modhost: error: the module crashed in gui#1 -> GUI_OP_PLUG_CHANGED"));
}

// A fault behind one exact small value of an integer plug is within reach of
// every seed, and shrinks to the one step that sets it. The runs are bounded,
// not the time: each seed finds it within its first few hundred runs, and
// stops there.
TEST(ModhostFuzz, FindsAFaultBehindASmallIntegerWithEverySeed) {
    const std::string library = broken("step_seven");
    for (const char *seed : {"1", "2", "3", "4", "5"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        const Played run =
            modhost({"fuzz", library, "--runs", "3000", "--max-failures", "1", "--seed", seed, "--timeout", "5"});
        EXPECT_EQ(run.outcome.exitCode, 1) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr("== failure 1: crash in gui -> GUI_OP_PLUG_CHANGED (seed "));
        EXPECT_THAT(run.out, Not(HasSubstr("== 3000 runs"))) << run.out;
        const std::vector<std::string> command = commandAfter(run.out, "   ");
        ASSERT_EQ(command.size(), 6u) << run.out;
        EXPECT_EQ(command[5], "set Step=7");
        expectCrashWhenPasted(command);
    }
}

// An author's values, given on the command line or in a dictionary, are drawn
// by validate's random walk as well as by fuzz.
TEST(ModhostFuzz, DrawsTheAuthorsValuesInValidateToo) {
    const std::string dictionary = testing::TempDir() + "modhost_fuzz_test.dict";
    std::ofstream(dictionary) << "# values this module compares against\nmode=\"-42\"\n\"7919\"\n";
    const std::string library = broken("mode_then_step");
    for (const std::vector<std::string> &values :
         {std::vector<std::string>{"--value", "-42", "--value", "7919"}, {"--dictionary", dictionary}}) {
        SCOPED_TRACE(values.front());
        // Under Wine shrinking the walk's thousands of steps takes minutes.
        std::vector<std::string> args = {"validate", library, "--check",       "random-walk",
                                         "--seed",   "1",     "--shrink-time", "600"};
        args.insert(args.end(), values.begin(), values.end());
        const Played run = modhost(args);
        EXPECT_EQ(run.outcome.exitCode, 1) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr("crashed    random-walk"));
        const std::vector<std::string> command = commandAfter(run.out, "shrunk: ");
        ASSERT_EQ(command.size(), 7u) << run.out;
        EXPECT_EQ(command[5], "set Mode=-42");
        EXPECT_EQ(command[6], "set Step=7919");
        expectCrashWhenPasted(command);
    }
    // Without them the walk does not reach the fault.
    const Played without = modhost({"validate", library, "--check", "random-walk", "--seed", "1"});
    EXPECT_EQ(without.outcome.exitCode, 0) << without.out << without.err;
    std::filesystem::remove(dictionary);
}

// The module fuzzers hand a crash file's steps to `run --shrink`: it tells
// whether they fail and shrinks them to the line to paste.
TEST(ModhostRunShrink, ShrinksFailingStepsAndPassesTheOthers) {
    const std::string library = broken("mode_then_step");
    const Played failing = modhost({"run", library, "--shrink", "set Step=3", "set Mode=-42", "process 2",
                                    "set Step=7919", "set Mode=1"});
    EXPECT_EQ(failing.outcome.exitCode, 1) << failing.out << failing.err;
    EXPECT_THAT(failing.out, HasSubstr("fails: crash in gui -> GUI_OP_PLUG_CHANGED; shrinking...\n"
                                       "5 steps, shrunk to 2 steps:\n"));
    const std::vector<std::string> command = commandAfter(failing.out, "");
    EXPECT_THAT(command, testing::ElementsAre("modhost", "run", library, "--timeout", "5", "set Mode=-42",
                                              "set Step=7919"));
    expectCrashWhenPasted(command);

    const Played passing = modhost({"run", library, "--shrink", "set Mode=-42", "set Step=7918"});
    EXPECT_EQ(passing.outcome.exitCode, 0) << passing.out << passing.err;
    EXPECT_EQ(passing.out, "the 2 steps run without a failure\n");
}

TEST(ModhostFuzz, FindsNothingInASoundModule) {
    const Played run = modhost({"fuzz", FLOAT_DIVIDE_MODULE, "--runs", "8", "--seed", "3", "--timeout", "5"});
    ASSERT_EQ(run.outcome.ending, ChildOutcome::Ending::Exited) << run.outcome.description;
    EXPECT_EQ(run.outcome.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("(seed 3, 20 steps a run)\n"));
    EXPECT_THAT(run.out, HasSubstr("\n== 8 runs, "));
    EXPECT_THAT(run.out, HasSubstr(" actions/s, 0 failures found\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("== failure")));
}

// --shrink-time 0 shrinks nothing, as in validate: the command printed plays
// the failing run's steps as they were.
TEST(ModhostFuzz, ShrinksNothingInAShrinkTimeOfZero) {
    const Played run = modhost({"fuzz", broken("crash_after_sequence"), "--runs", "60", "--seed", crashSeed, "--steps",
                                "30", "--timeout", "5", "--shrink-time", "0"});
    EXPECT_EQ(run.outcome.exitCode, 1) << run.out << run.err;
    const size_t at = run.out.find(crashFound);
    ASSERT_NE(at, std::string::npos) << run.out << run.err;
    std::istringstream counts(run.out.substr(run.out.find('\n', at)));
    size_t steps = 0;
    size_t shrunk = 0;
    std::string word;
    counts >> steps >> word >> word >> word >> shrunk;
    ASSERT_TRUE(counts) << run.out;
    EXPECT_GE(steps, 3u);
    EXPECT_EQ(shrunk, steps) << run.out;
}

TEST(ModhostFuzz, RefusesAWrongCommandLineBeforeAnyRun) {
    const std::string library = FLOAT_DIVIDE_MODULE;
    const std::vector<std::vector<std::string>> wrong = {
        {"fuzz"},
        {"fuzz", library, "--runs", "0"},
        {"fuzz", library, "--runs", "2", "--time", "1"},
        {"fuzz", library, "--seed", "x"},
        {"fuzz", library, "--steps"},
        {"fuzz", library, "--timeout", "-1"},
        {"fuzz", library, "--shrink-time", "-1"},
        {"fuzz", library, "--max-failures", "0"},
        {"fuzz", library, "--bogus"},
        {"fuzz", library, library},
        {"fuzz", library, "--json", testing::TempDir() + "no such directory/fuzz.json"},
        {"fuzz", library, "--value"},
        {"fuzz", library, "--dictionary", testing::TempDir() + "no such directory/values.dict"},
    };
    for (const std::vector<std::string> &args : wrong) {
        const Played run = modhost(args);
        ASSERT_EQ(run.outcome.ending, ChildOutcome::Ending::Exited) << args.back();
        EXPECT_EQ(run.outcome.exitCode, 2) << args.back();
        EXPECT_THAT(run.err, HasSubstr("modhost: error: ")) << args.back();
        EXPECT_THAT(run.out, Not(HasSubstr("== fuzzing"))) << args.back();
    }
}

} // namespace
