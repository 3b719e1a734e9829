// Base class of every module's audio object.
#ifndef NW_AUDIO_MODULE_BASE_H
#define NW_AUDIO_MODULE_BASE_H

#include <cstdint>
#include <type_traits>

#include "audio_pin.h"
#include "audio_records.h"
#include "dispatcher_opcodes.h"
#include "exception_barrier.h"
#include "host_opcodes.h"
#include "module_records.h"
#include "pin_properties.h"

namespace nw {

// Turns the record's entries into virtual operations: the dispatcher entry into
// dispatch, the event entry into handleEvent; the process entry is the object's
// current process routine. Created by makeModule; deletes itself on
// AUDIO_OP_CLOSE.
class AudioModuleBase {
public:
    AudioModuleBase(HostCallback callback, void *hostContext) noexcept;
    AudioModuleBase(const AudioModuleBase &) = delete;
    AudioModuleBase &operator=(const AudioModuleBase &) = delete;

    // The slots below stay in this order, though nothing outside the library
    // sees it: the host reaches the object only through its record
    // (module_records.h), whose entries call dispatch (for a final class, the
    // handlers themselves: dispatcherEntryOf) and handleEvent, and the current
    // process routine.
    virtual ~AudioModuleBase();
    // EVENT_PIN_STATUS: `pin` holds its new status already.
    virtual void onPinStatusChanged(AudioPin *pin);
    // The event entry: EVENT_PIN_STATUS, EVENT_TYPE_2, EVENT_CALLBACK; any
    // other type changes nothing (Rule unknown-event-ignored).
    virtual void handleEvent(AudioEvent *event);
    // The audio dispatcher, one switch over the opcodes of dispatcher_opcodes.h
    // (dispatchTo below).
    virtual intptr_t dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt);
    // AUDIO_OP_OPEN: builds the pin array from the pin descriptions, asking the
    // host for the pin count and for a sample buffer per DT_AUDIO pin. A
    // module's own open calls this one first.
    virtual void open();
    // AUDIO_OP_CLOSE, just before the object deletes itself.
    virtual void close();
    // Like queryHook12 and queryHook13: no opcode leads to it and the framework
    // never calls it; empty, and not for a module to use.
    virtual void hook6(int32_t a, int32_t b);
    virtual void setSampleRate(float rate);  // AUDIO_OP_SET_SAMPLE_RATE
    virtual void setBlockSize(int32_t size); // AUDIO_OP_SET_BLOCK_SIZE
    virtual float getSampleRate();
    virtual int32_t getBlockSize();
    // Describes pin `index` (a description index) into `props`; false, with
    // `props` untouched, past the last pin and for a negative index (Rule
    // pin-past-last-answers-0). The texts it points to must be static.
    virtual bool getPinProperties(int32_t index, PinProperties *props);
    virtual bool queryHook12(int32_t a);
    virtual bool queryHook13(int32_t a);
    // AUDIO_OP_8 (onAudioOp8Index only for an index above 0), EVENT_TYPE_2 and
    // AUDIO_OP_12: what the host means by them is not known. Empty here; kept
    // because the host's interface has them, not for a module to build on.
    virtual void onAudioOp8();
    virtual void onAudioOp8Index(int32_t index);
    virtual void onEventType2(int32_t timeStamp, int32_t int1, uint16_t low);
    virtual void onAudioOp12(int32_t value, int32_t index, void *ptr);

    // Calls the host with this object's record first; 0 without a callback.
    intptr_t callHost(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt);
    int32_t sampleClock();
    // Clears the record, then asks getPinProperties.
    bool queryPinProperties(int32_t index, PinProperties *props);
    // The pin at `position`, or null where the array has no such element.
    AudioPin *pin(int32_t position) noexcept;
    int32_t pinCount() const noexcept { return pinArraySize; }
    // HOST_ADD_EVENT with an event built here, valid for the call only.
    intptr_t addEvent(int32_t timeStamp, int32_t type, int32_t int1, int32_t int2, intptr_t ptr);
    // Asks the host to deliver an EVENT_CALLBACK that runs routine.entry on this object.
    intptr_t scheduleCallback(int32_t timeStamp, ProcessRoutine routine);
    // Installs a routine and tells the host (HOST_PROCESS_CHANGED), unless it
    // equals the current one. Never a null one (Rule process-entry-never-null).
    void setProcessRoutine(ProcessRoutine routine);
    ProcessRoutine *getProcessRoutine(ProcessRoutine *out) const noexcept;

    AudioHostRecord *record() noexcept { return &hostRecord; }

    // The dispatcher entry for objects of the final class Object, which
    // createModuleObject puts in the record in place of audioDispatcherEntry:
    // the same checks and the same switch, with the class known, so that
    // Object's handlers are called directly rather than through the virtual
    // table. Where Object overrides dispatch itself, that is what it calls.
    template <typename Object>
    static intptr_t NW_CDECL dispatcherEntryOf(AudioHostRecord *record, int32_t opcode, int32_t index,
                                               int32_t value, void *ptr, float opt);

protected:
    // dispatch's switch over an object of class Object: each opcode's handler
    // as Object has it (AudioModuleBase itself for dispatch).
    template <typename Object>
    static intptr_t dispatchTo(Object &object, int32_t opcode, int32_t index, int32_t value, void *ptr,
                               float opt);
    // AUDIO_OP_GET_PROCESS_ROUTINE: the library's one descriptor, aimed at this
    // object's current routine.
    intptr_t describeProcessRoutine() noexcept;

    // The host's callback, or noHost for an object made without one, so that
    // callHost needs no test of its own.
    HostCallback hostCallback;
    AudioHostRecord hostRecord;
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    AudioPin *pins = nullptr;
    ProcessRoutine processRoutine;

private:
    // Answers 0 to every request.
    static intptr_t NW_CDECL noHost(void *record, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                    float opt);
    void releasePins() noexcept;
    int32_t pinArraySize = 0;
};

// The framework's default process routine: returns at once.
void NW_CDECL emptyProcess(void *object);

// The record's dispatcher and event entries (module_records.h).
intptr_t NW_CDECL audioDispatcherEntry(AudioHostRecord *record, int32_t opcode, int32_t index,
                                       int32_t value, void *ptr, float opt);
void NW_CDECL audioEventEntry(void *object, AudioEvent *event);

template <typename Object>
intptr_t AudioModuleBase::dispatchTo(Object &object, int32_t opcode, int32_t index, int32_t value, void *ptr,
                                     float opt) {
    switch (opcode) {
    case AUDIO_OP_OPEN:
        object.open();
        return 0;
    case AUDIO_OP_CLOSE:
        object.close();
        delete &object;
        return 1;
    case AUDIO_OP_SET_SAMPLE_RATE:
        object.setSampleRate(opt);
        return 0;
    case AUDIO_OP_SET_BLOCK_SIZE:
        object.setBlockSize(value);
        return 0;
    case AUDIO_OP_GET_PIN_PROPERTIES:
        // The host's record is passed on as it is, not cleared; without one
        // there is nothing to describe into.
        if (ptr == nullptr)
            return 0;
        return object.getPinProperties(index, static_cast<PinProperties *>(ptr)) ? 1 : 0;
    case AUDIO_OP_8:
        object.onAudioOp8();
        if (index > 0)
            object.onAudioOp8Index(index);
        return 0;
    case AUDIO_OP_12:
        object.onAudioOp12(value, index, ptr);
        return 0;
    case AUDIO_OP_GET_PROCESS_ROUTINE:
        return object.describeProcessRoutine();
    default:
        return 0;
    }
}

template <typename Object>
intptr_t NW_CDECL AudioModuleBase::dispatcherEntryOf(AudioHostRecord *record, int32_t opcode, int32_t index,
                                                     int32_t value, void *ptr, float opt) {
    if (record == nullptr || record->magic != AUDIO_RECORD_MAGIC || record->object == nullptr)
        return 0;
    // The record's object is the base part of an Object, as createModuleObject made it.
    Object &object = static_cast<Object &>(*static_cast<AudioModuleBase *>(record->object));
    return exceptionBarrier(intptr_t{0}, [&] {
        // Whether Object has a dispatch of its own: the member's class tells.
        if constexpr (std::is_same_v<decltype(&Object::dispatch), decltype(&AudioModuleBase::dispatch)>)
            return dispatchTo(object, opcode, index, value, ptr, opt);
        else
            return object.dispatch(opcode, index, value, ptr, opt);
    });
}

} // namespace nw

#endif
