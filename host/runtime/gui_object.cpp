// The GUI half: the host's opcodes sent to it, the user's plug changes reported
// to it, and the host's answers to what it asks about its plugs.
#include <algorithm>
#include <bit>
#include <cstring>

#include "call_tracing.h"
#include "contract_rules.h"

namespace nwhost {

// Builds a byte string of the same length, keeping each UTF-16 unit below 0x80 as that character
// and turning every other unit, surrogate halves included, into '?'; u"Lä" becomes "L?".
std::string narrow(const std::u16string &text) {
    std::string result(text.size(), '?');
    std::transform(text.begin(), text.end(), result.begin(),
                   [](char16_t c) { return c < 0x80 ? static_cast<char>(c) : '?'; });
    return result;
}

// Maps each byte, read as unsigned, to the UTF-16 unit of the same value, so bytes 0x80 to 0xFF
// become U+0080 to U+00FF rather than being decoded as UTF-8; the length never changes.
std::u16string widen(const std::string &text) {
    std::u16string result(text.size(), u'\0');
    std::transform(text.begin(), text.end(), result.begin(),
                   [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
    return result;
}

// A closed object is refused as the host's misuse. Otherwise the opcode goes through the record's
// dispatcher inside host.traced, which logs it with its number; when the log leaves a call out,
// the dispatcher is not run and the result stays 0.
intptr_t GuiObject::dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt) {
    if (!isOpen()) {
        host.misuse("the host tried to use GUI object #" + std::to_string(objectId) + " after closing it");
        return 0;
    }
    auto *guiRecord = static_cast<GuiHostRecord *>(record);
    intptr_t result = 0;
    CallEntry call = CallEntry::opcodeCall(Direction::ToModule, Side::Gui, opcode, index, value, ptr, opt);
    // Only plug-changed reports carry the plug's name, so the trace line shows which plug changed.
    if (opcode == GUI_OP_PLUG_CHANGED)
        call.plugName = plugName(index);
    host.traced(this, std::move(call), [&] {
        result = guiRecord->dispatcher(guiRecord, opcode, index, value, ptr, opt);
        return CallOutcome::of(OutcomeForm::Number, result);
    });
    // The record leaves the registry whatever the module answered, so any later callback naming it
    // is traced as an unknown record.
    if (opcode == GUI_OP_CLOSE) {
        host.forgetRecord(*this);
        if (result != 1)
            host.violation("GUI_OP_CLOSE answered " + std::to_string(result) + ", expected 1");
    }
    return result;
}

intptr_t GuiObject::close() { return dispatch(GUI_OP_CLOSE); }

// Out-of-range or negative plugs give an empty view; the view points into plugList, so adding a
// plug can leave it dangling.
std::string_view GuiObject::plugName(int32_t plug) const noexcept {
    return plug >= 0 && static_cast<size_t>(plug) < plugList.size() ? std::string_view(plugList[static_cast<size_t>(plug)].name)
                                                                     : std::string_view();
}

bool GuiObject::isFloatPlug(int32_t plug) const noexcept {
    return plug >= 0 && static_cast<size_t>(plug) < plugList.size() &&
           plugList[static_cast<size_t>(plug)].datatype == DT_FLOAT;
}

std::string GuiObject::valueText(int32_t plug, uint32_t word) const {
    return isFloatPlug(plug) ? floatWithBits(word) : hexWord(word);
}

// Plug 2 named Input 2 gives `plug 2 "Input 2"`; an unnamed or missing plug gives just "plug 2".
std::string GuiObject::plugLabel(int32_t plug) const {
    const std::string_view name = plugName(plug);
    return "plug " + std::to_string(plug) + (name.empty() ? "" : " " + quoted(std::string(name).c_str()));
}

// The copy supplies the writable char pointer the dispatcher takes, leaving the caller's string
// untouched.
void GuiObject::audioMessage(int32_t value, int32_t index, const std::string &text) {
    std::string copy = text;
    dispatch(GUI_OP_AUDIO_MESSAGE, index, value, copy.data());
}

// Returns the plug or null. The fault text names the request and the plug count, and it is filed
// by who asked.
Plug *GuiObject::plugAt(int32_t plug, const char *request, Asker asker) {
    if (plug >= 0 && static_cast<size_t>(plug) < plugList.size())
        return &plugList[static_cast<size_t>(plug)];
    const std::string fault = std::string(request) + " names plug " + std::to_string(plug) + ", but GUI object #" +
                              std::to_string(objectId) + " has " + std::to_string(plugList.size()) + " plugs";
    if (asker == Asker::Module)
        host.violation(fault);
    else
        host.misuse(fault);
    return nullptr;
}

// The module may answer a report by setting a value, which can report again; the depth counter
// lives on the host, so it bounds such chains across all its GUI objects, and at the limit the
// report is dropped.
void GuiObject::reportChange(int32_t plug) {
    if (host.reportDepth >= host.reportDepthLimit) {
        host.violation("plug-changed reports nested deeper than " + std::to_string(host.reportDepthLimit) +
                       " (" + plugLabel(plug) + " of GUI object #" + std::to_string(objectId) +
                       "): the notification chain does not end");
        return;
    }
    ++host.reportDepth;
    dispatch(GUI_OP_PLUG_CHANGED, plug);
    --host.reportDepth;
}

// Only a changed word is reported; storing the same word sends nothing. Text and list setters
// store without reporting.
void GuiObject::setPlugWord(int32_t plug, uint32_t word) {
    Plug *target = plugAt(plug, "setting a value", Asker::Host);
    if (target == nullptr || target->word == word)
        return;
    target->word = word;
    reportChange(plug);
}

// The exact bits are stored, so 0.0f and -0.0f count as different values.
void GuiObject::setPlugFloat(int32_t plug, float value) { setPlugWord(plug, std::bit_cast<uint32_t>(value)); }

void GuiObject::setPlugText(int32_t plug, const std::string &text) {
    if (Plug *target = plugAt(plug, "setting a text", Asker::Host))
        target->text = text;
}

void GuiObject::setPlugEnumList(int32_t plug, const std::u16string &list) {
    if (Plug *target = plugAt(plug, "setting a list", Asker::Host))
        target->enumList = list;
}

// With duplicate names, the lowest index wins.
int32_t GuiObject::findPlug(const std::string &name) const noexcept {
    for (size_t i = 0; i < plugList.size(); ++i)
        if (plugList[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

// Unlike plugName, an out-of-range plug throws std::out_of_range here.
uint32_t GuiObject::plugWord(int32_t plug) const { return plugList.at(static_cast<size_t>(plug)).word; }

float GuiObject::plugFloat(int32_t plug) const { return std::bit_cast<float>(plugWord(plug)); }

// Called from Host::callback inside traced: the return value goes back to the module, and outcome
// is what the trace shows.
intptr_t GuiObject::answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt,
                           CallOutcome &outcome) {
    switch (opcode) {
    // Faults are noted but the plug is still added, so indices follow the module's calls; with two
    // GUI pins already listed by createGui, the first added plug gets index 2. A null name becomes
    // an empty one.
    case GUI_HOST_ADD_PLUG: {
        if (!knownDatatype(index))
            host.violation("GUI_HOST_ADD_PLUG with unknown datatype " + std::to_string(index));
        if (!knownDirection(value))
            host.violation("GUI_HOST_ADD_PLUG with unknown direction " + std::to_string(value));
        if (ptr == nullptr)
            host.violation("GUI_HOST_ADD_PLUG without a name");
        plugList.push_back(Plug{index, value, moduleText(static_cast<const char *>(ptr)), 0, {}, {}});
        const auto added = static_cast<intptr_t>(plugList.size() - 1);
        outcome = CallOutcome::of(OutcomeForm::AddedPlug, added);
        return added;
    }
    // A missing plug still writes 0, so the module reads a defined word; the quirk leaves the
    // memory untouched instead.
    case GUI_HOST_GET_VALUE: {
        Plug *plug = plugAt(index, "GUI_HOST_GET_VALUE", Asker::Module);
        if (ptr == nullptr) {
            host.violation("GUI_HOST_GET_VALUE without a word to write to");
            return 0;
        }
        if (host.quirks.getValueWritesNothing) {
            outcome = CallOutcome::of(OutcomeForm::NothingWritten);
            return 0;
        }
        const uint32_t word = plug != nullptr ? plug->word : 0;
        std::memcpy(ptr, &word, sizeof word);
        outcome = CallOutcome::of(OutcomeForm::ValueWritten, word, isFloatPlug(index));
        return 0;
    }
    // For a float plug with opt 10.0f the kept word is 0x41200000; for an int plug with value 10
    // it is 0x0000000A. A change is reported only when reportModuleWrites is set.
    case GUI_HOST_SET_VALUE: {
        const uint32_t bits = std::bit_cast<uint32_t>(opt);
        Plug *plug = plugAt(index, "GUI_HOST_SET_VALUE", Asker::Module);
        if (plug == nullptr)
            return 0;
        // A float plug keeps the bits of opt; every other datatype keeps value.
        const uint32_t word = plug->datatype == DT_FLOAT ? bits : static_cast<uint32_t>(value);
        outcome = CallOutcome::of(OutcomeForm::ValueKept, word, plug->datatype == DT_FLOAT);
        if (plug->word != word) {
            plug->word = word;
            if (host.reportModuleWrites)
                reportChange(index);
        }
        return 0;
    }
    // A null text is stored as empty, and a long one is cut at textLimit.
    case GUI_HOST_SET_TEXT: {
        if (Plug *plug = plugAt(index, "GUI_HOST_SET_TEXT", Asker::Module))
            plug->text = moduleText(static_cast<const char *>(ptr));
        return 0;
    }
    // The pointer handed back stays valid until the plug's text changes; a missing plug gets the
    // static empty string, so it is never null. The trace keeps at most carriedLimit bytes.
    case GUI_HOST_GET_TEXT: {
        static const char empty[] = "";
        Plug *plug = plugAt(index, "GUI_HOST_GET_TEXT", Asker::Module);
        outcome = CallOutcome::of(OutcomeForm::Quoted);
        if (plug != nullptr)
            outcome.text.assign(plug->text.c_str(), carriedLength(plug->text.c_str()));
        return reinterpret_cast<intptr_t>(plug != nullptr ? plug->text.c_str() : empty);
    }
    // A null ptr asks for the count needed, the null included. With a buffer of value units, a
    // five-unit list and value 4 copy three units plus a null and return 3; with the quirk, four
    // units are copied and no null is written.
    case GUI_HOST_GET_ENUM_LIST: {
        Plug *plug = plugAt(index, "GUI_HOST_GET_ENUM_LIST", Asker::Module);
        const std::u16string_view list = plug != nullptr ? std::u16string_view(plug->enumList) : std::u16string_view();
        const auto needed = host.quirks.enumListCount.value_or(static_cast<intptr_t>(list.size() + 1));
        if (ptr == nullptr) {
            outcome = CallOutcome::of(OutcomeForm::Number, needed);
            return needed;
        }
        if (value < 1) {
            host.violation("GUI_HOST_GET_ENUM_LIST asks for " + std::to_string(value) + " characters");
            return 0;
        }
        // Never more than the module made room for, the null included (unless
        // told to leave the null out).
        const size_t room = static_cast<size_t>(value) - (host.quirks.enumListUnterminated ? 0 : 1);
        const size_t count = std::min(list.size(), room);
        auto *out = static_cast<char16_t *>(ptr);
        std::memcpy(out, list.data(), count * sizeof(char16_t));
        if (count < static_cast<size_t>(value))
            out[count] = u'\0';
        outcome = CallOutcome::of(OutcomeForm::CharactersWritten, static_cast<int64_t>(count));
        return static_cast<intptr_t>(count);
    }
    // These are accepted and answered 0 without any note.
    case GUI_HOST_18:
    case GUI_HOST_19:
    case GUI_HOST_20:
        return 0;
    // An unknown opcode is noted among the unjudged findings, not as the module's fault.
    default:
        host.warning("the headless host does not know GUI host opcode " + std::to_string(opcode) + " and answered 0");
        return 0;
    }
}

} // namespace nwhost
