// The frame of the two GUI objects that pair with IdleAudioModule,
// bool_to_float's and float_divide's.
// Gui adds its plugs in addPlugs and computes its outputs in updateOutputs,
// which runs after initialise and whenever the audio object (IdleAudioModule)
// reports with "O" that it has opened. Gui is the class derived from this one,
// so those calls are direct, not virtual.
#ifndef NW_OUTPUT_UPDATING_GUI_H
#define NW_OUTPUT_UPDATING_GUI_H

#include "gui_module_base.h"

template <typename Gui>
class OutputUpdatingGui : public nw::GuiModuleBase {
public:
    using GuiModuleBase::GuiModuleBase;

    void initialise(bool flag) override {
        if (!flag)
            gui().addPlugs();
        gui().updateOutputs();
    }

    void onAudioMessage(int32_t, int32_t, const char *text) override {
        if (text != nullptr && text[0] == 'O')
            gui().updateOutputs();
    }

private:
    Gui &gui() noexcept { return static_cast<Gui &>(*this); }
};

#endif
