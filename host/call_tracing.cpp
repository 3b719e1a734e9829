// What the host notes beside its trace: each fault it sees, with the last call
// logged when it was seen, kept as the module's or as its own.
#include "call_tracing.h"

namespace nwhost {

void Host::note(Findings &findings, const std::string &what) {
    findings.lines.push_back(what);
    findings.lastCalls.push_back(callLog.entries().empty() ? std::string() : callLog.entries().back().describe());
}

void Host::violation(const std::string &what) { note(moduleFaults, what); }

void Host::misuse(const std::string &what) { note(hostFaults, what); }

void Host::warning(const std::string &what) { note(unjudged, what); }

void Host::clearFindings() noexcept {
    moduleFaults = {};
    hostFaults = {};
    unjudged = {};
}

} // namespace nwhost
