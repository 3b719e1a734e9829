// bool_to_float's GUI object: "Float Out" follows "Hi Val" while "Bool In" is
// true and "Lo Val" while it is false; a change of "Float Out" from outside is
// mapped back onto "Bool In".
#ifndef NW_BOOL_TO_FLOAT_GUI_H
#define NW_BOOL_TO_FLOAT_GUI_H

#include "output_updating_gui.h"

class BoolToFloatGui final : public OutputUpdatingGui<BoolToFloatGui> {
public:
    enum Plug : int32_t { BOOL_IN = 0, LO_VAL = 1, HI_VAL = 2, FLOAT_OUT = 3 };

    using OutputUpdatingGui::OutputUpdatingGui;

    void onPlugChanged(nw::GuiPlugRef &plugRef) override;

    // The four plugs, then the start values of "Lo Val" and "Hi Val".
    void addPlugs();
    // Writes the selected input's exact bits into "Float Out": three host calls.
    void updateOutputs();

private:
    // The state last accepted from "Bool In" or "Float Out". Each path stores it
    // before writing a plug, so the report of that write ends the chain.
    bool lastBool = false;
};

#endif
