// The host's actions layer, on the runtime (host/runtime) and nothing above
// it. The actions a host takes on a module's pair of objects: one vocabulary for
// the validator's random walk, the fuzz target and `modhost run`. Each action
// is written as a step of `modhost run` and read back from that text, chosen
// at random or from bytes, and performed on a session. Every action stays
// within what a well-behaved host may do: a host that misbehaves on purpose
// is HostQuirks' business, not this vocabulary's.
#ifndef NWHOST_HOST_ACTIONS_H
#define NWHOST_HOST_ACTIONS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "value_draws.h"

namespace nwhost {

// A GUI object paired with an audio object of the same module.
struct Session {
    AudioObject *audio = nullptr;
    GuiObject *gui = nullptr;
};

// Sets up a pair as the host does before the user acts: opens the audio
// object, initialises the GUI object, delivers the audio object's texts.
void setUpSession(Host &host, const Session &session);

// Takes bytes from the front of a fuzzer's input; zeros once it is used up.
class ActionBytes {
public:
    ActionBytes(const uint8_t *data, size_t size) noexcept : data(data), size(size) {}
    bool empty() const noexcept { return position >= size; }
    uint8_t byte() noexcept { return position < size ? data[position++] : 0; }
    uint32_t word() noexcept;
    // Up to `limit` bytes, none of them null.
    std::string text(size_t limit);

private:
    const uint8_t *data;
    size_t size;
    size_t position = 0;
};


struct Action {
    enum class Kind {
        Set,     // set PLUG=VALUE: the user changes a plug, reported if it differs
        List,    // list PLUG=TEXT: a plug is given a list text, and reported
        Message, // message TEXT: a text from the audio side reaches the GUI object
        Process, // process N: N blocks, queued events first, texts delivered after
        Event,   // event TYPE [INT1 [INT2]]: an event handed to the audio object, its
                 // ptr 0: a callback event names no routine, as the module handed none over
        Opcode,  // opcode gui|audio OPCODE [INDEX [VALUE [OPT]]]: a dispatcher call
        Recreate // recreate gui|audio: the object closed, a new one made and set up
    };

    Kind kind = Kind::Process;
    Side side = Side::Gui; // Opcode, Recreate
    int32_t plug = 0;      // Set, List: the plug's index
    std::string plugText;  // Set, List: the plug as written, its name or its number
    uint32_t word = 0;     // Set: the value
    std::string valueText; // Set: the value as written
    std::string content;   // List, Message: the text, one byte a character
    int32_t blocks = 1;    // Process
    int32_t eventType = 0; // Event
    int32_t int1 = 0;      // Event
    int32_t int2 = 0;      // Event
    int32_t opcode = 0;    // Opcode
    int32_t index = 0;     // Opcode
    int32_t value = 0;     // Opcode
    uint32_t optBits = 0;  // Opcode: opt's bits

    bool operator==(const Action &) const = default;

    static constexpr int32_t mostBlocks = 1000000;

    // The action as a step of `modhost run`: "set Gain=0.5", "opcode audio 6 1".
    std::string text() const;

    // Reads a step, once: a plug and a value stay as written (plugText,
    // valueText) until resolve() finds them among a GUI object's plugs.
    // Nullopt with the reason in `error` when the text is no action, or no
    // action a well-behaved host takes.
    static std::optional<Action> parse(std::string_view text, std::string &error);
    // Binds the action to a GUI object with these plugs: a Set's or a List's
    // plug found by name or number, a Set's value read for its datatype, an
    // Opcode's plug index checked. False with the reason in `error`.
    bool resolve(const std::vector<Plug> &plugs, std::string &error);
    // Whether a step begins with this word.
    static bool isKeyword(std::string_view word) noexcept;

    // An action chosen at random, for a GUI object with these plugs, its
    // values drawn by `values`.
    static Action random(std::mt19937_64 &random, const std::vector<Plug> &plugs,
                         const ValueDraws &values = ValueDraws());
    // An action read from a fuzzer's bytes, for a GUI object with these plugs.
    static Action fromBytes(ActionBytes &bytes, const std::vector<Plug> &plugs);

    // Each action made with its operands written as `text` writes them.
    static Action set(const std::vector<Plug> &plugs, int32_t plug, uint32_t word);
    static Action list(const std::vector<Plug> &plugs, int32_t plug, std::string text);
    static Action message(std::string text);
    static Action process(int32_t blocks);
    static Action event(int32_t type, int32_t int1 = 0, int32_t int2 = 0);
    static Action dispatch(Side side, int32_t opcode, int32_t index = 0, int32_t value = 0,
                           uint32_t optBits = 0);
    static Action recreate(Side side);

    // Performs the action on the session's objects. False when the session
    // cannot go on: an object could not be made again (its pointer is null then).
    bool perform(Host &host, Session &session) const;
};

} // namespace nwhost

#endif
