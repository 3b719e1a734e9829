/*
 * Loads a module library and stands between the host and the module in both directions. Every call
 * into the module goes through a method that logs it, raises the nesting depth and marks this host
 * as active. Every call back arrives at the static callback, which finds its object through a
 * process-wide registry keyed by record and answers on that object's side. Records are registered
 * when adopted and removed when closed, so a callback naming an unregistered record is refused as
 * a violation. Pin descriptions are read once from a probe audio object and cached. Audio objects
 * queue events and texts for their GUI, which are delivered later, in order.
 */
#include "host.h"

#include <bit>
#include <cstring>
#include <unordered_map>

#include "dispatcher_opcodes.h"
#include "host_opcodes.h"

namespace nwhost {

namespace {

// Every record handed out by any Host, so a callback can be traced to its object.
std::unordered_map<const void *, HostedObject *> &registry() {
    // A function-local static, shared by every Host in the process and built on first use.
    static std::unordered_map<const void *, HostedObject *> records;
    return records;
}

// The host whose call into a module is in progress, to blame a callback that
// names no record the host knows.
Host *activeHost = nullptr;

// Restores the previous host on scope exit, so when the module calls the host and that leads to
// another module call, the outer host is active again afterwards. Copying is deleted so each
// restore happens once.
class ActiveHost {
public:
    explicit ActiveHost(Host *host) noexcept : previous(activeHost) { activeHost = host; }
    ~ActiveHost() { activeHost = previous; }
    ActiveHost(const ActiveHost &) = delete;
    ActiveHost &operator=(const ActiveHost &) = delete;

private:
    Host *previous;
};

constexpr size_t textLimit = 4096;

// Stops at textLimit bytes. A text with no null in its first 4096 bytes is cut there, and null
// gives an empty string.
std::string boundedText(const char *text) {
    if (text == nullptr)
        return {};
    size_t length = 0;
    while (length < textLimit && text[length] != '\0')
        ++length;
    return std::string(text, length);
}

bool knownDatatype(int32_t datatype) {
    return datatype == DT_ENUM || datatype == DT_BOOL || datatype == DT_AUDIO ||
           datatype == DT_FLOAT || datatype == DT_INT;
}

} // namespace

std::string narrow(const std::u16string &text) {
    std::string result;
    for (char16_t c : text)
        result += c < 0x80 ? static_cast<char>(c) : '?';
    return result;
}

// Maps each byte to the code unit of the same value, so bytes from 0x80 up do not come back
// through narrow.
std::u16string widen(const std::string &text) {
    std::u16string result;
    for (char c : text)
        result += static_cast<char16_t>(static_cast<unsigned char>(c));
    return result;
}

// ---------------------------------------------------------------- Host

std::unique_ptr<Host> Host::load(const std::string &path, std::string &error) {
    std::unique_ptr<ModuleLibrary> library = ModuleLibrary::load(path, error);
    if (library == nullptr)
        return nullptr;
    return std::make_unique<Host>(std::move(library));
}

Host::Host(std::unique_ptr<ModuleLibrary> library) : module(std::move(library)) {}

Host::~Host() {
    // Pending texts are dropped first. Open objects are then closed in the order they were
    // created, each through its own side's close.
    messages.clear();
    for (auto &object : objects) {
        if (!object->isOpen())
            continue;
        if (object->side() == Side::Gui)
            static_cast<GuiObject &>(*object).close();
        else
            static_cast<AudioObject &>(*object).close();
    }
}

void Host::violation(const std::string &what) {
    // Pairs the fault with the last entry logged, which may be the call still in progress, whose
    // outcome is not yet set.
    problems.push_back(what);
    problemCalls.push_back(callLog.entries().empty() ? std::string() : callLog.entries().back().describe());
}

size_t Host::logBegin(Direction direction, const HostedObject *object, Side side, int32_t opcode,
                      std::string call) {
    CallEntry entry;
    entry.direction = direction;
    entry.side = side;
    entry.objectId = object != nullptr ? object->id() : 0;
    entry.depth = depth;
    entry.opcode = opcode;
    entry.call = std::move(call);
    return callLog.begin(std::move(entry));
}

void Host::logFinish(size_t entry, std::string outcome) { callLog.finish(entry, std::move(outcome)); }

// Copies the module's fields only when it answers 1; on any other answer `info` is left as it was.
// The texts are read with the 4096-byte bound.
int32_t Host::readProperties(int32_t index, ModuleInfo &info) {
    ModuleProperties props{};
    ActiveHost active(this);
    const size_t entry = logBegin(Direction::ToModule, nullptr, Side::Audio, index,
                                  "getModuleProperties index " + std::to_string(index));
    ++depth;
    const int32_t result = module->getModuleProperties()(index, &props);
    --depth;
    logFinish(entry, std::to_string(result));
    if (result == 1) {
        info.name = boundedText(props.name);
        info.id = boundedText(props.id);
        info.about = boundedText(props.about);
        info.flags = props.flags;
        info.sdkVersion = props.sdkVersion;
    }
    return result;
}

// Passes a null host context. The record is neither checked nor registered, so callbacks naming it
// are refused as coming from an unknown record.
void *Host::makeModuleRaw(int32_t index, int32_t processType) {
    ActiveHost active(this);
    const size_t entry = logBegin(Direction::ToModule, nullptr, processType == PROCESS_GUI ? Side::Gui : Side::Audio,
                                  processType,
                                  "makeModule index " + std::to_string(index) + " type " + std::to_string(processType));
    ++depth;
    void *record = module->makeModule()(index, processType, callback, nullptr);
    --depth;
    logFinish(entry, pointerText(record));
    return record;
}

namespace {

// What is wrong with a record makeModule handed out, or "" when nothing is.
// Both records carry magic, version, context and object, at different places.
template <typename Record>
std::string recordFault(const Record &r, uint32_t magic, const void *context) {
    // Checks run in this order and the first fault is the one reported.
    if (r.magic != magic)
        return "has magic " + hexWord(r.magic) + ", expected " + hexWord(magic);
    if (r.version != RECORD_VERSION)
        return "has version " + std::to_string(r.version) + ", expected 1";
    if (r.hostContext != context)
        return "does not carry the host context it was given";
    if (r.object == nullptr)
        return "names no object";
    return {};
}

} // namespace

// A GUI record needs a dispatcher entry only, while an audio record needs dispatcher, process and
// event entries. Any fault becomes one violation naming the side.
bool Host::checkRecord(void *record, Side side, const void *context) {
    std::string fault;
    if (side == Side::Gui) {
        const auto &r = *static_cast<const GuiHostRecord *>(record);
        fault = recordFault(r, GUI_RECORD_MAGIC, context);
        if (fault.empty() && r.dispatcher == nullptr)
            fault = "has no dispatcher entry";
    } else {
        const auto &r = *static_cast<const AudioHostRecord *>(record);
        fault = recordFault(r, AUDIO_RECORD_MAGIC, context);
        if (fault.empty() && (r.dispatcher == nullptr || r.process == nullptr || r.event == nullptr))
            fault = "lacks an entry (dispatcher, process or event)";
    }
    if (fault.empty())
        return true;
    violation(std::string("makeModule: the ") + (side == Side::Gui ? "GUI" : "audio") + " record " + fault);
    return false;
}

template <typename Object> Object *Host::adopt(Object *object, int32_t processType) {
    // Ownership is taken at once, so the object is deleted on every early return. The object's
    // address serves as the host context, and checkRecord expects the record to carry it back. The
    // object is registered only after the record passes. Until then, callbacks naming the record
    // during makeModule are refused.
    std::unique_ptr<Object> owned(object);
    const Side side = processType == PROCESS_GUI ? Side::Gui : Side::Audio;
    ActiveHost active(this);
    const size_t entry = logBegin(Direction::ToModule, owned.get(), side, processType,
                                  std::string("makeModule index 0 type ") +
                                      (side == Side::Gui ? "PROCESS_GUI" : "PROCESS_AUDIO"));
    ++depth;
    void *record = module->makeModule()(0, processType, callback, owned.get());
    --depth;
    logFinish(entry, pointerText(record));
    if (record == nullptr) {
        violation(std::string("makeModule gave no ") + (side == Side::Gui ? "GUI" : "audio") + " object");
        return nullptr;
    }
    if (!checkRecord(record, side, owned.get()))
        return nullptr;
    owned->record = record;
    registry()[record] = owned.get();
    objects.push_back(std::move(owned));
    return object;
}

GuiObject *Host::createGui() {
    const std::vector<PinInfo> &described = pinDescriptions();
    // Pins are read before adopting, because reading them makes and closes a probe audio object of
    // its own.
    GuiObject *gui = adopt(new GuiObject(*this, Side::Gui, ++guiCount), PROCESS_GUI);
    if (gui == nullptr)
        return nullptr;
    // Pins that carry user-interface communication are the GUI object's first plugs.
    for (const PinInfo &pin : described) {
        // Plugs made from pins flagged PIN_FLAG_GUI start with word 0 and no text. They are
        // appended after adopt returns, so any plugs the module adds later follow them.
        if ((pin.flags & PIN_FLAG_GUI) == 0)
            continue;
        gui->plugList.push_back(Plug{pin.datatype, pin.direction, pin.name, 0, {}, widen(pin.listText)});
    }
    return gui;
}

AudioObject *Host::createAudio() {
    // The pin count an object is given at open comes from these; read them first.
    pinDescriptions();
    // On the first call the probe takes an id first. For example, the first audio object made here
    // gets id 2, after probe #1.
    auto *audio = adopt(new AudioObject(*this, Side::Audio, ++audioCount), PROCESS_AUDIO);
    if (audio != nullptr)
        audio->processEntry = audio->audioRecord()->process;
    return audio;
}

std::pair<AudioObject *, GuiObject *> Host::createPair() {
    // The audio half is made first. pairWith runs whenever audio exists, even when the GUI half
    // could not be made and is null.
    AudioObject *audio = createAudio();
    GuiObject *gui = createGui();
    if (audio != nullptr)
        audio->pairWith(gui);
    return {audio, gui};
}

const std::vector<PinInfo> &Host::pinDescriptions() {
    if (pins)
        return *pins;
    // The cache is filled before probing, so a library whose probe fails is cached with no pins
    // and is not probed again.
    pins.emplace();
    AudioObject *probe = adopt(new AudioObject(*this, Side::Audio, ++audioCount), PROCESS_AUDIO);
    if (probe == nullptr)
        return *pins;
    constexpr int32_t limit = 4096;
    // Reads pins until the module answers 0, up to 4096. If the pin at index 4095 exists, a
    // violation is noted and no further pins are read.
    for (int32_t index = 0; index < limit; ++index) {
        std::optional<PinInfo> pin = probe->pinProperties(index);
        if (!pin)
            break;
        pins->push_back(*pin);
        if (index == limit - 1)
            violation("getPinProperties describes more than " + std::to_string(limit) + " pins");
    }
    probe->close();
    return *pins;
}

void Host::deliverMessages() {
    // Each message is taken off the queue before it is dispatched, so messages queued during a
    // dispatch are delivered in this same loop. A message whose audio object has no open paired
    // GUI is dropped.
    while (!messages.empty()) {
        Message message = std::move(messages.front());
        messages.pop_front();
        GuiObject *gui = message.from->paired();
        if (gui != nullptr && gui->isOpen())
            gui->dispatch(GUI_OP_AUDIO_MESSAGE, message.index, message.value, message.text.data());
    }
}

// A callback naming no registered record answers 0. If a host is active it is logged as a refused
// GUI-side call and noted as a violation; with no active host it is not recorded at all. A
// std::exception thrown while answering becomes a violation and the answer is 0.
intptr_t NW_CDECL Host::callback(void *record, int32_t opcode, int32_t index, int32_t value,
                                 void *ptr, float opt) {
    const auto found = registry().find(record);
    if (found == registry().end()) {
        if (activeHost != nullptr) {
            const size_t entry = activeHost->logBegin(Direction::ToHost, nullptr, Side::Gui, opcode,
                                                      "opcode " + std::to_string(opcode) + " from unknown record " +
                                                          pointerText(record));
            activeHost->logFinish(entry, "refused");
            activeHost->violation("host call " + std::to_string(opcode) + " names record " + pointerText(record) +
                                  ", which the host did not hand out (or which is closed)");
        }
        return 0;
    }
    HostedObject *object = found->second;
    Host &host = object->host;
    ActiveHost active(&host);
    std::string outcome;
    const size_t entry = host.logBegin(Direction::ToHost, object, object->side(), opcode,
                                       object->side() == Side::Gui
                                           ? describeGuiHostCall(opcode, index, value, ptr, opt)
                                           : describeAudioHostCall(opcode, index, value, ptr, opt));
    ++host.depth;
    intptr_t result = 0;
    try {
        if (object->side() == Side::Gui)
            result = static_cast<GuiObject *>(object)->answer(opcode, index, value, ptr, opt, outcome);
        else
            result = static_cast<AudioObject *>(object)->answer(opcode, index, value, ptr, opt, outcome);
    } catch (const std::exception &e) {
        host.violation(std::string("the host could not answer: ") + e.what());
    }
    --host.depth;
    host.callLog.finish(entry, std::move(outcome));
    return result;
}

// ---------------------------------------------------------------- GUI objects

intptr_t GuiObject::dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt) {
    // A call on a closed object is noted and not forwarded to the module.
    if (!isOpen()) {
        host.violation("the host tried to use GUI object #" + std::to_string(objectId) + " after closing it");
        return 0;
    }
    const std::string call = describeGuiOp(opcode, index, value, ptr, opt);
    ActiveHost active(&host);
    auto *guiRecord = static_cast<GuiHostRecord *>(record);
    const size_t entry = host.logBegin(Direction::ToModule, this, Side::Gui, opcode, call);
    ++host.depth;
    const intptr_t result = guiRecord->dispatcher(guiRecord, opcode, index, value, ptr, opt);
    --host.depth;
    host.logFinish(entry, std::to_string(result));
    // The record leaves the registry and is cleared whatever the module answers, so later
    // callbacks naming it are refused.
    if (opcode == GUI_OP_CLOSE) {
        registry().erase(record);
        record = nullptr;
        if (result != 1)
            host.violation("GUI_OP_CLOSE answered " + std::to_string(result) + ", expected 1");
    }
    return result;
}

intptr_t GuiObject::close() { return dispatch(GUI_OP_CLOSE); }

void GuiObject::audioMessage(int32_t value, int32_t index, const std::string &text) {
    // The copy gives the module a writable buffer, so its writes never reach the caller's string.
    std::string copy = text;
    dispatch(GUI_OP_AUDIO_MESSAGE, index, value, copy.data());
}

// An out-of-range index is noted with `request` and the plug count, and gives null.
Plug *GuiObject::plugAt(int32_t plug, const char *request) {
    if (plug >= 0 && static_cast<size_t>(plug) < plugList.size())
        return &plugList[static_cast<size_t>(plug)];
    host.violation(std::string(request) + " names plug " + std::to_string(plug) + ", but GUI object #" +
                   std::to_string(objectId) + " has " + std::to_string(plugList.size()) + " plugs");
    return nullptr;
}

void GuiObject::reportChange(int32_t plug) {
    // The depth counter lives on the host and is shared by all its GUI objects. A cycle of
    // plug-changed reports is therefore cut at reportDepthLimit with a violation, not left to
    // recurse without end.
    if (host.reportDepth >= host.reportDepthLimit) {
        host.violation("plug-changed reports nested deeper than " + std::to_string(host.reportDepthLimit) +
                       " (plug " + std::to_string(plug) + " of GUI object #" + std::to_string(objectId) +
                       "): the notification chain does not end");
        return;
    }
    ++host.reportDepth;
    dispatch(GUI_OP_PLUG_CHANGED, plug);
    --host.reportDepth;
}

void GuiObject::setPlugWord(int32_t plug, uint32_t word) {
    Plug *target = plugAt(plug, "setting a value");
    // Setting a plug to the word it already holds dispatches nothing.
    if (target == nullptr || target->word == word)
        return;
    target->word = word;
    reportChange(plug);
}

void GuiObject::setPlugFloat(int32_t plug, float value) { setPlugWord(plug, std::bit_cast<uint32_t>(value)); }

// Texts and lists are stored without any plug-changed report.
void GuiObject::setPlugText(int32_t plug, const std::string &text) {
    if (Plug *target = plugAt(plug, "setting a text"))
        target->text = text;
}

void GuiObject::setPlugEnumList(int32_t plug, const std::u16string &list) {
    if (Plug *target = plugAt(plug, "setting a list"))
        target->enumList = list;
}

// Returns the first plug with that name, or -1 when there is none.
int32_t GuiObject::findPlug(const std::string &name) const noexcept {
    for (size_t i = 0; i < plugList.size(); ++i)
        if (plugList[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

// at() throws std::out_of_range for a bad index; unlike plugAt, this notes no violation.
uint32_t GuiObject::plugWord(int32_t plug) const { return plugList.at(static_cast<size_t>(plug)).word; }

float GuiObject::plugFloat(int32_t plug) const { return std::bit_cast<float>(plugWord(plug)); }

intptr_t GuiObject::answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt,
                           std::string &outcome) {
    switch (opcode) {
    case GUI_HOST_ADD_PLUG: {
        // Faults are noted, but the plug is still added, with an empty name when the pointer is
        // null. The answer is the new plug's index: with 3 plugs it is 3.
        if (!knownDatatype(index))
            host.violation("GUI_HOST_ADD_PLUG with unknown datatype " + std::to_string(index));
        if (value != DIR_IN && value != DIR_OUT)
            host.violation("GUI_HOST_ADD_PLUG with unknown direction " + std::to_string(value));
        if (ptr == nullptr)
            host.violation("GUI_HOST_ADD_PLUG without a name");
        plugList.push_back(Plug{index, value, boundedText(static_cast<const char *>(ptr)), 0, {}, {}});
        const auto added = static_cast<intptr_t>(plugList.size() - 1);
        outcome = "plug " + std::to_string(added);
        return added;
    }
    // The word goes out through ptr, and the return value is always 0. A missing plug writes 0,
    // since plugAt has already noted it. memcpy copies the word bytewise into the caller's buffer.
    case GUI_HOST_GET_VALUE: {
        Plug *plug = plugAt(index, "GUI_HOST_GET_VALUE");
        if (ptr == nullptr) {
            host.violation("GUI_HOST_GET_VALUE without a word to write to");
            return 0;
        }
        if (host.quirks.getValueWritesNothing) {
            outcome = "nothing written";
            return 0;
        }
        const uint32_t word = plug != nullptr ? plug->word : 0;
        std::memcpy(ptr, &word, sizeof word);
        outcome = hexWord(word) + " written";
        return 0;
    }
    case GUI_HOST_SET_VALUE: {
        const uint32_t bits = std::bit_cast<uint32_t>(opt);
        Plug *plug = plugAt(index, "GUI_HOST_SET_VALUE");
        if (plug == nullptr)
            return 0;
        // A float plug keeps the bits of opt; every other datatype keeps value.
        const uint32_t word = plug->datatype == DT_FLOAT ? bits : static_cast<uint32_t>(value);
        outcome = hexWord(word) + " kept";
        if (plug->word != word) {
            plug->word = word;
            if (host.reportModuleWrites)
                reportChange(index);
        }
        return 0;
    }
    case GUI_HOST_SET_TEXT: {
        if (Plug *plug = plugAt(index, "GUI_HOST_SET_TEXT"))
            plug->text = boundedText(static_cast<const char *>(ptr));
        return 0;
    }
    case GUI_HOST_GET_TEXT: {
        static const char empty[] = "";
        Plug *plug = plugAt(index, "GUI_HOST_GET_TEXT");
        outcome = plug != nullptr ? quoted(plug->text.c_str()) : "\"\"";
        // The answer points into the plug's string. It stays valid only until that text is set
        // again or the plug list grows. A missing plug gets a static empty text.
        return reinterpret_cast<intptr_t>(plug != nullptr ? plug->text.c_str() : empty);
    }
    case GUI_HOST_GET_ENUM_LIST: {
        Plug *plug = plugAt(index, "GUI_HOST_GET_ENUM_LIST");
        const std::u16string list = plug != nullptr ? plug->enumList : std::u16string();
        // With a null ptr the module learns how many units to allow, the null included (list size
        // + 1), unless a quirk gives the count.
        const auto needed = host.quirks.enumListCount.value_or(static_cast<intptr_t>(list.size() + 1));
        if (ptr == nullptr) {
            outcome = std::to_string(needed);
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
        outcome = std::to_string(count) + " characters written";
        return static_cast<intptr_t>(count);
    }
    // These three opcodes are accepted and answered with 0.
    case GUI_HOST_18:
    case GUI_HOST_19:
    case GUI_HOST_20:
        return 0;
    default:
        host.violation("unknown GUI host opcode " + std::to_string(opcode));
        return 0;
    }
}

// ---------------------------------------------------------------- audio objects

intptr_t AudioObject::dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt) {
    if (!isOpen()) {
        host.violation("the host tried to use audio object #" + std::to_string(objectId) + " after closing it");
        return 0;
    }
    const std::string call = describeAudioOp(opcode, index, value, ptr, opt);
    // The block size is kept before dispatch, whatever the module answers. It sets the buffer
    // length and how far the clock advances per block.
    if (opcode == AUDIO_OP_SET_BLOCK_SIZE)
        blockLength = value;
    ActiveHost active(&host);
    AudioHostRecord *audio = audioRecord();
    const size_t entry = host.logBegin(Direction::ToModule, this, Side::Audio, opcode, call);
    ++host.depth;
    const intptr_t result = audio->dispatcher(audio, opcode, index, value, ptr, opt);
    --host.depth;
    host.logFinish(entry, opcode == AUDIO_OP_GET_PROCESS_ROUTINE ? pointerText(reinterpret_cast<void *>(result))
                                                                  : std::to_string(result));
    if (opcode == AUDIO_OP_CLOSE) {
        registry().erase(record);
        record = nullptr;
        if (result != 1)
            host.violation("AUDIO_OP_CLOSE answered " + std::to_string(result) + ", expected 1");
    }
    return result;
}

// Pending events and texts are dropped before AUDIO_OP_CLOSE is dispatched.
intptr_t AudioObject::close() {
    // Events for an object that is gone are dropped, and so are its texts.
    events.clear();
    std::erase_if(host.messages, [this](const Host::Message &m) { return m.from == this; });
    return dispatch(AUDIO_OP_CLOSE);
}

std::optional<PinInfo> AudioObject::pinProperties(int32_t index) {
    PinProperties props{};
    // The properties start zeroed, and an answer of 0 means no pin at that index. Of valuePtr,
    // only whether it is non-null is kept.
    if (dispatch(AUDIO_OP_GET_PIN_PROPERTIES, index, 0, &props) == 0)
        return std::nullopt;
    PinInfo pin;
    pin.direction = props.direction;
    pin.datatype = props.datatype;
    pin.name = boundedText(props.name);
    pin.listText = boundedText(props.datatypeExtra);
    pin.flags = props.flags;
    pin.hasValuePtr = props.valuePtr != nullptr;
    return pin;
}

void AudioObject::deliverEvents() {
    // Events are delivered first in, first out. Events added during delivery go out in the same
    // loop, and the loop stops if the object closes.
    while (isOpen() && !events.empty()) {
        const AudioEvent event = events.front();
        events.pop_front();
        sendEvent(event);
    }
}

void AudioObject::sendEvent(AudioEvent event) {
    if (!isOpen())
        return;
    AudioHostRecord *audio = audioRecord();
    ActiveHost active(&host);
    // The module's event entry gets a pointer to this local copy and the record's object; the log
    // uses the event type as its opcode.
    const size_t entry = host.logBegin(Direction::ToModule, this, Side::Audio, event.type,
                                       "event type " + std::to_string(event.type) + " time " +
                                           std::to_string(event.timeStamp) + " int1 " + std::to_string(event.int1) +
                                           " int2 " + std::to_string(event.int2));
    ++host.depth;
    audio->event(audio->object, &event);
    --host.depth;
    host.logFinish(entry, {});
}

int32_t AudioObject::pinCount() const {
    // A set pinCountAnswer overrides the count. Otherwise the described pins are counted, which
    // probes them on first use.
    return pinCountAnswer ? *pinCountAnswer : static_cast<int32_t>(host.pinDescriptions().size());
}

void AudioObject::process(int blocks) {
    // Each block delivers pending events, runs the routine, then advances the clock. For example,
    // from clock c with blockLength 64, three blocks log c, c+64 and c+128 and leave c+192. The
    // loop stops if the object closes or has no routine.
    for (int block = 0; block < blocks && isOpen(); ++block) {
        deliverEvents();
        if (processEntry == nullptr) {
            host.violation("audio object #" + std::to_string(objectId) + " has no process routine");
            return;
        }
        ActiveHost active(&host);
        const size_t entry = host.logBegin(Direction::ToModule, this, Side::Audio, -1,
                                           "process clock " + std::to_string(sampleClock));
        ++host.depth;
        processEntry(audioRecord()->object);
        --host.depth;
        host.logFinish(entry, {});
        sampleClock += blockLength;
    }
}

const float *AudioObject::pinBuffer(int32_t position) const {
    // Gives null for a position never requested through HOST_PIN_BUFFER.
    if (position < 0 || static_cast<size_t>(position) >= buffers.size() || buffers[position].empty())
        return nullptr;
    return buffers[static_cast<size_t>(position)].data();
}

intptr_t AudioObject::answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float,
                             std::string &outcome) {
    switch (opcode) {
    case HOST_PIN_COUNT: {
        const int32_t count = pinCount();
        outcome = std::to_string(count);
        return count;
    }
    case HOST_PIN_BUFFER: {
        // Pins 0 to 4095 are accepted. Each request zeroes the buffer and sizes it to the block
        // length, at least 1 sample: a block length of 0 gives 1.
        if (index < 0 || index >= 4096) {
            host.violation("HOST_PIN_BUFFER for pin " + std::to_string(index));
            return 0;
        }
        if (buffers.size() <= static_cast<size_t>(index))
            buffers.resize(static_cast<size_t>(index) + 1);
        auto &buffer = buffers[static_cast<size_t>(index)];
        buffer.assign(static_cast<size_t>(std::max(blockLength, 1)), 0.0f);
        outcome = "buffer of " + std::to_string(buffer.size()) + " samples";
        return reinterpret_cast<intptr_t>(buffer.data());
    }
    // Both opcodes answer with the clock of the current block.
    case HOST_SAMPLE_CLOCK:
    case HOST_PIN_BLOCK_START:
        outcome = std::to_string(sampleClock);
        return static_cast<intptr_t>(sampleClock);
    case HOST_IDLE:
        ++idles;
        return 0;
    case HOST_SEND_TO_GUI: {
        if (ptr == nullptr) {
            host.violation("HOST_SEND_TO_GUI without a text");
            return 0;
        }
        // Copied now: the text is valid only during this call.
        host.messages.push_back({this, index, value, boundedText(static_cast<const char *>(ptr))});
        return 0;
    }
    // The event is copied bytewise, then waits in the queue until the next deliverEvents, which
    // runs at the start of each process block.
    case HOST_ADD_EVENT: {
        if (ptr == nullptr) {
            host.violation("HOST_ADD_EVENT without an event");
            return 0;
        }
        AudioEvent event;
        std::memcpy(&event, ptr, sizeof event);
        events.push_back(event);
        return 0;
    }
    case HOST_PROCESS_CHANGED:
        // The routine is read again from the record. A null one is stored as is, and process then
        // notes the violation.
        processEntry = audioRecord()->process;
        outcome = processEntry != nullptr ? "routine " + pointerText(reinterpret_cast<void *>(processEntry))
                                          : "no routine";
        return 0;
    // These opcodes are accepted and answered with 0.
    case HOST_PIN_OP_0:
    case HOST_PIN_OP_1:
    case HOST_PIN_OP_4:
        return 0;
    default:
        host.violation("unknown audio host opcode " + std::to_string(opcode));
        return 0;
    }
}

} // namespace nwhost
