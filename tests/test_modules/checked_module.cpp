// A module for the checked build's tests, with at most one misuse of the plug
// accessor, chosen when it is built:
//   CHECKED_REAIMED_BEFORE_USE  plug(COPY).setFloat(plug(VALUE).getFloat()): the inner plug()
//                               re-aims the accessor before setFloat uses it
//   CHECKED_KEPT_ACCESSOR       keeps plug(VALUE)'s accessor and uses it again after plug(COPY)
//   CHECKED_AIMED_TWICE         two plug() calls, and no operation before the handler returns
//   CHECKED_IN_CONSTRUCTOR      a plug operation in the GUI object's constructor
//   CHECKED_NEVER_ADDED         an operation on plug 2 of an object that added plugs 0 and 1
//   CHECKED_NEGATIVE_PLUG       an operation on plug -1
// All but CHECKED_IN_CONSTRUCTOR misbehave when "Value" changes. Without one it
// is a sound module: "Copy" follows "Value" doubled, and the host's report of
// that write, nested in it, aims the accessor elsewhere while the write is in
// progress, which does no harm.
#include <string>

#include "module_entry.h"

namespace {

class CheckedGui : public nw::GuiModuleBase {
public:
    enum Plug : int32_t { VALUE = 0, COPY = 1 };

    CheckedGui(HostCallback callback, void *hostContext) noexcept : GuiModuleBase(callback, hostContext) {
#ifdef CHECKED_IN_CONSTRUCTOR
        plug(COPY).setFloat(1.0f);
#endif
    }

    void initialise(bool again) override {
        if (!again) {
            addPlug(DT_FLOAT, DIR_IN, "Value");
            addPlug(DT_FLOAT, DIR_OUT, "Copy");
        }
    }

    void onPlugChanged(nw::GuiPlugRef &changed) override {
        if (changed.plugIndex == COPY) {
            // Reported while this object's own write of "Copy" is in progress.
            const char *size = changed.getFloat() > 10.0f ? "big" : "small";
            plug(COPY).setText(size);
            return;
        }
#ifdef CHECKED_REAIMED_BEFORE_USE
        plug(COPY).setFloat(plug(VALUE).getFloat() * 2.0f);
        return;
#endif
#ifdef CHECKED_KEPT_ACCESSOR
        nw::GuiPlugRef &kept = plug(VALUE);
        const float before = kept.getFloat();
        std::string copyText;
        plug(COPY).getText(copyText);
        kept.setFloat(before); // acts on "Copy"
        return;
#endif
#ifdef CHECKED_AIMED_TWICE
        plug(COPY);
        plug(VALUE);
        return;
#endif
#ifdef CHECKED_NEVER_ADDED
        plug(2).setFloat(1.0f);
        return;
#endif
#ifdef CHECKED_NEGATIVE_PLUG
        plug(-1).getInt();
        return;
#endif
        const float value = changed.getFloat();
        plug(COPY).setFloat(value * 2.0f);
        const float copy = plug(COPY).getFloat();
        plug(VALUE).setText(copy == value * 2.0f ? "copied" : "lost");
    }
};

} // namespace

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    if (index != 0)
        return 0;
    props->name = "Checked";
    props->id = "Nodeweave checked build test";
    props->about = "A module for testing the checked build.";
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<nw::AudioModuleBase>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<CheckedGui>(callback, hostContext);
}
