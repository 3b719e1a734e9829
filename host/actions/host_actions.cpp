/*
 * Holds the rules a well-behaved host keeps, and the Action members built on them. The
 * constructors fill in both the bound operands and their written spellings, so text() writes a
 * step in the spelling that parse and resolve read back. misbehaviour is the check used by parse,
 * resolve and the drawing code's wellBehaved. perform applies an action to a Session's two objects
 * and replaces them in place on recreate. setUpSession first opens the audio object, then
 * initialises the GUI, then delivers messages.
 */
#include "host_actions.h"

#include <array>
#include <utility>
#include <bit>
#include <charconv>
#include <cmath>

#include "action_terms.h"
#include "plug_values.h"

namespace nwhost {

namespace action_terms {

std::string decimal(int32_t number) {
    return std::to_string(number);
}

// The first plug with this name, or -1.
int32_t plugNamed(const std::vector<Plug> &plugs, std::string_view name) noexcept {
    for (size_t i = 0; i < plugs.size(); ++i)
        if (plugs[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

std::string opcodeName(Side side, int32_t opcode) {
    // Opcodes outside 0..namedOpcodes-1 are written as decimals such as 300 or -1, which
    // parseOpcode reads back as numbers.
    if (opcode < 0 || opcode >= namedOpcodes)
        return decimal(opcode);
    return side == Side::Gui ? guiOpName(opcode) : audioOpName(opcode);
}

bool validSampleRate(float rate) noexcept {
    // NaN and the infinities fail isfinite; finite rates from 1 to 1e6 inclusive pass.
    return std::isfinite(rate) && rate >= 1.0f && rate <= 1.0e6f;
}

// Why a well-behaved host would not make this dispatcher call; empty when it would.
std::string misbehaviour(const Action &action, const std::vector<Plug> *plugs) {
    if (action.side == Side::Gui) {
        if (action.opcode == GUI_OP_CLOSE)
            return "a GUI object is closed by 'recreate gui', not by an opcode";
        if (action.opcode == GUI_OP_AUDIO_MESSAGE)
            return "a text from the audio side is sent by 'message TEXT', not by an opcode";
        // With no plug list, as when called from parse, the range check on a plug-changed index is
        // skipped and left to resolve.
        if (action.opcode == GUI_OP_PLUG_CHANGED && plugs != nullptr &&
            (action.index < 0 || static_cast<size_t>(action.index) >= plugs->size()))
            return "GUI_OP_PLUG_CHANGED names plug " + decimal(action.index) + ", which does not exist";
        return {};
    }
    if (action.opcode == AUDIO_OP_OPEN || action.opcode == AUDIO_OP_CLOSE)
        return "an audio object is opened and closed by 'recreate audio', not by an opcode";
    if (action.opcode == AUDIO_OP_SET_BLOCK_SIZE && (action.value < 1 || action.value > mostBlockSize))
        return "a block size is from 1 to " + decimal(mostBlockSize);
    if (action.opcode == AUDIO_OP_SET_SAMPLE_RATE && !validSampleRate(std::bit_cast<float>(action.optBits)))
        return "a sample rate (OPT) is from 1 to 1e+06";
    return {};
}

} // namespace action_terms

using namespace action_terms;

namespace {

// The plug as a step names it: by its name when that finds it, else by its
// number, with leading zeros if another plug is named that number.
std::string plugSpelling(const std::vector<Plug> &plugs, int32_t plug) {
    // The name is used only if it is non-empty, free of the '=' that parseSetOrList splits on, and
    // belongs to the first plug with that name. Otherwise the number is used, with zeros prefixed
    // while some plug bears that text as its name. Plug 2 repeating plug 0's name, with a plug
    // named "2", is written "02", which resolve finds by number.
    const std::string &name = plugs[static_cast<size_t>(plug)].name;
    if (!name.empty() && name.find('=') == std::string::npos && plugNamed(plugs, name) == plug)
        return name;
    std::string number = decimal(plug);
    while (plugNamed(plugs, number) >= 0)
        number.insert(0, "0");
    return number;
}

} // namespace

void setUpSession(Host &host, const Session &session) {
    session.audio->open();
    session.gui->initialise();
    host.deliverMessages();
}

Action Action::set(const std::vector<Plug> &plugs, int32_t plug, uint32_t word) {
    Action action;
    action.kind = Kind::Set;
    action.plug = plug;
    action.plugText = plugSpelling(plugs, plug);
    action.word = word;
    // The value's spelling comes from the plug's datatype, the text that resolve reads back
    // through parsePlugValue.
    action.valueText = plugValueSpelling(plugs[static_cast<size_t>(plug)], word);
    return action;
}

Action Action::list(const std::vector<Plug> &plugs, int32_t plug, std::string text) {
    Action action;
    action.kind = Kind::List;
    action.plug = plug;
    action.plugText = plugSpelling(plugs, plug);
    action.content = std::move(text);
    return action;
}

Action Action::message(std::string text) {
    Action action;
    action.kind = Kind::Message;
    action.content = std::move(text);
    return action;
}

Action Action::process(int32_t blocks) {
    Action action;
    action.kind = Kind::Process;
    action.blocks = blocks;
    return action;
}

Action Action::event(int32_t type, int32_t int1, int32_t int2) {
    Action action;
    action.kind = Kind::Event;
    action.eventType = type;
    action.int1 = int1;
    action.int2 = int2;
    return action;
}

Action Action::dispatch(Side side, int32_t opcode, int32_t index, int32_t value, uint32_t optBits) {
    Action action;
    action.kind = Kind::Opcode;
    action.side = side;
    action.opcode = opcode;
    action.index = index;
    action.value = value;
    action.optBits = optBits;
    return action;
}

Action Action::recreate(Side side) {
    Action action;
    action.kind = Kind::Recreate;
    action.side = side;
    return action;
}

std::string Action::text() const {
    // The side name is worked out for every kind but used only by opcode and recreate.
    const char *const sideName = side == Side::Gui ? "gui" : "audio";
    switch (kind) {
    case Kind::Set:
        return "set " + plugText + "=" + valueText;
    case Kind::List:
        return "list " + plugText + "=" + content;
    case Kind::Message:
        return "message " + content;
    case Kind::Process:
        return "process " + decimal(blocks);
    case Kind::Event: {
        // Trailing zeros are left out: they are what a shorter step means.
        std::string text = "event " + decimal(eventType);
        if (int1 != 0 || int2 != 0)
            text += " " + decimal(int1);
        if (int2 != 0)
            text += " " + decimal(int2);
        return text;
    }
    case Kind::Opcode: {
        std::string text = std::string("opcode ") + sideName + " " + opcodeName(side, opcode);
        // Operands are shown up to the last non-zero one, since parse fills missing ones with 0:
        // index 0, value 5, optBits 0 gives "opcode gui NAME 0 5".
        const int shown = optBits != 0 ? 3 : value != 0 ? 2 : index != 0 ? 1 : 0;
        if (shown >= 1)
            text += " " + decimal(index);
        if (shown >= 2)
            text += " " + decimal(value);
        if (shown >= 3)
            text += " " + floatSpelling(optBits);
        return text;
    }
    case Kind::Recreate:
        return std::string("recreate ") + sideName;
    }
    // Reached only when kind holds a value outside the enum.
    return {};
}

bool Action::perform(Host &host, Session &session) const {
    GuiObject *&gui = session.gui;
    AudioObject *&audio = session.audio;
    // If either pointer is null, as a failed recreate leaves it, nothing is done to the other
    // object.
    if (gui == nullptr || audio == nullptr)
        return false;
    switch (kind) {
    case Kind::Set:
        gui->setPlugWord(plug, word);
        break;
    case Kind::List:
        // The widened list text is followed by a plug-changed dispatch on the same plug.
        gui->setPlugEnumList(plug, widen(content));
        gui->dispatch(GUI_OP_PLUG_CHANGED, plug);
        break;
    case Kind::Message:
        gui->audioMessage(0, 2, content);
        break;
    case Kind::Process:
        audio->process(blocks);
        // Texts the audio object sent during the blocks are delivered here, before the next
        // action.
        host.deliverMessages();
        break;
    case Kind::Event:
        audio->sendEvent(AudioEvent{0, eventType, int1, int2, 0, 0});
        break;
    case Kind::Opcode: {
        const float opt = std::bit_cast<float>(optBits);
        if (side == Side::Gui) {
            // The GUI dispatch gets a zeroed 1024-byte buffer as its pointer, the audio dispatch a
            // zeroed PinProperties; both live only for the call.
            std::array<unsigned char, 1024> scratch{};
            gui->dispatch(opcode, index, value, scratch.data(), opt);
        } else {
            PinProperties room{};
            audio->dispatch(opcode, index, value, &room, opt);
        }
        break;
    }
    case Kind::Recreate:
        if (side == Side::Gui) {
            // gui and audio are references into the session, so each new pointer replaces the old
            // one there. On a failed create the null stays in the session, and any later perform
            // returns false.
            gui->close();
            gui = host.createGui();
            audio->pairWith(gui);
            if (gui == nullptr)
                return false;
            gui->initialise();
        } else {
            audio->close();
            audio = host.createAudio();
            if (audio == nullptr)
                return false;
            // The new audio object is paired with the current GUI object before it is opened.
            audio->pairWith(gui);
            audio->open();
        }
        host.deliverMessages();
        break;
    }
    return true;
}

} // namespace nwhost
