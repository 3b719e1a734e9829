// modhost new, in-process: what it refuses, and the project it writes. That the
// project builds and passes its own tests, against an installed SDK, natively
// and for Windows, scripts/test shows by doing it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "modhost_cli.h"
#include "project_templates.h"
#include "transcript.h"

using testing::AllOf;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs modhost in this process with string streams in place of the console, so a test can check
// the exit status and each stream's text on its own.
Outcome modhost(const std::vector<std::string> &args) {
    std::ostringstream out;
    std::ostringstream err;
    Outcome result;
    result.code = modhost::runModhost(args, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// Reads the file in binary mode, so line endings are compared byte for byte; a file that cannot be
// opened reads as an empty string.
std::string contents(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Gives bare names one level deep, sorted by the set, so two folders compare by their contents
// whatever order the directory lists them in.
std::set<std::string> entries(const fs::path &folder) {
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Every match of `pattern`'s first group in `text`, in order.
std::vector<std::string> matches(const std::string &text, const std::string &pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// A fresh folder of its own for each test, taken away afterwards; the tests run in it.
class ModhostNew : public testing::Test {
protected:
    // The folder is named after the test, so no two tests share one; removing it first clears what
    // an interrupted earlier run left. Making it the working folder puts modhost's relative
    // targets, such as ./NAME, inside it.
    void SetUp() override {
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / (std::string("modhost_new_") + info->name());
        fs::remove_all(root);
        fs::create_directories(root);
        before = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override {
        // The working folder goes back to where it was before root is removed, so later tests do
        // not run in a folder that no longer exists.
        fs::current_path(before);
        fs::remove_all(root);
    }

    fs::path root;
    fs::path before;
};

// Each bad command line must give the usage status, a prefixed error naming the problem, and no
// standard output.
TEST_F(ModhostNew, RefusesWrongCommandLinesAndWritesNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"new"}, "new needs a module name"},
        {{"new", "1st_module"}, "cannot use '1st_module' as a module name"},
        {{"new", "my-module"}, "cannot use 'my-module' as a module name"},
        {{"new", "my module"}, "cannot use 'my module' as a module name"},
        {{"new", ""}, "cannot use '' as a module name"},
        {{"new", "sub/module"}, "cannot use 'sub/module' as a module name"},
        {{"new", std::string(65, 'm')}, "longer than 64 characters"},
        {{"new", "test"}, "keeps it for itself"},
        {{"new", "Install"}, "keeps it for itself"},
        {{"new", "nw_framework"}, "keeps it for itself"},
        {{"new", "CON"}, "keeps it for itself"},
        {{"new", "com7"}, "keeps it for itself"},
        {{"new", "ok", "here", "there"}, "no more"},
        {{"new", "--force", "ok"}, "unknown option '--force'"},
    };
    for (const Case &c : cases) {
        const Outcome result = modhost(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(result.code, modhost::exitUsageError);
        EXPECT_THAT(result.err, AllOf(StartsWith("modhost: error: "), HasSubstr(c.message)));
        EXPECT_THAT(result.out, IsEmpty());
        // Checked after every case, so any case that writes even an empty folder fails at that
        // case.
        EXPECT_THAT(entries(root), IsEmpty());
    }
}

// A target that already has content, whether a folder or a plain file, is refused with its content
// untouched.
TEST_F(ModhostNew, LeavesAFolderThatIsNotEmptyAsItWas) {
    fs::create_directory("taken");
    std::ofstream("taken/notes.txt") << "mine";
    std::ofstream("plain_file") << "also mine";

    const Outcome intoFolder = modhost({"new", "gain", "taken"});
    EXPECT_EQ(intoFolder.code, modhost::exitUsageError);
    EXPECT_THAT(intoFolder.err, AllOf(HasSubstr("'taken' is not empty"), HasSubstr("nothing written")));
    EXPECT_EQ(entries("taken"), std::set<std::string>{"notes.txt"});
    EXPECT_EQ(contents("taken/notes.txt"), "mine");

    const Outcome ontoFile = modhost({"new", "gain", "plain_file"});
    EXPECT_EQ(ontoFile.code, modhost::exitUsageError);
    EXPECT_THAT(ontoFile.err, HasSubstr("'plain_file' exists and is not a folder"));
    EXPECT_EQ(contents("plain_file"), "also mine");

    // The default folder, ./NAME, is refused the same way.
    fs::create_directory("gain");
    std::ofstream("gain/CMakeLists.txt") << "# mine";
    EXPECT_EQ(modhost({"new", "gain"}).code, modhost::exitUsageError);
    EXPECT_EQ(contents("gain/CMakeLists.txt"), "# mine");
}

TEST_F(ModhostNew, WritesTheProjectIntoANewOrEmptyFolder) {
    const std::set<std::string> files = {"CMakeLists.txt", "gain.cpp", "gain.transcript", "README.md",
                                         ".gitignore"};
    fs::create_directory("empty");
    // The three ways a target folder is given: the default name, a path whose parents do not yet
    // exist, and a folder that exists but is empty.
    for (const auto &[args, folder] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"new", "gain"}, "gain"},                                     // default: ./NAME
             {{"new", "gain", "nested/deeper/gain"}, "nested/deeper/gain"}, // made with its parents
             {{"new", "gain", "empty"}, "empty"}}) {
        SCOPED_TRACE(folder);
        const Outcome result = modhost(args);
        ASSERT_EQ(result.code, modhost::exitOk) << result.err;
        EXPECT_THAT(result.err, IsEmpty());
        EXPECT_EQ(entries(folder), files);
        // The summary on standard output lists each written file on its own line, indented two
        // spaces.
        for (const std::string &file : files)
            EXPECT_THAT(result.out, HasSubstr("  " + file + "\n"));
        // The path is built with fs::path so its separator matches the platform's, as modhost
        // prints it.
        EXPECT_THAT(result.out, HasSubstr("ctest --test-dir " + (fs::path(folder) / "build").string()));
    }
}

TEST_F(ModhostNew, TheProjectNamesTheModuleAndTestsItsOwnTranscript) {
    // A name unlike the example's, so any text left unrenamed from the example shows up in the
    // check below.
    ASSERT_EQ(modhost({"new", "gain_2"}).code, modhost::exitOk);
    const std::string cmake = contents("gain_2/CMakeLists.txt");
    const std::string source = contents("gain_2/gain_2.cpp");
    const std::string readme = contents("gain_2/README.md");
    const std::string transcript = contents("gain_2/gain_2.transcript");

    for (const std::string *text : {&cmake, &source, &readme, &transcript})
        EXPECT_THAT(*text, Not(HasSubstr(modhost::exampleProject.name)));
    EXPECT_THAT(cmake, HasSubstr("project(gain_2 CXX)"));
    EXPECT_THAT(cmake, HasSubstr("find_package(NodeweaveSdk 2 REQUIRED)"));
    EXPECT_THAT(cmake, HasSubstr("nw_add_module(gain_2 SOURCES gain_2.cpp"));
    EXPECT_THAT(cmake, HasSubstr("nw_add_module_tests(gain_2 TRANSCRIPT gain_2.transcript"));
    EXPECT_THAT(cmake, HasSubstr("nw_add_module_fuzzer(gain_2)"));
    EXPECT_THAT(contents("gain_2/.gitignore"), StartsWith("build/\n"));
    EXPECT_THAT(readme, AllOf(HasSubstr("build/gain_2.so"), HasSubstr("build-win32/gain_2.dll"),
                              HasSubstr("mingw-i686.cmake"), HasSubstr("modhost\" validate")));

    // A transcript modhost reads, whose steps are those the test runs and
    // those the README records it with.
    std::istringstream in(transcript);
    EXPECT_TRUE(modhost::Transcript::read(in).has_value());
    // The three lists must match in content and order: the quoted strings after STEPS in
    // CMakeLists.txt, the "set ..." strings after --record in the README, and the step headers the
    // transcript records.
    const std::vector<std::string> steps = matches(cmake.substr(cmake.find("STEPS")), "\"([^\"]+)\"");
    const std::vector<std::string> recorded =
        matches(readme.substr(readme.find("--record")), "\"(set [^\"]+)\"");
    const std::vector<std::string> run = matches(transcript, "== step [0-9]+: ([^\n]+)");
    EXPECT_THAT(steps, Not(IsEmpty()));
    EXPECT_EQ(run, steps);
    EXPECT_EQ(recorded, steps);

    // The accessor rule: no statement of the source uses two plugs.
    const std::string code = std::regex_replace(source, std::regex("//[^\n]*"), "");
    // A statement here is the text between ;, { or } that ends in ; and holds plug(. For example,
    // "x = plug(0) + plug(1);" gives two matches and fails the check below.
    const std::vector<std::string> statements = matches(code, "([^;{}]*plug\\([^;{}]*);");
    EXPECT_THAT(statements, Not(IsEmpty()));
    for (const std::string &statement : statements)
        EXPECT_EQ(matches(statement, "(plug)\\(").size(), 1U) << statement;
}

// Named as the example, the project is the example project as checked in,
// file for file: the build made modhost's copy of it whole.
TEST_F(ModhostNew, NamedAsTheExampleIsTheExampleProject) {
    // Three parent_path calls climb from tests/tools/ to the source root; the example lives in
    // examples/NAME there.
    const fs::path example = fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples" /
                             std::string(modhost::exampleProject.name);
    if (!fs::exists(example / "CMakeLists.txt"))
        GTEST_SKIP() << "the example project is not at " << example << " as this program sees the files";
    // Only regular files are taken from the example, so folders in it, such as a build folder, are
    // ignored; the generated project is compared by all its entries.
    const auto filesIn = [](const fs::path &folder) {
        std::set<std::string> names;
        for (const std::string &name : entries(folder))
            if (fs::is_regular_file(folder / name))
                names.insert(name);
        return names;
    };
    const std::string name(modhost::exampleProject.name);
    ASSERT_EQ(modhost({"new", name}).code, modhost::exitOk);
    EXPECT_EQ(entries(name), filesIn(example));
    for (const std::string &file : filesIn(example))
        EXPECT_EQ(contents(fs::path(name) / file), contents(example / file)) << file;
}

// No fixture is used, since showing help writes no files.
TEST(ModhostNewHelp, IsShownByBothWays) {
    const Outcome option = modhost({"new", "--help"});
    const Outcome help = modhost({"help", "new"});
    EXPECT_EQ(option.code, modhost::exitOk);
    EXPECT_THAT(option.out, StartsWith("usage: modhost new NAME [DIR]\n"));
    // Both forms must print exactly the same text.
    EXPECT_EQ(help.out, option.out);
    // The top-level help must list the command with its arguments.
    EXPECT_THAT(modhost({"--help"}).out, HasSubstr("  new NAME [DIR]"));
}

} // namespace
