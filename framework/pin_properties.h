/* Pin descriptions: what an audio object tells the host about each pin. */
#ifndef NW_PIN_PROPERTIES_H
#define NW_PIN_PROPERTIES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Datatype codes, shared by pins and GUI plugs. */
enum {
    DT_ENUM = 0,  /* 16-bit item value; the list text is in datatypeExtra */
    DT_BOOL = 4,  /* 8 bits */
    DT_AUDIO = 5, /* a float sample buffer lent by the host */
    DT_FLOAT = 6, /* 32-bit float */
    DT_INT = 8    /* 32-bit signed integer */
};

enum { DIR_IN = 0, DIR_OUT = 1 };

enum {
    PIN_FLAG_REPEATING = 0x8,    /* on the last description: repeated until the pin array is full */
    PIN_FLAG_GUI = 0x400,        /* user-interface pin: no audio-side pin of its own */
    PIN_FLAG_ALSO_AUDIO = 0x8000 /* with PIN_FLAG_GUI: gets an audio-side pin all the same */
};

typedef struct PinProperties {
    void *valuePtr;            /* the module's own variable for the value, or null */
    int32_t direction;         /* DIR_IN or DIR_OUT */
    int32_t datatype;          /* a DT_ code */
    const char *name;          /* zero-terminated */
    int32_t spareA;
    const char *datatypeExtra; /* DT_ENUM: the enumeration list text */
    int32_t flags;             /* PIN_FLAG_ bits; others pass to the host unchanged */
    int32_t spareB;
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
