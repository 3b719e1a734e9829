// The operation of a call, as a trace line shows it: which object's side, which
// way, and the call's name. What tells failures apart, and what validate's
// --leave-out names.
#ifndef MODHOST_CALL_OPERATION_H
#define MODHOST_CALL_OPERATION_H

#include <optional>
#include <string>
#include <string_view>

namespace modhost {

struct CallOperation {
    std::string object;    // "gui", "audio": the line's object without its number
    bool toModule = true;  // " -> " a call into the module; " <- " a request to the host
    std::string name;      // "GUI_OP_PLUG_CHANGED"

    // The call "  gui#1 -> GUI_OP_PLUG_CHANGED index 2" shows; nullopt for a
    // line that shows no call.
    static std::optional<CallOperation> of(std::string_view line);
    // "gui -> GUI_OP_PLUG_CHANGED", as a failure names it.
    std::string text() const;
    // "gui GUI_OP_PLUG_CHANGED", as --leave-out names an operation that hung.
    std::string leaveOutName() const { return object + " " + name; }
};

} // namespace modhost

#endif
