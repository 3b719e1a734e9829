/*
 * Parses a trace line into the object's kind, the call's direction and the call's name, and builds
 * the names that failures and --leave-out use.
 */
#include "call_operation.h"

#include <algorithm>

namespace modhost {

std::optional<CallOperation> CallOperation::of(std::string_view line) {
    const size_t start = line.find_first_not_of(' ');
    const size_t into = line.find(" -> ");
    const size_t arrow = into != std::string_view::npos ? into : line.find(" <- ");
    if (start == std::string_view::npos || arrow == std::string_view::npos || arrow < start)
        return std::nullopt;
    const std::string_view rest = line.substr(arrow + 4);
    // For "  gui#1 -> GUI_OP_PLUG_CHANGED index 2", the object is "gui" (cut at '#' or at the
    // arrow), toModule is true, and the name runs up to the next space.
    return CallOperation{std::string(line.substr(start, std::min(line.find('#', start), arrow) - start)),
                         arrow == into, std::string(rest.substr(0, rest.find(' ')))};
}

std::string CallOperation::text() const { return object + (toModule ? " -> " : " <- ") + name; }

} // namespace modhost
