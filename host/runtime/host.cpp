// The host: a module library taken in, its properties read, its objects made
// through makeModule, and each record they hand out checked before the host
// uses it; the pin descriptions read once; every object closed at the end.
// Beside its trace, the host notes each fault it sees, with the last call
// logged when it was seen, kept as the module's or as its own.
#include "call_tracing.h"
#include "contract_rules.h"

namespace nwhost {

std::unique_ptr<Host> Host::load(const std::string &path, std::string &error) {
    std::unique_ptr<ModuleLibrary> library = ModuleLibrary::load(path, error);
    if (library == nullptr)
        return nullptr;
    return std::make_unique<Host>(std::move(library));
}

Host::Host(std::unique_ptr<ModuleLibrary> library) : module(std::move(library)) {}

Host::~Host() {
    messages.clear();
    for (auto &object : objects)
        if (object->isOpen())
            object->close();
}

int32_t Host::readProperties(int32_t index, ModuleInfo &info) {
    ModuleProperties props{};
    int32_t result = 0;
    CallEntry call = CallEntry::of(CallKind::ModuleProperties, Direction::ToModule, Side::Audio, index);
    call.index = index;
    traced(nullptr, std::move(call), [&] {
        result = module->getModuleProperties()(index, &props);
        return CallOutcome::of(OutcomeForm::Number, result);
    });
    if (result == 1) {
        info.name = moduleText(props.name);
        info.id = moduleText(props.id);
        info.about = moduleText(props.about);
        info.flags = props.flags;
        info.sdkVersion = props.sdkVersion;
    }
    return result;
}

void *Host::makeModuleRaw(int32_t index, int32_t processType) {
    void *record = nullptr;
    CallEntry call = CallEntry::of(CallKind::MakeModule, Direction::ToModule,
                                   processType == PROCESS_GUI ? Side::Gui : Side::Audio, processType);
    call.index = index;
    call.value = processType;
    traced(nullptr, std::move(call), [&] {
        record = module->makeModule()(index, processType, callback, nullptr);
        return CallOutcome::of(OutcomeForm::Pointer, static_cast<int64_t>(reinterpret_cast<uintptr_t>(record)));
    });
    return record;
}

namespace {

// What is wrong with a record makeModule handed out, or "" when nothing is.
// Both records carry magic, version, context and object, at different places.
template <typename Record>
std::string recordFault(const Record &r, uint32_t magic, const void *context) {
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
    std::unique_ptr<Object> owned(object);
    const Side side = processType == PROCESS_GUI ? Side::Gui : Side::Audio;
    void *record = nullptr;
    traced(owned.get(), CallEntry::of(CallKind::MakeObject, Direction::ToModule, side, processType), [&] {
        record = module->makeModule()(0, processType, callback, owned.get());
        return CallOutcome::of(OutcomeForm::Pointer, static_cast<int64_t>(reinterpret_cast<uintptr_t>(record)));
    });
    if (record == nullptr) {
        violation(std::string("makeModule gave no ") + (side == Side::Gui ? "GUI" : "audio") + " object");
        return nullptr;
    }
    if (!checkRecord(record, side, owned.get()))
        return nullptr;
    registerRecord(*owned, record);
    objects.push_back(std::move(owned));
    return object;
}

GuiObject *Host::createGui() {
    const std::vector<PinInfo> &described = pinDescriptions();
    GuiObject *gui = adopt(new GuiObject(*this, Side::Gui, ++guiCount), PROCESS_GUI);
    if (gui == nullptr)
        return nullptr;
    // Pins that carry user-interface communication are the GUI object's first plugs.
    for (const PinInfo &pin : described) {
        if ((pin.flags & PIN_FLAG_GUI) == 0)
            continue;
        gui->plugList.push_back(Plug{pin.datatype, pin.direction, pin.name, 0, {}, widen(pin.listText)});
    }
    return gui;
}

AudioObject *Host::createAudio() {
    // The pin count an object is given at open comes from these; read them first.
    pinDescriptions();
    auto *audio = adopt(new AudioObject(*this, Side::Audio, ++audioCount), PROCESS_AUDIO);
    if (audio != nullptr)
        audio->processEntry = audio->audioRecord()->process;
    return audio;
}

std::pair<AudioObject *, GuiObject *> Host::createPair() {
    AudioObject *audio = createAudio();
    GuiObject *gui = createGui();
    if (audio != nullptr)
        audio->pairWith(gui);
    return {audio, gui};
}

const std::vector<PinInfo> &Host::pinDescriptions() {
    if (pins)
        return *pins;
    pins.emplace();
    AudioObject *probe = adopt(new AudioObject(*this, Side::Audio, ++audioCount), PROCESS_AUDIO);
    if (probe == nullptr)
        return *pins;
    for (int32_t index = 0; index < pinLimit; ++index) {
        std::optional<PinInfo> pin = probe->pinProperties(index);
        if (!pin)
            break;
        pins->push_back(*pin);
        if (index == pinLimit - 1)
            violation("getPinProperties describes more than " + std::to_string(pinLimit) + " pins");
    }
    probe->close();
    return *pins;
}

// What the host notes beside its trace.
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
