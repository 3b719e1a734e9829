// Reads the input as a sequence of host actions and plays them against one of
// the three modules in the headless host: plug values, list texts, plug-changed
// reports, audio messages, opcodes, open/process/close, and a host that
// misbehaves in the ways a module must survive. Any breach of the contract the
// host notes, and any fault the sanitizers see, is a finding.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host.h"

namespace {

const char *const modulePaths[] = {BOOL_TO_FLOAT_MODULE, FLOAT_DIVIDE_MODULE, INT_TO_LIST_MODULE};

// Takes bytes from the front of the input; zeros once it is used up.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data(data), size(size) {}
    bool empty() const { return position >= size; }
    uint8_t byte() { return position < size ? data[position++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | byte();
        return w;
    }
    std::u16string text16(size_t limit) {
        std::u16string text;
        for (size_t n = byte() % (limit + 1); n > 0 && !empty(); --n)
            text += static_cast<char16_t>(byte() | byte() << 8);
        return text;
    }
    std::string text8(size_t limit) {
        std::string text;
        for (size_t n = byte() % (limit + 1); n > 0 && !empty(); --n)
            text += static_cast<char>(byte() | 1); // no null inside: it ends the text anyway
        return text;
    }

private:
    const uint8_t *data;
    size_t size;
    size_t position = 0;
};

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

void play(nwhost::Host &host, Input &in) {
    auto [audio, gui] = host.createPair();
    if (audio == nullptr || gui == nullptr)
        return;
    gui->initialise();
    audio->open();
    host.deliverMessages();
    std::array<unsigned char, 256> scratch{};

    for (int step = 0; step < 200 && !in.empty() && gui->isOpen(); ++step) {
        const size_t plugs = gui->plugs().size();
        const auto anyPlug = [&] { return static_cast<int32_t>(plugs == 0 ? 0 : in.byte() % plugs); };
        switch (in.byte() % 12) {
        case 0:
        case 1:
            if (plugs > 0)
                gui->setPlugWord(anyPlug(), in.word());
            break;
        case 2:
            if (plugs > 0) {
                const int32_t plug = anyPlug();
                gui->setPlugEnumList(plug, in.text16(40));
                gui->dispatch(GUI_OP_PLUG_CHANGED, plug);
            }
            break;
        case 3: // a report for any plug index, existing or not
            gui->dispatch(GUI_OP_PLUG_CHANGED, static_cast<int32_t>(in.word()));
            break;
        case 4: {
            const std::string text = in.text8(8);
            gui->audioMessage(static_cast<int32_t>(in.word()), static_cast<int32_t>(in.word()), text);
            break;
        }
        case 5: { // any GUI opcode but close
            const auto opcode = static_cast<int32_t>(in.byte() % 16);
            const auto index = static_cast<int32_t>(in.word());
            const auto value = static_cast<int32_t>(in.word());
            const float opt = std::bit_cast<float>(in.word());
            if (opcode == GUI_OP_CLOSE || opcode == GUI_OP_AUDIO_MESSAGE)
                break;
            scratch.fill(0);
            gui->dispatch(opcode, index, value, scratch.data(), opt);
            break;
        }
        case 6: { // any audio opcode but close
            const auto opcode = static_cast<int32_t>(in.byte() % 16);
            PinProperties props{};
            if (opcode == AUDIO_OP_CLOSE)
                break;
            const int32_t value = opcode == AUDIO_OP_SET_BLOCK_SIZE ? 1 + in.byte() % 64 : static_cast<int32_t>(in.word());
            audio->dispatch(opcode, static_cast<int32_t>(in.byte()) - 1, value, &props, std::bit_cast<float>(in.word()));
            break;
        }
        case 7:
            audio->process(in.byte() % 4);
            host.deliverMessages();
            break;
        case 8: { // the host misbehaves
            const intptr_t counts[] = {0, -1, 1, 2, 5, INT32_MAX, INT32_MIN};
            const uint8_t what = in.byte();
            host.quirks.enumListCount = what % 8 == 7 ? std::nullopt : std::optional<intptr_t>(counts[what % 8 % 7]);
            host.quirks.enumListUnterminated = (what & 0x10) != 0;
            host.quirks.getValueWritesNothing = (what & 0x20) != 0;
            break;
        }
        case 9:
            host.reportModuleWrites = (in.byte() & 1) != 0;
            break;
        case 10:
            gui->initialise((in.byte() & 1) != 0);
            break;
        default: // a fresh GUI object, paired with the same audio object
            gui->close();
            gui = host.createGui();
            if (gui == nullptr)
                return;
            audio->pairWith(gui);
            gui->initialise();
            break;
        }
        host.log().clear();
    }
    if (gui->isOpen())
        gui->close();
    audio->close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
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
