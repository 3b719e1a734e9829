#include "vorstal_properties.h"

#include <cstdio>

namespace {

// Formatted anew on every call; the record points at it.
char identifier[128];

} // namespace

int32_t writeVorstalProperties(int32_t index, ModuleProperties *props, const char *name,
                               const char *version, const char *about) noexcept {
    if (index != 0)
        return 0;
    std::snprintf(identifier, sizeof identifier, "vorstal %s %s+", name, version);
    props->name = name;
    props->id = identifier;
    props->about = about;
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}
