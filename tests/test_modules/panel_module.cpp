// A module for the tests of the browser panel (modhost serve), built in
// three ways:
//   PANEL_ANSWER_TWO     "Out" is "In" times 2
//   PANEL_ANSWER_THREE   "Out" is "In" times 3: the same module rebuilt with another answer
//   PANEL_MARKUP         as PANEL_ANSWER_TWO, with markup in its name, about text and plug names
#include "module_entry.h"

namespace {

enum : int32_t { IN, OUT };

#ifdef PANEL_ANSWER_THREE
constexpr int32_t answer = 3;
#else
constexpr int32_t answer = 2;
#endif

#ifdef PANEL_MARKUP
constexpr const char *moduleName = "<img src=x id=\"injected\" onerror=\"document.title='injected'\">";
constexpr const char *inName = "<b id=\"bold\">In</b>";
constexpr const char *outName = "Out & <i>more</i>";
#else
constexpr const char *moduleName = "Panel test";
constexpr const char *inName = "In";
constexpr const char *outName = "Out";
#endif

class PanelGui : public nw::GuiModuleBase {
public:
    using GuiModuleBase::GuiModuleBase;

    void initialise(bool again) override {
        if (!again) {
            addPlug(DT_INT, DIR_IN, inName);
            addPlug(DT_INT, DIR_OUT, outName);
        }
    }

    void onPlugChanged(nw::GuiPlugRef &changed) override {
        if (changed.plugIndex == IN) {
            const int32_t in = plug(IN).getInt();
            plug(OUT).setInt(static_cast<int32_t>(static_cast<uint32_t>(in) * answer));
        }
    }
};

} // namespace

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    if (index != 0)
        return 0;
    props->name = moduleName;
    props->id = "Nodeweave test panel module";
    props->about = moduleName;
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<nw::AudioModuleBase>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<PanelGui>(callback, hostContext);
}
