// The audio half of a module as the host drives it: its pin descriptions, the
// sample buffers lent to its pins, the events it queues, its process routine
// and the sample clock.
#ifndef NWHOST_AUDIO_OBJECT_H
#define NWHOST_AUDIO_OBJECT_H

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "audio_records.h"
#include "dispatcher_opcodes.h"
#include "hosted_object.h"
#include "module_records.h"

namespace nwhost {

class GuiObject;

// A pin description, copied out of the module's record.
struct PinInfo {
    int32_t direction = 0;
    int32_t datatype = 0;
    std::string name;
    std::string listText; // datatypeExtra
    int32_t flags = 0;
    bool hasValuePtr = false;
};

class AudioObject : public HostedObject {
public:
    intptr_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void *ptr = nullptr,
                      float opt = 0.0f);
    void open() { dispatch(AUDIO_OP_OPEN); }
    // Drops the object's queued events and undelivered texts, then closes it.
    intptr_t close() override;
    void setSampleRate(float rate) { dispatch(AUDIO_OP_SET_SAMPLE_RATE, 0, 0, nullptr, rate); }
    void setBlockSize(int32_t size) { dispatch(AUDIO_OP_SET_BLOCK_SIZE, 0, size); }
    // Asks for one pin description; nullopt when the module answers 0.
    std::optional<PinInfo> pinProperties(int32_t index);
    // Runs the current process routine `blocks` times, delivering queued events
    // before each block and advancing the clock by the block size after it.
    void process(int blocks = 1);
    void deliverEvents();
    // Hands the object an event through the record's event entry, as the host
    // delivers the ones it queued.
    void sendEvent(AudioEvent event);

    // What HOST_PIN_COUNT answers; by default the number of pins the module describes.
    void setPinCount(int32_t count) { pinCountAnswer = count; }
    int32_t pinCount() const;
    void pairWith(GuiObject *gui) noexcept { pairedGui = gui; }
    GuiObject *paired() const noexcept { return pairedGui; }

    int idleCount() const noexcept { return idles; }
    int64_t clock() const noexcept { return sampleClock; }
    size_t pendingEvents() const noexcept { return events.size(); }
    // The buffer lent for pin `position`, or null if none was asked for.
    const float *pinBuffer(int32_t position) const;
    int32_t blockSize() const noexcept { return blockLength; }

private:
    using HostedObject::HostedObject;
    intptr_t answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt,
                    CallOutcome &outcome) override;
    AudioHostRecord *audioRecord() const noexcept { return static_cast<AudioHostRecord *>(record); }

    GuiObject *pairedGui = nullptr;
    std::optional<int32_t> pinCountAnswer;
    ProcessEntry processEntry = nullptr;
    std::deque<AudioEvent> events;
    std::vector<std::vector<float>> buffers;
    int32_t blockLength = 1024;
    int64_t sampleClock = 0;
    int idles = 0;
    friend class Host;
};

} // namespace nwhost

#endif
