// What the host keeps of every object a module made, either half: the record
// the module handed out, which half it is, and the number the host gave it.
#ifndef NWHOST_HOSTED_OBJECT_H
#define NWHOST_HOSTED_OBJECT_H

#include <cstdint>
#include <string>

#include "call_log.h"

namespace nwhost {

class Host;

class HostedObject {
public:
    HostedObject(const HostedObject &) = delete;
    HostedObject &operator=(const HostedObject &) = delete;
    virtual ~HostedObject() = default;

    int id() const noexcept { return objectId; }
    Side side() const noexcept { return objectSide; }
    bool isOpen() const noexcept { return record != nullptr; }
    void *recordAddress() const noexcept { return record; }
    // Sends the close opcode; the object answers 1 and is gone.
    virtual intptr_t close() = 0;

protected:
    HostedObject(Host &owner, Side side, int id) : host(owner), objectSide(side), objectId(id) {}
    // The host's answer to one request of the object; `outcome` says for the log what it gave.
    virtual intptr_t answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt,
                            CallOutcome &outcome) = 0;

    Host &host;
    Side objectSide;
    int objectId;
    void *record = nullptr; // null once closed
    friend class Host;
};

} // namespace nwhost

#endif
