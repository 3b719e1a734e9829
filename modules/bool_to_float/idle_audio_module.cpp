#include "idle_audio_module.h"

IdleAudioModule::~IdleAudioModule() = default;

void IdleAudioModule::open() {
    AudioModuleBase::open();
    // Sent with index 2: the host expects it so.
    callHost(HOST_SEND_TO_GUI, 2, 0, const_cast<char *>("O"), 0.0f);
    setProcessRoutine(ProcessRoutine{processIdle, 0, 0, 0});
}

void NW_CDECL processIdle(void *object) {
    // The host passes the record's `object`, the object as an AudioModuleBase.
    // callHost makes no call when the object has no host callback.
    static_cast<nw::AudioModuleBase *>(object)->callHost(HOST_IDLE, 0, 0, nullptr, 0.0f);
}
