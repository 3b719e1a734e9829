// The conformance checks, run in-process: every check passes on the modules
// of this project, and each broken test module is caught by the right check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "module_records.h"
#include "validator.h"

using nwhost::CheckResult;
using nwhost::Outcome;
using testing::HasSubstr;

namespace {

nwhost::ValidationOptions optionsFor(const char *library, uint64_t seed = 7) {
    nwhost::ValidationOptions options;
    options.libraryPath = library;
    options.seed = seed;
    options.cycles = 300;
    options.walkSteps = 1500;
    return options;
}

class EveryCheckPasses : public testing::TestWithParam<const char *> {};

TEST_P(EveryCheckPasses, OnTheModule) {
    for (uint64_t seed : {1u, 99u}) {
        for (const nwhost::CheckInfo &check : nwhost::validationChecks()) {
            const CheckResult result = nwhost::runValidationCheck(check.name, optionsFor(GetParam(), seed));
            EXPECT_EQ(result.outcome, Outcome::Passed) << check.name << " (seed " << seed << "): " << result.detailText();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryCheckPasses,
                         testing::Values(BOOL_TO_FLOAT_MODULE, FLOAT_DIVIDE_MODULE, INT_TO_LIST_MODULE));

// The probe modules used by the host's tests break the contract on purpose:
// one "Toggle" plug answers each change by changing itself again, and GUI_OP_12
// writes a plug named by the opcode's index.
TEST(Validation, CatchesTheProbeModulesDeliberateFaults) {
    const CheckResult chain = nwhost::runValidationCheck("plug-reports", optionsFor(PROBE_MODULE));
    EXPECT_EQ(chain.outcome, Outcome::Failed);
    EXPECT_THAT(chain.detailText(), HasSubstr("plug 2 \"Toggle\" set to 0x00000001: plug-changed reports nested deeper than 32"));
    const CheckResult walk = nwhost::runValidationCheck("random-walk", optionsFor(SECOND_PROBE_MODULE, 99));
    EXPECT_EQ(walk.outcome, Outcome::Failed);
    EXPECT_THAT(walk.detailText(), HasSubstr("seed 99, step "));
    EXPECT_THAT(walk.detailText(), HasSubstr("GUI_HOST_SET_VALUE names plug"));
}

struct Fault {
    const char *library;
    const char *check;
    std::string detail; // part of what the failure must say
};

class EachFault : public testing::TestWithParam<Fault> {};

TEST_P(EachFault, IsReportedByTheRightCheck) {
#if defined(__SANITIZE_ADDRESS__)
    // A GUI object whose record the host refuses can never be closed: the
    // module with the wrong magic leaks it, as it would in any host.
    __lsan::ScopedDisabler refusedObjectsLeak;
#endif
    const Fault &fault = GetParam();
    const CheckResult result = nwhost::runValidationCheck(fault.check, optionsFor(fault.library));
    EXPECT_EQ(result.outcome, Outcome::Failed) << result.detailText();
    EXPECT_THAT(result.detailText(), HasSubstr(fault.detail));
}

// Faults that end a check without taking the process down; a crash and a hang
// need a child process and are tested through modhost.
INSTANTIATE_TEST_SUITE_P(
    BrokenModules, EachFault,
    testing::Values(Fault{BROKEN_RECORD_MAGIC, "make-module", "the GUI record has magic 0x4D50574E, expected 0x4E57504D"},
                    Fault{BROKEN_ENDLESS_CHAIN, "plug-reports", "the notification chain does not end"},
                    Fault{BROKEN_PROPERTIES_OVERRUN, "properties",
                          "getModuleProperties(0) wrote byte " + std::to_string(sizeof(ModuleProperties)) +
                              " relative to the record"}));

// A check that needs an object the library does not make is skipped, with the
// reason; make-module is the check that fails for it.
TEST(Validation, SkipsTheChecksThatNeedAnObjectTheLibraryDoesNotMake) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler refusedObjectsLeak; // as above: the refused GUI object cannot be closed
#endif
    for (const char *check : {"unknown-opcodes", "audio-lifecycle", "gui-plugs", "plug-reports", "random-walk"}) {
        const CheckResult result = nwhost::runValidationCheck(check, optionsFor(BROKEN_RECORD_MAGIC));
        EXPECT_EQ(result.outcome, Outcome::Skipped) << check << ": " << result.detailText();
        EXPECT_EQ(result.detailText(), "the library makes no GUI object that the host accepts (see the make-module check)")
            << check;
    }
    EXPECT_EQ(nwhost::runValidationCheck("pins", optionsFor(BROKEN_RECORD_MAGIC)).outcome, Outcome::Passed);
}

TEST(Validation, NamesEveryCheckAndRefusesUnknownOnes) {
    EXPECT_GE(nwhost::validationChecks().size(), 10u);
    EXPECT_TRUE(nwhost::isValidationCheck("random-walk"));
    EXPECT_FALSE(nwhost::isValidationCheck("no-such-check"));
    const CheckResult result = nwhost::runValidationCheck("no-such-check", optionsFor(PROBE_MODULE));
    EXPECT_EQ(result.outcome, Outcome::Failed);
}

TEST(Validation, ReportsALibraryThatCannotBeLoaded) {
    const CheckResult result = nwhost::runValidationCheck("exports", optionsFor("no/such/library.so"));
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.detailText(), "cannot load no/such/library.so: no such file");
}

} // namespace
