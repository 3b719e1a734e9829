// The library's two exports.
#include "module_entry.h"

namespace nw {
void *moduleInstance = nullptr;
}

extern "C" NW_EXPORT int32_t NW_CDECL getModuleProperties(int32_t index, ModuleProperties *props) {
    // The module's moduleProperties expects a non-null record, so a null one answers 0 here.
    if (props == nullptr)
        return 0;
    // Any exception from moduleProperties answers 0 instead of leaving the export.
    return nw::exceptionBarrier(0, [&] { return nw::moduleProperties(index, props); });
}

extern "C" NW_EXPORT void *NW_CDECL makeModule(int32_t index, int32_t processType,
                                               HostCallback callback, void *hostContext) {
    // Only module index 0 exists, so any other index answers null.
    if (index != 0)
        return nullptr;
    return nw::exceptionBarrier(static_cast<void *>(nullptr), [&]() -> void * {
        if (processType == PROCESS_AUDIO) {
            nw::AudioModuleBase *object = nw::createAudioObject(callback, hostContext);
            // The host gets the embedded record's address, not the object's.
            return object != nullptr ? object->record() : nullptr;
        }
        if (processType == PROCESS_GUI) {
            nw::GuiModuleBase *object = nw::createGuiObject(callback, hostContext);
            return object != nullptr ? object->record() : nullptr;
        }
        // Any other process type answers null.
        return nullptr;
    });
}
