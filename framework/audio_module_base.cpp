/*
 * Gives each audio object a host record and a pin array, and turns the host's calls into virtual
 * operations. The record's dispatcher entry checks the record and passes the opcode to dispatch,
 * whose switch is dispatchTo. The event entry passes each event to handleEvent. open builds the
 * pins from the host's pin count and the module's descriptions. The current process routine lives
 * in the object, and its entry is mirrored in the record's process field, which setProcessRoutine
 * keeps in step.
 */
#include "audio_module_base.h"

#include <cstring>
#include <new>

#include "exception_barrier.h"

namespace nw {

namespace {

// Shared by every audio object of this library; overwritten by each
// AUDIO_OP_GET_PROCESS_ROUTINE.
constinit ProcessRoutineDescriptor routineDescriptor{};

// Entries are compared first: {emptyProcess,0,0,0} and {emptyProcess,0,0,1} differ, while
// {null,0,0,0} and {null,4,0,0} are equal.
bool sameRoutine(const ProcessRoutine &a, const ProcessRoutine &b) noexcept {
    if (a.entry != b.entry)
        return false;
    // Two null routines are equal whatever their other words hold.
    return a.entry == nullptr ||
           (a.objectOffset == b.objectOffset && a.word2 == b.word2 && a.word3 == b.word3);
}

} // namespace

void NW_CDECL emptyProcess(void *) {}

AudioModuleBase::AudioModuleBase(HostCallback callback, void *hostContext) noexcept
    : hostCallback(callback != nullptr ? callback : noHost), processRoutine{emptyProcess, 0, 0, 0} {
    std::memset(&hostRecord, 0, sizeof hostRecord);
    hostRecord.magic = AUDIO_RECORD_MAGIC;
    hostRecord.version = RECORD_VERSION;
    hostRecord.hostContext = hostContext;
    hostRecord.object = this;
    hostRecord.dispatcher = audioDispatcherEntry;
    // Starts as emptyProcess, so the record's process is not null before a module installs a
    // routine.
    hostRecord.process = processRoutine.entry;
    hostRecord.event = audioEventEntry;
}

AudioModuleBase::~AudioModuleBase() { releasePins(); }

// The size returns to 0 with the array, so pin() and open's loops see no elements afterwards.
// delete[] of null does nothing, so open and the destructor may both release.
void AudioModuleBase::releasePins() noexcept {
    delete[] pins;
    pins = nullptr;
    pinArraySize = 0;
}

void AudioModuleBase::onPinStatusChanged(AudioPin *) {}

void AudioModuleBase::handleEvent(AudioEvent *event) {
    switch (event->type) {
    // The range test comes before the cast, so a ptr of 4294967297 cannot truncate to 1 and reach
    // pin 1.
    case EVENT_PIN_STATUS: {
        // A position outside the array is ignored.
        AudioPin *target = event->ptr >= 0 && event->ptr <= INT32_MAX
                               ? pin(static_cast<int32_t>(event->ptr))
                               : nullptr;
        if (target != nullptr)
            target->setStatus(event->int1);
        break;
    }
    case EVENT_TYPE_2:
        onEventType2(event->timeStamp, event->int1, static_cast<uint16_t>(event->int2));
        break;
    case EVENT_CALLBACK:
        // A non-null ptr is taken as the entry scheduleCallback stored and runs on whichever
        // object receives the event.
        if (event->ptr != 0)
            reinterpret_cast<ProcessEntry>(event->ptr)(this);
        break;
    default:
        break;
    }
}

intptr_t AudioModuleBase::dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr,
                                   float opt) {
    return dispatchTo(*this, opcode, index, value, ptr, opt);
}

intptr_t AudioModuleBase::describeProcessRoutine() noexcept {
    // The returned address never changes; its contents follow the object asked last.
    routineDescriptor = {1, static_cast<int32_t>(sizeof(ProcessRoutine)), &processRoutine, 0};
    return reinterpret_cast<intptr_t>(&routineDescriptor);
}

void AudioModuleBase::open() {
    // Opening again builds afresh; the array built before is released first.
    releasePins();
    // A count of 0, a negative count or one above INT32_MAX leaves pinArraySize 0, so no pin is
    // set up.
    const intptr_t count = callHost(HOST_PIN_COUNT, 0, 0, nullptr, 0.0f);
    if (count > 0 && count <= INT32_MAX) {
        // No array when it cannot be had: no pin is set up, nothing is written.
        pins = new (std::nothrow) AudioPin[static_cast<size_t>(count)];
        if (pins != nullptr)
            pinArraySize = static_cast<int32_t>(count);
    }

    PinProperties props;
    int32_t position = 0;
    int32_t query = 0;
    if (queryPinProperties(0, &props)) {
        // A GUI-only description takes no position, so query can run ahead of position; the loop
        // stops at the first unanswered description or once every position is filled.
        while (position < pinArraySize) {
            const bool guiOnly =
                (props.flags & PIN_FLAG_GUI) != 0 && (props.flags & PIN_FLAG_ALSO_AUDIO) == 0;
            if (!guiOnly) {
                pins[position].init(this, position, props.datatype, props.valuePtr);
                ++position;
            }
            ++query;
            if (!queryPinProperties(query, &props))
                break;
        }
    }

    // The last description that was answered, or the one before the first that
    // did not fit, decides whether the remaining positions repeat it.
    const bool described = queryPinProperties(query - 1, &props);
    const bool guiOnly =
        (props.flags & PIN_FLAG_GUI) != 0 && (props.flags & PIN_FLAG_ALSO_AUDIO) == 0;
    // When the loop never advanced, query is 0 and index -1 is asked, which getPinProperties
    // answers false, so nothing repeats.
    if (!described || guiOnly || (props.flags & PIN_FLAG_REPEATING) == 0)
        return;
    // For example, with five positions and descriptions 0 to 2 answered, the loop fills positions
    // 0 to 2 and stops at query 3. If description 2 repeats, positions 3 and 4 take its datatype
    // with no module variable, so each gets its own storage or host buffer.
    for (int32_t p = position; p < pinArraySize; ++p)
        pins[p].init(this, p, props.datatype, nullptr);
}

void AudioModuleBase::close() {}
void AudioModuleBase::hook6(int32_t, int32_t) {}
void AudioModuleBase::setSampleRate(float rate) { sampleRate = rate; }
void AudioModuleBase::setBlockSize(int32_t size) { blockSize = size; }
float AudioModuleBase::getSampleRate() { return sampleRate; }
int32_t AudioModuleBase::getBlockSize() { return blockSize; }
bool AudioModuleBase::getPinProperties(int32_t, PinProperties *) { return false; }
bool AudioModuleBase::queryHook12(int32_t) { return false; }
bool AudioModuleBase::queryHook13(int32_t) { return false; }
void AudioModuleBase::onAudioOp8() {}
void AudioModuleBase::onAudioOp8Index(int32_t) {}
void AudioModuleBase::onEventType2(int32_t, int32_t, uint16_t) {}
void AudioModuleBase::onAudioOp12(int32_t, int32_t, void *) {}

intptr_t NW_CDECL AudioModuleBase::noHost(void *, int32_t, int32_t, int32_t, void *, float) { return 0; }

intptr_t AudioModuleBase::callHost(int32_t opcode, int32_t index, int32_t value, void *ptr,
                                   float opt) {
    return hostCallback(&hostRecord, opcode, index, value, ptr, opt);
}

int32_t AudioModuleBase::sampleClock() {
    return static_cast<int32_t>(callHost(HOST_SAMPLE_CLOCK, 0, 0, nullptr, 0.0f));
}

bool AudioModuleBase::queryPinProperties(int32_t index, PinProperties *props) {
    // A field getPinProperties leaves unset reads as 0; flags 0 makes a description neither
    // GUI-only nor repeating.
    std::memset(props, 0, sizeof *props);
    return getPinProperties(index, props);
}

AudioPin *AudioModuleBase::pin(int32_t position) noexcept {
    if (pins == nullptr || position < 0 || position >= pinArraySize)
        return nullptr;
    return &pins[position];
}

intptr_t AudioModuleBase::addEvent(int32_t timeStamp, int32_t type, int32_t int1, int32_t int2,
                                   intptr_t ptr) {
    AudioEvent event{timeStamp, type, int1, int2, ptr, 0};
    return callHost(HOST_ADD_EVENT, 0, 0, &event, 0.0f);
}

intptr_t AudioModuleBase::scheduleCallback(int32_t timeStamp, ProcessRoutine routine) {
    // Only routine.entry travels in the event; objectOffset, word2 and word3 are dropped.
    return addEvent(timeStamp, EVENT_CALLBACK, 0, 0, reinterpret_cast<intptr_t>(routine.entry));
}

void AudioModuleBase::setProcessRoutine(ProcessRoutine routine) {
    if (sameRoutine(routine, processRoutine))
        return;
    processRoutine = routine;
    // The record changes before HOST_PROCESS_CHANGED, so a host reading process during that call
    // sees the new entry.
    hostRecord.process = routine.entry;
    callHost(HOST_PROCESS_CHANGED, 0, 0, nullptr, 0.0f);
}

ProcessRoutine *AudioModuleBase::getProcessRoutine(ProcessRoutine *out) const noexcept {
    *out = processRoutine;
    return out;
}

intptr_t NW_CDECL audioDispatcherEntry(AudioHostRecord *record, int32_t opcode, int32_t index,
                                       int32_t value, void *ptr, float opt) {
    // A null record, a wrong magic or a null object answers 0 before any cast.
    if (record == nullptr || record->magic != AUDIO_RECORD_MAGIC || record->object == nullptr)
        return 0;
    auto *object = static_cast<AudioModuleBase *>(record->object);
    return exceptionBarrier(intptr_t{0}, [&] { return object->dispatch(opcode, index, value, ptr, opt); });
}

void NW_CDECL audioEventEntry(void *object, AudioEvent *event) {
    if (object == nullptr || event == nullptr)
        return;
    exceptionBarrier(0, [&] {
        static_cast<AudioModuleBase *>(object)->handleEvent(event);
        return 0;
    });
}

} // namespace nw
