// A headless host: loads one module library and drives its objects as the
// real host does, answering their requests, logging every call in both
// directions, and noting every breach of the module contract it sees.
#ifndef NWHOST_HOST_H
#define NWHOST_HOST_H

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_records.h"
#include "call_log.h"
#include "dispatcher_opcodes.h"
#include "host_opcodes.h"
#include "module_library.h"
#include "module_records.h"
#include "pin_properties.h"

namespace nwhost {

class Host;

// Ways the host can misbehave on purpose, to see how a module copes.
struct HostQuirks {
    // What the first GUI_HOST_GET_ENUM_LIST answers instead of the list's length.
    std::optional<intptr_t> enumListCount;
    // The second GUI_HOST_GET_ENUM_LIST fills all the characters it was given
    // room for, leaving no room for the null when the list is that long.
    bool enumListUnterminated = false;
    // GUI_HOST_GET_VALUE leaves the module's word as it was.
    bool getValueWritesNothing = false;
};

// What getModuleProperties wrote, copied out of the module.
struct ModuleInfo {
    std::string name;
    std::string id;
    std::string about;
    int32_t flags = 0;
    int32_t sdkVersion = 0;
};

// A pin description, copied out of the module's record.
struct PinInfo {
    int32_t direction = 0;
    int32_t datatype = 0;
    std::string name;
    std::string listText; // datatypeExtra
    int32_t flags = 0;
    bool hasValuePtr = false;
};

// A plug of a GUI object as the host keeps it.
struct Plug {
    int32_t datatype = 0;
    int32_t direction = 0;
    std::string name;
    uint32_t word = 0; // the value, whatever the datatype
    std::string text;
    std::u16string enumList;
};

// Common to both halves: the record the module handed out and its identity.
class HostedObject {
public:
    HostedObject(const HostedObject &) = delete;
    HostedObject &operator=(const HostedObject &) = delete;
    virtual ~HostedObject() = default;

    int id() const noexcept { return objectId; }
    Side side() const noexcept { return objectSide; }
    bool isOpen() const noexcept { return record != nullptr; }
    void *recordAddress() const noexcept { return record; }

protected:
    HostedObject(Host &owner, Side side, int id) : host(owner), objectSide(side), objectId(id) {}

    Host &host;
    Side objectSide;
    int objectId;
    void *record = nullptr; // null once closed
    friend class Host;
};

class GuiObject : public HostedObject {
public:
    // Any opcode, as the host sends it.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void *ptr = nullptr,
                      float opt = 0.0f);
    void initialise(bool again = false) { dispatch(GUI_OP_INITIALISE, again ? 1 : 0); }
    void audioMessage(int32_t value, int32_t index, const std::string &text);
    // Closes the object; it answers 1 and is gone.
    intptr_t close();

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

private:
    using HostedObject::HostedObject;
    intptr_t answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt,
                    std::string &outcome);
    Plug *plugAt(int32_t plug, const char *request);
    void reportChange(int32_t plug);

    std::vector<Plug> plugList;
    friend class Host;
};

class AudioObject : public HostedObject {
public:
    intptr_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void *ptr = nullptr,
                      float opt = 0.0f);
    void open() { dispatch(AUDIO_OP_OPEN); }
    intptr_t close();
    void setSampleRate(float rate) { dispatch(AUDIO_OP_SET_SAMPLE_RATE, 0, 0, nullptr, rate); }
    void setBlockSize(int32_t size) { dispatch(AUDIO_OP_SET_BLOCK_SIZE, 0, size); }
    // Asks for one pin description; nullopt when the module answers 0.
    std::optional<PinInfo> pinProperties(int32_t index);
    // Runs the current process routine `blocks` times, delivering queued events
    // before each block and advancing the clock by the block size after it.
    void process(int blocks = 1);
    void deliverEvents();
    // Hands the object an event through the record's event entry, as the host
    // delivers the ones it queued.
    void sendEvent(AudioEvent event);

    // What HOST_PIN_COUNT answers; by default the number of pins the module describes.
    void setPinCount(int32_t count) { pinCountAnswer = count; }
    int32_t pinCount() const;
    void pairWith(GuiObject *gui) noexcept { pairedGui = gui; }
    GuiObject *paired() const noexcept { return pairedGui; }

    int idleCount() const noexcept { return idles; }
    int64_t clock() const noexcept { return sampleClock; }
    size_t pendingEvents() const noexcept { return events.size(); }
    // The buffer lent for pin `position`, or null if none was asked for.
    const float *pinBuffer(int32_t position) const;
    int32_t blockSize() const noexcept { return blockLength; }

private:
    using HostedObject::HostedObject;
    intptr_t answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt,
                    std::string &outcome);
    AudioHostRecord *audioRecord() const noexcept { return static_cast<AudioHostRecord *>(record); }

    GuiObject *pairedGui = nullptr;
    std::optional<int32_t> pinCountAnswer;
    ProcessEntry processEntry = nullptr;
    std::deque<AudioEvent> events;
    std::vector<std::vector<float>> buffers;
    int32_t blockLength = 1024;
    int64_t sampleClock = 0;
    int idles = 0;
    friend class Host;
};

class Host {
public:
    // Loads a module library; null with the reason in `error` when it cannot.
    static std::unique_ptr<Host> load(const std::string &path, std::string &error);
    explicit Host(std::unique_ptr<ModuleLibrary> library);
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;
    // Closes every object still open, then unloads the library.
    ~Host();

    const ModuleLibrary &library() const noexcept { return *module; }

    // getModuleProperties(index): the answer, and the texts when it answered 1.
    int32_t readProperties(int32_t index, ModuleInfo &info);

    // makeModule(0, PROCESS_GUI / PROCESS_AUDIO). Null when the module gives no
    // object or a record that breaks the contract (noted as a violation).
    GuiObject *createGui();
    AudioObject *createAudio();
    // An audio object and a GUI object of the module, paired so that the audio
    // object's texts reach the GUI object.
    std::pair<AudioObject *, GuiObject *> createPair();
    // makeModule with any arguments; the raw result.
    void *makeModuleRaw(int32_t index, int32_t processType);

    // The module's pin descriptions, read once through a short-lived audio object.
    const std::vector<PinInfo> &pinDescriptions();

    // Delivers the texts audio objects sent since the last call to their paired
    // GUI objects, in the order sent, as GUI_OP_AUDIO_MESSAGE.
    void deliverMessages();
    size_t pendingMessages() const noexcept { return messages.size(); }

    CallLog &log() noexcept { return callLog; }
    // Breaches of the contract seen so far, each one readable line.
    const std::vector<std::string> &violations() const noexcept { return problems; }
    // For each violation, the last call logged when it was seen, as a trace shows it.
    const std::vector<std::string> &violationCalls() const noexcept { return problemCalls; }
    void clearViolations() noexcept {
        problems.clear();
        problemCalls.clear();
    }

    // Whether a module's own plug writes are reported back to it at once, nested
    // inside the write, as the real host may do.
    bool reportModuleWrites = true;
    // How many plug-changed reports may be nested before the chain counts as endless.
    int reportDepthLimit = 32;
    HostQuirks quirks;

private:
    friend class GuiObject;
    friend class AudioObject;
    struct Message {
        AudioObject *from;
        int32_t index;
        int32_t value;
        std::string text;
    };

    static intptr_t NW_CDECL callback(void *record, int32_t opcode, int32_t index, int32_t value,
                                      void *ptr, float opt);
    void violation(const std::string &what);
    size_t logBegin(Direction direction, const HostedObject *object, Side side, int32_t opcode,
                    std::string call);
    void logFinish(size_t entry, std::string outcome);
    bool checkRecord(void *record, Side side, const void *context);
    template <typename Object> Object *adopt(Object *object, int32_t processType);

    std::unique_ptr<ModuleLibrary> module;
    std::vector<std::unique_ptr<HostedObject>> objects;
    std::optional<std::vector<PinInfo>> pins;
    std::deque<Message> messages;
    CallLog callLog;
    std::vector<std::string> problems;
    std::vector<std::string> problemCalls;
    int depth = 0;
    int reportDepth = 0;
    int guiCount = 0;   // objects are numbered per side: gui#1, audio#1, ...
    int audioCount = 0;
};

// Decodes an enumeration list text for display, and encodes one.
std::string narrow(const std::u16string &text);
std::u16string widen(const std::string &text);

} // namespace nwhost

#endif
