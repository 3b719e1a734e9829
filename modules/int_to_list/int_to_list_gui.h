// int_to_list's GUI object: ties the integer "In" to the enumeration "Out",
// both ways, by the item's position ("Mode" 0, Index) or by its value (any
// other "Mode", Value). Between calls it keeps only the room of the last list
// text it read, so that a change takes no new memory.
#ifndef NW_INT_TO_LIST_GUI_H
#define NW_INT_TO_LIST_GUI_H

#include <string>

#include "enum_list_iterator.h"
#include "gui_module_base.h"

class IntToListGui final : public nw::GuiModuleBase {
public:
    enum Plug : int32_t { IN = 0, OUT = 1, MODE = 2 };

    using GuiModuleBase::GuiModuleBase;
    ~IntToListGui() override;

    void onPlugChanged(nw::GuiPlugRef &plugRef) override;

private:
    // The item of "Out"'s list with the given position or value, if any.
    struct Found {
        bool found;
        int32_t index;
        int32_t value;
    };
    Found findItem(bool (nw::EnumListIterator::*search)(int32_t), int32_t wanted);

    std::u16string listText;
};

#endif
