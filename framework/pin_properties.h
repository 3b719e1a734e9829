/* Pin descriptions: what an audio object tells the host about each pin. */
#ifndef NW_PIN_PROPERTIES_H
#define NW_PIN_PROPERTIES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Datatype codes, shared by pins (PinProperties.datatype) and GUI plugs
 * (GUI_HOST_ADD_PLUG). What the host makes of any other code is not known: the
 * framework gives such a pin no storage, and modhost reports it as a fault in
 * a description or a plug. */
enum {
    DT_ENUM = 0,  /* 16-bit item value; the list text is in datatypeExtra */
    DT_BOOL = 4,  /* 8 bits */
    DT_AUDIO = 5, /* a float sample buffer lent by the host (HOST_PIN_BUFFER) */
    DT_FLOAT = 6, /* 32-bit float */
    DT_INT = 8    /* 32-bit signed integer */
};

/* Directions of pins and plugs; the framework only passes them on. */
enum { DIR_IN = 0, DIR_OUT = 1 };

/* Pin flags, read by the framework when it builds the pin array; other bits
 * pass to the host unchanged. */
enum {
    PIN_FLAG_REPEATING = 0x8,    /* on the last description: repeated until the pin array is full */
    PIN_FLAG_GUI = 0x400,        /* user-interface pin: a plug of the GUI object, no audio-side pin */
    PIN_FLAG_ALSO_AUDIO = 0x8000 /* with PIN_FLAG_GUI: gets an audio-side pin all the same */
};

/* One pin, described by the audio object's getPinProperties. The host asks for
 * descriptions with AUDIO_OP_GET_PIN_PROPERTIES, at any time, before
 * AUDIO_OP_OPEN too: then the record is the host's, valid during the call and
 * handed over as the host filled it, not cleared. Inside AUDIO_OP_OPEN the
 * framework asks again, with a cleared record of its own. The texts a
 * description points to are the library's static storage, valid while the
 * library is loaded.
 *
 * Two numbers: the description index counts every description, GUI-only ones
 * included; the position, which every pin-addressed host call and event uses,
 * counts only the descriptions that get an audio-side pin, then the repeated
 * ones.
 *
 * Rule pin-description-well-formed: every description has a DT_ code, DIR_IN or
 * DIR_OUT, and a name: non-empty zero-terminated text of fewer than 256 bytes,
 * with no control characters but line feed and tab. A non-null datatypeExtra
 * is such text too, of fewer than 1 MiB, and may be empty.
 * Rule pin-past-last-answers-0: for an index past the last pin, and for any
 * negative one (-1 included), AUDIO_OP_GET_PIN_PROPERTIES answers 0 and leaves
 * the host's record untouched.
 * Rule pins-below-4096: a module describes fewer than 4096 pins. */
typedef struct PinProperties {
    void *valuePtr;            /* the module's own variable for the value, living as long as the
                                  object, or null to have the framework provide the storage */
    int32_t direction;         /* DIR_IN or DIR_OUT */
    int32_t datatype;          /* a DT_ code */
    const char *name;          /* zero-terminated */
    int32_t spareA;            /* the host's meaning is not known: a module leaves it alone */
    const char *datatypeExtra; /* DT_ENUM: the enumeration list text, or null */
    int32_t flags;             /* PIN_FLAG_ bits; others pass to the host unchanged */
    int32_t spareB;            /* the host's meaning is not known: a module leaves it alone */
} PinProperties;

#ifdef __cplusplus
}
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#ifndef __cplusplus
#include <assert.h>
#endif
static_assert(sizeof(PinProperties) == 32, "PinProperties is 32 bytes");
static_assert(offsetof(PinProperties, valuePtr) == 0, "valuePtr");
static_assert(offsetof(PinProperties, direction) == 4, "direction");
static_assert(offsetof(PinProperties, datatype) == 8, "datatype");
static_assert(offsetof(PinProperties, name) == 12, "name");
static_assert(offsetof(PinProperties, spareA) == 16, "spareA");
static_assert(offsetof(PinProperties, datatypeExtra) == 20, "datatypeExtra");
static_assert(offsetof(PinProperties, flags) == 24, "flags");
static_assert(offsetof(PinProperties, spareB) == 28, "spareB");
#endif

#endif
