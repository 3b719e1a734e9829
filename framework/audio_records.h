/* Records an audio object exchanges with the host besides its AudioHostRecord. */
#ifndef NW_AUDIO_RECORDS_H
#define NW_AUDIO_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "module_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Names the routine the host runs for an audio object. */
typedef struct ProcessRoutine {
    ProcessEntry entry;   /* called with the object's address first */
    int32_t objectOffset; /* added to the object's address before a call; 0 here */
    int32_t word2;        /* copied and compared only */
    int32_t word3;        /* copied and compared only */
} ProcessRoutine;

/* One per library, overwritten by every AUDIO_OP_GET_PROCESS_ROUTINE: the host
 * reads it before it sends that opcode again. */
typedef struct ProcessRoutineDescriptor {
    int32_t tag;             /* 1 */
    int32_t size;            /* byte size of a ProcessRoutine */
    ProcessRoutine *routine; /* the routine of the object last asked */
    int32_t reserved;
} ProcessRoutineDescriptor;

/* Event types handled by an audio object. */
enum {
    EVENT_PIN_STATUS = 0, /* ptr: pin position, int1: new status */
    EVENT_TYPE_2 = 2,     /* timeStamp, int1, low 16 bits of int2 */
    EVENT_CALLBACK = 21   /* ptr: a routine of the receiving object */
};

typedef struct AudioEvent {
    int32_t timeStamp; /* passed on, never interpreted */
    int32_t type;
    int32_t int1;
    int32_t int2;
    intptr_t ptr;     /* pointer-sized so a routine address survives on 64-bit builds */
    int32_t reserved; /* 0 in every event the framework builds */
} AudioEvent;

#ifdef __cplusplus
}
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ProcessRoutine) == 16, "ProcessRoutine is 16 bytes");
static_assert(offsetof(ProcessRoutine, entry) == 0, "entry");
static_assert(offsetof(ProcessRoutine, objectOffset) == 4, "objectOffset");
static_assert(offsetof(ProcessRoutine, word2) == 8, "word2");
static_assert(offsetof(ProcessRoutine, word3) == 12, "word3");

static_assert(sizeof(ProcessRoutineDescriptor) == 16, "ProcessRoutineDescriptor is 16 bytes");
static_assert(offsetof(ProcessRoutineDescriptor, tag) == 0, "tag");
static_assert(offsetof(ProcessRoutineDescriptor, size) == 4, "size");
static_assert(offsetof(ProcessRoutineDescriptor, routine) == 8, "routine");
static_assert(offsetof(ProcessRoutineDescriptor, reserved) == 12, "reserved");

static_assert(sizeof(AudioEvent) == 24, "AudioEvent is 24 bytes");
static_assert(offsetof(AudioEvent, timeStamp) == 0, "timeStamp");
static_assert(offsetof(AudioEvent, type) == 4, "type");
static_assert(offsetof(AudioEvent, int1) == 8, "int1");
static_assert(offsetof(AudioEvent, int2) == 12, "int2");
static_assert(offsetof(AudioEvent, ptr) == 16, "ptr");
static_assert(offsetof(AudioEvent, reserved) == 20, "reserved");
#endif

#endif
