// The note of a process that dies while the module is called: made from the
// calls in progress, kept as records, only as it is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "call_log.h"
#include "dispatcher_opcodes.h"
#include "host_opcodes.h"
#include "process_notes.h"

namespace {

// `text` as a pattern that matches it, every character but letters, digits
// and spaces matched by any: the same pattern on every platform's regex.
std::string patternOf(const std::string &text) {
    std::string pattern;
    for (const char c : text)
        pattern += std::isalnum(static_cast<unsigned char>(c)) || c == ' ' ? c : '.';
    return pattern;
}

// The module exits inside its own write of a float to a plug with a long
// name, nested in the host's report of a long text: the note names the
// innermost call whole, as the trace shows it.
TEST(ProcessNotesDeathTest, AnExitNamesTheInnermostCallWithItsTextsAndFloat) {
    const std::string message = "a text from the audio side, longer than fifteen";
    nwhost::CallEntry outer = nwhost::CallEntry::opcodeCall(nwhost::Direction::ToModule, nwhost::Side::Gui,
                                                            GUI_OP_AUDIO_MESSAGE, 2, 0, message.c_str(), 0.0f);
    outer.objectId = 1;
    nwhost::CallEntry inner = nwhost::CallEntry::opcodeCall(nwhost::Direction::ToHost, nwhost::Side::Gui,
                                                            GUI_HOST_SET_VALUE, 3, 0, nullptr, 13.5f);
    inner.objectId = 1;
    inner.depth = 1;
    inner.plugName = "Gain in decibels, smoothed";
    const std::string line = "modhost: error: the module ended the process in gui#1 <- GUI_HOST_SET_VALUE plug 3 "
                             "\"Gain in decibels, smoothed\" value 0 opt 13.5 (0x41580000)";
    EXPECT_EXIT(
        {
            modhost::noteStage("step 1");
            modhost::noteCallBegun(outer.view());
            modhost::noteCallBegun(inner.view());
            modhost::guardExits(true);
            std::exit(0);
        },
        testing::ExitedWithCode(1), patternOf(line));
    // Once the inner call returned, the outer one is named, with its text.
    EXPECT_EXIT(
        {
            modhost::noteCallBegun(outer.view());
            modhost::noteCallBegun(inner.view());
            modhost::noteCallFinished();
            modhost::guardExits(true);
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        patternOf("the module ended the process in gui#1 -> GUI_OP_AUDIO_MESSAGE value 0 index 2 \"" + message + "\""));
}

} // namespace
