// Base class of every module's audio object.
#ifndef NW_AUDIO_MODULE_BASE_H
#define NW_AUDIO_MODULE_BASE_H

#include <cstdint>

#include "audio_pin.h"
#include "audio_records.h"
#include "dispatcher_opcodes.h"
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

    // The slots below keep this order.
    virtual ~AudioModuleBase();
    virtual void onPinStatusChanged(AudioPin *pin);
    virtual void handleEvent(AudioEvent *event);
    virtual intptr_t dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt);
    // Builds the pin array from the pin descriptions, asking the host for the
    // pin count and for a sample buffer per DT_AUDIO pin.
    virtual void open();
    virtual void close();
    virtual void hook6(int32_t a, int32_t b);
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(int32_t size);
    virtual float getSampleRate();
    virtual int32_t getBlockSize();
    // Describes pin `index`; false when there is no such pin (also for -1).
    virtual bool getPinProperties(int32_t index, PinProperties *props);
    virtual bool queryHook12(int32_t a);
    virtual bool queryHook13(int32_t a);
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
    intptr_t addEvent(int32_t timeStamp, int32_t type, int32_t int1, int32_t int2, intptr_t ptr);
    // Asks the host to deliver an EVENT_CALLBACK that runs routine.entry on this object.
    intptr_t scheduleCallback(int32_t timeStamp, ProcessRoutine routine);
    // Installs a routine and tells the host, unless it equals the current one.
    void setProcessRoutine(ProcessRoutine routine);
    ProcessRoutine *getProcessRoutine(ProcessRoutine *out) const noexcept;

    AudioHostRecord *record() noexcept { return &hostRecord; }

protected:
    HostCallback hostCallback;
    AudioHostRecord hostRecord;
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    AudioPin *pins = nullptr;
    ProcessRoutine processRoutine;

private:
    void releasePins() noexcept;
    int32_t pinArraySize = 0;
};

// The framework's default process routine: returns at once.
void NW_CDECL emptyProcess(void *object);

intptr_t NW_CDECL audioDispatcherEntry(AudioHostRecord *record, int32_t opcode, int32_t index,
                                       int32_t value, void *ptr, float opt);
void NW_CDECL audioEventEntry(void *object, AudioEvent *event);

} // namespace nw

#endif
