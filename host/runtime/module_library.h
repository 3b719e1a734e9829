// A module library loaded from a file, with its two exports resolved.
#ifndef NWHOST_MODULE_LIBRARY_H
#define NWHOST_MODULE_LIBRARY_H

#include <memory>
#include <string>

#include "module_records.h"

namespace nwhost {

class ModuleLibrary {
public:
    // Loads the library at `path`; on failure returns null and says why in `error`.
    static std::unique_ptr<ModuleLibrary> load(const std::string &path, std::string &error);

    ModuleLibrary(const ModuleLibrary &) = delete;
    ModuleLibrary &operator=(const ModuleLibrary &) = delete;
    ~ModuleLibrary();

    // The same library loaded once more, without looking for its file again:
    // the loader finds it loaded, counts one more load and unloads it only
    // when every ModuleLibrary of it is gone. Null when the loader refuses.
    std::unique_ptr<ModuleLibrary> again() const;

    GetModulePropertiesFunction getModuleProperties() const noexcept { return properties; }
    MakeModuleFunction makeModule() const noexcept { return make; }
    const std::string &path() const noexcept { return filePath; }

private:
    ModuleLibrary() = default;

    void *handle = nullptr;
    GetModulePropertiesFunction properties = nullptr;
    MakeModuleFunction make = nullptr;
    std::string filePath;
    std::string loadPath; // as the loader was given it
};

} // namespace nwhost

#endif
