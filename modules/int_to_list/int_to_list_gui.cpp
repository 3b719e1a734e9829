#include "int_to_list_gui.h"

#include <string>
#include <utility>

#include "enum_list_iterator.h"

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
        std::u16string list;
        plug(OUT).getEnumList(list);
        nw::EnumListIterator items(std::move(list));
        if (items.findIndex(n))
            plug(OUT).setInt(items.current().value);
    } else if (changed == OUT) {
        // Reverse: the item chosen on "Out" comes back to "In".
        const int32_t v = plug(OUT).getInt();
        if (valueMode) {
            plug(IN).setInt(v);
            return;
        }
        std::u16string list;
        plug(OUT).getEnumList(list);
        nw::EnumListIterator items(std::move(list));
        if (items.findValue(v))
            plug(IN).setInt(items.current().index);
    }
}
