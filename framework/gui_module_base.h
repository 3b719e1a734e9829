// Base class of every module's GUI object.
#ifndef NW_GUI_MODULE_BASE_H
#define NW_GUI_MODULE_BASE_H

#include <cstdint>

#include "dispatcher_opcodes.h"
#include "gui_plug_ref.h"
#include "host_opcodes.h"
#include "module_records.h"
#include "pin_properties.h"

namespace nw {

struct IndexValuePair {
    int32_t index;
    int32_t value;
};

// Turns the host's GUI opcodes into virtual operations and wraps the host
// callback. The object is created by makeModule and deletes itself when the host
// sends GUI_OP_CLOSE. The host must call the GUI objects of one library from one
// thread at a time (they share the accessor that plug() returns); nested calls on
// that thread, such as a plug-changed report during a plug write, are allowed.
class GuiModuleBase {
public:
    GuiModuleBase(HostCallback callback, void *hostContext) noexcept;
    GuiModuleBase(const GuiModuleBase &) = delete;
    GuiModuleBase &operator=(const GuiModuleBase &) = delete;

    // The slots below keep this order: derived modules and the host rely on it.
    virtual ~GuiModuleBase();
    virtual intptr_t dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt);
    virtual void initialise(bool flag);
    virtual void close();
    virtual void onGuiOp2(int32_t index, void *ptr);
    virtual void onGuiOp3(void *ptr, float opt, IndexValuePair pair);
    virtual void onGuiOp4(void *ptr, float opt, IndexValuePair pair);
    virtual void onGuiOp5(void *ptr, float opt, IndexValuePair pair);
    virtual void onGuiOp8(void *ptr);
    virtual void onGuiOp9(void *ptr);
    virtual bool onGuiOp10();
    virtual void onGuiOp11(int32_t index);
    virtual void onGuiOp12(int32_t index);
    virtual void onAudioMessage(int32_t value, int32_t index, const char *text);
    virtual void onPlugChanged(GuiPlugRef &plugRef);

    // Calls the host with this object's record first; the result unchanged, or
    // 0 without a callback.
    intptr_t callHost(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt);
    intptr_t addPlug(int32_t datatype, int32_t direction, const char *name);
    intptr_t callHost18(void *p);
    intptr_t callHost19(void *p);
    bool callHost20(void *p);

    // The library's one shared accessor, aimed at plug `index` of this object.
    // Use it at once, in the expression it serves: the next plug() call, by any
    // GUI object of the library, re-aims it.
    GuiPlugRef &plug(int32_t index) noexcept;

    GuiHostRecord *record() noexcept { return &hostRecord; }

protected:
    HostCallback hostCallback;
    GuiHostRecord hostRecord;
};

// The record's dispatcher entry: leads to the object's dispatch.
intptr_t NW_CDECL guiDispatcherEntry(GuiHostRecord *record, int32_t opcode, int32_t index,
                                     int32_t value, void *ptr, float opt);

} // namespace nw

#endif
