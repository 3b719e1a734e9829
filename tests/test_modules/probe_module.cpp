// A module that uses every part of the framework a real module may use, so
// the tests can drive each part through the library's exports. Built twice:
// plain, and with PROBE_WITH_GUI_PINS, where its pins are its GUI plugs.
#include <cstdio>
#include <cstring>
#include <string>

#include "module_entry.h"

namespace {

#ifdef PROBE_WITH_GUI_PINS
constexpr const char *moduleName = "Probe With Pins";
#else
constexpr const char *moduleName = "Probe";
#endif

void NW_CDECL probeProcess(void *object);
void NW_CDECL probeCallback(void *object);

class ProbeAudio : public nw::AudioModuleBase {
public:
    using AudioModuleBase::AudioModuleBase;

    bool getPinProperties(int32_t index, PinProperties *props) override {
#ifdef PROBE_WITH_GUI_PINS
        switch (index) {
        case 0:
            props->name = "Number";
            props->datatype = DT_INT;
            props->direction = DIR_IN;
            props->flags = PIN_FLAG_GUI;
            return true;
        case 1:
            props->name = "Choice";
            props->datatype = DT_ENUM;
            props->direction = DIR_OUT;
            props->datatypeExtra = "Low=-1,Mid,High=10";
            props->flags = PIN_FLAG_GUI;
            return true;
        default:
            return false;
        }
#else
        switch (index) {
        case 0:
            props->name = "Gain";
            props->datatype = DT_FLOAT;
            props->direction = DIR_IN;
            return true;
        case 1:
            props->name = "Signal";
            props->datatype = DT_AUDIO;
            props->direction = DIR_OUT;
            props->flags = PIN_FLAG_REPEATING;
            return true;
        default:
            return false;
        }
#endif
    }

    // Tells the GUI side, asks for a callback event, and starts processing.
    void open() override {
        AudioModuleBase::open();
        callHost(HOST_SEND_TO_GUI, 2, 0, const_cast<char *>("O"), 0.0f);
        scheduleCallback(7, ProcessRoutine{probeCallback, 0, 0, 0});
        setProcessRoutine(ProcessRoutine{probeProcess, 0, 0, 0});
    }

    // Fills every audio pin's buffer with the block's start clock.
    void processBlock() {
        const int32_t clock = sampleClock();
        for (int32_t position = 0; position < pinCount(); ++position) {
            nw::AudioPin *p = pin(position);
            if (p->getDatatype() != DT_AUDIO || p->getValuePtr() == nullptr)
                continue;
            float *buffer = *static_cast<float **>(p->getValuePtr());
            for (int32_t i = 0; i < getBlockSize(); ++i)
                buffer[i] = static_cast<float>(clock);
        }
        callHost(HOST_IDLE, 0, 0, nullptr, 0.0f);
    }

    void callbackArrived() {
        char text[32];
        std::snprintf(text, sizeof text, "callback %d", sampleClock());
        callHost(HOST_SEND_TO_GUI, 2, 0, text, 0.0f);
    }
};

// The host passes the record's `object`: the object as an AudioModuleBase.
ProbeAudio *probe(void *object) { return static_cast<ProbeAudio *>(static_cast<nw::AudioModuleBase *>(object)); }
void NW_CDECL probeProcess(void *object) { probe(object)->processBlock(); }
void NW_CDECL probeCallback(void *object) { probe(object)->callbackArrived(); }

// Plugs (without GUI pins): 0 "Float In", 1 "Int Out", 2 "Toggle", 3 "Choice", 4 "Float Out".
class ProbeGui : public nw::GuiModuleBase {
public:
    using GuiModuleBase::GuiModuleBase;

    void initialise(bool again) override {
#ifdef PROBE_WITH_GUI_PINS
        (void)again;
#else
        if (!again) {
            addPlug(DT_FLOAT, DIR_IN, "Float In");
            addPlug(DT_INT, DIR_OUT, "Int Out");
            addPlug(DT_BOOL, DIR_IN, "Toggle");
            addPlug(DT_ENUM, DIR_IN, "Choice");
            addPlug(DT_FLOAT, DIR_OUT, "Float Out");
        }
#endif
    }

    void onPlugChanged(nw::GuiPlugRef &changed) override {
#ifdef PROBE_WITH_GUI_PINS
        // "Number" selects an item of "Choice" by position.
        if (changed.plugIndex == 0) {
            std::u16string list;
            plug(1).getEnumList(list);
            const int32_t wanted = plug(0).getInt();
            int32_t position = 0;
            for (size_t start = 0; start <= list.size(); ++position) {
                size_t end = list.find(u',', start);
                if (end == std::u16string::npos)
                    end = list.size();
                if (position == wanted) {
                    plug(1).setText(std::string(list.begin() + static_cast<long>(start),
                                                list.begin() + static_cast<long>(end)));
                    plug(1).setInt(position);
                }
                start = end + 1;
            }
        }
#else
        switch (changed.plugIndex) {
        case 0: { // doubles "Float In" into "Float Out", and its whole part into "Int Out"
            const float in = changed.getFloat();
            plug(4).setFloat(in * 2.0f);
            plug(1).setInt(static_cast<int32_t>(in));
            break;
        }
        case 2: // flips itself on every change: a chain that never ends
            plug(2).setInt(changed.getInt() == 0 ? 1 : 0);
            break;
        case 3: { // "Choice": the list's length into "Int Out", the list into its text
            std::u16string list;
            changed.getEnumList(list);
            plug(1).setInt(static_cast<int32_t>(list.size()));
            std::string text;
            for (char16_t c : list)
                text += static_cast<char>(c);
            plug(3).setText(text);
            break;
        }
        default:
            break;
        }
#endif
    }

    void onAudioMessage(int32_t, int32_t, const char *text) override {
        plug(0).setText(text);
        std::string echoed;
        plug(0).getText(echoed);
        plug(1).setInt(static_cast<int32_t>(echoed.size()));
    }

    void onGuiOp12(int32_t index) override { plug(index).setInt(index); }
};

} // namespace

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    if (index != 0)
        return 0;
    props->name = moduleName;
    props->id = "Nodeweave test probe";
    props->about = "A module for testing the framework\nand the headless host.";
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<ProbeAudio>(callback, hostContext);
}

nw::GuiModuleBase *nw::createGuiObject(HostCallback callback, void *hostContext) {
    return createModuleObject<ProbeGui>(callback, hostContext);
}
