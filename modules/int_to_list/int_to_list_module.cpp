// The int_to_list library: its identity (named in its nw_add_module call) and
// its two objects.
#include "int_to_list_audio.h"
#include "int_to_list_gui.h"
#include "module_entry.h"

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    // Written before the index is looked at, so for any index, unlike in the
    // other two modules: the host expects it so.
    props->sdkVersion = MODULE_SDK_VERSION;
    if (index != 0)
        return 0;
    props->name = NW_MODULE_NAME;
    props->id = "Nodeweave " NW_MODULE_NAME;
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
