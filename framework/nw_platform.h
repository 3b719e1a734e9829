/* Calling convention and export attributes for the host boundary.
 *
 * Every function the host calls, and the host callback itself, uses the C
 * calling convention: arguments pushed right to left, removed by the caller.
 * On 32-bit Windows that is spelled __cdecl; elsewhere it is the default.
 */
#ifndef NW_PLATFORM_H
#define NW_PLATFORM_H

#if defined(_WIN32) && !defined(_WIN64)
#define NW_CDECL __cdecl
#else
#define NW_CDECL
#endif

/* The two exports are the only symbols a module library shows. On Windows the
 * module's .def file exports them; elsewhere they get default visibility while
 * everything else is built hidden. */
#if defined(_WIN32)
#define NW_EXPORT
#else
#define NW_EXPORT __attribute__((visibility("default")))
#endif

#endif
