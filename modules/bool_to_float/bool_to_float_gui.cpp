// BoolToFloatGui, and the bool_to_float library's making of it (its identity and
// its audio object are bool_to_float_module.cpp's).
#include "bool_to_float_gui.h"

#include "module_entry.h"

void BoolToFloatGui::addPlugs() {
    addPlug(DT_BOOL, DIR_IN, "Bool In");
    addPlug(DT_FLOAT, DIR_IN, "Lo Val");
    addPlug(DT_FLOAT, DIR_IN, "Hi Val");
    addPlug(DT_FLOAT, DIR_OUT, "Float Out");
    plug(LO_VAL).setFloat(0.0f);
    plug(HI_VAL).setFloat(10.0f);
}

void BoolToFloatGui::onPlugChanged(nw::GuiPlugRef &plugRef) {
    switch (plugRef.plugIndex) {
    case BOOL_IN: {
        const bool state = plugRef.getInt() != 0; // any bit set is true
        if (state == lastBool)
            return;
        lastBool = state;
        updateOutputs();
        return;
    }
    case FLOAT_OUT: {
        const bool state = !(plugRef.getFloat() == 0.0f); // +0 and -0 are false, NaN true
        if (state == lastBool)
            return;
        lastBool = state;
        // True goes back as 5, not 1: the host expects it so.
        plug(BOOL_IN).setInt(state ? 5 : 0);
        return;
    }
    default:
        return; // "Lo Val" and "Hi Val" reach "Float Out" at the next update
    }
}

void BoolToFloatGui::updateOutputs() {
    // Words, not floats, so that -0.0 and NaN payloads pass unchanged. One
    // plug() call per statement: each re-aims the one shared accessor.
    const bool state = plug(BOOL_IN).getInt() != 0;
    const uint32_t selected = plug(state ? HI_VAL : LO_VAL).getWord();
    plug(FLOAT_OUT).setFloatBits(selected);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<BoolToFloatGui>(callback, hostContext);
}
