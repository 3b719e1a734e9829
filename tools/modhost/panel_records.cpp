/*
 * Turns the host's call entries and plug tables into records on the child channel for the browser
 * panel. Each call record is followed by the findings the host noted since the last send, and each
 * plugs record is preceded by them. Three counters track how many violations, misuses and warnings
 * have gone out, so each finding is sent once, next to the record it came with.
 */
#include "panel_records.h"

#include "enum_list_iterator.h"
#include "plug_values.h"

namespace modhost {

void PanelRecords::call(const nwhost::CallEntry &entry, bool answered) {
    channel.send("call", {{"answer", answered},
                          {"depth", entry.depth},
                          {"side", entry.side == nwhost::Side::Gui ? "gui" : "audio"},
                          {"object", entry.objectId},
                          {"toModule", entry.direction == nwhost::Direction::ToModule},
                          {"call", nwhost::printable(entry.call())},
                          {"plug", entry.plugName.empty() ? "" : nwhost::quoted(entry.plugName.c_str())},
                          {"outcome", nwhost::printable(entry.outcome())}});
    findings();
}

void PanelRecords::findings() {
    // count is the index of the next unsent entry in the host's list; the loop sends the rest and
    // leaves count at the list's size.
    const auto send = [this](const std::vector<std::string> &seen, size_t &count, const char *kind) {
        for (; count < seen.size(); ++count)
            channel.send("finding", {{"kind", kind}, {"text", nwhost::printable(seen[count])}});
    };
    send(host.violations(), violations, "violation");
    send(host.misuses(), misuses, "host misuse");
    send(host.warnings(), warnings, "warning");
}

void PanelRecords::plugs(const std::vector<nwhost::Plug> &plugs) {
    // Findings noted before this snapshot go out ahead of it.
    findings();
    nlohmann::ordered_json shown = nlohmann::ordered_json::array();
    for (const nwhost::Plug &plug : plugs) {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        int32_t count = 0;
        if (!plug.enumList.empty()) {
            nw::EnumListIterator list{std::u16string_view(plug.enumList)};
            count = list.itemCount();
            // The loop may take one item more than itemsShown, which marks the list as too long:
            // with 300 items it stops at 257, listed turns false, and only itemCount, 300, says
            // how many there are.
            for (list.first(); !list.isDone() && items.size() <= itemsShown; list.next())
                items.push_back({list.currentValue(), nwhost::printable(nwhost::narrow(list.current().text))});
        }
        const bool listed = items.size() <= itemsShown;
        shown.push_back({{"name", nwhost::printable(plug.name)},
                         {"rawName", bytesAsJson(plug.name)},
                         {"datatype", plug.datatype},
                         {"direction", plug.direction},
                         {"word", plug.word},
                         {"value", nwhost::printable(nwhost::formatPlugValue(plug))},
                         {"text", nwhost::printable(plug.text)},
                         {"list", nwhost::printable(nwhost::narrow(plug.enumList).substr(0, longestListShown))},
                         {"rawList", listed ? bytesAsJson(nwhost::narrow(plug.enumList)) : ""},
                         {"items", listed ? items : nlohmann::ordered_json::array()},
                         {"itemCount", count}});
    }
    channel.send("plugs", {{"plugs", shown}});
}

} // namespace modhost
