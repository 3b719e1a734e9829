#include "enum_list_iterator.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>

#include "char16_blocks.h"

namespace nw {

namespace {

constexpr std::int32_t INT32_MAX_VALUE = std::numeric_limits<std::int32_t>::max();

// Item index and value step in wrapping 32-bit arithmetic.
std::int32_t wrappingIncrement(std::int32_t value) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
}

bool isWhiteSpace(char16_t c) noexcept {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Reads a base-10 number from the start of the text: white space, an optional
// sign, digits. No digits read as 0, numbers beyond 32 bits are clamped, and
// whatever follows the digits is ignored.
std::int32_t readNumber(std::u16string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size() && isWhiteSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX_VALUE} + 1 : INT32_MAX_VALUE;
    std::int64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9'; ++pos)
        magnitude = std::min(magnitude * 10 + (text[pos] - u'0'), limit);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// Where a count of "," over a list text stopped, how many it counted, and the
// last "=" before that place (npos for none) with the position of the item
// holding it: item k begins after the k-th ",".
struct SeparatorCount {
    std::size_t end = 0;
    std::uint32_t commas = 0;
    std::size_t equals = std::u16string_view::npos;
    std::uint32_t equalsItem = 0;
};

// Goes on counting one character at a time, to the end of the text or until
// `wanted` "," are counted.
void countCharacters(std::u16string_view text, std::uint32_t wanted, SeparatorCount &count) noexcept {
    for (; count.end < text.size() && count.commas < wanted; ++count.end) {
        const char16_t c = text[count.end];
        count.commas += c == u',' ? 1u : 0u;
        count.equalsItem = c == u'=' ? count.commas : count.equalsItem;
        count.equals = c == u'=' ? count.end : count.equals;
    }
}

// Counts "," from the start of the text until `wanted` are counted or the
// text ends, a block of characters at a step (char16_blocks.h): a list can
// have 100,000 items, and a module may search it on every plug change. The
// characters after the last whole block go one at a time.
SeparatorCount countSeparators(std::u16string_view text, std::uint32_t wanted) noexcept {
    SeparatorCount count;
    if (wanted == 0)
        return count;
    for (; count.end + detail::char16Block <= text.size(); count.end += detail::char16Block) {
        const char16_t *const characters = text.data() + count.end;
        const std::uint32_t commas = detail::matchMask16(characters, u',');
        std::uint32_t equals = detail::matchMask16(characters, u'=');
        const auto inBlock = static_cast<std::uint32_t>(detail::bitCount16(commas));
        // The bit of the wanted ",", when it is in this block; only the "="
        // before it count.
        std::uint32_t stop = 0;
        if (inBlock >= wanted - count.commas) {
            std::uint32_t later = commas;
            for (std::uint32_t k = wanted - count.commas; k > 1; --k)
                later &= later - 1;
            stop = later & (0u - later);
            equals &= stop - 1;
        }
        if (equals != 0) {
            const int last = static_cast<int>(std::bit_width(equals)) - 1;
            count.equals = count.end + static_cast<std::size_t>(last);
            count.equalsItem =
                count.commas + static_cast<std::uint32_t>(detail::bitCount16(commas & ((1u << last) - 1)));
        }
        if (stop != 0) {
            count.end += static_cast<std::size_t>(std::countr_zero(stop)) + 1;
            count.commas = wanted;
            return count;
        }
        count.commas += inBlock;
    }
    countCharacters(text, wanted, count);
    return count;
}

// The value of the list item at `position`, one without a value of its own,
// or of the place just past the last item: the value of the nearest earlier
// item that carries one plus the distance in items (wrapping), else the
// position itself. `equals` is the last "=" before the item (npos for none)
// and `equalsItem` the position of the item holding it. Only that item's
// value is read; the items in between are not.
std::int32_t valueFollowing(std::u16string_view text, std::uint32_t position, std::size_t equals,
                            std::uint32_t equalsItem) noexcept {
    constexpr auto none = std::u16string_view::npos;
    while (equals != none) {
        const std::size_t comma = text.rfind(u',', equals);
        const std::size_t begin = comma == none ? 0 : comma + 1;
        const std::size_t firstEquals = text.find(u'=', begin);
        if (firstEquals > begin) {
            const std::size_t end = std::min(text.find(u',', firstEquals), text.size());
            const std::int32_t value = readNumber(text.substr(firstEquals + 1, end - firstEquals - 1));
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + (position - equalsItem));
        }
        // "=" at the item's first position is text, not a value: on to the
        // "=" before that item.
        equals = none;
        for (std::size_t at = begin; at > 0 && equals == none;) {
            --at;
            if (text[at] == u',')
                --equalsItem;
            else if (text[at] == u'=')
                equals = at;
        }
    }
    return static_cast<std::int32_t>(position);
}

} // namespace

EnumListIterator::EnumListIterator(std::u16string_view text) : EnumListIterator(std::u16string(text)) {}

EnumListIterator::EnumListIterator(std::u16string &&text)
    : listText(std::move(text)), isRange(listText.starts_with(u"range")) {
    if (isRange)
        readRangeBounds();
}

void EnumListIterator::readRangeBounds() {
    const std::u16string_view text = listText;
    // The character after "range" is skipped whatever it is; a bare "range"
    // has no bounds to read and reads like "range ", the single item 0.
    const std::u16string_view bounds = text.size() > 6 ? text.substr(6) : std::u16string_view{};
    start = readNumber(bounds);
    const auto comma = bounds.find(u',');
    last = comma == std::u16string_view::npos ? start : readNumber(bounds.substr(comma + 1));
}

void EnumListIterator::first() {
    itemHasText = false;
    if (isRange) {
        item.index = start > last ? -1 : 0;
        item.value = start;
        return;
    }
    start = 0;
    item.index = -1;
    item.value = -1;
    cutNextListItem();
}

void EnumListIterator::next() {
    if (isDone())
        return;
    itemHasText = false;
    if (!isRange) {
        cutNextListItem();
        return;
    }
    // Ending on reaching the upper bound, rather than on passing it, lets a
    // range reaching INT32_MAX end without the value wrapping around.
    if (item.value >= last) {
        item.index = -1;
        return;
    }
    item.index = wrappingIncrement(item.index);
    ++item.value;
}

const EnumListItem &EnumListIterator::current() const {
    if (!itemHasText && !isDone()) {
        setItemText();
        itemHasText = true;
    }
    return item;
}

bool EnumListIterator::findValue(std::int32_t value) {
    if (isRange)
        return goToRangePosition(std::int64_t{value} - start);
    for (first(); !isDone(); next()) {
        if (item.value == value)
            return true;
    }
    return false;
}

bool EnumListIterator::findIndex(std::int32_t index) {
    // Positions from 2^31 on carry the negative indexes that wrapping gives them.
    if (isRange)
        return goToRangePosition(index == -1 ? -1 : std::int64_t{static_cast<std::uint32_t>(index)});
    return goToListPosition(index);
}

// A list's item at a position is found by counting "," and cut there, with
// the outcome of the walk. Item k begins after the k-th "," (item 0 at
// position 0), provided that it begins before the end of the text. On the
// way, the last "=" and the item holding it are noted, without reading any
// value, so that an item without a value of its own can take the one that
// follows the nearest earlier item with a value.
bool EnumListIterator::goToListPosition(std::int32_t index) noexcept {
    itemHasText = false;
    const std::u16string_view text = listText;
    // A negative index matches no item: the count then runs through the text,
    // to leave the value that the walk leaves at its end.
    const std::uint32_t wanted =
        index < 0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(index);
    const SeparatorCount count = countSeparators(text, wanted);
    if (count.commas == wanted && count.end < text.size()) {
        // Cut as the walk cuts it, coming from the item before.
        start = static_cast<std::int32_t>(count.end);
        item.index = index - 1;
        if (!cutNextListItem())
            item.value = valueFollowing(text, wanted, count.equals, count.equalsItem);
        return true;
    }
    // No such item: the walk's end, one past the last item.
    const std::uint32_t itemsInText = text.empty() ? 0u : count.commas + (text.back() == u',' ? 0u : 1u);
    start = static_cast<std::int32_t>(text.size());
    item.index = -1;
    item.value = valueFollowing(text, itemsInText, count.equals, count.equalsItem);
    return false;
}

// A range's item at a position is computed rather than walked to, with the
// outcome of the walk: the position must lie within the range, and the item
// at position 2^32 - 1 (the last one of the widest range) is never reached,
// as its wrapped index, -1, is the end marker.
bool EnumListIterator::goToRangePosition(std::int64_t position) noexcept {
    itemHasText = false;
    const std::int64_t lastPosition = std::int64_t{last} - start;
    if (position < 0 || position > lastPosition || position == 0xFFFFFFFF) {
        item.index = -1;
        item.value = start > last ? start : last;
        return false;
    }
    item.index = static_cast<std::int32_t>(static_cast<std::uint32_t>(position));
    item.value = static_cast<std::int32_t>(start + position);
    return true;
}

std::u16string EnumListIterator::takeText() noexcept {
    std::u16string text = std::move(listText);
    listText.clear();
    isRange = false;
    start = 0;
    item = EnumListItem{};
    itemHasText = false;
    return text;
}

std::int32_t EnumListIterator::itemCount() const noexcept {
    std::int64_t count = 0;
    if (isRange) {
        count = std::abs(std::int64_t{last} - start) + 1;
    } else {
        // A "," at position 0 is not counted.
        const auto from = listText.empty() ? listText.end() : listText.begin() + 1;
        count = std::count(from, listText.end(), u',') + 1;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX_VALUE));
}

// Cuts the list item that begins at `start` and moves `start` past it, or
// ends the iteration past the last item. Tells whether the item carries a
// value of its own. Text positions are kept in 32 bits, which bounds list
// texts to 2^31 code units.
bool EnumListIterator::cutNextListItem() noexcept {
    item.index = wrappingIncrement(item.index);
    item.value = wrappingIncrement(item.value);

    const std::u16string_view text = listText;
    const auto from = static_cast<std::size_t>(start);
    if (from >= text.size()) {
        item.index = -1;
        return false;
    }
    // One pass to the end of the item: to its first "=", if any, then on to the ",".
    std::size_t to = from;
    while (to < text.size() && text[to] != u',' && text[to] != u'=')
        ++to;
    std::size_t equals = std::u16string_view::npos;
    if (to < text.size() && text[to] == u'=') {
        equals = to;
        while (to < text.size() && text[to] != u',')
            ++to;
    }
    start = static_cast<std::int32_t>(to + 1);

    textFrom = from;
    textEnd = to;
    // "=" at the item's first position is part of the text, not a value.
    if (equals == std::u16string_view::npos || equals == from)
        return false;
    item.value = readNumber(text.substr(equals + 1, to - equals - 1));
    textEnd = equals;
    return true;
}

// The current item's text: the list item without its value and without
// leading and trailing spaces, or the range value in decimal.
void EnumListIterator::setItemText() const {
    if (!isRange) {
        std::u16string_view piece = std::u16string_view(listText).substr(textFrom, textEnd - textFrom);
        const auto textBegin = piece.find_first_not_of(u' ');
        if (textBegin == std::u16string_view::npos)
            piece = {};
        else
            piece = piece.substr(textBegin, piece.find_last_not_of(u' ') - textBegin + 1);
        // Assigning in place keeps the capacity of the previous item's text.
        item.text.assign(piece.data(), piece.size());
        return;
    }
    setRangeItemText();
}

// Writes the current range value in decimal ("%d") into the item's text.
void EnumListIterator::setRangeItemText() const {
    char16_t digits[11]; // room for "-2147483648"
    auto *pos = std::end(digits);
    const bool negative = item.value < 0;
    auto magnitude = static_cast<std::uint32_t>(item.value);
    if (negative)
        magnitude = 0u - magnitude;
    do {
        *--pos = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--pos = u'-';
    item.text.assign(pos, static_cast<std::size_t>(std::end(digits) - pos));
}

bool enumListHasValue(std::u16string_view listText, std::int32_t value) {
    EnumListIterator it(listText);
    return it.findValue(value);
}

std::int32_t enumListValidValue(std::u16string_view listText, std::int32_t value) {
    EnumListIterator it(listText);
    if (it.findValue(value))
        return value;
    it.first();
    return it.isDone() ? 0 : it.currentValue();
}

} // namespace nw
