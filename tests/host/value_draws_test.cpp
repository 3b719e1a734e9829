// The values the random actions draw: what an author thinks of, the author's
// own values from the command line or a dictionary, and random words.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pin_properties.h"
#include "value_draws.h"

namespace {

using nwhost::AuthorValue;
using nwhost::ValueDraws;

TEST(Dictionary, ReadsTheEntriesOfLibFuzzersFormat) {
    std::string error;
    const auto entries = nwhost::readDictionary("# a comment\n"
                                                "\"7\"\n"
                                                "  step=\"7919\"  \r\n"
                                                "\n"
                                                "kw_1=\"\\x00\\x00\\x1e\\xEF\"\n"
                                                "\"a \\\"quoted\\\" \\\\ text\"\n"
                                                "\"\"",
                                                error);
    // ASSERT rather than EXPECT, so the dereference on the next line never runs on a failed read;
    // the message shows the reader's error text.
    ASSERT_TRUE(entries) << error;
    // The binary entry is built with an explicit length of 4 because its leading NUL bytes would
    // otherwise end the literal at once.
    EXPECT_THAT(*entries, testing::ElementsAre("7", "7919", std::string("\0\0\x1e\xef", 4), "a \"quoted\" \\ text", ""));
}

TEST(Dictionary, NamesTheLineThatIsNoEntry) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"7\"\nplain", "line 2: expected \"TEXT\" or NAME=\"TEXT\""},
        {"\"7", "line 1: expected \"TEXT\" or NAME=\"TEXT\""},
        {"name \"7\"", "line 1: expected '=' before the opening quote"},
        {"\"\\x4\"", "line 1: expected \\\\, \\\" or \\xNN"},
        {"\"\\n\"", "line 1: expected \\\\, \\\" or \\xNN"},
        {"\n\n\"7\\\"", "line 3: a '\\' ends the text"},
    };
    for (const auto &[content, expected] : cases) {
        std::string error;
        // Both the failed result and the message are checked; the content is streamed so that a
        // failure shows which case broke.
        EXPECT_FALSE(nwhost::readDictionary(content, error)) << content;
        EXPECT_EQ(error, expected) << content;
    }
}

// authorValue reads a text into an integer, a float, a raw word and the text itself. Here "7"
// fills both integer and float, "0.5" fills only the float, a hex literal and a four-byte binary
// text each fill the raw word, and "Low,High" is no number and keeps only its text.
TEST(AuthorValues, AreNumbersWhereTheTextReadsAsOne) {
    const AuthorValue seven = nwhost::authorValue("7");
    EXPECT_EQ(seven.integer, 7);
    EXPECT_EQ(seven.real, 7.0f);
    const AuthorValue half = nwhost::authorValue("0.5");
    EXPECT_FALSE(half.integer);
    EXPECT_EQ(half.real, 0.5f);
    EXPECT_EQ(nwhost::authorValue("0x7F800001").rawWord, 0x7F800001u);
    EXPECT_EQ(nwhost::authorValue(std::string("\0\0\x1e\xef", 4)).rawWord, 7919u);
    const AuthorValue text = nwhost::authorValue("Low,High");
    EXPECT_FALSE(text.isNumber());
    EXPECT_EQ(text.text, "Low,High");
}

// Sets only the datatype, the word and the enum list text, which are all that the draws below
// read; the rest of Plug keeps its defaults.
nwhost::Plug plug(int32_t datatype, uint32_t word = 0, const char16_t *list = u"") {
    nwhost::Plug made;
    made.datatype = datatype;
    made.word = word;
    made.enumList = list;
    return made;
}

// A fixed seed makes the set of words the same on every run. 300000 draws give each kind of value
// enough chances to appear; the set keeps only the distinct words.
std::set<uint32_t> drawn(const ValueDraws &draws, const std::vector<nwhost::Plug> &plugs, int32_t plug) {
    std::mt19937_64 random(5);
    std::set<uint32_t> words;
    for (int i = 0; i < 300000; ++i)
        words.insert(draws.draw(random, plugs, plug));
    return words;
}

// Narrows through int32_t first, so a negative number becomes its two's-complement word: -5
// becomes 0xFFFFFFFB.
uint32_t word(int64_t number) {
    return static_cast<uint32_t>(static_cast<int32_t>(number));
}

// Plug 0 is an integer holding 123456789, plug 1 an enum whose list reads "range -5,1000000", and
// plug 2 a float holding 2.5; the author gives one integer and one float.
TEST(ValueDraws, DrawWhatAnAuthorComparesAgainst) {
    const std::vector<nwhost::Plug> plugs = {plug(DT_INT, 123456789), plug(DT_ENUM, 0, u"range -5,1000000"),
                                             plug(DT_FLOAT, std::bit_cast<uint32_t>(2.5f))};
    const ValueDraws draws({nwhost::authorValue("7919"), nwhost::authorValue("0.25")});
    const std::set<uint32_t> ints = drawn(draws, plugs, 0);
    std::vector<int64_t> expected;
    // Small integers from -16 to 256, then each power of two up to 2^30 with its neighbours and
    // their negatives: shift 3 gives 7, 8, 9 and -7, -8, -9. The list's count is 1000000 - (-5) +
    // 1 = 1000006.
    for (int64_t n = -16; n <= 256; ++n)
        expected.push_back(n);
    for (int shift = 0; shift < 31; ++shift)
        for (const int64_t near : {(int64_t{1} << shift) - 1, int64_t{1} << shift, (int64_t{1} << shift) + 1})
            expected.insert(expected.end(), {near, -near});
    // The plugs' values and their neighbours; the list's count and its
    // neighbours, and items' values; the author's integer and its neighbours.
    expected.insert(expected.end(), {123456788, 123456789, 123456790, 1000005, 1000006, 1000007, -5, -6,
                                     7918, 7919, 7920});
    // Every expected integer must have been drawn at least once, compared as its 32-bit pattern.
    for (const int64_t n : expected)
        EXPECT_TRUE(ints.contains(word(n))) << n;
    // Float patterns, and the author's float.
    for (const uint32_t bits : {0x80000000u, 0x3F000000u, 0x00000001u, 0x7F800000u, 0xFF800000u, 0x7F800001u,
                                std::bit_cast<uint32_t>(0.25f)})
        EXPECT_TRUE(ints.contains(bits)) << std::hex << bits;
    // Uniformly random words keep a share: far more distinct words than the rest gives.
    EXPECT_GT(ints.size(), 30000u);

    // A float plug takes integers as floats: the author's, small ones, the list's.
    const std::set<uint32_t> floats = drawn(draws, plugs, 2);
    // Plug 2 is a float, so integers arrive as float bit patterns: 7919 shows up as the bits of
    // 7919.0f, not as the integer word. The list count 1000006 also appears as a float.
    for (const float f : {7919.0f, 7.0f, -16.0f, 256.0f, 1000006.0f, 0.25f, 2.5f})
        EXPECT_TRUE(floats.contains(std::bit_cast<uint32_t>(f))) << f;
}

// authorText draws only from the author's values that are not numbers. With no values, or with
// only "12", it gives nothing. With one text among a number and a three-byte value holding a NUL,
// twenty draws all return that one text.
TEST(ValueDraws, GiveTheAuthorsTextsAlone) {
    std::mt19937_64 random(3);
    EXPECT_FALSE(ValueDraws().authorText(random));
    EXPECT_FALSE(ValueDraws({nwhost::authorValue("12")}).authorText(random));
    const ValueDraws draws({nwhost::authorValue("12"), nwhost::authorValue("Low=-1,High"),
                            nwhost::authorValue(std::string("a\0b", 3))});
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(draws.authorText(random), "Low=-1,High");
}

} // namespace
