// What a module library supplies to the framework's two exports.
//
// A module defines moduleProperties and its two classes, and names the classes
// with createModuleObject:
//
//     int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) { ... }
//     nw::AudioModuleBase *nw::createAudioObject(HostCallback cb, void *ctx) {
//         return nw::createModuleObject<MyAudio>(cb, ctx);
//     }
//     nw::GuiModuleBase *nw::createGuiObject(HostCallback cb, void *ctx) {
//         return nw::createModuleObject<MyGui>(cb, ctx);
//     }
//
// The framework's getModuleProperties and makeModule do the rest: module index,
// process type, returning the embedded record, and keeping exceptions inside
// (in a library built with them: nw_add_module's NO_EXCEPTIONS builds one without).
#ifndef NW_MODULE_ENTRY_H
#define NW_MODULE_ENTRY_H

#include <cstdint>
#include <new>
#include <type_traits>

#include "audio_module_base.h"
#include "exception_barrier.h"
#include "gui_module_base.h"
#include "module_records.h"

namespace nw {

// Fills the record for module index 0 and answers 1; answers 0 otherwise
// (Rules properties-index-0-filled to properties-other-index-answers-0 in
// module_records.h). `props` is never null here.
int32_t moduleProperties(int32_t index, ModuleProperties *props);
// Create the module's objects; null when they cannot be had.
AudioModuleBase *createAudioObject(HostCallback callback, void *hostContext);
GuiModuleBase *createGuiObject(HostCallback callback, void *hostContext);

// The library's instance handle, recorded by the library entry point on
// Windows. Nothing in the framework reads it: it is kept because the host's
// interface has it, and is not for a module to use.
extern void *moduleInstance;

// Null when the object cannot be had, or when its constructor throws (in a
// library built with exceptions). Where Object is a final class, its record
// gets the dispatcher entry made for Object (dispatcherEntryOf), which calls
// Object's handlers directly: a module's own classes are best declared final,
// with their handlers public.
template <typename Object>
Object *createModuleObject(HostCallback callback, void *hostContext) noexcept {
    Object *object = exceptionBarrier(static_cast<Object *>(nullptr),
                                      [&] { return new (std::nothrow) Object(callback, hostContext); });
    if constexpr (std::is_final_v<Object>) {
        if (object != nullptr)
            object->record()->dispatcher = &Object::template dispatcherEntryOf<Object>;
    }
    return object;
}

} // namespace nw

#endif
