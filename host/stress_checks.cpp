// Long runs: a seeded random walk of host actions, and create/close cycles.
#include "checks.h"

#include <array>
#include <bit>
#include <random>
#include <string>

#include "check_run.h"

namespace nwhost {

const char16_t *const listTexts[] = {u"",
                                     u"Off,On",
                                     u"Low=-1, Mid, High=10, Max",
                                     u"range 0,127",
                                     u"range",
                                     u"range -3,3",
                                     u"range -2147483648,-2147483640",
                                     u"range 2147483640,2147483647",
                                     u",,,",
                                     u"=5,x",
                                     u"a=1=2,b=,c=x",
                                     u"Index,Value",
                                     u"range10,1"};

void checkRandomWalk(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    std::mt19937_64 random(run.options.seed);
    auto pick = [&](uint64_t n) { return static_cast<size_t>(random() % n); };
    Session s = openSession(run);
    if (s.gui == nullptr)
        return;
    run.takeFindings("setting up");
    std::array<unsigned char, 1024> scratch{};
    const std::string seed = "seed " + std::to_string(run.options.seed);
    for (int step = 0; step < run.options.walkSteps && !run.failed(); ++step) {
        std::string action;
        const size_t plugs = s.gui->plugs().size();
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3: { // a plug value
            if (plugs == 0)
                break;
            const auto plug = static_cast<int32_t>(pick(plugs));
            const uint32_t word = pick(3) == 0 ? static_cast<uint32_t>(random())
                                               : interestingWords[pick(std::size(interestingWords))];
            action = "plug " + std::to_string(plug) + " set to " + hexWord(word);
            s.gui->setPlugWord(plug, word);
            break;
        }
        case 4: { // a list text, well or badly formed
            if (plugs == 0)
                break;
            const auto plug = static_cast<int32_t>(pick(plugs));
            std::u16string list;
            if (pick(2) == 0) {
                list = listTexts[pick(std::size(listTexts))];
            } else {
                const char16_t alphabet[] = u"range,=- 0123456789abc\t\xFFFF";
                for (size_t n = pick(24); n > 0; --n)
                    list += alphabet[pick(std::size(alphabet) - 1)];
            }
            action = "plug " + std::to_string(plug) + " given the list \"" + narrow(list) + "\"";
            s.gui->setPlugEnumList(plug, list);
            s.gui->dispatch(GUI_OP_PLUG_CHANGED, plug);
            break;
        }
        case 5: { // a text from the audio side
            const char *texts[] = {"O", "Open", "", "o", "xO", "OOOO"};
            const char *text = texts[pick(std::size(texts))];
            action = std::string("audio message \"") + text + "\"";
            s.gui->audioMessage(0, 2, text);
            break;
        }
        case 6: { // any GUI opcode but close, with arguments of every kind
            int32_t opcode = static_cast<int32_t>(pick(16));
            if (opcode == GUI_OP_CLOSE)
                opcode = GUI_OP_12;
            const auto index = static_cast<int32_t>(pick(3) == 0 ? random() : pick(plugs + 2));
            const auto value = static_cast<int32_t>(random());
            const float opt = std::bit_cast<float>(interestingWords[pick(std::size(interestingWords))]);
            scratch.fill(0);
            action = describeGuiOp(opcode, index, value, scratch.data(), opt);
            // A plug-changed report for a plug that does not exist is the host's fault, not the module's.
            if (opcode == GUI_OP_PLUG_CHANGED && (index < 0 || static_cast<size_t>(index) >= plugs))
                break;
            s.gui->dispatch(opcode, index, value, opcode == GUI_OP_AUDIO_MESSAGE ? nullptr : scratch.data(), opt);
            break;
        }
        case 7: // processing
            action = "processing";
            s.audio->process(static_cast<int>(pick(4)));
            run.host->deliverMessages();
            break;
        case 8: { // any audio opcode but open and close
            int32_t opcode = static_cast<int32_t>(pick(16));
            if (opcode == AUDIO_OP_OPEN || opcode == AUDIO_OP_CLOSE || opcode == AUDIO_OP_SET_BLOCK_SIZE)
                opcode = AUDIO_OP_SET_SAMPLE_RATE;
            PinProperties props{};
            action = describeAudioOp(opcode, 0, 0, &props, 48000.0f);
            s.audio->dispatch(opcode, static_cast<int32_t>(pick(4)) - 1, static_cast<int32_t>(pick(512)), &props,
                              48000.0f);
            break;
        }
        default: // initialise again
            action = "initialise again";
            s.gui->initialise(true);
            break;
        }
        if (action.empty())
            continue;
        run.takeFindings(seed + ", step " + std::to_string(step) + " (" + action + ")");
    }
    closeSession(s);
    run.takeFindings(seed);
}

void checkCycles(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    for (int i = 0; i < run.options.cycles && !run.failed(); ++i) {
        if (GuiObject *gui = run.host->createGui()) {
            gui->initialise();
            gui->close();
        }
        if (AudioObject *audio = run.host->createAudio()) {
            audio->open();
            audio->process(1);
            audio->close();
        }
        run.host->deliverMessages();
        run.host->log().clear();
        run.takeFindings("cycle " + std::to_string(i));
    }
}

} // namespace nwhost
