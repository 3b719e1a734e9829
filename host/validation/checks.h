// The conformance checks, by group; validator.cpp holds their table.
#ifndef NWHOST_CHECKS_H
#define NWHOST_CHECKS_H

namespace nwhost {

class CheckRun;

// The library and its properties record (library_checks.cpp).
void checkExports(CheckRun &run);
void checkProperties(CheckRun &run);

// The life of an object (object_life_checks.cpp).
void checkMakeModule(CheckRun &run);
void checkClose(CheckRun &run);
void checkUnknownOpcodes(CheckRun &run);

// The audio side (audio_checks.cpp).
void checkPins(CheckRun &run);
void checkAudioLifecycle(CheckRun &run);

// The GUI side (gui_checks.cpp).
void checkGuiPlugs(CheckRun &run);
void checkPlugReports(CheckRun &run);

// Long runs (stress_checks.cpp).
void checkRandomWalk(CheckRun &run);
void checkCycles(CheckRun &run);

} // namespace nwhost

#endif
