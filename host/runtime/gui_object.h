// The GUI half of a module as the host drives it: the plugs the host keeps for
// it, their values and texts, and the requests by which the module reads and
// writes them.
#ifndef NWHOST_GUI_OBJECT_H
#define NWHOST_GUI_OBJECT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dispatcher_opcodes.h"
#include "hosted_object.h"

namespace nwhost {

// A plug of a GUI object as the host keeps it.
struct Plug {
    int32_t datatype = 0;
    int32_t direction = 0;
    std::string name;
    uint32_t word = 0; // the value, whatever the datatype
    std::string text;
    std::u16string enumList;
};

class GuiObject : public HostedObject {
public:
    // Any opcode, as the host sends it.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void *ptr = nullptr,
                      float opt = 0.0f);
    void initialise(bool again = false) { dispatch(GUI_OP_INITIALISE, again ? 1 : 0); }
    void audioMessage(int32_t value, int32_t index, const std::string &text);
    intptr_t close() override;

    // The user changes a plug: the value is stored and, if it differs, reported.
    void setPlugWord(int32_t plug, uint32_t word);
    void setPlugInt(int32_t plug, int32_t value) { setPlugWord(plug, static_cast<uint32_t>(value)); }
    void setPlugFloat(int32_t plug, float value);
    void setPlugText(int32_t plug, const std::string &text);
    void setPlugEnumList(int32_t plug, const std::u16string &list);

    const std::vector<Plug> &plugs() const noexcept { return plugList; }
    // The plug with this name (the first one), or -1.
    int32_t findPlug(const std::string &name) const noexcept;
    uint32_t plugWord(int32_t plug) const;
    float plugFloat(int32_t plug) const;
    // The name the module gave a plug; empty for a plug that does not exist.
    std::string_view plugName(int32_t plug) const noexcept;
    // A plug as the host names it in what it prints: `plug 2 "Input 2"`.
    std::string plugLabel(int32_t plug) const;
    // A value of a plug as the host prints it: a float plug's as a number
    // beside its bits ("1.5 (0x3FC00000)"), any other as its word.
    std::string valueText(int32_t plug, uint32_t word) const;
    // Whether the plug exists and holds a float.
    bool isFloatPlug(int32_t plug) const noexcept;

private:
    using HostedObject::HostedObject;
    // Whose request names the plug: a module's is a violation when the plug does
    // not exist, the host's own is a misuse.
    enum class Asker { Module, Host };
    intptr_t answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt,
                    CallOutcome &outcome) override;
    Plug *plugAt(int32_t plug, const char *request, Asker asker);
    void reportChange(int32_t plug);

    std::vector<Plug> plugList;
    friend class Host;
};

// Decodes an enumeration list text for display, and encodes one.
std::string narrow(const std::u16string &text);
std::u16string widen(const std::string &text);

} // namespace nwhost

#endif
