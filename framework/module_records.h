/* The records and entry points through which the host and a module library
 * meet. Plain C: a host written in C can include this header as it is.
 *
 * Layout: little-endian 32-bit words at fixed offsets on the 32-bit targets,
 * checked below. On 64-bit builds pointers are pointer-sized, and so are the
 * results of the host callback and the dispatchers, which may carry an address
 * (a sample buffer, a text, the process routine descriptor); on the 32-bit
 * targets those results are plain 32-bit words.
 *
 * The contract. The host calls getModuleProperties, then makeModule once for
 * every object it wants. An object lives from makeModule until its close
 * opcode answers; the host reaches it only through the record makeModule
 * returned, and the object reaches the host only through its HostCallback.
 * A module has two kinds of object: the audio object, called from the host's
 * audio processing (the audio side), and the GUI object, called from its user
 * interface (the GUI side); the two reach each other only through the host.
 * Every call in either direction is synchronous: nothing is queued, no thread
 * is started, no lock is taken, so the host keeps apart the calls that share
 * state: which calls may come from which thread stands beside the dispatcher
 * entries ("Threads"). The rules the host checks stand beside what they
 * govern, each as "Rule name: ...".
 */
#ifndef NW_MODULE_RECORDS_H
#define NW_MODULE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "nw_platform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Process types: the second argument of makeModule. */
enum {
    PROCESS_AUDIO = 1, /* makeModule builds the audio object and answers its AudioHostRecord */
    PROCESS_GUI = 2    /* makeModule builds the GUI object and answers its GuiHostRecord */
};

/* Record magics, the four characters 'NWP{' and 'NWPM' read as a little-endian
 * word; the host tells the two records apart by them. */
#define AUDIO_RECORD_MAGIC 0x4E57507Bu
#define GUI_RECORD_MAGIC 0x4E57504Du
#define RECORD_VERSION 1

/* Values every module puts into its ModuleProperties. What the host makes of
 * the flag bits and of the version number is not known; it expects these
 * values. */
#define MODULE_FLAGS 0x100
#define MODULE_SDK_VERSION 2190

struct AudioHostRecord;
struct GuiHostRecord;
struct AudioEvent;

/* How an object calls the host: its own code calls it, on its own side, with
 * an opcode of host_opcodes.h; the answer means what that opcode's line says.
 * The call is synchronous, and the host may call into the same object, nested,
 * before it returns (a GUI object's plug write may come back to it as
 * GUI_OP_PLUG_CHANGED). makeModule gives each object its callback, which the
 * object keeps for its whole life; without one (null) every request answers 0
 * and no call is made.
 *
 * Rule host-call-own-record: `record` is always the calling object's own
 * record, the address makeModule returned for it, and the object is still
 * open (its close has not answered). Why: the host tells its objects apart by
 * these addresses alone; modhost answers 0 to a call naming any other record. */
typedef intptr_t(NW_CDECL *HostCallback)(void *record, int32_t opcode, int32_t index, int32_t value,
                                         void *ptr, float opt);

/* A record's dispatcher entry. The host calls it, on the object's side, with
 * the record makeModule returned and an opcode of dispatcher_opcodes.h; it leads
 * to the object's dispatch and answers what that opcode's line says. The host
 * may call it nested, from inside a request the object is making, on the same
 * thread (the GUI side does, for plug changes); never with a close, which would
 * delete the object under its running code. A null record, one with another
 * magic or one naming no object answers 0 and calls nothing. No exception
 * leaves it.
 *
 * Threads: the host calls into one object, through any of its entries, from
 * one thread at a time, and a nested call comes on the thread of the request
 * it is nested in; an object makes its requests on the thread that called
 * into it. The GUI objects of one library share one plug accessor
 * (GuiPlugRef), so the host calls into all of them from one thread at a time,
 * as into one object. The audio objects of one library share only the
 * ProcessRoutineDescriptor (audio_records.h). The audio side and the GUI side
 * share nothing in the framework: the host may call them from different
 * threads. */
typedef intptr_t(NW_CDECL *AudioDispatcherEntry)(struct AudioHostRecord *record, int32_t opcode,
                                                 int32_t index, int32_t value, void *ptr, float opt);
typedef intptr_t(NW_CDECL *GuiDispatcherEntry)(struct GuiHostRecord *record, int32_t opcode,
                                               int32_t index, int32_t value, void *ptr, float opt);
/* The audio record's event entry. The host calls it on the audio side to hand
 * the object one event: one it queued with HOST_ADD_EVENT, or one of its own
 * (EVENT_PIN_STATUS). The event is the host's, read during the call only; a
 * null object or event is ignored, and no exception leaves it.
 * Takes the object itself (the record's `object`), not the record. Why: the
 * host expects it so; the reason is not known. */
typedef void(NW_CDECL *AudioEventEntry)(void *object, struct AudioEvent *event);
/* A process routine, run by the host on the audio side from its processing,
 * with the object itself (the record's `object`) first. Further arguments the
 * host may pass are not read by any routine of this framework. It may make
 * audio requests (an idle routine sends HOST_IDLE). */
typedef void(NW_CDECL *ProcessEntry)(void *object);

/* The module's identity. The record is the host's: it passes its address to
 * getModuleProperties, and the module writes into it only during that call. The
 * texts are the library's static storage, valid while the library is loaded:
 * the host need not copy them and never frees them.
 *
 * Rule properties-index-0-filled: getModuleProperties(0) answers 1 and fills
 * name, id, about, flags and sdkVersion, sdkVersion with MODULE_SDK_VERSION.
 * Rule properties-texts-printable: name and id are non-empty zero-terminated
 * texts of fewer than 256 bytes, about of fewer than 4096; no control
 * characters but line feed and tab.
 * Rule properties-own-fields-only: the module writes only the fields it fills:
 * never `reserved`, and nothing before or after the record.
 * Rule properties-other-index-answers-0: any other index answers 0 and leaves
 * the record alone, but that sdkVersion may be written, with MODULE_SDK_VERSION
 * only. Why: a module may store the version before it tests the index; the
 * host accepts that one word. */
typedef struct ModuleProperties {
    const char *name;   /* the module's name */
    const char *id;     /* its unique identifier text */
    const char *about;  /* its about text; may contain line feeds */
    int32_t reserved;   /* never written by a module; the host's meaning is not known */
    int32_t flags;      /* MODULE_FLAGS */
    int32_t sdkVersion; /* MODULE_SDK_VERSION */
} ModuleProperties;

/* Rules for both records (below).
 * Rule make-module-refuses-others: makeModule with an index other than 0, or a
 * process type other than PROCESS_AUDIO and PROCESS_GUI, answers null and makes
 * nothing.
 * Rule make-module-gives-record: makeModule(0, PROCESS_AUDIO) and makeModule(0,
 * PROCESS_GUI) each answer a new object's record: null only when memory cannot
 * be had, and modhost counts even that as a failure.
 * Rule record-well-formed: that record holds its magic, RECORD_VERSION, the
 * hostContext makeModule was given, a non-null object and non-null entries
 * (GUI: dispatcher; audio: dispatcher, process and event).
 * Rule record-fixed-but-process: once built, the library writes no word of
 * either record but the audio record's `process`.
 * Rule process-entry-never-null: `process` names a routine from construction
 * on and after every HOST_PROCESS_CHANGED: a module never installs a null one.
 *
 * A record is embedded in its object, cleared to zero, then filled. It is valid
 * from makeModule until the object's close opcode answers, and goes with the
 * object. */

/* Embedded in every audio object; makeModule returns its address. */
typedef struct AudioHostRecord {
    uint32_t magic;                  /* AUDIO_RECORD_MAGIC */
    int32_t version;                 /* RECORD_VERSION */
    void *hostContext;               /* makeModule's fourth argument; never read by the framework */
    void *object;                    /* the embedding object: first argument of event and process */
    int32_t reserved;                /* 0; the host's meaning is not known */
    AudioDispatcherEntry dispatcher; /* audioDispatcherEntry: the AUDIO_OP_ opcodes come here */
    ProcessEntry process;            /* the current process routine; the only word that changes */
    AudioEventEntry event;           /* audioEventEntry: events come here */
    int32_t reservedTail[4];         /* 0; the host's meaning is not known */
} AudioHostRecord;

/* Embedded in every GUI object; makeModule returns its address. Note the order
 * differs from the audio record: the dispatcher comes first, then hostContext
 * and object, where the audio record has them before its dispatcher. Why: the
 * host expects each record so; the reason is not known. */
typedef struct GuiHostRecord {
    uint32_t magic;                /* GUI_RECORD_MAGIC */
    int32_t version;               /* RECORD_VERSION */
    GuiDispatcherEntry dispatcher; /* guiDispatcherEntry: the GUI_OP_ opcodes come here */
    void *hostContext;             /* makeModule's fourth argument; never read by the framework */
    void *object;                  /* the embedding GUI object */
    int32_t reserved[5];           /* 0; the host's meaning is not known */
} GuiHostRecord;

/* The two exports (ordinals 1 and 2 on Windows), called by the host; neither
 * makes a host call, and no exception leaves them.
 * Rule two-exports: a module library exports getModuleProperties and
 * makeModule by name; a library the host cannot resolve both in is refused. */
typedef int32_t(NW_CDECL *GetModulePropertiesFunction)(int32_t index, ModuleProperties *props);
typedef void *(NW_CDECL *MakeModuleFunction)(int32_t index, int32_t processType, HostCallback callback,
                                             void *hostContext);

/* Describes module `index` (only 0 exists) into the host's record: answers 1
 * when it filled it, 0 otherwise (a null record included). */
NW_EXPORT int32_t NW_CDECL getModuleProperties(int32_t index, ModuleProperties *props);
/* Makes an object of module `index` (only 0) of the given process type, keeping
 * `callback` for its life and `hostContext` in its record; answers the record's
 * address, or null. The object makes no host call while it is built. */
NW_EXPORT void *NW_CDECL makeModule(int32_t index, int32_t processType, HostCallback callback,
                                    void *hostContext);

#ifdef __cplusplus
}
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#ifndef __cplusplus
#include <assert.h>
#endif
static_assert(sizeof(ModuleProperties) == 24, "ModuleProperties is 24 bytes");
static_assert(offsetof(ModuleProperties, name) == 0, "name");
static_assert(offsetof(ModuleProperties, id) == 4, "id");
static_assert(offsetof(ModuleProperties, about) == 8, "about");
static_assert(offsetof(ModuleProperties, reserved) == 12, "reserved");
static_assert(offsetof(ModuleProperties, flags) == 16, "flags");
static_assert(offsetof(ModuleProperties, sdkVersion) == 20, "sdkVersion");

static_assert(sizeof(AudioHostRecord) == 48, "AudioHostRecord is 48 bytes");
static_assert(offsetof(AudioHostRecord, magic) == 0, "magic");
static_assert(offsetof(AudioHostRecord, version) == 4, "version");
static_assert(offsetof(AudioHostRecord, hostContext) == 8, "hostContext");
static_assert(offsetof(AudioHostRecord, object) == 12, "object");
static_assert(offsetof(AudioHostRecord, reserved) == 16, "reserved");
static_assert(offsetof(AudioHostRecord, dispatcher) == 20, "dispatcher");
static_assert(offsetof(AudioHostRecord, process) == 24, "process");
static_assert(offsetof(AudioHostRecord, event) == 28, "event");
static_assert(offsetof(AudioHostRecord, reservedTail) == 32, "reservedTail");

static_assert(sizeof(GuiHostRecord) == 40, "GuiHostRecord is 40 bytes");
static_assert(offsetof(GuiHostRecord, magic) == 0, "magic");
static_assert(offsetof(GuiHostRecord, version) == 4, "version");
static_assert(offsetof(GuiHostRecord, dispatcher) == 8, "dispatcher");
static_assert(offsetof(GuiHostRecord, hostContext) == 12, "hostContext");
static_assert(offsetof(GuiHostRecord, object) == 16, "object");
static_assert(offsetof(GuiHostRecord, reserved) == 20, "reserved");
#endif

#endif
