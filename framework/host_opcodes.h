/* Requests an object makes through its HostCallback, on its own side, with its
 * own record first (Rule host-call-own-record). Arguments a request does not
 * name are 0. Each is synchronous; a pointer the object passes is valid during
 * the call only, unless its line says otherwise.
 *
 * Rule known-host-opcodes: an object sends only the requests of its side
 * listed here. A request outside them may be one a later host knows; a host
 * that does not know it answers 0 and does nothing.
 *
 * Requests the framework never sends on its own, kept because the host's
 * interface has them; a module sends them through the operations that offer
 * them: HOST_PIN_OP_0, HOST_PIN_OP_1, HOST_PIN_OP_4, HOST_SAMPLE_CLOCK,
 * HOST_PIN_BLOCK_START and HOST_ADD_EVENT (AudioPin and AudioModuleBase),
 * GUI_HOST_SET_TEXT, GUI_HOST_GET_TEXT and GUI_HOST_18 to GUI_HOST_20
 * (GuiPlugRef and GuiModuleBase). */
#ifndef NW_HOST_OPCODES_H
#define NW_HOST_OPCODES_H

/* Audio side; `index` is the pin number, its position in the pin array. */
enum {
    /* pin, value, ptr; the answer is handed back. What the host means by
     * HOST_PIN_OP_0, HOST_PIN_OP_1 and HOST_PIN_OP_4 is not known. */
    HOST_PIN_OP_0 = 0,
    HOST_PIN_OP_1 = 1,     /* pin; the answer is tested non-zero */
    HOST_SAMPLE_CLOCK = 3, /* answers the host's current sample clock */
    HOST_PIN_OP_4 = 4,     /* pin, value, ptr; the answer is handed back */
    /* pin; answers the address of the pin's float sample buffer, which the host
     * lends: the pin keeps it and the framework reads it while the object lives.
     * Sent from AUDIO_OP_OPEN.
     * Rule pin-buffer-by-position: it names a pin by its position in the pin
     * array, never below 0 nor above 4095. */
    HOST_PIN_BUFFER = 7,
    HOST_PIN_BLOCK_START = 8, /* pin; answers the clock at the first sample of the pin's buffer */
    HOST_IDLE = 10,           /* sent by a process routine with nothing to do; the answer is ignored */
    /* Sent from AUDIO_OP_OPEN; answers the number of pins the host made for the
     * object, which sizes the pin array (none when 0 or less). */
    HOST_PIN_COUNT = 14,
    /* index 2, ptr: zero-terminated text for the paired GUI object. The host
     * copies it and hands it to that object as GUI_OP_AUDIO_MESSAGE, with the
     * same index and value. Why index 2: the host expects it so; the reason is
     * not known. The answer is ignored.
     * Rule send-to-gui-has-text: ptr is never null. */
    HOST_SEND_TO_GUI = 17,
    /* ptr: an AudioEvent, valid only during the call; the host keeps a copy and
     * hands it back later through the record's event entry. The answer is
     * handed back; what it means is not known.
     * Rule add-event-has-event: ptr is never null. */
    HOST_ADD_EVENT = 19,
    /* Sent once the record's `process` entry has changed; the host takes the new
     * routine from the record. The answer is ignored. */
    HOST_PROCESS_CHANGED = 22
};

/* GUI side; `index` is the plug number. A module whose pins all carry
 * PIN_FLAG_GUI has plug i for pin i; one without pins numbers its plugs 0, 1,
 * ... in the order it adds them. How the host numbers a mix of both is not
 * known.
 * Rule plug-exists: every request that names a plug (all but GUI_HOST_ADD_PLUG
 * and GUI_HOST_18 to GUI_HOST_20) names one the object has; the host, for its
 * part, reports changes of existing plugs only. */
enum {
    GUI_HOST_SET_TEXT = 6, /* ptr: the plug's new narrow text, zero-terminated; the answer is handed back */
    /* Answers a pointer to the plug's zero-terminated narrow text (null reads as
     * empty). The framework copies it at once, before any other request, so it
     * need stay valid only until then. */
    GUI_HOST_GET_TEXT = 7,
    /* index: a DT_ code, value: DIR_IN or DIR_OUT, ptr: the zero-terminated name.
     * Whether the host copies the name is not known, so it stays valid while
     * the library is loaded (a string constant). Sent from GUI_OP_INITIALISE.
     * The answer is handed back; a checked build reads it as the new plug's
     * number.
     * Rule add-plug-well-formed: a known DT_ code, a known direction, a name. */
    GUI_HOST_ADD_PLUG = 8,
    /* ptr: a 32-bit word that the host fills with the plug's value, whatever the
     * datatype, before it returns. The answer is ignored.
     * Rule get-value-has-word: ptr is never null. */
    GUI_HOST_GET_VALUE = 14,
    /* value: the new value as an integer, opt: as a float; the host keeps the
     * one that fits the plug's datatype (DT_FLOAT: opt). It may report the
     * change back at once, nested, as GUI_OP_PLUG_CHANGED. The answer is handed
     * back. */
    GUI_HOST_SET_VALUE = 15,
    /* First request, ptr null: answers n, the list's length in 16-bit characters
     * with its null. Second request, value n, ptr: room for n characters, the
     * framework's, that the host fills with the list and its null, never more.
     * Rule enum-list-room: the second request gives room for 1 character or more. */
    GUI_HOST_GET_ENUM_LIST = 17,
    /* index 0, ptr. What the host means by these three, and does with the
     * pointer, is not known; the answer is handed back (20: tested non-zero). */
    GUI_HOST_18 = 18,
    GUI_HOST_19 = 19,
    GUI_HOST_20 = 20
};

#endif
