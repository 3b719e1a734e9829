// Long runs: a seeded random walk of host actions, and create/close cycles.
#include "checks.h"

#include <array>
#include <bit>
#include <functional>
#include <random>
#include <string>

#include "check_run.h"

namespace nwhost {

// List texts a plug may be given: plain lists, lists with item values, ranges at both int32 ends,
// and badly formed ones. A list step takes one of these half the time and a random string the
// other half.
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

// Every choice comes from the one mt19937_64 seeded from the options, so a seed and a step number
// given in a finding replay the same steps, as long as the module reports the same plugs and
// answers the same way.
void checkRandomWalk(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    std::mt19937_64 random(run.options.seed);
    // pick(n) is a value in 0..n-1. n must not be 0, which is why the plug cases first check that
    // the module has plugs.
    auto pick = [&](uint64_t n) { return static_cast<size_t>(random() % n); };
    Session s = openSession(run);
    if (s.gui == nullptr)
        return;
    run.takeFindings("setting up");
    std::array<unsigned char, 1024> scratch{};
    const std::string seed = "seed " + std::to_string(run.options.seed);
    for (int step = 0; step < run.options.walkSteps && !run.failed(); ++step) {
        // Each step is chosen and described, announced, and only then taken,
        // so that a step the module does not survive is known.
        std::string action;
        std::function<void()> take;
        const std::vector<Plug> &plugs = s.gui->plugs();
        // Each of the ten outcomes is equally likely, so plug values take 4 steps in 10 and every
        // other kind 1 in 10.
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3: { // a plug value
            if (plugs.empty())
                break;
            const auto plug = static_cast<int32_t>(pick(plugs.size()));
            // One value in three is a full random word; the others come from interestingWords.
            const uint32_t word = pick(3) == 0 ? static_cast<uint32_t>(random())
                                               : interestingWords[pick(std::size(interestingWords))];
            action = s.gui->plugLabel(plug) + " set to " + s.gui->valueText(plug, word);
            // take runs after the switch, so plug and word are copied into the closure, while s,
            // run and scratch are reached by reference.
            take = [&, plug, word] { s.gui->setPlugWord(plug, word); };
            break;
        }
        case 4: { // a list text, well or badly formed
            if (plugs.empty())
                break;
            const auto plug = static_cast<int32_t>(pick(plugs.size()));
            std::u16string list;
            if (pick(2) == 0) {
                list = listTexts[pick(std::size(listTexts))];
            } else {
                // std::size counts the terminating null too, so size - 1 keeps pick among the real
                // characters.
                const char16_t alphabet[] = u"range,=- 0123456789abc\t\xFFFF";
                for (size_t n = pick(24); n > 0; --n)
                    list += alphabet[pick(std::size(alphabet) - 1)];
            }
            action = s.gui->plugLabel(plug) + " given the list \"" + narrow(list) + "\"";
            // The list is copied into the closure because the local ends with this case. The
            // plug-changed report that follows tells the module of the new list.
            take = [&, plug, list] {
                s.gui->setPlugEnumList(plug, list);
                s.gui->dispatch(GUI_OP_PLUG_CHANGED, plug);
            };
            break;
        }
        case 5: { // a text from the audio side
            const char *texts[] = {"O", "Open", "", "o", "xO", "OOOO"};
            const char *text = texts[pick(std::size(texts))];
            action = std::string("audio message \"") + text + "\"";
            take = [&, text] { s.gui->audioMessage(0, 2, text); };
            break;
        }
        case 6: { // any GUI opcode but close, with arguments of every kind
            int32_t opcode = static_cast<int32_t>(pick(16));
            // Closing would end the session's GUI object mid-walk, so GUI_OP_12 is sent in its
            // place.
            if (opcode == GUI_OP_CLOSE)
                opcode = GUI_OP_12;
            // One index in three is any int32; the rest range over the plugs and two indices past
            // the last one.
            const auto index = static_cast<int32_t>(pick(3) == 0 ? random() : pick(plugs.size() + 2));
            const auto value = static_cast<int32_t>(random());
            const float opt = std::bit_cast<float>(interestingWords[pick(std::size(interestingWords))]);
            // A plug-changed report for a plug that does not exist is the host's fault, not the module's.
            if (opcode == GUI_OP_PLUG_CHANGED && (index < 0 || static_cast<size_t>(index) >= plugs.size()))
                break;
            // Every opcode sees the scratch buffer zeroed, whatever an earlier step wrote into it.
            scratch.fill(0);
            action = describeGuiOp(opcode, index, value, scratch.data(), opt);
            take = [&, opcode, index, value, opt] {
                s.gui->dispatch(opcode, index, value, opcode == GUI_OP_AUDIO_MESSAGE ? nullptr : scratch.data(), opt);
            };
            break;
        }
        case 7: { // processing
            const int blocks = static_cast<int>(pick(4));
            action = "processing " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks");
            take = [&, blocks] {
                s.audio->process(blocks);
                // Texts the audio object sent while processing reach the GUI object within the
                // same step.
                run.host->deliverMessages();
            };
            break;
        }
        case 8: { // any audio opcode but open and close
            int32_t opcode = static_cast<int32_t>(pick(16));
            // These opcodes would change the session's audio object's open state or block size, so
            // set-sample-rate takes their place. The index runs from -1 to 2.
            if (opcode == AUDIO_OP_OPEN || opcode == AUDIO_OP_CLOSE || opcode == AUDIO_OP_SET_BLOCK_SIZE)
                opcode = AUDIO_OP_SET_SAMPLE_RATE;
            const auto index = static_cast<int32_t>(pick(4)) - 1;
            const auto value = static_cast<int32_t>(pick(512));
            PinProperties props{};
            action = describeAudioOp(opcode, index, value, &props, 48000.0f);
            take = [&, opcode, index, value] {
                PinProperties room{};
                s.audio->dispatch(opcode, index, value, &room, 48000.0f);
            };
            break;
        }
        default: // initialise again
            action = "initialise again";
            take = [&] { s.gui->initialise(true); };
            break;
        }
        // A case that found nothing to do leaves take empty. The step number still advances, so
        // the numbers in findings can skip.
        if (!take)
            continue;
        const std::string stepText = "step " + std::to_string(step) + " (" + action + ")";
        // The step is announced before it runs, and its findings are collected after, tagged with
        // the seed.
        run.step(stepText);
        take();
        run.takeFindings(seed + ", " + stepText);
    }
    closeSession(s);
    run.takeFindings(seed);
}

// Repeats a full life of each half. The call log is cleared each cycle, so it never holds more
// than one cycle's calls, and findings are tagged with their cycle.
void checkCycles(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // Each cycle is announced before it starts: cycle 0 here, and each later one at the end of the
    // cycle before it, only if that cycle will run.
    run.step("cycle 0");
    for (int i = 0; i < run.options.cycles && !run.failed(); ++i) {
        // A null object, whose violation the host has already noted, only skips that half.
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
        if (i + 1 < run.options.cycles)
            run.step("cycle " + std::to_string(i + 1));
    }
}

} // namespace nwhost
