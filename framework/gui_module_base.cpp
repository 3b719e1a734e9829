/*
 * Connects a module's GUI object to the host. The constructor fills the record the host holds, and
 * guiDispatcherEntry checks that record before passing each opcode to the object's dispatch. The
 * empty virtual handlers give every opcode a default, and requests to the host go out through
 * callHost.
 */
#include "gui_module_base.h"

#include <cstring>

namespace nw {

GuiModuleBase::GuiModuleBase(HostCallback callback, void *hostContext) noexcept
    : hostCallback(callback != nullptr ? callback : noHost) {
    // Zeroing first leaves every record field not set below at 0.
    std::memset(&hostRecord, 0, sizeof hostRecord);
    hostRecord.magic = GUI_RECORD_MAGIC;
    hostRecord.version = RECORD_VERSION;
    hostRecord.dispatcher = guiDispatcherEntry;
    hostRecord.hostContext = hostContext;
    // guiDispatcherEntry casts this pointer back to GuiModuleBase, after checking magic and a
    // non-null object.
    hostRecord.object = this;
}

GuiModuleBase::~GuiModuleBase() = default;

intptr_t GuiModuleBase::dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr,
                                 float opt) {
    return dispatchTo(*this, opcode, index, value, ptr, opt);
}

void GuiModuleBase::initialise(bool) {}
void GuiModuleBase::close() {}
void GuiModuleBase::onGuiOp2(int32_t, void *) {}
void GuiModuleBase::onGuiOp3(void *, float, IndexValuePair) {}
void GuiModuleBase::onGuiOp4(void *, float, IndexValuePair) {}
void GuiModuleBase::onGuiOp5(void *, float, IndexValuePair) {}
void GuiModuleBase::onGuiOp8(void *) {}
void GuiModuleBase::onGuiOp9(void *) {}
bool GuiModuleBase::onGuiOp10() { return false; }
void GuiModuleBase::onGuiOp11(int32_t) {}
void GuiModuleBase::onGuiOp12(int32_t) {}
void GuiModuleBase::onAudioMessage(int32_t, int32_t, const char *) {}
void GuiModuleBase::onPlugChanged(GuiPlugRef &) {}

intptr_t GuiModuleBase::addPlug(int32_t datatype, int32_t direction, const char *name) {
    const intptr_t plug = callHost(GUI_HOST_ADD_PLUG, datatype, direction, const_cast<char *>(name), 0.0f);
#ifdef NW_CHECKED
    // Only numbers at or above the current end raise it, so plugs numbered 3 then 1 leave it at 4;
    // the INT32_MAX bound keeps the +1 from overflowing.
    if (plug >= addedPlugs && plug < INT32_MAX)
        addedPlugs = static_cast<int32_t>(plug) + 1;
#endif
    return plug;
}

intptr_t GuiModuleBase::callHost18(void *p) { return callHost(GUI_HOST_18, 0, 0, p, 0.0f); }
intptr_t GuiModuleBase::callHost19(void *p) { return callHost(GUI_HOST_19, 0, 0, p, 0.0f); }
bool GuiModuleBase::callHost20(void *p) { return callHost(GUI_HOST_20, 0, 0, p, 0.0f) != 0; }

intptr_t NW_CDECL GuiModuleBase::noHost(void *, int32_t, int32_t, int32_t, void *, float) { return 0; }

intptr_t NW_CDECL guiDispatcherEntry(GuiHostRecord *record, int32_t opcode, int32_t index,
                                     int32_t value, void *ptr, float opt) {
    // A null record, a wrong magic or a cleared object gets 0 without any object being touched.
    if (record == nullptr || record->magic != GUI_RECORD_MAGIC || record->object == nullptr)
        return 0;
    auto *object = static_cast<GuiModuleBase *>(record->object);
#ifdef NW_CHECKED
    const checked::HostCallScope hostCall(opcode);
#endif
    // An exception that leaves dispatch reaches the host as 0.
    return exceptionBarrier(intptr_t{0}, [&] { return object->dispatch(opcode, index, value, ptr, opt); });
}

} // namespace nw
