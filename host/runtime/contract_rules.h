// The small rules of the module contract that both the host, as it answers a
// module, and the conformance checks, as they probe one, apply: each is
// written here once.
#ifndef NWHOST_CONTRACT_RULES_H
#define NWHOST_CONTRACT_RULES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "pin_properties.h"

namespace nwhost {

// A module's texts end with a null within this many bytes:
// its name and identifier, and each pin's name;
inline constexpr size_t nameLimit = 256;
// its about text. The host reads no text of a module further than this.
inline constexpr size_t textLimit = 4096;
// a pin's list text (datatypeExtra).
inline constexpr size_t listTextLimit = size_t{1} << 20;

// A module describes fewer pins than this, so every pin position lies below it.
inline constexpr int32_t pinLimit = 4096;

constexpr bool knownDatatype(int32_t datatype) noexcept {
    return datatype == DT_ENUM || datatype == DT_BOOL || datatype == DT_AUDIO || datatype == DT_FLOAT ||
           datatype == DT_INT;
}

constexpr bool knownDirection(int32_t direction) noexcept { return direction == DIR_IN || direction == DIR_OUT; }

// A text of the module as the host keeps it: empty for null, at most textLimit bytes.
inline std::string moduleText(const char *text) {
    if (text == nullptr)
        return {};
    size_t length = 0;
    while (length < textLimit && text[length] != '\0')
        ++length;
    return std::string(text, length);
}

} // namespace nwhost

#endif
