#include "vorstal_properties.h"

#include <iterator>

namespace {

// Formatted anew on every call; the record points at it.
char identifier[128];

// Copies `text` to `at`, as far as the identifier's room goes (its last byte
// stays for the null), and gives the end. Pieced together by hand rather than
// formatted: the Windows runtime's own printf would make the library several
// times larger.
char *append(char *at, const char *text) noexcept {
    char *const last = std::end(identifier) - 1;
    while (*text != '\0' && at < last)
        *at++ = *text++;
    return at;
}

} // namespace

int32_t writeVorstalProperties(int32_t index, ModuleProperties *props, const char *name,
                               const char *version, const char *about) noexcept {
    if (index != 0)
        return 0;
    // "vorstal <name> <version>+", cut short as "%s" formatting into the buffer would be.
    char *at = append(identifier, "vorstal ");
    at = append(at, name);
    at = append(at, " ");
    at = append(at, version);
    *append(at, "+") = '\0';
    props->name = name;
    props->id = identifier;
    props->about = about;
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}
