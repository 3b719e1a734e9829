// The texts of calls, made from records: the numbers as the C library would
// print them, and a copy of a call that gives the same line as the call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <limits>
#include <memory>

#include "host.h"

namespace {

// floatWithBits must match printf's "%.9g (0x%08X)" exactly. The cases cover -0.0, the smallest
// denormal, the largest float, both infinities, and values that switch printf between fixed and
// exponent form.
TEST(CallText, AFloatWithItsBitsIsWhatPrintfGives) {
    const float cases[] = {0.0f, -0.0f, 1.0f, 10.0f, 0.1f, 1.5f, -2.75f, 44100.0f, 1e-7f, 123456789.0f,
                           3.4028235e38f, std::numeric_limits<float>::denorm_min(), 1e10f, 0.0001f, 0.00001f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const float value : cases) {
        const auto bits = std::bit_cast<uint32_t>(value);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.9g (0x%08X)", static_cast<double>(value), bits);
        EXPECT_EQ(nwhost::floatWithBits(bits), expected);
    }
}

TEST(CallText, ACopyOfACallGivesItsLineAndItsAnswer) {
    // The 300-character text is cut to 256 characters and marked with "..." after the closing
    // quote. Quotes in the plug name are escaped with a backslash, and depth 1 adds two leading
    // spaces.
    const std::string text(300, 'x');
    nwhost::CallEntry entry = nwhost::CallEntry::opcodeCall(nwhost::Direction::ToHost, nwhost::Side::Gui,
                                                            GUI_HOST_SET_TEXT, 2, 0, text.c_str(), 0.0f);
    entry.objectId = 1;
    entry.depth = 1;
    entry.plugName = "A plug with a long \"name\"";
    const std::string line = "  gui#1 <- GUI_HOST_SET_TEXT plug 2 \"A plug with a long \\\"name\\\"\" text \"" +
                             std::string(256, 'x') + "\"...";
    EXPECT_EQ(entry.describe(), line);

    auto copy = std::make_unique<nwhost::CallCopy>();
    copy->set(entry.view());
    nwhost::FixedText<nwhost::callLineRoom> copied;
    // The line written from the copy lacks the depth indentation, so the test adds the two spaces
    // before comparing.
    nwhost::writeCallLine(copied, copy->view());
    EXPECT_EQ("  " + std::string(copied.view()), line);

    nwhost::CallEntry value = nwhost::CallEntry::opcodeCall(nwhost::Direction::ToHost, nwhost::Side::Gui,
                                                            GUI_HOST_SET_VALUE, 0, 0, nullptr, 1.5f);
    value.objectId = 1;
    // Marks the outcome as ValueKept with bits 0x3FC00000, the bits of 1.5. Both the answer line
    // and describe show it as "=> 1.5 (0x3FC00000) kept".
    value.returned = nwhost::CallOutcome::of(nwhost::OutcomeForm::ValueKept, 0x3FC00000, true);
    copy->set(value.view());
    nwhost::FixedText<nwhost::callLineRoom> answer;
    nwhost::writeAnswerLine(answer, copy->view());
    EXPECT_EQ(answer.view(), "gui#1 <- GUI_HOST_SET_VALUE => 1.5 (0x3FC00000) kept");
    EXPECT_EQ(value.describe(), "gui#1 <- GUI_HOST_SET_VALUE plug 0 value 0 opt 1.5 (0x3FC00000) => 1.5 (0x3FC00000) kept");
}

} // namespace
