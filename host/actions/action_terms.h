// What the host actions share among their parts: how a step spells numbers,
// plugs and opcodes, and the limits a well-behaved host keeps
// (host_actions.cpp).
#ifndef NWHOST_ACTION_TERMS_H
#define NWHOST_ACTION_TERMS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host_actions.h"

namespace nwhost::action_terms {

// Opcodes are named in a step up to here; numbered beyond.
constexpr int32_t namedOpcodes = 256;
constexpr int32_t mostBlockSize = 65536;

std::string decimal(int32_t number);
// The first plug with this name, or -1.
int32_t plugNamed(const std::vector<Plug> &plugs, std::string_view name) noexcept;
std::string opcodeName(Side side, int32_t opcode);
bool validSampleRate(float rate) noexcept;
// Why a well-behaved host would not make this dispatcher call; empty when it would.
std::string misbehaviour(const Action &action, const std::vector<Plug> *plugs);

} // namespace nwhost::action_terms

#endif
