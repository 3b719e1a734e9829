// A small module that breaks the module contract in exactly one way, chosen
// when it is built, so the validator can be shown to catch each fault:
//   BROKEN_CRASH_ON_PLUG_CHANGE   writes through a null pointer when a plug changes
//   BROKEN_ENDLESS_CHAIN          answers every change of a plug by changing it again
//   BROKEN_RECORD_MAGIC           hands out a GUI record with the wrong magic
//   BROKEN_HANG_IN_OPEN           never returns from AUDIO_OP_OPEN
//   BROKEN_PROPERTIES_OVERRUN     writes a word past the end of ModuleProperties
//   BROKEN_CRASH_ON_VALUE         writes through a null pointer when "Value" becomes 13
//   BROKEN_HANG_ON_VALUE          never returns from the report that "Value" became 13
//   BROKEN_ODD_TEXTS              has control characters and bytes that are no UTF-8
//                                 in its name, about text and a plug name
//   BROKEN_CRASH_IN_GUI_INITIALISE  writes through a null pointer in GUI_OP_INITIALISE
//   BROKEN_HANG_IN_GUI_INITIALISE   never returns from GUI_OP_INITIALISE
//   BROKEN_HANG_ON_PLUG_CHANGE    never returns from a plug-changed report
//   BROKEN_CRASH_ON_MESSAGE       says why on both its outputs, then writes through a
//                                 null pointer, when its audio half's text is "xO"
//   BROKEN_UNKNOWN_REQUEST        sends GUI host opcode 5, which this host does not
//                                 know, as it initialises: no fault, a warning
//   BROKEN_CRASH_AFTER_SEQUENCE   writes through a null pointer when its audio half's
//                                 text is "O", but only once "Value" was set below
//                                 zero and after that above zero
// Otherwise it is a well-behaved module with one float plug "Value" and a
// mirrored output "Copy".
#include "module_entry.h"

#include <cstdio>
#include <cstring>

namespace {

#ifdef BROKEN_ODD_TEXTS
// Split where a hex escape would otherwise swallow the letters after it.
constexpr const char *moduleName = "Odd\x01" "\x7F" "\xFF" "Name";
constexpr const char *moduleAbout = "First line\nsecond\tline\x1B[31m red\xC3";
constexpr const char *copyName = "Copy\x07";
#else
constexpr const char *moduleName = "Broken";
constexpr const char *moduleAbout = "A module with one fault, for testing the validator.";
constexpr const char *copyName = "Copy";
#endif

class BrokenAudio : public nw::AudioModuleBase {
public:
    using AudioModuleBase::AudioModuleBase;

    void open() override {
        AudioModuleBase::open();
#ifdef BROKEN_HANG_IN_OPEN
        for (volatile bool forever = true; forever;) {
        }
#endif
    }
};

class BrokenGui : public nw::GuiModuleBase {
public:
    BrokenGui(HostCallback callback, void *hostContext) noexcept : GuiModuleBase(callback, hostContext) {
#ifdef BROKEN_RECORD_MAGIC
        record()->magic = 0x4D50574Eu; // the right characters in the wrong order
#endif
    }

    void initialise(bool again) override {
        if (!again) {
            addPlug(DT_FLOAT, DIR_IN, "Value");
            addPlug(DT_FLOAT, DIR_OUT, copyName);
        }
#ifdef BROKEN_CRASH_IN_GUI_INITIALISE
        *static_cast<volatile int *>(nullptr) = again ? 1 : 0;
#endif
#ifdef BROKEN_HANG_IN_GUI_INITIALISE
        for (volatile bool forever = true; forever;) {
        }
#endif
#ifdef BROKEN_UNKNOWN_REQUEST
        callHost(5, 0, 0, nullptr, 0.0f);
#endif
    }

#ifdef BROKEN_CRASH_ON_MESSAGE
    void onAudioMessage(int32_t, int32_t, const char *text) override {
        if (text == nullptr || std::strcmp(text, "xO") != 0)
            return;
        std::printf("broken module: this goes to standard output\n");
        std::fprintf(stderr, "broken module: cannot take the message \"xO\"\n");
        std::fflush(nullptr);
        *static_cast<volatile int *>(nullptr) = 1;
    }
#endif

#ifdef BROKEN_CRASH_AFTER_SEQUENCE
    void onAudioMessage(int32_t, int32_t, const char *text) override {
        if (rose && text != nullptr && std::strcmp(text, "O") == 0)
            *static_cast<volatile int *>(nullptr) = 1;
    }

    bool fell = false; // "Value" was below zero
    bool rose = false; // and after that above zero
#endif

    void onPlugChanged(nw::GuiPlugRef &changed) override {
#ifdef BROKEN_CRASH_AFTER_SEQUENCE
        if (changed.plugIndex == 0) {
            rose = rose || (fell && changed.getFloat() > 0.0f);
            fell = fell || changed.getFloat() < 0.0f;
        }
#endif
#ifdef BROKEN_CRASH_ON_PLUG_CHANGE
        *static_cast<volatile int *>(nullptr) = changed.plugIndex;
#endif
#ifdef BROKEN_HANG_ON_PLUG_CHANGE
        for (volatile bool forever = true; forever;) {
        }
#endif
#if defined(BROKEN_CRASH_ON_VALUE) || defined(BROKEN_HANG_ON_VALUE)
        if (changed.plugIndex == 0 && changed.getFloat() == 13.0f) {
#ifdef BROKEN_CRASH_ON_VALUE
            *static_cast<volatile int *>(nullptr) = changed.plugIndex;
#else
            for (volatile bool forever = true; forever;) {
            }
#endif
        }
#endif
#ifdef BROKEN_ENDLESS_CHAIN
        changed.setFloatBits(changed.getWord() + 1);
        return;
#endif
        if (changed.plugIndex == 0)
            plug(1).setFloatBits(changed.getWord());
    }
};

} // namespace

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    if (index != 0)
        return 0;
    props->name = moduleName;
    props->id = "Nodeweave test broken module";
    props->about = moduleAbout;
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
#ifdef BROKEN_PROPERTIES_OVERRUN
    // The word just past the record.
    *reinterpret_cast<volatile int32_t *>(reinterpret_cast<char *>(props) + sizeof *props) = 1;
#endif
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<BrokenAudio>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<BrokenGui>(callback, hostContext);
}
