/* Opcodes the host sends through a record's dispatcher entry. */
#ifndef NW_DISPATCHER_OPCODES_H
#define NW_DISPATCHER_OPCODES_H

enum {
    AUDIO_OP_OPEN = 0,               /* builds the pin array */
    AUDIO_OP_CLOSE = 1,              /* the object deletes itself; answers 1 */
    AUDIO_OP_SET_SAMPLE_RATE = 2,    /* the rate travels in opt */
    AUDIO_OP_SET_BLOCK_SIZE = 3,     /* value */
    AUDIO_OP_GET_PIN_PROPERTIES = 6, /* index, ptr: PinProperties; answers 1 or 0 */
    AUDIO_OP_8 = 8,
    AUDIO_OP_12 = 12,
    AUDIO_OP_GET_PROCESS_ROUTINE = 13 /* answers the address of the library's descriptor */
};

enum {
    GUI_OP_INITIALISE = 0, /* index 1: the object is being re-initialised */
    GUI_OP_CLOSE = 1,      /* the object deletes itself; answers 1 */
    GUI_OP_2 = 2,
    GUI_OP_3 = 3,
    GUI_OP_4 = 4,
    GUI_OP_5 = 5,
    GUI_OP_AUDIO_MESSAGE = 6, /* value, index, ptr: narrow text from the audio object */
    GUI_OP_PLUG_CHANGED = 7,  /* index: the plug whose value changed */
    GUI_OP_8 = 8,
    GUI_OP_9 = 9,
    GUI_OP_10 = 10, /* answers 1 or 0 */
    GUI_OP_11 = 11,
    GUI_OP_12 = 12
};

#endif
