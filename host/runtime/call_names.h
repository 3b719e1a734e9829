// The names of the numbers that cross the boundary, for the host's own
// sources: null for a number without a name. None of them allocates.
#ifndef NWHOST_CALL_NAMES_H
#define NWHOST_CALL_NAMES_H

#include <cstddef>
#include <cstdint>

namespace nwhost {

const char *knownGuiOpName(int32_t opcode) noexcept;
const char *knownAudioOpName(int32_t opcode) noexcept;
const char *knownGuiHostOpName(int32_t opcode) noexcept;
const char *knownHostOpName(int32_t opcode) noexcept;
const char *knownDatatypeName(int32_t datatype) noexcept;
const char *knownDirectionName(int32_t direction) noexcept;

// One byte of a quoted text as a trace shows it, into `out`: itself, or
// escaped ("\"", "\\", "\n", "\xNN"). The length written, at most 4.
size_t escapeByte(unsigned char c, char out[4]) noexcept;

} // namespace nwhost

#endif
