/*
 * Gives one pin a place for its value and sends the pin's host requests through its owner's
 * callHost, tagged with the pin's index. Call init first: the host requests and
 * valueAtCurrentSample read owner.
 */
#include "audio_pin.h"

#include "audio_module_base.h"

namespace nw {

AudioPin::~AudioPin() = default;

void AudioPin::init(AudioModuleBase *pinOwner, int32_t pinIndex, int32_t pinDatatype,
                    void *modulePtr) {
    owner = pinOwner;
    index = pinIndex;
    datatype = pinDatatype;
    valuePtr = modulePtr;
    status = 0;
    if (valuePtr != nullptr) {
        // The module's variable is used as it is; no buffer is asked for.
        storage = Storage{};
        return;
    }
    switch (datatype) {
    case DT_ENUM:
        storage.enumValue = 0;
        break;
    case DT_BOOL:
        storage.boolean = 0;
        break;
    case DT_FLOAT:
    case DT_INT:
        storage.integer = 0;
        break;
    case DT_AUDIO:
        // The host lends a buffer per pin index; a null answer makes valueAtCurrentSample return
        // 0.0f.
        storage.buffer = reinterpret_cast<float *>(owner->callHost(HOST_PIN_BUFFER, index, 0, nullptr, 0.0f));
        break;
    default:
        return; // no storage for other datatypes: valuePtr stays null
    }
    // For DT_AUDIO this points at the stored buffer pointer, which valueAtCurrentSample reads
    // through twice.
    valuePtr = &storage;
}

void AudioPin::setStatus(int32_t newStatus) {
    status = newStatus;
    if (owner != nullptr)
        owner->onPinStatusChanged(this);
    if (newStatus == 1)
        status = 0;
}

intptr_t AudioPin::callHost0(void *ptr, int32_t value) {
    return owner->callHost(HOST_PIN_OP_0, index, value, ptr, 0.0f);
}

bool AudioPin::callHost1() { return owner->callHost(HOST_PIN_OP_1, index, 0, nullptr, 0.0f) != 0; }

intptr_t AudioPin::callHost4(void *ptr, int32_t value) {
    return owner->callHost(HOST_PIN_OP_4, index, value, ptr, 0.0f);
}

float AudioPin::valueAtCurrentSample() {
    const intptr_t blockStart = owner->callHost(HOST_PIN_BLOCK_START, index, 0, nullptr, 0.0f);
    const intptr_t clock = owner->sampleClock();
    const float *buffer = valuePtr != nullptr ? *static_cast<float *const *>(valuePtr) : nullptr;
    // Indexes by the clock's distance from the block start: a block start of 1024 and a clock of
    // 1030 read buffer[6].
    return buffer != nullptr ? buffer[clock - blockStart] : 0.0f;
}

} // namespace nw
