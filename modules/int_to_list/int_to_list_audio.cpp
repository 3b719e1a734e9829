/*
 * Describes int_to_list's pins to the host by index: "In" is an integer input, "Out" an
 * enumeration output and "Mode" an enumeration input, all flagged PIN_FLAG_GUI, and any index
 * outside 0 to 2 answers false. Opening does only what the base class does.
 */
#include "int_to_list_audio.h"

IntToListAudio::~IntToListAudio() = default;

void IntToListAudio::open() { AudioModuleBase::open(); }

bool IntToListAudio::getPinProperties(int32_t index, PinProperties *props) {
    switch (index) {
    case 0:
        props->name = "In";
        props->datatype = DT_INT;
        props->direction = DIR_IN;
        props->flags = PIN_FLAG_GUI;
        return true;
    case 1:
        // No list of its own: "Out" carries whatever list the host gives it.
        props->name = "Out";
        props->direction = DIR_OUT;
        props->datatype = DT_ENUM;
        props->flags = PIN_FLAG_GUI;
        return true;
    case 2:
        props->name = "Mode";
        // Item 0 is Index; the GUI object reads any nonzero "Mode" as Value.
        props->datatypeExtra = "Index,Value";
        props->datatype = DT_ENUM;
        props->direction = DIR_IN;
        props->flags = PIN_FLAG_GUI;
        return true;
    default:
        return false;
    }
}
