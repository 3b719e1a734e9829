/*
 * Loads a module library with the platform loader (LoadLibraryA on Windows, dlopen elsewhere),
 * resolves its getModuleProperties and makeModule exports, and turns each failure into one
 * readable reason. The per-platform helpers in the anonymous namespace give load and again the
 * same four operations: open, close, find a symbol, and read the loader's last error. load checks
 * the file, makes its path absolute, opens it and resolves both exports. again opens the same load
 * path once more for a second owner, and the destructor closes whatever handle was opened.
 */
#include "module_library.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace nwhost {

namespace {

#ifdef _WIN32
// FormatMessageA allocates the text itself; when it finds none, the code is shown as "error N".
// Trailing newlines, carriage returns and periods are trimmed so the reason fits inside a longer
// sentence: a text ending ".\r\n" loses all three.
std::string lastError() {
    const DWORD code = GetLastError();
    char *text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

void *openLibrary(const std::string &path) { return LoadLibraryA(path.c_str()); }
// The loader catches a fault in a library's attach (its DllMain) and fails
// the load with ERROR_NOACCESS: the module crashed as it was loaded.
bool attachFaulted() { return GetLastError() == ERROR_NOACCESS; }
void closeLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
void *findSymbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
// dlerror gives the last loader error once and null after that, so it is read right after the
// failed dlopen.
std::string lastError() {
    const char *text = dlerror();
    return text != nullptr ? text : "unknown error";
}

// RTLD_NOW binds every symbol at load, so an unresolved one fails the load here instead of at a
// later call. RTLD_LOCAL keeps the module's symbols from serving libraries loaded after it.
void *openLibrary(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
bool attachFaulted() { return false; } // a fault in a constructor ends the process
void closeLibrary(void *handle) { dlclose(handle); }
void *findSymbol(void *handle, const char *name) { return dlsym(handle, name); }
#endif

} // namespace

std::unique_ptr<ModuleLibrary> ModuleLibrary::load(const std::string &path, std::string &error) {
    std::error_code ec;
    // The error_code overload does not throw: a missing path, a folder, or a path that cannot be
    // examined all end here.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "cannot load " + path + ": no such file";
        return nullptr;
    }
    // A path without a folder would make the loader search its own path list.
    std::string loadPath = path;
    if (std::filesystem::path(path).is_relative())
        loadPath = std::filesystem::absolute(path, ec).string();

    std::unique_ptr<ModuleLibrary> library(new ModuleLibrary);
    library->filePath = path;
    library->loadPath = loadPath;
    // The handle is stored before the export checks, so an early return still closes it in the
    // destructor.
    library->handle = openLibrary(loadPath);
    if (library->handle == nullptr) {
        // Read before lastError, while the last error is still the loader's.
        const bool faulted = attachFaulted();
        // The loader's message may begin with the path itself.
        std::string reason = lastError();
        // Given "<loadPath>: reason", only the reason stays, so the message does not name the file
        // twice.
        if (reason.starts_with(loadPath + ": "))
            reason.erase(0, loadPath.size() + 2);
        error = faulted ? "the module crashed during the load of " + path +
                              ": the loader caught a fault as the library was attached (" + reason + ")"
                        : "cannot load " + path + ": " + reason;
        return nullptr;
    }
    library->properties =
        reinterpret_cast<GetModulePropertiesFunction>(findSymbol(library->handle, "getModuleProperties"));
    library->make = reinterpret_cast<MakeModuleFunction>(findSymbol(library->handle, "makeModule"));
    // When both exports are missing, only getModuleProperties is named.
    if (library->properties == nullptr || library->make == nullptr) {
        error = "cannot load " + path + ": not a module library (it does not export " +
                (library->properties == nullptr ? "getModuleProperties" : "makeModule") + ")";
        return nullptr;
    }
    return library;
}

// The first load still holds its handle, so the loader reopens the library already mapped, and the
// function pointers resolved for it serve this one as well.
std::unique_ptr<ModuleLibrary> ModuleLibrary::again() const {
    std::unique_ptr<ModuleLibrary> library(new ModuleLibrary);
    library->handle = openLibrary(loadPath);
    if (library->handle == nullptr)
        return nullptr;
    library->filePath = filePath;
    library->loadPath = loadPath;
    library->properties = properties;
    library->make = make;
    return library;
}

ModuleLibrary::~ModuleLibrary() {
    if (handle != nullptr)
        closeLibrary(handle);
}

} // namespace nwhost
