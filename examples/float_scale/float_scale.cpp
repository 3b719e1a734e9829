// An example module: "Out" is "In" times "Factor". All of its work happens on
// the GUI side; its audio object is the framework's own, which does nothing.
#include "module_entry.h"

namespace {

class FloatScaleGui : public nw::GuiModuleBase {
public:
    enum Plug : int32_t { IN = 0, FACTOR = 1, OUT = 2 };

    using GuiModuleBase::GuiModuleBase;

    void initialise(bool again) override {
        if (!again) {
            addPlug(DT_FLOAT, DIR_IN, "In");
            addPlug(DT_FLOAT, DIR_IN, "Factor");
            addPlug(DT_FLOAT, DIR_OUT, "Out");
            plug(FACTOR).setFloat(1.0f);
        }
        update();
    }

    void onPlugChanged(nw::GuiPlugRef &changed) override {
        if (changed.plugIndex != OUT)
            update();
    }

private:
    // One plug() call per statement: plug() re-aims one shared accessor, and
    // two calls in one expression may both aim it before either operation runs.
    void update() {
        const float in = plug(IN).getFloat();
        const float factor = plug(FACTOR).getFloat();
        plug(OUT).setFloat(in * factor);
    }
};

} // namespace

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    if (index != 0)
        return 0;
    props->name = "Example Scale";
    props->id = "Example Scale 1.0";
    props->about = "Example Scale 1.0\nMultiplies a float plug by a factor.";
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<nw::AudioModuleBase>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<FloatScaleGui>(callback, hostContext);
}
