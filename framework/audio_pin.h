// One element of an audio object's pin array.
#ifndef NW_AUDIO_PIN_H
#define NW_AUDIO_PIN_H

#include <cstdint>

namespace nw {

class AudioModuleBase;

// A pin with audio-side data and a place for its value: the module's own
// variable, a few bytes inside the pin, or a sample buffer the host lends. The
// value pointer may point into the pin itself, so a pin array is never moved.
class AudioPin {
public:
    AudioPin() noexcept = default;
    AudioPin(const AudioPin &) = delete;
    AudioPin &operator=(const AudioPin &) = delete;
    // Releases nothing: the pin owns neither the module's variable nor the host's buffer.
    virtual ~AudioPin();

    void init(AudioModuleBase *owner, int32_t index, int32_t datatype, void *valuePtr);
    // EVENT_PIN_STATUS: stores the status and tells the owner; status 1 lasts
    // only for that call.
    void setStatus(int32_t status);

    AudioModuleBase *getOwner() const noexcept { return owner; }
    int32_t getIndex() const noexcept { return index; }
    int32_t getStatus() const noexcept { return status; }
    int32_t getDatatype() const noexcept { return datatype; }
    void *getValuePtr() const noexcept { return valuePtr; }

    // HOST_PIN_OP_0, HOST_PIN_OP_1 and HOST_PIN_OP_4 for this pin; what the host
    // means by them is not known. The framework offers them after the host's
    // interface and never calls them itself: not for a module to build on.
    // Note that ptr comes before value here, while the host request takes value
    // before ptr.
    intptr_t callHost0(void *ptr, int32_t value);
    bool callHost1();
    intptr_t callHost4(void *ptr, int32_t value);
    // The sample of this DT_AUDIO pin's buffer at the host's current clock. The
    // host must keep the clock inside the buffer it lent.
    float valueAtCurrentSample();

private:
    void *valuePtr = nullptr;
    AudioModuleBase *owner = nullptr;
    int32_t index = 0;
    int32_t status = 0;
    int32_t datatype = 0;
    // Used as 8, 16 or 32 bits by datatype; for DT_AUDIO it holds the buffer
    // address, so it is pointer-sized on 64-bit builds.
    union Storage {
        uint8_t boolean;
        int16_t enumValue;
        int32_t integer;
        float real;
        float *buffer;
        unsigned char bytes[sizeof(void *)];
    } storage{};
};

} // namespace nw

#endif
