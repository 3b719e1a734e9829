/*
 * Tests EnumListIterator over two kinds of text: comma lists of names with optional "=value", and
 * "range lo,hi" texts, whose items are the decimal numbers in between. The iterator is walked with
 * first, next, isDone and current. It also answers findValue and findIndex searches, counts items
 * and hands its text back. collect and walkedSearch walk item by item and serve as the reference.
 * Searches over ranges and by list position, which compute their answer, must agree with them,
 * both in what they find and in where they leave the iterator. The free functions enumListHasValue
 * and enumListValidValue are checked last.
 */
#include "enum_list_iterator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using nw::EnumListIterator;

// The ends of the 32-bit item values, where clamping and wrapping are tested.
constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();

struct Item {
    std::int32_t index;
    std::int32_t value;
    std::u16string text;
    bool operator==(const Item &) const = default;
};

// Lets gtest print an Item in failure messages. Each UTF-16 unit is narrowed to a char, which is
// enough for the ASCII texts used here.
void PrintTo(const Item &item, std::ostream *os) {
    *os << "(" << item.index << ", " << item.value << ", '" << std::string(item.text.begin(), item.text.end())
        << "')";
}

// Copies an item into the comparable Item type.
Item itemOf(const nw::EnumListItem &item) {
    return {item.index, item.value, item.text};
}

// Walks the whole list, checking on the way that `next` at the end stays
// there. The walk is capped so that a range that fails to end cannot hang.
std::vector<Item> collect(std::u16string_view text) {
    EnumListIterator it(text);
    std::vector<Item> items;
    // 1000 lies well above the longest walk expected here, a range of 128 items.
    for (it.first(); !it.isDone() && items.size() < 1000; it.next())
        items.push_back(itemOf(it.current()));
    EXPECT_TRUE(it.isDone()) << "iteration did not end";
    // A next at the end must leave the iterator at the end.
    it.next();
    EXPECT_TRUE(it.isDone()) << "next() left the end";
    return items;
}

// The UTF-16 decimal text of a value, which is the text a range gives each of its items.
std::u16string decimal(std::int64_t value) {
    const std::string narrow = std::to_string(value);
    return {narrow.begin(), narrow.end()};
}

// The items of a range from lo to hi inclusive.
std::vector<Item> rangeItems(std::int64_t lo, std::int64_t hi) {
    std::vector<Item> items;
    for (std::int64_t v = lo; v <= hi; ++v)
        items.push_back({static_cast<std::int32_t>(v - lo), static_cast<std::int32_t>(v), decimal(v)});
    return items;
}

struct IterationCase {
    std::u16string text;
    std::vector<Item> expected;
};

TEST(EnumListIteratorTest, YieldsTheItemsOfListTexts) {
    // In "Low=-1, Mid, High=10, Max", an item without "=" takes the previous value plus one, so
    // Mid is 0 and Max is 11. A trailing "," adds no item, but a leading one does. A value that
    // cannot be read, as in "a=x", is 0.
    const std::vector<IterationCase> cases = {
        {u"", {}},
        {u"Off,On", {{0, 0, u"Off"}, {1, 1, u"On"}}},
        {u"Index,Value", {{0, 0, u"Index"}, {1, 1, u"Value"}}},
        {u"Low=-1, Mid, High=10, Max", {{0, -1, u"Low"}, {1, 0, u"Mid"}, {2, 10, u"High"}, {3, 11, u"Max"}}},
        {u"a,,b", {{0, 0, u"a"}, {1, 1, u""}, {2, 2, u"b"}}},
        {u",a", {{0, 0, u""}, {1, 1, u"a"}}},
        {u"a,", {{0, 0, u"a"}}},
        {u",", {{0, 0, u""}}},
        {u"=5,x", {{0, 0, u"=5"}, {1, 1, u"x"}}},
        {u"a=", {{0, 0, u"a"}}},
        {u"a=x", {{0, 0, u"a"}}},
        {u"a=1=2", {{0, 1, u"a"}}},
        {u" a b =3", {{0, 3, u"a b"}}},
        {u"a,   ,b", {{0, 0, u"a"}, {1, 1, u""}, {2, 2, u"b"}}},
        // Only spaces are trimmed; tabs stay.
        {u"\ta \t, b", {{0, 0, u"\ta \t"}, {1, 1, u"b"}}},
        // The keyword counts only in lower case at position 0.
        {u"Range 1,5", {{0, 0, u"Range 1"}, {1, 1, u"5"}}},
        {u" range 1,5", {{0, 0, u"range 1"}, {1, 1, u"5"}}},
        // Number reading: white space and sign, digits up to the first other
        // character, 0 without digits.
        {u"a= \t\n\v\f\r+7x,b=-0012 3,c=-,d=+-3", {{0, 7, u"a"}, {1, -12, u"b"}, {2, 0, u"c"}, {3, 0, u"d"}}},
        // Out-of-range values clamp; the default after INT32_MAX wraps.
        {u"a=99999999999,b,c=-2147483649", {{0, MAX, u"a"}, {1, MIN, u"b"}, {2, MIN, u"c"}}},
        {u"a=2147483647,b=-2147483648", {{0, MAX, u"a"}, {1, MIN, u"b"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(collect(c.text), c.expected);
    }
}

TEST(EnumListIteratorTest, YieldsTheItemsOfRangeTexts) {
    // "range 10,1" has no items. "range1,10" starts at 0, and anything that gives no numbers
    // yields the single item 0. A third number is ignored.
    const std::vector<IterationCase> cases = {
        {u"range 0,127", rangeItems(0, 127)},
        {u"range -3,3", rangeItems(-3, 3)},
        {u"range 1, 8", rangeItems(1, 8)},
        {u"range 1,5,9", rangeItems(1, 5)},
        {u"range 5", rangeItems(5, 5)},
        {u"range 10,1", {}},
        {u"range:2,4", rangeItems(2, 4)},
        {u"range1,10", rangeItems(0, 10)},
        {u"ranges=1,x=2", rangeItems(0, 0)},
        {u"range ", rangeItems(0, 0)},
        {u"range", rangeItems(0, 0)},
        // Ranges at the ends of the 32-bit values end without wrapping;
        // larger numbers clamp to them.
        {u"range 2147483645,2147483647", rangeItems(MAX - 2, MAX)},
        {u"range 2147483645,99999999999", rangeItems(MAX - 2, MAX)},
        {u"range 2147483647", rangeItems(MAX, MAX)},
        {u"range -2147483648,-2147483646", rangeItems(MIN, MIN + 2)},
        {u"range -99999999999,-2147483646", rangeItems(MIN, MIN + 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(collect(c.text), c.expected);
    }
}

// The widest range has more items than an int32 can count, so only its first two items are checked
// here.
TEST(EnumListIteratorTest, WidestRangeStartsAtTheLowestValue) {
    EnumListIterator it(u"range -2147483648,2147483647");
    it.first();
    EXPECT_EQ(itemOf(it.current()), (Item{0, MIN, u"-2147483648"}));
    it.next();
    EXPECT_EQ(itemOf(it.current()), (Item{1, MIN + 1, u"-2147483647"}));
}

// What a search compares with its key: the item's value or its index.
enum class SearchBy { Value, Index };

struct SearchCase {
    std::u16string text;
    SearchBy by;
    std::int32_t key;
    std::optional<Item> found;
    // An empty following means next after the match must reach the end.
    std::optional<Item> following; // the item `next` gives after a match
};

TEST(EnumListIteratorTest, FindsTheFirstMatchingItem) {
    const std::vector<SearchCase> cases = {
        {u"Low=-1, Mid, High=10, Max", SearchBy::Value, 11, Item{3, 11, u"Max"}, std::nullopt},
        {u"Low=-1, Mid, High=10, Max", SearchBy::Value, -1, Item{0, -1, u"Low"}, Item{1, 0, u"Mid"}},
        {u"Low=-1, Mid, High=10, Max", SearchBy::Value, 5, std::nullopt, std::nullopt},
        {u"Low=-1, Mid, High=10, Max", SearchBy::Index, 2, Item{2, 10, u"High"}, Item{3, 11, u"Max"}},
        {u"Low=-1, Mid, High=10, Max", SearchBy::Index, 4, std::nullopt, std::nullopt},
        // Duplicate values: the first in list order wins.
        {u"a=1,b=0,c", SearchBy::Value, 1, Item{0, 1, u"a"}, Item{1, 0, u"b"}},
        // The end marker is never a match.
        {u"a,b", SearchBy::Index, -1, std::nullopt, std::nullopt},
        {u"", SearchBy::Value, 0, std::nullopt, std::nullopt},
        {u"range -3,3", SearchBy::Index, 2, Item{2, -1, u"-1"}, Item{3, 0, u"0"}},
        {u"range -3,3", SearchBy::Value, 4, std::nullopt, std::nullopt},
        // Searches on a range up to INT32_MAX end after its last item.
        {u"range 2147483645,2147483647", SearchBy::Value, MAX, Item{2, MAX, u"2147483647"}, std::nullopt},
        {u"range 2147483645,2147483647", SearchBy::Value, 0, std::nullopt, std::nullopt},
        {u"range 2147483645,2147483647", SearchBy::Value, MIN, std::nullopt, std::nullopt},
        {u"range 2147483645,2147483647", SearchBy::Index, 3, std::nullopt, std::nullopt},
        {u"range -2147483648,-2147483640", SearchBy::Value, MIN, Item{0, MIN, u"-2147483648"},
         Item{1, MIN + 1, u"-2147483647"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) +
                     (c.by == SearchBy::Value ? " value " : " index ") + std::to_string(c.key));
        EnumListIterator it(c.text);
        // On a miss the iterator must be at the end. After a hit, next must go on to the item that
        // follows the match in the list.
        const bool found = c.by == SearchBy::Value ? it.findValue(c.key) : it.findIndex(c.key);
        ASSERT_EQ(found, c.found.has_value());
        if (!found) {
            EXPECT_TRUE(it.isDone());
            continue;
        }
        EXPECT_EQ(itemOf(it.current()), *c.found);
        it.next();
        if (c.following)
            EXPECT_EQ(itemOf(it.current()), *c.following);
        else
            EXPECT_TRUE(it.isDone());
    }
}

// What a search finds when it walks item by item from the first: the
// reference for searches over a range, which compute the item instead.
struct Outcome {
    bool found;
    std::int32_t index;
    std::int32_t value;
    bool operator==(const Outcome &) const = default;
};

void PrintTo(const Outcome &o, std::ostream *os) {
    *os << (o.found ? "found " : "not found ") << o.index << ", " << o.value;
}

// Returns at the first match. On a miss it returns the index and value that the end of the walk
// leaves, so a computed search is also held to the state it leaves behind.
Outcome walkedSearch(std::u16string_view text, SearchBy by, std::int32_t key) {
    EnumListIterator it(text);
    for (it.first(); !it.isDone(); it.next())
        if ((by == SearchBy::Value ? it.currentValue() : it.currentIndex()) == key)
            return {true, it.currentIndex(), it.currentValue()};
    return {false, it.currentIndex(), it.currentValue()};
}

TEST(EnumListIteratorTest, RangeSearchesFindWhatWalkingFinds) {
    const std::vector<std::u16string> ranges = {u"range 0,127",  u"range -3,3",  u"range 5",   u"range 10,1",
                                                u"range1,10",    u"range ",      u"range",     u"range 7,7",
                                                u"range 2147483645,2147483647", u"range -2147483648,-2147483645"};
    // Keys at and beside the ends of each range and of the 32-bit values, so that off-by-one and
    // wrapping mistakes show.
    const std::vector<std::int32_t> keys = {MIN, MIN + 1, -4, -3, -1, 0, 1, 3, 4, 5, 7, 9, 10, 11,
                                            127, 128, MAX - 2, MAX - 1, MAX};
    for (const std::u16string &text : ranges)
        for (const SearchBy by : {SearchBy::Value, SearchBy::Index})
            for (const std::int32_t key : keys) {
                SCOPED_TRACE(std::string(text.begin(), text.end()) + (by == SearchBy::Value ? " value " : " index ") +
                             std::to_string(key));
                EnumListIterator it(text);
                const bool found = by == SearchBy::Value ? it.findValue(key) : it.findIndex(key);
                EXPECT_EQ((Outcome{found, it.currentIndex(), it.currentValue()}), walkedSearch(text, by, key));
                if (found) {
                    // A found range item's text is always the decimal form of its value.
                    EXPECT_EQ(it.current().text, decimal(it.currentValue()));
                    // The walk goes on from the item found.
                    const Outcome here{true, it.currentIndex(), it.currentValue()};
                    it.next();
                    // There is nothing after an item of value INT32_MAX to compare with, so the
                    // step check is skipped there and at the end.
                    if (here.value < MAX && !it.isDone()) {
                        EXPECT_EQ(it.currentValue(), here.value + 1);
                    }
                }
            }
}

// A search by position in a list counts "," and reads only the value it needs;
// it must still leave the iterator where the walk leaves it, found or not,
// and the walk must go on from there with the same items.
TEST(EnumListIteratorTest, ListPositionSearchesFindWhatWalkingFinds) {
    const std::vector<std::u16string> lists = {
        u"", u",", u",,", u",a,,b,", u"a,b,c", u"a,b=9,", u",a=4,b",
        // "=" at an item's first position is text, also between items with values.
        u"=5,x,=7,y", u"x,=y,z", u"a=3,b,=c,d", u"a=1=2,b,c=3=4,d",
        u" a = 5 , b ,c= -2,\td=\t7 x,e", u"a=,b=x,c", u"a=5,,b,,",
        // Near the ends of the 32-bit values, wrapping, and clamped numbers.
        u"a=2147483647,b,c", u"a=-2147483648,b", u"x=99999999999,y,z=-99999999999,w",
        u"a=2147483646,b,c,d=-2147483647,e",
        // Longer than the blocks counted at once, with "=" in several of them.
        u"first=10,second,third,fourth=-3,fifth,sixth,=seventh,eighth,ninth,tenth",
        u"alpha=100,beta,gamma,delta,epsilon,zeta,eta,theta,iota,kappa,lambda,mu",
        u",,,,,,,,,,,,,,,,,=,,,,,,,,,x=7,,,,,,,,,,,,,,,,=,,,,,,,,,,,,,,,,,,,,,y,,,,"};
    for (const std::u16string &text : lists) {
        const std::vector<Item> items = collect(text);
        const auto size = static_cast<std::int32_t>(items.size());
        // -1, the size, one past it, MIN and MAX must all miss. Every real position must hit.
        std::vector<std::int32_t> keys = {-1, size, size + 1, MIN, MAX};
        for (std::int32_t position = 0; position < size; ++position)
            keys.push_back(position);
        for (const std::int32_t key : keys) {
            SCOPED_TRACE(std::string(text.begin(), text.end()) + " index " + std::to_string(key));
            EnumListIterator it(text);
            const bool found = it.findIndex(key);
            EXPECT_EQ((Outcome{found, it.currentIndex(), it.currentValue()}),
                      walkedSearch(text, SearchBy::Index, key));
            if (!found) {
                EXPECT_TRUE(it.isDone());
                continue;
            }
            const auto at = static_cast<std::size_t>(key);
            EXPECT_EQ(itemOf(it.current()), items[at]);
            std::vector<Item> following;
            // Walking on from the found item must give exactly the items that collect saw after
            // it.
            for (it.next(); !it.isDone(); it.next())
                following.push_back(itemOf(it.current()));
            EXPECT_EQ(following,
                      std::vector<Item>(items.begin() + static_cast<std::ptrdiff_t>(at) + 1, items.end()));
            // After that walk the iterator must hold the same value as a walk that searched to the
            // end and missed.
            EXPECT_EQ(it.currentValue(), walkedSearch(text, SearchBy::Index, -1).value);
        }
    }
}

// 2^32 items: a search that walked would take seconds. The item at position
// 2^32 - 1 carries the index -1, the end marker, and is never reached.
TEST(EnumListIteratorTest, WidestRangeAnswersSearchesAtOnce) {
    const std::u16string widest = u"range -2147483648,2147483647";
    EnumListIterator it(widest);
    ASSERT_TRUE(it.findValue(0));
    // Value 0 sits at position 2^31, which as a 32-bit index wraps to MIN. MAX - 1 sits at
    // position 2^32 - 2, index -2. MAX would take the end marker -1 as its index, so it is not
    // found.
    EXPECT_EQ(it.currentIndex(), MIN); // position 2^31, wrapped
    ASSERT_TRUE(it.findValue(MAX - 1));
    EXPECT_EQ(it.currentIndex(), -2);
    EXPECT_FALSE(it.findValue(MAX));
    EXPECT_TRUE(it.isDone());
    ASSERT_TRUE(it.findIndex(MAX));
    // Index MAX is position 2^31 - 1, whose value is MIN + 2^31 - 1 = -1.
    EXPECT_EQ(it.currentValue(), -1);
    ASSERT_TRUE(it.findIndex(-2));
    EXPECT_EQ(it.currentValue(), MAX - 1);
    EXPECT_FALSE(it.findIndex(-1));
    EXPECT_TRUE(nw::enumListHasValue(widest, 12345));
    // MAX cannot be found, so the valid value falls back to the first item, MIN. The item count
    // saturates at MAX.
    EXPECT_EQ(nw::enumListValidValue(widest, MAX), MIN);
    EXPECT_EQ(it.itemCount(), MAX);
}

// first must start over at the first item even after a failed search has left the iterator at the
// end.
TEST(EnumListIteratorTest, FirstStartsOverFromTheEnd) {
    const std::vector<std::pair<std::u16string, Item>> cases = {
        {u"x=4,y", {0, 4, u"x"}},
        {u"range 7,9", {0, 7, u"7"}},
    };
    for (const auto &[text, firstItem] : cases) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EnumListIterator it(text);
        ASSERT_FALSE(it.findValue(100));
        it.first();
        EXPECT_EQ(itemOf(it.current()), firstItem);
    }
}

// The reserved room gives the string a buffer of its own. Getting the same data pointer back shows
// that takeText moved the text out.
TEST(EnumListIteratorTest, GivesItsTextBackWithItsRoom) {
    std::u16string text = u"range 1,3";
    text.reserve(1000);
    const char16_t *room = text.data();
    EnumListIterator it(std::move(text));
    ASSERT_TRUE(it.findIndex(1));
    std::u16string back = it.takeText();
    EXPECT_EQ(back, u"range 1,3");
    EXPECT_EQ(back.data(), room); // moved, never copied
    // Over an empty list now: no item, and none to find.
    EXPECT_TRUE(it.isDone());
    EXPECT_FALSE(it.findIndex(0));
    it.first();
    EXPECT_TRUE(it.isDone());
}

TEST(EnumListIteratorTest, CountsItemsFromTheText) {
    // An empty text and a trailing "," each count an item. A range counts hi - lo + 1, and a count
    // that would not fit in an int32 is held at MAX.
    const std::vector<std::pair<std::u16string, std::int32_t>> cases = {
        {u"", 1},
        {u"a,b", 2},
        {u"a,b,", 3},
        {u",a", 1},
        {u",", 1},
        {u",,", 2},
        {u"Low=-1, Mid, High=10, Max", 4},
        {u"range 0,127", 128},
        {u"range -3,3", 7},
        {u"range 5", 1},
        {u"range", 1},
        {u"range 10,1", 10},
        {u"range 0,2147483646", MAX},
        // Wider ranges saturate instead of overflowing.
        {u"range -1,2147483646", MAX},
        {u"range -2147483648,2147483647", MAX},
        {u"range 2147483647,-2147483648", MAX},
    };
    for (const auto &[text, count] : cases) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EXPECT_EQ(EnumListIterator(text).itemCount(), count);
    }
}

// enumListHasValue says whether a value occurs. enumListValidValue gives the value itself when it
// occurs and otherwise the first item's value, or 0 when there is no item, as for "" and "range
// 10,1".
TEST(EnumListFunctionsTest, TestAndCorrectValues) {
    struct Case {
        std::u16string text;
        std::int32_t value;
        bool has;
        std::int32_t valid;
    };
    const std::vector<Case> cases = {
        {u"Red=10,Green=20", 20, true, 20},
        {u"Red=10,Green=20", 7, false, 10},
        {u"Red=10,Green=20", 11, false, 10},
        {u"", 0, false, 0},
        {u"", 5, false, 0},
        {u",", 0, true, 0},
        {u"range 3,5", 4, true, 4},
        {u"range 3,5", 9, false, 3},
        {u"range 10,1", 10, false, 0},
        {u"range 2147483645,2147483647", 0, false, MAX - 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " value " + std::to_string(c.value));
        EXPECT_EQ(nw::enumListHasValue(c.text, c.value), c.has);
        EXPECT_EQ(nw::enumListValidValue(c.text, c.value), c.valid);
    }
}

} // namespace
