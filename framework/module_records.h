/* The records and entry points through which the host and a module library
 * meet. Plain C: a host written in C can include this header as it is.
 *
 * Layout: little-endian 32-bit words at fixed offsets on the 32-bit targets,
 * checked below. On 64-bit builds pointers are pointer-sized, and so are the
 * results of the host callback and the dispatchers, which may carry an address
 * (a sample buffer, a text, the process routine descriptor); on the 32-bit
 * targets those results are plain 32-bit words.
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
    PROCESS_AUDIO = 1, /* the module's audio object */
    PROCESS_GUI = 2    /* the module's GUI object */
};

/* Record magics, the four characters 'NWP{' and 'NWPM' read as a little-endian word. */
#define AUDIO_RECORD_MAGIC 0x4E57507Bu
#define GUI_RECORD_MAGIC 0x4E57504Du
#define RECORD_VERSION 1

/* Values every module of this system puts into its ModuleProperties. */
#define MODULE_FLAGS 0x100
#define MODULE_SDK_VERSION 2190

struct AudioHostRecord;
struct GuiHostRecord;
struct AudioEvent;

/* How an object calls the host. `record` is the caller's own AudioHostRecord or
 * GuiHostRecord, so the host can tell its objects apart. The call is synchronous;
 * the host may call back into the same object before it returns. */
typedef intptr_t(NW_CDECL *HostCallback)(void *record, int32_t opcode, int32_t index, int32_t value,
                                         void *ptr, float opt);

typedef intptr_t(NW_CDECL *AudioDispatcherEntry)(struct AudioHostRecord *record, int32_t opcode,
                                                 int32_t index, int32_t value, void *ptr, float opt);
typedef intptr_t(NW_CDECL *GuiDispatcherEntry)(struct GuiHostRecord *record, int32_t opcode,
                                               int32_t index, int32_t value, void *ptr, float opt);
/* Takes the object itself (the record's `object`), not the record. */
typedef void(NW_CDECL *AudioEventEntry)(void *object, struct AudioEvent *event);
/* A process routine; the host passes the object itself first. Further arguments
 * the host may pass are not read by any routine of this framework. */
typedef void(NW_CDECL *ProcessEntry)(void *object);

/* Filled by getModuleProperties; owned by the host. */
typedef struct ModuleProperties {
    const char *name;   /* static, zero-terminated */
    const char *id;     /* unique identifier text, static */
    const char *about;  /* may contain line feeds, static */
    int32_t reserved;   /* never written by a module */
    int32_t flags;      /* MODULE_FLAGS */
    int32_t sdkVersion; /* MODULE_SDK_VERSION */
} ModuleProperties;

/* Embedded in every audio object; makeModule returns its address. */
typedef struct AudioHostRecord {
    uint32_t magic; /* AUDIO_RECORD_MAGIC */
    int32_t version; /* RECORD_VERSION */
    void *hostContext; /* makeModule's fourth argument */
    void *object; /* the audio object embedding this record */
    int32_t reserved;
    AudioDispatcherEntry dispatcher;
    ProcessEntry process; /* the current process routine; the only word that changes */
    AudioEventEntry event;
    int32_t reservedTail[4];
} AudioHostRecord;

/* Embedded in every GUI object; makeModule returns its address. Note the order
 * differs from the audio record: the dispatcher comes first. */
typedef struct GuiHostRecord {
    uint32_t magic; /* GUI_RECORD_MAGIC */
    int32_t version; /* RECORD_VERSION */
    GuiDispatcherEntry dispatcher;
    void *hostContext; /* makeModule's fourth argument */
    void *object; /* the GUI object embedding this record */
    int32_t reserved[5];
} GuiHostRecord;

/* The two exports (ordinals 1 and 2 on Windows). */
typedef int32_t(NW_CDECL *GetModulePropertiesFunction)(int32_t index, ModuleProperties *props);
typedef void *(NW_CDECL *MakeModuleFunction)(int32_t index, int32_t processType, HostCallback callback,
                                             void *hostContext);

NW_EXPORT int32_t NW_CDECL getModuleProperties(int32_t index, ModuleProperties *props);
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
