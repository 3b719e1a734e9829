// How the host traces a call, in either direction: the log entry begun before
// the call, the nesting depth one deeper while it runs, the outcome filled in
// after, all of them records: no text is made here. For the host's own sources.
#ifndef NWHOST_CALL_TRACING_H
#define NWHOST_CALL_TRACING_H

#include <utility>

#include "host.h"

namespace nwhost {

template <typename Run> void Host::traced(const HostedObject *object, CallEntry entry, Run &&run) {
    Host *const caller = std::exchange(activeHost, this);
    entry.objectId = object != nullptr ? object->id() : 0;
    entry.depth = depth;
    const Direction direction = entry.direction;
    const size_t position = callLog.begin(std::move(entry));
    if (direction == Direction::ToModule && !callLog.allows(position)) {
        callLog.finish(position, CallOutcome::of(OutcomeForm::LeftOut));
        activeHost = caller;
        return;
    }
    ++depth;
    CallOutcome outcome = run();
    --depth;
    callLog.finish(position, std::move(outcome));
    activeHost = caller;
}

} // namespace nwhost

#endif
