// The life of an object: how makeModule hands objects out, how they close, and
// what they do with opcodes they do not know.
#include "checks.h"

#include <cstdint>
#include <functional>

#include "check_run.h"

namespace nwhost {

void checkMakeModule(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // Each pair has either a non-zero index or a type that is neither PROCESS_AUDIO nor
    // PROCESS_GUI; makeModule must return null for all six.
    const std::pair<int32_t, int32_t> refused[] = {{1, PROCESS_AUDIO}, {1, PROCESS_GUI}, {-1, PROCESS_GUI},
                                                   {0, 0},             {0, 3},           {0, -1}};
    for (const auto &[index, type] : refused) {
        void *record = run.host->makeModuleRaw(index, type);
        run.expect(record == nullptr, "makeModule(" + std::to_string(index) + ", " + std::to_string(type) +
                                          ") gave a record, expected null");
    }
    // The host checks magic, version, context, object and entries of each record.
    GuiObject *gui = run.host->createGui();
    AudioObject *audio = run.host->createAudio();
    // Findings are taken while both objects are alive, so record faults are told apart from faults
    // raised by closing.
    run.takeFindings();
    if (gui != nullptr)
        gui->close();
    if (audio != nullptr)
        audio->close();
    run.takeFindings();
}

void checkClose(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // The host notes a close that does not answer 1.
    if (GuiObject *gui = run.host->createGui())
        gui->close();
    if (AudioObject *audio = run.host->createAudio())
        audio->close();
    Session s = openSession(run);
    closeSession(s);
    run.takeFindings();
}

void checkUnknownOpcodes(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    Session s = openSession(run);
    if (s.gui == nullptr)
        return;
    // Only log entries added after before are scanned, so earlier calls are ignored. Stopping at
    // the first ToHost entry reports at most one host call per opcode. The opcode's name is taken
    // from the dispatcher of the object's side.
    auto quiet = [&](HostedObject &object, int32_t opcode, const std::function<intptr_t()> &send) {
        const size_t before = run.host->log().entries().size();
        const intptr_t answer = send();
        run.expect(answer == 0, (object.side() == Side::Gui ? guiOpName(opcode) : audioOpName(opcode)) +
                                    " answered " + std::to_string(answer) + ", expected 0");
        const auto &entries = run.host->log().entries();
        for (size_t i = before; i < entries.size(); ++i)
            if (entries[i].direction == Direction::ToHost) {
                run.fail("opcode " + std::to_string(opcode) + " made a host call: " + entries[i].call());
                break;
            }
    };
    // The GUI and audio lists differ, and both include the extremes of int32_t.
    for (int32_t opcode : {13, 14, 100, -1, INT32_MIN, INT32_MAX})
        quiet(*s.gui, opcode, [&] { return s.gui->dispatch(opcode); });
    for (int32_t opcode : {4, 5, 7, 9, 10, 11, 14, 15, 100, -1, INT32_MIN, INT32_MAX})
        quiet(*s.audio, opcode, [&] { return s.audio->dispatch(opcode); });
    closeSession(s);
    run.takeFindings();
}

} // namespace nwhost
