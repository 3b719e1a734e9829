/*
 * Keeps "In" and "Out" in step both ways: a change on "In" or "Mode" sets "Out", and a change on
 * "Out" sets "In". With a nonzero "Mode" the integer is copied as it is. Otherwise findItem
 * searches "Out"'s enumeration list, by position going forward and by value going back. findItem
 * lends the member listText to an EnumListIterator and takes it back afterwards, so its room is
 * used again on the next change.
 */
#include "int_to_list_gui.h"

#include <utility>

IntToListGui::~IntToListGui() = default;

void IntToListGui::onPlugChanged(nw::GuiPlugRef &plugRef) {
    const bool valueMode = plug(MODE).getInt() != 0;
    const int32_t changed = plugRef.plugIndex;

    if (changed == IN || changed == MODE) {
        // Forward: "In" picks an item of "Out".
        const int32_t n = plug(IN).getInt();
        if (valueMode) {
            plug(OUT).setInt(n);
            return;
        }
        // When no item has that position, "Out" keeps its value; the reverse path likewise leaves
        // "In" alone when no item has that value.
        if (const Found item = findItem(&nw::EnumListIterator::findIndex, n); item.found)
            plug(OUT).setInt(item.value);
    } else if (changed == OUT) {
        // Reverse: the item chosen on "Out" comes back to "In".
        const int32_t v = plug(OUT).getInt();
        if (valueMode) {
            plug(IN).setInt(v);
            return;
        }
        if (const Found item = findItem(&nw::EnumListIterator::findValue, v); item.found)
            plug(IN).setInt(item.index);
    }
}

IntToListGui::Found IntToListGui::findItem(bool (nw::EnumListIterator::*search)(int32_t),
                                           int32_t wanted) {
    plug(OUT).getEnumList(listText);
    nw::EnumListIterator items(std::move(listText));
    const bool found = (items.*search)(wanted);
    const Found item{found, items.currentIndex(), items.currentValue()};
    listText = items.takeText();
    return item;
}
