// float_scale: "Out" is "In" times "Factor". All the work happens in the GUI
// object, on plug values the host holds; the audio object is the framework's
// own, which does nothing. The name and version are those of the
// nw_add_module call in CMakeLists.txt.
#include "module_entry.h"

namespace {

class ModuleGui final : public nw::GuiModuleBase {
public:
    // A module without pins numbers its plugs in the order it adds them.
    enum Plug : int32_t { IN = 0, FACTOR = 1, OUT = 2 };

    using GuiModuleBase::GuiModuleBase;

    // Sent once the object is made (again false: add the plugs), and possibly
    // later once more (again true: add none).
    void initialise(bool again) override {
        if (!again) {
            addPlug(DT_FLOAT, DIR_IN, "In");
            addPlug(DT_FLOAT, DIR_IN, "Factor");
            addPlug(DT_FLOAT, DIR_OUT, "Out");
            plug(FACTOR).setFloat(1.0f);
        }
        update();
    }

    // The write of "Out" below makes the host report it back at once, nested
    // inside the write: a change of "Out" computes nothing, so that report
    // ends there. Set from outside, "Out" keeps its value until an input changes.
    void onPlugChanged(nw::GuiPlugRef &changed) override {
        if (changed.plugIndex != OUT)
            update();
    }

private:
    void update() {
        // plug() re-aims the one accessor the library shares: each plug read
        // has a statement of its own, used before the next plug() call.
        const float in = plug(IN).getFloat();
        const float factor = plug(FACTOR).getFloat();
        plug(OUT).setFloat(in * factor);
    }
};

} // namespace

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    if (index != 0)
        return 0;
    props->name = NW_MODULE_NAME;
    props->id = NW_MODULE_NAME " " NW_MODULE_VERSION;
    props->about = NW_MODULE_NAME " " NW_MODULE_VERSION "\nOut is In times Factor.";
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<nw::AudioModuleBase>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<ModuleGui>(callback, hostContext);
}
