// The audio side: pin descriptions, and an audio object's life from open to close.
#include "checks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "contract_rules.h"
#include "enum_list_iterator.h"
#include "check_run.h"

namespace nwhost {

void checkPins(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    AudioObject *audio = run.host->createAudio();
    if (audio == nullptr) {
        skipWithoutSide(run, "audio");
        return;
    }
    int32_t count = 0;
    for (; count < pinLimit; ++count) {
        PinProperties props{};
        if (audio->dispatch(AUDIO_OP_GET_PIN_PROPERTIES, count, 0, &props) == 0)
            break;
        const std::string pin = "pin " + std::to_string(count);
        run.expect(knownDatatype(props.datatype), pin + " has the unknown datatype " + std::to_string(props.datatype));
        run.expect(knownDirection(props.direction),
                   pin + " has the unknown direction " + std::to_string(props.direction));
        std::string problem;
        if (!printableText(props.name, nameLimit, problem))
            run.fail(pin + ": the name " + problem);
        if (props.datatypeExtra != nullptr) {
            if (!printableText(props.datatypeExtra, listTextLimit, problem) && problem != "is empty")
                run.fail(pin + ": the list text " + problem);
            else if (props.datatype == DT_ENUM) {
                // Walked as the host walks it, to expose a list text that
                // crashes or hangs the host's reading; nothing to compare.
                std::u16string list = widen(props.datatypeExtra);
                nw::EnumListIterator items(list);
                int32_t seen = 0;
                for (items.first(); !items.isDone() && seen < 100000; items.next())
                    ++seen;
            }
        }
    }
    run.expect(count < pinLimit, "getPinProperties describes more than " + std::to_string(pinLimit) + " pins");
    // Past the last pin, and for -1: false, with the host's record untouched.
    for (int32_t index : {count, count + 1, -1, INT32_MAX, INT32_MIN}) {
        PinProperties props;
        std::memset(&props, 0xA5, sizeof props);
        const intptr_t answer = audio->dispatch(AUDIO_OP_GET_PIN_PROPERTIES, index, 0, &props);
        const std::string call = "getPinProperties(" + std::to_string(index) + ")";
        run.expect(answer == 0, call + " answered " + std::to_string(answer) + " past the last pin (" +
                                    std::to_string(count) + " described)");
        const auto *bytes = reinterpret_cast<const unsigned char *>(&props);
        run.expect(std::all_of(bytes, bytes + sizeof props, [](unsigned char b) { return b == 0xA5; }),
                   call + " wrote into the host's record past the last pin");
    }
    audio->close();
    run.takeFindings();
}

void checkAudioLifecycle(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // Set up before the first open, as the host does.
    Session s = makePair(run);
    if (s.gui == nullptr)
        return;
    AudioObject *audio = s.audio;
    s.gui->initialise();
    audio->setSampleRate(48000.0f);
    audio->setBlockSize(64);
    audio->open();
    audio->process(8);
    audio->open(); // opened again, as a host may after a change of set-up
    audio->process(8);
    // Events of every kind the host sends on its own: pin status for each pin
    // position, the second event type, and types no object handles.
    for (int32_t position = 0; position < audio->pinCount(); ++position)
        for (int32_t status : {1, 2, 0})
            audio->sendEvent(AudioEvent{0, EVENT_PIN_STATUS, status, 0, position, 0});
    for (int32_t type : {int32_t{EVENT_TYPE_2}, 1, 22, -1})
        audio->sendEvent(AudioEvent{64, type, 5, 0x12345, 0, 0});
    audio->process(2);
    run.host->deliverMessages();
    const auto *descriptor =
        reinterpret_cast<const ProcessRoutineDescriptor *>(audio->dispatch(AUDIO_OP_GET_PROCESS_ROUTINE));
    const auto *record = static_cast<const AudioHostRecord *>(audio->recordAddress());
    if (descriptor == nullptr) {
        run.fail("AUDIO_OP_GET_PROCESS_ROUTINE answered null");
    } else {
        run.expect(descriptor->tag == 1 && descriptor->size == static_cast<int32_t>(sizeof(ProcessRoutine)),
                   "the process routine descriptor reads {" + std::to_string(descriptor->tag) + ", " +
                       std::to_string(descriptor->size) + ", ...}, expected {1, " +
                       std::to_string(sizeof(ProcessRoutine)) + ", ...}");
        run.expect(descriptor->routine != nullptr && descriptor->routine->entry == record->process,
                   "the process routine descriptor does not name the routine in the record");
    }
    run.expect(record->magic == AUDIO_RECORD_MAGIC && record->dispatcher != nullptr && record->event != nullptr,
               "the audio record changed after construction");
    closeSession(s);
    run.takeFindings();
}

} // namespace nwhost
