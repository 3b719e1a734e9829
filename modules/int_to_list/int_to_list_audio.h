// int_to_list's audio object: it describes the module's three pins, all of
// them user-interface pins, and processes nothing.
#ifndef NW_INT_TO_LIST_AUDIO_H
#define NW_INT_TO_LIST_AUDIO_H

#include "audio_module_base.h"

class IntToListAudio final : public nw::AudioModuleBase {
public:
    using AudioModuleBase::AudioModuleBase;
    ~IntToListAudio() override;

    void open() override;
    // Pins 0 "In", 1 "Out" and 2 "Mode"; writes only the fields each pin sets.
    bool getPinProperties(int32_t index, PinProperties *props) override;
};

#endif
