/* Requests an object makes through its HostCallback. Arguments a request does
 * not name are 0. */
#ifndef NW_HOST_OPCODES_H
#define NW_HOST_OPCODES_H

/* Audio side; `index` is the pin number (its position in the pin array). */
enum {
    HOST_PIN_OP_0 = 0,         /* pin, value, ptr; result handed back */
    HOST_PIN_OP_1 = 1,         /* pin; result tested non-zero */
    HOST_SAMPLE_CLOCK = 3,     /* result: the current sample clock */
    HOST_PIN_OP_4 = 4,         /* pin, value, ptr; result handed back */
    HOST_PIN_BUFFER = 7,       /* pin; result: address of the pin's float sample buffer */
    HOST_PIN_BLOCK_START = 8,  /* pin; result: the clock at the buffer's first sample */
    HOST_IDLE = 10,            /* sent by a process routine with nothing to do */
    HOST_PIN_COUNT = 14,       /* result: number of pins the host made for the object */
    HOST_SEND_TO_GUI = 17,     /* index 2, ptr: text for the paired GUI object */
    HOST_ADD_EVENT = 19,       /* ptr: an AudioEvent, valid only during the call */
    HOST_PROCESS_CHANGED = 22  /* the record's `process` entry has changed */
};

/* GUI side; `index` is the plug index. */
enum {
    GUI_HOST_SET_TEXT = 6,       /* ptr: narrow text, valid only during the call */
    GUI_HOST_GET_TEXT = 7,       /* result: pointer to the plug's narrow text */
    GUI_HOST_ADD_PLUG = 8,       /* index: datatype, value: direction, ptr: name */
    GUI_HOST_GET_VALUE = 14,     /* ptr: a 32-bit word the host fills */
    GUI_HOST_SET_VALUE = 15,     /* value: integer, opt: float; the host keeps what fits the datatype */
    GUI_HOST_GET_ENUM_LIST = 17, /* first call: result is the list length with its null;
                                    second: value n, ptr: room for n 16-bit characters */
    GUI_HOST_18 = 18,            /* index 0, ptr */
    GUI_HOST_19 = 19,            /* index 0, ptr */
    GUI_HOST_20 = 20             /* index 0, ptr; result tested non-zero */
};

#endif
