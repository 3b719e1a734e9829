// The bool_to_float library: its identity and its two objects.
#include "bool_to_float_gui.h"
#include "idle_audio_module.h"
#include "module_entry.h"
#include "vorstal_properties.h"

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    return writeVorstalProperties(index, props, "VL_BoolToFloat", "2.0",
                                  "VL_BoolToFloat module v2.0\n"
                                  "Made by vorstal for the Nodeweave host. Free to use in any patch;\n"
                                  "provided as it is, without warranty of any kind.");
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<IdleAudioModule>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<BoolToFloatGui>(callback, hostContext);
}
