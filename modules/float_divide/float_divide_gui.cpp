// FloatDivideGui, and the float_divide library's making of it (its identity and
// its audio object are those of bool_to_float_module.cpp).
#include "float_divide_gui.h"

#include "module_entry.h"

namespace {

// What a zero divisor gives instead of an infinity or a NaN (bits 0x7149F2CA).
constexpr float zeroDivisorResult = 1.0e30f;

} // namespace

void FloatDivideGui::addPlugs() {
    addPlug(DT_FLOAT, DIR_IN, "Input 1");
    addPlug(DT_FLOAT, DIR_IN, "Input 2");
    addPlug(DT_FLOAT, DIR_IN, "Output");
    addPlug(DT_FLOAT, DIR_OUT, "Output");
}

void FloatDivideGui::onGuiOp12(int32_t index) {
    // Index 0 clears "Input 1" and recomputes: the host expects it so.
    if (index != 0)
        return;
    plug(INPUT_1).setFloat(0.0f);
    updateOutputs();
}

void FloatDivideGui::onPlugChanged(nw::GuiPlugRef &) { updateOutputs(); }

void FloatDivideGui::writeOutputs() {
    const float dividend = plug(INPUT_1).getFloat();
    const float divisor = plug(INPUT_2).getFloat();
    // +0.0 and -0.0 compare equal to zero; a NaN does not.
    const float result = divisor == 0.0f ? zeroDivisorResult : dividend / divisor;
    // Plug 2 is an input, written all the same, first: the host expects it so.
    plug(OUTPUT_IN).setFloat(result);
    plug(OUTPUT_OUT).setFloat(result);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<FloatDivideGui>(callback, hostContext);
}
