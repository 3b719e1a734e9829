// The audio object of bool_to_float and float_divide: it tells its GUI object
// that it has opened, then idles on every processing call.
#ifndef NW_IDLE_AUDIO_MODULE_H
#define NW_IDLE_AUDIO_MODULE_H

#include "audio_module_base.h"

class IdleAudioModule final : public nw::AudioModuleBase {
public:
    using AudioModuleBase::AudioModuleBase;
    ~IdleAudioModule() override;

    // Builds the (empty) pin array, sends "O" to the GUI object, installs processIdle.
    void open() override;
};

// The process routine once the object is open: one HOST_IDLE per call.
void NW_CDECL processIdle(void *object);

#endif
