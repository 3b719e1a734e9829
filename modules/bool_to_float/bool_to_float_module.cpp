// The bool_to_float library's identity and audio object. float_divide builds
// this file too, with the name and version of its own nw_add_module call: the
// two modules share the form of their identity and their audio object.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "idle_audio_module.h"
#include "module_entry.h"

namespace {

constexpr std::string_view version = NW_MODULE_VERSION;
// The about text names only the first two numbers of the version: float_divide
// 2.0.0.1 shows as "v2.0".
constexpr std::string_view aboutVersion = version.substr(0, version.find('.', version.find('.') + 1));
constexpr std::string_view aboutParts[] = {
    NW_MODULE_NAME " module v", aboutVersion, "\n",
    "Made by vorstal for the Nodeweave host. Free to use in any patch;\n"
    "provided as it is, without warranty of any kind."};

constexpr std::size_t aboutSize = [] {
    std::size_t size = 1; // the closing null
    for (std::string_view part : aboutParts)
        size += part.size();
    return size;
}();

// Joined when the library is built, so the record points at constant text.
constexpr std::array<char, aboutSize> about = [] {
    std::array<char, aboutSize> text{};
    char *at = text.data();
    for (std::string_view part : aboutParts)
        at = std::copy(part.begin(), part.end(), at);
    return text;
}();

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

int32_t nw::moduleProperties(int32_t index, ModuleProperties *props) {
    if (index != 0)
        return 0;
    // "vorstal <name> <version>+", cut short as "%s" formatting into the buffer
    // would be. The closing plus sign: the host expects it so.
    char *at = append(identifier, "vorstal ");
    at = append(at, NW_MODULE_NAME);
    at = append(at, " ");
    at = append(at, NW_MODULE_VERSION);
    *append(at, "+") = '\0';
    props->name = NW_MODULE_NAME;
    props->id = identifier;
    props->about = about.data();
    props->flags = MODULE_FLAGS;
    props->sdkVersion = MODULE_SDK_VERSION;
    return 1;
}

nw::AudioModuleBase *nw::createAudioObject(HostCallback callback, void *hostContext) {
    return createModuleObject<IdleAudioModule>(callback, hostContext);
}
