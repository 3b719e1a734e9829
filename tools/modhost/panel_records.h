// What the child of `modhost run` sends besides its lines when it plays for
// the browser panel (`modhost serve`, its hidden option --panel): each call as
// a record of its parts, each finding where the host notes it, and the plugs
// after each stage. The panel makes trace text of a call only when it shows it.
#ifndef MODHOST_PANEL_RECORDS_H
#define MODHOST_PANEL_RECORDS_H

#include <cstddef>
#include <vector>

#include "call_log.h"
#include "child_channel.h"
#include "host.h"

namespace modhost {

class PanelRecords {
public:
    PanelRecords(const ChildChannel &channel, const nwhost::Host &host) noexcept : channel(channel), host(host) {}

    // A "call" record: {"answer": false|true, "depth", "side", "object",
    // "toModule", "call", "plug", "outcome"}, the texts printable; then a
    // "finding" record for each finding the host noted since the last one.
    void call(const nwhost::CallEntry &entry, bool answered);
    // A "plugs" record: {"plugs": [{"name", "rawName", "datatype",
    // "direction", "word", "value" (as `run` shows it), "text", "list",
    // "rawList", "items": [[value, text]...], "itemCount"}]}: the texts
    // printable, and raw (bytesAsJson) where the parent reads steps with them;
    // a list's items, and its raw text, only as far as a select shows them.
    void plugs(const std::vector<nwhost::Plug> &plugs);

    // At most this many items of a list are sent; a longer list is shown
    // as a number.
    static constexpr size_t itemsShown = 256;
    // A longer list text is cut to this many bytes.
    static constexpr size_t longestListShown = 4096;

private:
    void findings();

    const ChildChannel &channel;
    const nwhost::Host &host;
    size_t violations = 0;
    size_t misuses = 0;
    size_t warnings = 0;
};

} // namespace modhost

#endif
