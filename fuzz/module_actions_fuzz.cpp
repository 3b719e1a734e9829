// Reads the input as a sequence of host actions (host_actions.h: plug values,
// list texts, audio messages, events, opcodes, processing, objects closed and
// made again) and plays them against one of the three modules in the headless
// host, with a host that misbehaves in the ways a module must survive. Any
// breach of the contract the host notes, and any fault the sanitizers see, is
// a finding.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>

#include "host_actions.h"

namespace {

const char *const modulePaths[] = {BOOL_TO_FLOAT_MODULE, FLOAT_DIVIDE_MODULE, INT_TO_LIST_MODULE};

// Keeps each library loaded between inputs, so each input loads it cheaply.
nwhost::Host &keeper(size_t module) {
    static std::array<std::unique_ptr<nwhost::Host>, 3> hosts;
    if (!hosts[module]) {
        std::string error;
        hosts[module] = nwhost::Host::load(modulePaths[module], error);
        if (!hosts[module]) {
            std::fprintf(stderr, "cannot load %s: %s\n", modulePaths[module], error.c_str());
            __builtin_trap();
        }
    }
    return *hosts[module];
}

// The host misbehaves on purpose, as `what` says, until it is told otherwise.
void misbehave(nwhost::Host &host, uint8_t what) {
    const intptr_t counts[] = {0, -1, 1, 2, 5, INT32_MAX, INT32_MIN};
    host.quirks.enumListCount = what % 8 == 7 ? std::nullopt : std::optional<intptr_t>(counts[what % 8 % 7]);
    host.quirks.enumListUnterminated = (what & 0x10) != 0;
    host.quirks.getValueWritesNothing = (what & 0x20) != 0;
    host.reportModuleWrites = (what & 0x40) == 0;
}

void play(nwhost::Host &host, nwhost::ActionBytes &in) {
    nwhost::Session session;
    std::tie(session.audio, session.gui) = host.createPair();
    if (session.audio == nullptr || session.gui == nullptr)
        return;
    nwhost::setUpSession(host, session);
    for (int step = 0; step < 200 && !in.empty(); ++step) {
        // One byte in eight turns the host's quirks on or off; the others take
        // an action of the host's vocabulary.
        if (const uint8_t what = in.byte(); what % 8 == 7)
            misbehave(host, in.byte());
        else if (!nwhost::Action::fromBytes(in, session.gui->plugs()).perform(host, session))
            return;
        host.log().clear();
    }
    if (session.gui->isOpen())
        session.gui->close();
    if (session.audio->isOpen())
        session.audio->close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    nwhost::ActionBytes in(data, size);
    const size_t module = in.byte() % 3;
    keeper(module);
    std::string error;
    std::unique_ptr<nwhost::Host> host = nwhost::Host::load(modulePaths[module], error);
    if (!host)
        __builtin_trap();
    host->reportDepthLimit = 64;
    play(*host, in);
    if (!host->violations().empty()) {
        for (size_t i = 0; i < host->violations().size(); ++i)
            std::fprintf(stderr, "%s: %s [%s]\n", modulePaths[module], host->violations()[i].c_str(),
                         host->violationCalls()[i].c_str());
        __builtin_trap();
    }
    return 0;
}
