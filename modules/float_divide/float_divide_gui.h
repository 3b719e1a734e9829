// float_divide's GUI object: both "Output" plugs receive "Input 1" divided by
// "Input 2", or 1.0e30 when the divisor is zero.
#ifndef NW_FLOAT_DIVIDE_GUI_H
#define NW_FLOAT_DIVIDE_GUI_H

#include "output_updating_gui.h"

class FloatDivideGui final : public OutputUpdatingGui<FloatDivideGui> {
public:
    enum Plug : int32_t { INPUT_1 = 0, INPUT_2 = 1, OUTPUT_IN = 2, OUTPUT_OUT = 3 };

    using OutputUpdatingGui::OutputUpdatingGui;

    void onGuiOp12(int32_t index) override;
    void onPlugChanged(nw::GuiPlugRef &plugRef) override;

    // The four plugs, with no start values.
    void addPlugs();
    // Reads both inputs and writes both outputs: four host calls, or none while
    // a computation on this object is already in progress. The guard is here,
    // inline in each caller, so that writeOutputs can end in a jump to the
    // host for its last write rather than a call.
    void updateOutputs() {
        if (updateDepth >= 1)
            return;
        ++updateDepth;
        writeOutputs();
        --updateDepth;
    }

private:
    // The computation itself, with no guard.
    void writeOutputs();

    // Turns away the plug-changed reports that the outputs' own writes bring.
    int32_t updateDepth = 0;
};

#endif
