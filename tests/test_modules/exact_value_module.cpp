// A module with a fault behind exact values, chosen when it is built, for
// the tests of what the random walk and the coverage fuzzer reach:
//   EXACT_STEP_SEVEN       writes through a null pointer when "Step" becomes 7
//   EXACT_MODE_THEN_STEP   writes through a null pointer when "Step" becomes
//                          7919 while "Mode" is -42
// Otherwise it is a well-behaved module: "Out" is "Mode" plus "Step".
#include "module_entry.h"

namespace {

enum : int32_t { MODE, STEP, OUT };

class ExactValueGui : public nw::GuiModuleBase {
public:
    using GuiModuleBase::GuiModuleBase;

    void initialise(bool again) override {
        if (!again) {
            addPlug(DT_INT, DIR_IN, "Mode");
            addPlug(DT_INT, DIR_IN, "Step");
            addPlug(DT_INT, DIR_OUT, "Out");
        }
    }

    void onPlugChanged(nw::GuiPlugRef &changed) override {
        if (changed.plugIndex == OUT)
            return;
        const int32_t step = plug(STEP).getInt();
#if defined(EXACT_STEP_SEVEN)
        if (changed.plugIndex == STEP && step == 7)
            *static_cast<volatile int *>(nullptr) = step;
#elif defined(EXACT_MODE_THEN_STEP)
        if (changed.plugIndex == STEP && step == 7919 && plug(MODE).getInt() == -42)
            *static_cast<volatile int *>(nullptr) = step;
#endif
        const int32_t mode = plug(MODE).getInt();
        plug(OUT).setInt(static_cast<int32_t>(static_cast<uint32_t>(mode) + static_cast<uint32_t>(step)));
    }
};

} // namespace

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    if (index != 0)
        return 0;
    props->name = "Exact value";
    props->id = "Nodeweave test exact value module";
    props->about = "A module with a fault behind exact values, for testing the fuzzers.";
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<nw::AudioModuleBase>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<ExactValueGui>(callback, hostContext);
}
