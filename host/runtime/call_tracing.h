// How the host traces a call, in either direction: the log entry begun before
// the call, the nesting depth one deeper while it runs, the outcome filled in
// after. For the host's own sources.
#ifndef NWHOST_CALL_TRACING_H
#define NWHOST_CALL_TRACING_H

#include <utility>

#include "host.h"

namespace nwhost {

template <typename Run>
void Host::traced(Direction direction, const HostedObject *object, Side side, int32_t opcode, std::string call,
                  Run &&run) {
    traced(direction, object, side, opcode, std::move(call), {}, std::forward<Run>(run));
}

template <typename Run>
void Host::traced(Direction direction, const HostedObject *object, Side side, int32_t opcode, std::string call,
                  std::string_view plugName, Run &&run) {
    Host *const caller = std::exchange(activeHost, this);
    const int objectId = object != nullptr ? object->id() : 0;
    const size_t entry = callLog.begin(
        CallEntry{direction, side, objectId, depth, opcode, std::move(call), {}, std::string(plugName)});
    if (direction == Direction::ToModule && !callLog.allows(entry)) {
        callLog.finish(entry, "left out");
        activeHost = caller;
        return;
    }
    ++depth;
    std::string outcome = run();
    --depth;
    callLog.finish(entry, std::move(outcome));
    activeHost = caller;
}

} // namespace nwhost

#endif
