// Base class of every module's GUI object.
#ifndef NW_GUI_MODULE_BASE_H
#define NW_GUI_MODULE_BASE_H

#include <bit>
#include <cstdint>
#include <type_traits>

#include "dispatcher_opcodes.h"
#include "exception_barrier.h"
#include "gui_plug_ref.h"
#include "host_opcodes.h"
#include "module_records.h"
#include "pin_properties.h"
#ifdef NW_CHECKED
#include "plug_use_checks.h"
#endif

namespace nw {

// The index and value arguments of GUI_OP_3 to GUI_OP_5, in that order.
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

    // The slots below stay in this order, though nothing outside the library
    // sees it: the host reaches the object only through its record
    // (module_records.h), whose dispatcher entry calls dispatch (for a final
    // class, the handlers themselves: dispatcherEntryOf), and a module's own
    // class is built with this header, into the same library.
    virtual ~GuiModuleBase();
    // The GUI dispatcher, one switch over the opcodes of dispatcher_opcodes.h
    // (dispatchTo below).
    virtual intptr_t dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt);
    // GUI_OP_INITIALISE: add the plugs when `flag` is false; when true (index 1)
    // add none (Rule reinitialise-adds-no-plugs).
    virtual void initialise(bool flag);
    // GUI_OP_CLOSE, just before the object deletes itself.
    virtual void close();
    // GUI_OP_2 to GUI_OP_5 and GUI_OP_8 to GUI_OP_12: what the host means by them
    // is not known. Empty here (onGuiOp10 false). Kept because the host's
    // interface has these opcodes; a module overrides one only to do what its
    // host is known to expect, and builds nothing else on them.
    virtual void onGuiOp2(int32_t index, void *ptr);
    virtual void onGuiOp3(void *ptr, float opt, IndexValuePair pair);
    virtual void onGuiOp4(void *ptr, float opt, IndexValuePair pair);
    virtual void onGuiOp5(void *ptr, float opt, IndexValuePair pair);
    virtual void onGuiOp8(void *ptr);
    virtual void onGuiOp9(void *ptr);
    virtual bool onGuiOp10();
    virtual void onGuiOp11(int32_t index);
    virtual void onGuiOp12(int32_t index);
    // GUI_OP_AUDIO_MESSAGE: a text from the audio object, valid during the call
    // only, and possibly null (Rule message-text-may-be-null).
    virtual void onAudioMessage(int32_t value, int32_t index, const char *text);
    // GUI_OP_PLUG_CHANGED. May come nested inside this object's own plug write;
    // what it does must end (Rule plug-reports-end). `plugRef` is not the shared
    // accessor: it names the changed plug whatever plug() is aimed at meanwhile.
    virtual void onPlugChanged(GuiPlugRef &plugRef);

    // Calls the host with this object's record first; the result unchanged, or
    // 0 without a callback.
    intptr_t callHost(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt) {
        return hostCallback(&hostRecord, opcode, index, value, ptr, opt);
    }
    // GUI_HOST_ADD_PLUG: a plug of a DT_ datatype and a DIR_ direction, named
    // by zero-terminated text that stays valid while the library is loaded (a
    // string constant; host_opcodes.h).
    intptr_t addPlug(int32_t datatype, int32_t direction, const char *name);
    // GUI_HOST_18 to GUI_HOST_20 with `p`. What the host means by them is not
    // known: kept because the host's interface has them, not for a module to
    // build on.
    intptr_t callHost18(void *p);
    intptr_t callHost19(void *p);
    bool callHost20(void *p);

    // The library's one shared accessor, aimed at plug `index` of this object.
    // Use it at once, for the one operation it serves, and keep to one plug()
    // call per statement: the next plug() call, by any GUI object of the
    // library, re-aims it. A checked build (plug_use_checks.h) stops a module
    // that does otherwise.
    GuiPlugRef &plug(int32_t index) noexcept {
#ifdef NW_CHECKED
        checked::plugAimed(index);
#endif
        detail::sharedPlugRef.plugIndex = index;
        detail::sharedPlugRef.object = this;
        return detail::sharedPlugRef;
    }

    GuiHostRecord *record() noexcept { return &hostRecord; }

    // The dispatcher entry for objects of the final class Object, which
    // createModuleObject puts in the record in place of guiDispatcherEntry:
    // the same checks and the same switch, with the class known, so that
    // Object's handlers are called directly rather than through the virtual
    // table. Where Object overrides dispatch itself, that is what it calls.
    template <typename Object>
    static intptr_t NW_CDECL dispatcherEntryOf(GuiHostRecord *record, int32_t opcode, int32_t index,
                                               int32_t value, void *ptr, float opt);

#ifdef NW_CHECKED
    // One past the highest plug number the host gave a plug this object added
    // (0 before it added any): a host may number GUI pins first, so the
    // plugs below it are what a checked build knows the object has.
    int32_t addedPlugEnd() const noexcept { return addedPlugs; }
#endif

protected:
    // dispatch's switch over an object of class Object: each opcode's handler
    // as Object has it (GuiModuleBase itself for dispatch). The two opcodes
    // that come with every change are tested here, inline in the caller; the
    // others go to dispatchRest, which is called, not copied, so that the
    // dispatcher entry stays small on its hot path.
    template <typename Object>
    static intptr_t dispatchTo(Object &object, int32_t opcode, int32_t index, int32_t value, void *ptr,
                               float opt);
    template <typename Object>
    [[gnu::noinline]] static intptr_t dispatchRest(Object &object, int32_t opcode, int32_t index, int32_t value,
                                                   void *ptr, float opt);

    // The host's callback, or noHost for an object made without one, so that
    // callHost needs no test of its own.
    HostCallback hostCallback;
    GuiHostRecord hostRecord;

private:
    // Answers 0 to every request.
    static intptr_t NW_CDECL noHost(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                    float opt);

#ifdef NW_CHECKED
    int32_t addedPlugs = 0;
#endif
};

// The record's dispatcher entry (module_records.h): leads to the object's dispatch.
intptr_t NW_CDECL guiDispatcherEntry(GuiHostRecord *record, int32_t opcode, int32_t index,
                                     int32_t value, void *ptr, float opt);

template <typename Object>
intptr_t GuiModuleBase::dispatchTo(Object &object, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                   float opt) {
    // A plug change and an audio message come with every change of a plug and
    // every block of audio: each is tested on its own, ahead of the others.
    // Both are marked likely, so that the compiler lays out each handler call
    // straight after its test rather than out of line behind a jump.
    if (opcode == GUI_OP_PLUG_CHANGED) [[likely]] {
        // Not the shared accessor: the handler may aim that at other plugs and
        // still know which one changed.
        GuiPlugRef changed{index, &object};
        object.onPlugChanged(changed);
        return 0;
    }
    if (opcode == GUI_OP_AUDIO_MESSAGE) [[likely]] {
        object.onAudioMessage(value, index, static_cast<const char *>(ptr));
        return 0;
    }
    return dispatchRest(object, opcode, index, value, ptr, opt);
}

template <typename Object>
intptr_t GuiModuleBase::dispatchRest(Object &object, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                     float opt) {
    switch (opcode) {
    case GUI_OP_INITIALISE:
        object.initialise(index == 1);
        return 0;
    case GUI_OP_CLOSE:
        object.close();
        delete &object;
        return 1;
    case GUI_OP_2:
        object.onGuiOp2(index, ptr);
        return 0;
    case GUI_OP_3:
        object.onGuiOp3(ptr, opt, IndexValuePair{index, value});
        return 0;
    case GUI_OP_4:
        object.onGuiOp4(ptr, opt, IndexValuePair{index, value});
        return 0;
    case GUI_OP_5:
        object.onGuiOp5(ptr, opt, IndexValuePair{index, value});
        return 0;
    case GUI_OP_8:
        object.onGuiOp8(ptr);
        return 0;
    case GUI_OP_9:
        object.onGuiOp9(ptr);
        return 0;
    case GUI_OP_10:
        return object.onGuiOp10() ? 1 : 0;
    case GUI_OP_11:
        object.onGuiOp11(index);
        return 0;
    case GUI_OP_12:
        object.onGuiOp12(index);
        return 0;
    default:
        return 0;
    }
}

template <typename Object>
intptr_t NW_CDECL GuiModuleBase::dispatcherEntryOf(GuiHostRecord *record, int32_t opcode, int32_t index,
                                                   int32_t value, void *ptr, float opt) {
    if (record == nullptr || record->magic != GUI_RECORD_MAGIC || record->object == nullptr)
        return 0;
    // The record's object is the base part of an Object, as createModuleObject made it.
    Object &object = static_cast<Object &>(*static_cast<GuiModuleBase *>(record->object));
#ifdef NW_CHECKED
    const checked::HostCallScope hostCall(opcode);
#endif
    return exceptionBarrier(intptr_t{0}, [&] {
        // Whether Object has a dispatch of its own: the member's class tells.
        if constexpr (std::is_same_v<decltype(&Object::dispatch), decltype(&GuiModuleBase::dispatch)>)
            return dispatchTo(object, opcode, index, value, ptr, opt);
        else
            return object.dispatch(opcode, index, value, ptr, opt);
    });
}

// The plug operations that modules use most are defined here, so that they
// compile down to the host call itself. In a checked build each first tells
// the watch over the accessor (plug_use_checks.h) which operation it is.
inline void GuiPlugRef::checkUse([[maybe_unused]] const char *operation) const noexcept {
#ifdef NW_CHECKED
    const bool shared = this == &detail::sharedPlugRef;
    checked::plugUsed(operation, plugIndex, shared);
    if (shared)
        checked::plugInRange(operation, plugIndex, object->addedPlugEnd());
#endif
}
inline uint32_t GuiPlugRef::readWord() const {
    // Starts at 0 so that a host which writes nothing yields 0, not garbage.
    uint32_t word = 0;
    object->callHost(GUI_HOST_GET_VALUE, plugIndex, 0, &word, 0.0f);
    return word;
}
inline int32_t GuiPlugRef::writeFloat(float f) const {
    return static_cast<int32_t>(object->callHost(GUI_HOST_SET_VALUE, plugIndex, 0, nullptr, f));
}
inline uint32_t GuiPlugRef::getWord() const {
    checkUse("getWord");
    return readWord();
}
inline int32_t GuiPlugRef::getInt() const {
    checkUse("getInt");
    return static_cast<int32_t>(readWord());
}
inline float GuiPlugRef::getFloat() const {
    checkUse("getFloat");
    return std::bit_cast<float>(readWord());
}
inline int32_t GuiPlugRef::setInt(int32_t v) const {
    checkUse("setInt");
    return static_cast<int32_t>(object->callHost(GUI_HOST_SET_VALUE, plugIndex, v, nullptr, 0.0f));
}
inline int32_t GuiPlugRef::setFloat(float f) const {
    checkUse("setFloat");
    return writeFloat(f);
}
inline int32_t GuiPlugRef::setFloatBits(uint32_t bits) const {
    checkUse("setFloatBits");
    return writeFloat(std::bit_cast<float>(bits));
}

} // namespace nw

#endif
