#include "float_divide_gui.h"

namespace {

// What a zero divisor gives instead of an infinity or a NaN (bits 0x7149F2CA).
constexpr float zeroDivisorResult = 1.0e30f;

} // namespace

FloatDivideGui::FloatDivideGui(HostCallback callback, void *hostContext) noexcept
    : GuiModuleBase(callback, hostContext) {}

FloatDivideGui::~FloatDivideGui() = default;

void FloatDivideGui::initialise(bool flag) {
    if (!flag) {
        addPlug(DT_FLOAT, DIR_IN, "Input 1");
        addPlug(DT_FLOAT, DIR_IN, "Input 2");
        addPlug(DT_FLOAT, DIR_IN, "Output");
        addPlug(DT_FLOAT, DIR_OUT, "Output");
    }
    updateOutputs();
}

void FloatDivideGui::onGuiOp12(int32_t index) {
    if (index != 0)
        return;
    plug(INPUT_1).setFloat(0.0f);
    updateOutputs();
}

void FloatDivideGui::onAudioMessage(int32_t, int32_t, const char *text) {
    if (text != nullptr && text[0] == 'O')
        updateOutputs();
}

void FloatDivideGui::onPlugChanged(nw::GuiPlugRef &) { updateOutputs(); }

void FloatDivideGui::updateOutputs() {
    if (updateDepth >= 1)
        return;
    ++updateDepth;
    const float dividend = plug(INPUT_1).getFloat();
    const float divisor = plug(INPUT_2).getFloat();
    // +0.0 and -0.0 compare equal to zero; a NaN does not.
    const float result = divisor == 0.0f ? zeroDivisorResult : dividend / divisor;
    plug(OUTPUT_IN).setFloat(result);
    plug(OUTPUT_OUT).setFloat(result);
    --updateDepth;
}
