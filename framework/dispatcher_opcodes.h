/* Opcodes the host sends through a record's dispatcher entry: AUDIO_OP_ ones on
 * the audio side, through AudioHostRecord.dispatcher; GUI_OP_ ones on the GUI
 * side, through GuiHostRecord.dispatcher. Each line says what the opcode
 * carries and what it answers; arguments a line does not name are ignored, and
 * a pointer the host passes is valid during the call only. The dispatchers
 * enforce no order.
 *
 * Rule unknown-opcode-answers-0: an opcode a dispatcher does not decode (audio:
 * 4, 5, 7, 9, 10, 11 and anything not listed; GUI: anything above 12 or
 * negative) answers 0 and calls nothing, the host included.
 * Rule close-answers-1: AUDIO_OP_CLOSE and GUI_OP_CLOSE answer 1, after the
 * object has run its close and deleted itself, record included.
 * Rule closed-record-dead: the host, for its part, uses no record after its
 * close has answered.
 *
 * The numbered opcodes (AUDIO_OP_8, AUDIO_OP_12, GUI_OP_2 to GUI_OP_5 and
 * GUI_OP_8 to GUI_OP_12): what the host means by them is not known. The
 * framework keeps them because the host's interface has them, each decoded into
 * a virtual operation that is empty in the base: not dead code, and not for
 * modules to build on. */
#ifndef NW_DISPATCHER_OPCODES_H
#define NW_DISPATCHER_OPCODES_H

enum {
    /* Builds the pin array (asking HOST_PIN_COUNT, and HOST_PIN_BUFFER for each
     * DT_AUDIO pin without a variable of the module's); a module may also send
     * to its GUI object and install its routine here. Answers 0.
     * Rule open-may-repeat: the host may open an object again; the pin array is
     * then built afresh and the old one released. */
    AUDIO_OP_OPEN = 0,
    AUDIO_OP_CLOSE = 1,           /* close(), then the object deletes itself; answers 1 */
    AUDIO_OP_SET_SAMPLE_RATE = 2, /* opt: the rate, kept (not value); answers 0. Default 44100 */
    AUDIO_OP_SET_BLOCK_SIZE = 3,  /* value: the block size in samples, kept; answers 0. Default 1024 */
    /* index: description index; ptr: the host's PinProperties (pin_properties.h).
     * Answers 1 when pin `index` was described into it, else 0 (a null ptr too). */
    AUDIO_OP_GET_PIN_PROPERTIES = 6,
    AUDIO_OP_8 = 8,   /* onAudioOp8(), then onAudioOp8Index(index) if index > 0; answers 0 */
    AUDIO_OP_12 = 12, /* onAudioOp12(value, index, ptr); answers 0 */
    /* Answers the address of the library's ProcessRoutineDescriptor, refilled
     * for this object (audio_records.h). */
    AUDIO_OP_GET_PROCESS_ROUTINE = 13
};

enum {
    /* Sent after the object is made, and again later with index 1, which calls
     * initialise(true); any other index calls initialise(false). Plugs are added
     * here. Answers 0.
     * Rule reinitialise-adds-no-plugs: with index 1 the object adds no plug. */
    GUI_OP_INITIALISE = 0,
    GUI_OP_CLOSE = 1, /* close(), then the object deletes itself; answers 1 */
    GUI_OP_2 = 2,     /* onGuiOp2(index, ptr); answers 0 */
    GUI_OP_3 = 3,     /* onGuiOp3(ptr, opt, {index, value}); answers 0 */
    GUI_OP_4 = 4,     /* onGuiOp4(ptr, opt, {index, value}); answers 0 */
    GUI_OP_5 = 5,     /* onGuiOp5(ptr, opt, {index, value}); answers 0 */
    /* The text the paired audio object sent with HOST_SEND_TO_GUI: value and
     * index as sent, ptr the zero-terminated text, valid during the call only.
     * Answers 0.
     * Rule message-text-may-be-null: ptr may be null; a module tests it before
     * it reads. */
    GUI_OP_AUDIO_MESSAGE = 6,
    /* index: the plug whose value changed. The host may send it nested, inside
     * the object's own GUI_HOST_SET_VALUE, to report that write back at once.
     * Answers 0.
     * Rule plug-reports-end: what a module does about a change ends: the
     * changes it reports back to itself nest no deeper than 32, and one report,
     * nested ones included, takes at most 10000 calls between host and module. */
    GUI_OP_PLUG_CHANGED = 7,
    GUI_OP_8 = 8,   /* onGuiOp8(ptr); answers 0 */
    GUI_OP_9 = 9,   /* onGuiOp9(ptr); answers 0 */
    GUI_OP_10 = 10, /* answers onGuiOp10() as 1 or 0; 0 in the base */
    GUI_OP_11 = 11, /* onGuiOp11(index); answers 0 */
    GUI_OP_12 = 12  /* onGuiOp12(index); answers 0 */
};

#endif
