// Library entry point on Windows: records the instance handle, nothing else.
#include <windows.h>

#include "module_entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    nw::moduleInstance = instance;
    return TRUE;
}
