// The int_to_list library: its identity and its two objects.
#include "int_to_list_audio.h"
#include "int_to_list_gui.h"
#include "module_entry.h"

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    // The version is written whatever the index.
    props->sdkVersion = MODULE_SDK_VERSION;
    if (index != 0)
        return 0;
    props->name = "Int To List2";
    props->id = "Nodeweave Int To List2";
    props->about = "by Arno V";
    props->flags = MODULE_FLAGS;
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<IntToListAudio>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<IntToListGui>(callback, hostContext);
}
