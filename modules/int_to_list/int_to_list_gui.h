// int_to_list's GUI object: ties the integer "In" to the enumeration "Out",
// both ways, by the item's position ("Mode" 0, Index) or by its value (any
// other "Mode", Value). It keeps no state between calls.
#ifndef NW_INT_TO_LIST_GUI_H
#define NW_INT_TO_LIST_GUI_H

#include "gui_module_base.h"

class IntToListGui : public nw::GuiModuleBase {
public:
    enum Plug : int32_t { IN = 0, OUT = 1, MODE = 2 };

    using GuiModuleBase::GuiModuleBase;
    ~IntToListGui() override;

    void onPlugChanged(nw::GuiPlugRef &plugRef) override;
};

#endif
