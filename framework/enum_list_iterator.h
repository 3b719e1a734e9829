// Reading enumeration list texts.
#ifndef NW_ENUM_LIST_ITERATOR_H
#define NW_ENUM_LIST_ITERATOR_H

#include <cstdint>
#include <string>
#include <string_view>

namespace nw {

// One item of an enumeration list: its position, its value and its text.
// An index of -1 marks the end of the iteration.
struct EnumListItem {
    std::int32_t index = -1;
    std::int32_t value = 0;
    std::u16string text;
};

// Walks the items of an enumeration list text in order.
//
// Range form: "range" at position 0, one skipped character, then "lo,hi";
// the items are the numbers lo..hi inclusive, each with its decimal text.
// List form: any other text, cut at every ","; an item "text=value" carries
// an explicit value, other items take one more than the item before (the
// first one 0). Item texts lose their leading and trailing spaces. A search
// by position in a list counts the "," separators and reads only the value
// it needs, that of the item found or of the nearest earlier item with one.
//
// No text is an error: every text yields some (possibly empty) sequence.
class EnumListIterator {
public:
    // Keeps a copy of the text.
    explicit EnumListIterator(std::u16string_view text);
    // Takes the text over, without a copy: for a list read only to be walked.
    explicit EnumListIterator(std::u16string &&text);
    // A null-terminated text, such as a literal; copied.
    explicit EnumListIterator(const char16_t *text) : EnumListIterator(std::u16string_view(text)) {}

    // Goes to the first item, or to the end when there is none.
    void first();
    // Goes to the following item, or to the end; stays at the end once there.
    void next();
    [[nodiscard]] bool isDone() const noexcept { return item.index == -1; }
    // The current item; meaningful while the iteration is not done. Its text
    // is built here, when first asked for, so that walking and searching
    // build none.
    [[nodiscard]] const EnumListItem &current() const;
    // The current item's position and value alone, without building its text.
    [[nodiscard]] std::int32_t currentIndex() const noexcept { return item.index; }
    [[nodiscard]] std::int32_t currentValue() const noexcept { return item.value; }

    // Both searches start from the first item and stop on the first match;
    // without a match they return false and leave the iterator at the end.
    // Either way the iterator is left as a walk from the first item would
    // leave it. Over a range they compute the item instead of walking to it,
    // so they take the same short time for any range. Over a list, a search
    // by value walks, as it needs every value; one by position counts items.
    bool findValue(std::int32_t value);
    bool findIndex(std::int32_t index);

    // Gives the text back, with its room, so that the next list can be read
    // into it; the iterator is left over an empty list, at its end.
    [[nodiscard]] std::u16string takeText() noexcept;

    // Item count estimated from the text without cutting items: for a range
    // |last - start| + 1 (saturated to INT32_MAX), for a list 1 plus the
    // number of "," after position 0. It can differ from what iteration yields.
    [[nodiscard]] std::int32_t itemCount() const noexcept;

private:
    void readRangeBounds();
    bool goToRangePosition(std::int64_t position) noexcept;
    bool goToListPosition(std::int32_t index) noexcept;
    bool cutNextListItem() noexcept;
    void setItemText() const;
    void setRangeItemText() const;

    std::u16string listText;
    // The text of `item` is that of the current item only while itemHasText.
    mutable EnumListItem item;
    mutable bool itemHasText = false;
    bool isRange = false;
    // Range form: the lower bound. List form: where the next item begins.
    std::int32_t start = 0;
    // Range form: the upper bound, inclusive.
    std::int32_t last = 0;
    // List form: where the current item's text (before trimming) lies in listText.
    std::size_t textFrom = 0;
    std::size_t textEnd = 0;
};

// True when the list text has an item with the given value.
bool enumListHasValue(std::u16string_view listText, std::int32_t value);

// The value itself when the list has it, else the value of the list's first
// item, else 0 for a list without items.
std::int32_t enumListValidValue(std::u16string_view listText, std::int32_t value);

} // namespace nw

#endif
