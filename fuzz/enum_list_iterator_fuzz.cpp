// Reads the input as a list text of 16-bit characters (byte pairs,
// little-endian), walks it and checks the iterator's invariants, trapping on
// any violation.

#include "enum_list_iterator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Ranges with more items than this are only walked for a while, not searched.
constexpr std::size_t MAX_RANGE_ITEMS = 4096;
constexpr std::size_t PARTIAL_WALK_STEPS = 1000;
// Lists with at most this many items are searched at every position.
constexpr std::size_t MAX_EVERY_POSITION_ITEMS = 64;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool sameItem(const nw::EnumListItem &a, const nw::EnumListItem &b) {
    return a.index == b.index && a.value == b.value && a.text == b.text;
}

bool isDecimalOf(const std::u16string &text, std::int32_t value) {
    const std::string expected = std::to_string(value);
    return std::equal(text.begin(), text.end(), expected.begin(), expected.end());
}

void checkItem(const std::vector<nw::EnumListItem> &items, const nw::EnumListItem &item, bool isRange) {
    check(item.index == static_cast<std::int32_t>(items.size()));
    if (isRange) {
        check(items.empty() || item.value == items.back().value + 1);
        check(isDecimalOf(item.text, item.value));
    } else {
        check(item.text.find(u',') == std::u16string::npos);
        check(item.text.empty() || (item.text.front() != u' ' && item.text.back() != u' '));
    }
}

// A search leaves the iterator where a walk from the first item leaves it:
// on the item found, from which the walk goes on, or at the walk's end, with
// the value `endValue` that the walk has there.
void checkSearches(const std::u16string &text, nw::EnumListIterator &it,
                   const std::vector<nw::EnumListItem> &items, std::int32_t endValue) {
    const auto size = static_cast<std::int32_t>(items.size());
    std::vector<std::int32_t> keys = {
        0, -1, 1, size, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    if (!items.empty()) {
        keys.push_back(items.front().value);
        keys.push_back(items[items.size() / 2].value);
        keys.push_back(items.back().value);
        keys.push_back(size / 2);
        keys.push_back(size - 1);
    }
    // Every position of a short list: a search by position counts "," and
    // reads only the value it needs, which the walk must agree with.
    if (items.size() <= MAX_EVERY_POSITION_ITEMS)
        for (std::int32_t position = 2; position < size - 1; ++position)
            keys.push_back(position);
    for (const std::int32_t key : keys) {
        const auto match =
            std::find_if(items.begin(), items.end(), [key](const auto &item) { return item.value == key; });
        const bool found = it.findValue(key);
        check(found == (match != items.end()));
        check(found ? sameItem(it.current(), *match) : it.isDone() && it.currentValue() == endValue);
        check(nw::enumListHasValue(text, key) == found);
        const std::int32_t fallback = items.empty() ? 0 : items.front().value;
        check(nw::enumListValidValue(text, key) == (found ? key : fallback));

        const bool indexFound = it.findIndex(key);
        check(indexFound == (key >= 0 && key < size));
        if (!indexFound) {
            check(it.isDone() && it.currentValue() == endValue);
            continue;
        }
        const auto at = static_cast<std::size_t>(key);
        check(sameItem(it.current(), items[at]));
        it.next();
        check(at + 1 < items.size() ? sameItem(it.current(), items[at + 1]) : it.isDone());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

    const bool isRange = text.starts_with(u"range");
    nw::EnumListIterator it(text);
    const std::int32_t count = it.itemCount();
    check(count >= 1);

    // A list yields at most one item per "," plus one, so a walk beyond that
    // is a fault; so is a small range yielding more than its count.
    const bool fullWalk = !isRange || static_cast<std::size_t>(count) <= MAX_RANGE_ITEMS;
    const std::size_t limit = !fullWalk ? PARTIAL_WALK_STEPS : isRange ? count : text.size() + 1;
    std::vector<nw::EnumListItem> items;
    for (it.first(); !it.isDone(); it.next()) {
        if (items.size() == limit) {
            check(!fullWalk);
            return 0;
        }
        checkItem(items, it.current(), isRange);
        items.push_back(it.current());
    }
    const std::int32_t endValue = it.currentValue();
    it.next();
    check(it.isDone() && it.currentValue() == endValue);

    if (isRange) {
        check(items.empty() || items.size() == static_cast<std::size_t>(count));
    } else if (text.empty()) {
        check(items.empty() && count == 1);
    } else {
        const int leading = text.front() == u',' ? 1 : 0;
        const int trailing = text.back() == u',' ? 1 : 0;
        check(static_cast<std::int64_t>(items.size()) == std::int64_t{count} + leading - trailing);
    }
    checkSearches(text, it, items, endValue);
    return 0;
}
