// The checked build's watch over the plug accessor (nw_add_module with
// NW_CHECKED or CHECKED): it follows the order of plug() calls and plug
// operations, and stops the module the moment one goes wrong. Only a checked
// build, which defines NW_CHECKED, includes this file; an ordinary build has
// none of it, no state and no code.
//
// What it reports, on standard error, before it stops the module:
// - an operation through the shared accessor after a later plug() call
//   re-aimed it, or two plug() calls with no operation between them;
// - a second operation through the shared accessor without a plug() call
//   between: a plug() result serves the one operation it is called for;
// - a plug operation while no host call into a GUI object of the library is in
//   progress (from a constructor, say);
// - an operation on a plug the object never added, where it added plugs (an
//   object that adds none has its GUI pins as plugs, which it cannot count).
// The accessor that onPlugChanged is given is not the shared one: only the
// host-call rule applies to it.
//
// The watch knows the accessor and the GUI object only by the plain values
// they tell it: GuiModuleBase and GuiPlugRef call it, and it calls neither.
#ifndef NW_PLUG_USE_CHECKS_H
#define NW_PLUG_USE_CHECKS_H

#include <cstdint>

namespace nw::checked {

// plug(index) has aimed the shared accessor.
void plugAimed(int32_t index) noexcept;

// `operation` ("getInt", ...) is about to act on plug `plugIndex`, through the
// accessor plug() returns when `sharedAccessor`, else through onPlugChanged's.
void plugUsed(const char *operation, int32_t plugIndex, bool sharedAccessor) noexcept;
// Then, for the shared accessor only: the plug is one the object has, given
// the object's GuiModuleBase::addedPlugEnd().
void plugInRange(const char *operation, int32_t plugIndex, int32_t addedPlugEnd) noexcept;

// A host call into a GUI object, from its dispatcher entry until it returns.
class HostCallScope {
public:
    explicit HostCallScope(int32_t opcode) noexcept;
    ~HostCallScope();
    HostCallScope(const HostCallScope &) = delete;
    HostCallScope &operator=(const HostCallScope &) = delete;

private:
    int32_t opcode;
};

} // namespace nw::checked

#endif
