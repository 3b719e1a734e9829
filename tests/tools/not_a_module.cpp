// A shared library that is no module: it exports neither module entry point.
#ifdef _WIN32
#define NOT_A_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define NOT_A_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

NOT_A_MODULE_EXPORT int notAModule() { return 42; }
