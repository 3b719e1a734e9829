/* Records an audio object exchanges with the host besides its AudioHostRecord. */
#ifndef NW_AUDIO_RECORDS_H
#define NW_AUDIO_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "module_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Names the routine the host runs for an audio object. The object installs one
 * with setProcessRoutine, which copies `entry` into the record's `process` and
 * sends HOST_PROCESS_CHANGED; the host reads it there or through
 * AUDIO_OP_GET_PROCESS_ROUTINE. The other three words are kept and compared
 * only: what the host makes of them is not known. */
typedef struct ProcessRoutine {
    ProcessEntry entry;   /* called with the object's address first */
    int32_t objectOffset; /* added to the object's address before a call; 0 here */
    int32_t word2;        /* copied and compared only; 0 here */
    int32_t word3;        /* copied and compared only; 0 here */
} ProcessRoutine;

/* The answer of AUDIO_OP_GET_PROCESS_ROUTINE. One per library, shared by all
 * its audio objects and valid while the library is loaded; every
 * AUDIO_OP_GET_PROCESS_ROUTINE, to any of them, refills it, so the host reads
 * it before it sends that opcode again, and never sends it to two of them at
 * once. `routine` points into the object last asked and is valid until that
 * object closes. Why one per library: the host expects it so; the reason is
 * not known.
 * Rule routine-descriptor-current: the answer is never null and reads {1,
 * sizeof(ProcessRoutine), a routine whose entry is the record's `process`, 0}. */
typedef struct ProcessRoutineDescriptor {
    int32_t tag;             /* 1 */
    int32_t size;            /* sizeof(ProcessRoutine): 16 on the 32-bit targets */
    ProcessRoutine *routine; /* the routine of the object last asked */
    int32_t reserved;        /* 0; the host's meaning is not known */
} ProcessRoutineDescriptor;

/* Event types, read by the audio object's event entry.
 * Rule unknown-event-ignored: an event of any other type changes nothing. */
enum {
    /* The host's own, sent on its own: ptr is the position of a pin in the pin
     * array (a number, in the pointer field: the host expects it so), int1 its
     * new status. A position outside the array is ignored. Status 1 lasts only
     * for the onPinStatusChanged call; other statuses stay. What the host means
     * by a status other than 0 and 1 is not known. */
    EVENT_PIN_STATUS = 0,
    /* timeStamp, int1 and the low 16 bits of int2 go to onEventType2, empty in
     * the base. The host's meaning is not known: kept because the host's
     * interface has it, not for modules to build on. */
    EVENT_TYPE_2 = 2,
    /* The framework's own: scheduleCallback hands the host, with HOST_ADD_EVENT,
     * an event of this type whose ptr is a routine of the object; when the host
     * delivers it, the routine runs on the receiving object. A null ptr is
     * ignored. */
    EVENT_CALLBACK = 21
};

/* One event. Handed to the event entry by the host, and read during that call
 * only; handed to the host by HOST_ADD_EVENT, and valid during that call only
 * (the host keeps a copy). */
typedef struct AudioEvent {
    int32_t timeStamp; /* time of the event; passed on, never interpreted */
    int32_t type;      /* an EVENT_ type */
    int32_t int1;      /* first integer argument */
    int32_t int2;      /* second integer argument */
    intptr_t ptr;      /* pointer-sized so a routine address survives on 64-bit builds */
    int32_t reserved;  /* 0 in every event the framework builds; not read on delivery */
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
