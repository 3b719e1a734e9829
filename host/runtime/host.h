// The host's runtime layer. A headless host: loads one module library and
// drives its objects as the real host does, answering their requests, logging
// every call in both directions, and noting every breach of the module
// contract it sees: the module's violations apart from its own misuse. The
// one header a user of the runtime includes.
//
// The runtime uses the framework's C headers and its list iterator, and
// nothing of the layers above it (host/actions, host/validation): it knows no
// steps, no random actions and no checks.
#ifndef NWHOST_HOST_H
#define NWHOST_HOST_H

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio_object.h"
#include "call_log.h"
#include "gui_object.h"
#include "host_opcodes.h"
#include "module_library.h"
#include "module_records.h"
#include "pin_properties.h"

namespace nwhost {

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

    // Breaches of the contract by the module, each one readable line.
    const std::vector<std::string> &violations() const noexcept { return moduleFaults.lines; }
    // For each violation, the last call logged when it was seen, as a trace shows it.
    const std::vector<std::string> &violationCalls() const noexcept { return moduleFaults.lastCalls; }
    // Faults on the host's own side, none of them the module's: uses of the host
    // that the contract forbids (an object used after it was closed, a plug that
    // does not exist). A request the host could not answer is the module's
    // violation: it asked for what no host can give. Each one readable line.
    const std::vector<std::string> &misuses() const noexcept { return hostFaults.lines; }
    // For each misuse, the last call logged when it was seen.
    const std::vector<std::string> &misuseCalls() const noexcept { return hostFaults.lastCalls; }
    // What this host cannot judge: a request it does not know, which the real
    // host may well answer. Each one readable line.
    const std::vector<std::string> &warnings() const noexcept { return unjudged.lines; }
    // For each warning, the last call logged when it was seen.
    const std::vector<std::string> &warningCalls() const noexcept { return unjudged.lastCalls; }
    // Forgets the violations, misuses and warnings seen so far.
    void clearFindings() noexcept;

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
    struct Findings {
        std::vector<std::string> lines;
        std::vector<std::string> lastCalls;
    };

    // The one entry point of every object's requests.
    static intptr_t NW_CDECL callback(void *record, int32_t opcode, int32_t index, int32_t value,
                                     void *ptr, float opt);
    // A call in either direction, `entry` without its object and depth: logged
    // before `run` runs it, one level deeper, with the outcome `run` returns
    // filled in after. This host is the active one meanwhile.
    template <typename Run> void traced(const HostedObject *object, CallEntry entry, Run &&run);
    void violation(const std::string &what);
    void misuse(const std::string &what);
    void warning(const std::string &what);
    void note(Findings &findings, const std::string &what);

    bool checkRecord(void *record, Side side, const void *context);
    template <typename Object> Object *adopt(Object *object, int32_t processType);
    // The object a record belongs to, for the callback; forgotten when it closes.
    void registerRecord(HostedObject &object, void *record);
    void forgetRecord(HostedObject &object);

    // The host whose call into a module is in progress, to blame a callback that
    // names no record any host knows.
    static Host *activeHost;

    std::unique_ptr<ModuleLibrary> module;
    std::vector<std::unique_ptr<HostedObject>> objects;
    std::optional<std::vector<PinInfo>> pins;
    std::deque<Message> messages;
    CallLog callLog;
    Findings moduleFaults;
    Findings hostFaults;
    Findings unjudged;
    int depth = 0;
    int reportDepth = 0;
    int guiCount = 0;   // objects are numbered per side: gui#1, audio#1, ...
    int audioCount = 0;
};

} // namespace nwhost

#endif
