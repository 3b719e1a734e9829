/*
 * Runs named conformance checks against a module library. runValidationCheck finds the check by
 * name in a static table and gives it a fresh CheckRun; the check loads the library into a new
 * Host, drives its GUI and audio objects and records failures. The Host notes contract violations
 * and its own misuse during calls. The checks pull those out with takeFindings after each step,
 * tagged with what was being done, and clear them so the next step starts clean. Up to eight
 * failures are listed, with a count of the rest, and result() turns them, or a skip reason, into a
 * CheckResult.
 */
#include "validator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "contract_rules.h"
#include "enum_list_iterator.h"
#include "host.h"

namespace nwhost {

namespace {

// One run of one check: the host it drives and the faults it has seen.
class CheckRun {
public:
    explicit CheckRun(const ValidationOptions &options) : options(options) {}

    // The library, loaded afresh; null (and failed) when it cannot be loaded.
    Host *load() {
        std::string error;
        // Assigning to the unique_ptr destroys any host an earlier load left, so each load gives a
        // fresh instance; on failure the loader's error text becomes the first failure.
        host = Host::load(options.libraryPath, error);
        if (host == nullptr)
            fail(error);
        return host.get();
    }

    // Only the first maxFailures details are kept and later ones are just counted, so 11 failures
    // give 8 lines and a closing "(3 more)" in result().
    void fail(const std::string &detail) {
        if (failures.size() < maxFailures)
            failures.push_back(detail);
        else
            ++unlisted;
    }

    void expect(bool ok, const std::string &detail) {
        if (!ok)
            fail(detail);
    }

    // A skip reason is reported only when nothing failed, since result() looks at failures first.
    void skip(const std::string &reason) { skipReason = reason; }

    // What the host has noted, as failures with the call each came with: the
    // module's violations, and the check's own misuse of the host, marked so.
    bool takeFindings(const std::string &during = {}) {
        // Returns whether anything was found, which lets a caller stop early (checkPlugReports
        // breaks on it). Violations get just the `during` prefix and misuses get "host misuse: "
        // after it, e.g. "cycle 3: host misuse: ...". Clearing afterwards keeps the same finding
        // from being reported again.
        if (host == nullptr || (host->violations().empty() && host->misuses().empty()))
            return false;
        const std::string prefix = during.empty() ? "" : during + ": ";
        takeEach(host->violations(), host->violationCalls(), prefix);
        takeEach(host->misuses(), host->misuseCalls(), prefix + "host misuse: ");
        host->clearFindings();
        return true;
    }

    bool failed() const noexcept { return !failures.empty(); }

    // With failures the outcome is Failed and the details are joined by newlines; otherwise a skip
    // reason gives Skipped; with neither the result stays Passed. Crashed and TimedOut never come
    // from here.
    CheckResult result(const std::string &name) const {
        CheckResult r{name, Outcome::Passed, {}};
        if (!failures.empty()) {
            r.outcome = Outcome::Failed;
            for (const std::string &f : failures)
                r.detail += (r.detail.empty() ? "" : "\n") + f;
            if (unlisted > 0)
                r.detail += "\n(" + std::to_string(unlisted) + " more)";
        } else if (!skipReason.empty()) {
            r.outcome = Outcome::Skipped;
            r.detail = skipReason;
        }
        return r;
    }

    // Held by reference, so the options must outlive the run; runValidationCheck keeps both within
    // one call.
    const ValidationOptions &options;
    std::unique_ptr<Host> host;

private:
    // Each finding is paired with the call at the same index, so `calls` must be at least as long
    // as `lines`; the bracketed last call is added only when one was recorded.
    void takeEach(const std::vector<std::string> &lines, const std::vector<std::string> &calls,
                  const std::string &prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            fail(prefix + lines[i] + (calls[i].empty() ? "" : " [last call: " + trimmed(calls[i]) + "]"));
    }

    // Strips leading spaces only; a line of nothing but spaces (npos) comes back unchanged.
    static std::string trimmed(const std::string &line) {
        const size_t first = line.find_first_not_of(' ');
        return first == std::string::npos ? line : line.substr(first);
    }

    static constexpr size_t maxFailures = 8;
    std::vector<std::string> failures;
    size_t unlisted = 0;
    std::string skipReason;
};

// ------------------------------------------------------------------ helpers

bool printableText(const char *text, size_t limit, std::string &problem) {
    // Accepts a non-null, terminated, nonempty text in which every byte is printable: a byte below
    // 0x20 other than newline or tab, or 0x7F, fails, while bytes from 0x80 up pass. The
    // terminator must fall before `limit`, so with a limit of 4 "abc" passes and "abcd" is
    // unterminated. An empty text is judged last, and its problem text "is empty" is what
    // checkPins tests for.
    if (text == nullptr) {
        problem = "is null";
        return false;
    }
    size_t length = 0;
    for (; length < limit && text[length] != '\0'; ++length) {
        const auto c = static_cast<unsigned char>(text[length]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            problem = "holds the control character " + hexWord(c) + " at " + std::to_string(length);
            return false;
        }
    }
    if (length == limit) {
        problem = "is not terminated within " + std::to_string(limit) + " bytes";
        return false;
    }
    if (length == 0) {
        problem = "is empty";
        return false;
    }
    return true;
}

// A GUI object paired with an audio object, both set up as the host does it.
struct Session {
    // Both null means no session; openSession gives that on failure, and callers test s.gui.
    AudioObject *audio = nullptr;
    GuiObject *gui = nullptr;
};

// Order is initialise the GUI half, open the audio half, then deliver the messages queued between
// them. If either half is missing the check fails and an empty Session comes back.
Session openSession(CheckRun &run) {
    Session s;
    std::tie(s.audio, s.gui) = run.host->createPair();
    if (s.audio == nullptr || s.gui == nullptr) {
        run.fail("makeModule did not give both halves");
        return {};
    }
    s.gui->initialise();
    s.audio->open();
    run.host->deliverMessages();
    return s;
}

// Audio closes before GUI; the null and isOpen tests make an empty or already closed session a
// no-op.
void closeSession(Session &s) {
    if (s.audio != nullptr && s.audio->isOpen())
        s.audio->close();
    if (s.gui != nullptr && s.gui->isOpen())
        s.gui->close();
}

// ------------------------------------------------------------------ checks

void checkExports(CheckRun &run) {
    // Loading resolves both exports, or says which is missing.
    if (run.load() == nullptr)
        return;
    // Both lookups go through the host's library wrapper, which load() has already set up.
    run.expect(run.host->library().getModuleProperties() != nullptr, "getModuleProperties does not resolve");
    run.expect(run.host->library().makeModule() != nullptr, "makeModule does not resolve");
}

void checkProperties(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // The record sits between two guard areas; the module may write only its fields.
    constexpr size_t guard = 64;
    constexpr unsigned char pattern = 0xA5;
    // The record sits after the first guard area of 64 bytes, with another 64 after it, all filled
    // with the pattern before each call.
    alignas(ModuleProperties) std::array<unsigned char, guard + sizeof(ModuleProperties) + guard> area;
    auto *props = reinterpret_cast<ModuleProperties *>(area.data() + guard);
    const GetModulePropertiesFunction get = run.host->library().getModuleProperties();

    // Fails unless every byte the module may not write still holds the pattern.
    auto untouchedBut = [&](const std::string &what, const std::function<bool(size_t)> &mayWrite) {
        // Bytes of the record that may be written are skipped whatever they hold; any other byte
        // off the pattern fails once and stops the scan. The offset is relative to the record, so
        // a byte in the leading guard at i = 60 is reported as -4.
        for (size_t i = 0; i < area.size(); ++i) {
            const bool inRecord = i >= guard && i < guard + sizeof(ModuleProperties);
            if ((inRecord && mayWrite(i - guard)) || area[i] == pattern)
                continue;
            const long offset = static_cast<long>(i) - static_cast<long>(guard);
            run.fail(what + " wrote byte " + std::to_string(offset) + " relative to the record (" + hexWord(area[i]) +
                     " where " + hexWord(pattern) + " was), where it may not write");
            return;
        }
    };
    // True when `offset` lies in the half-open range [start, start + size).
    auto field = [](size_t offset, size_t start, size_t size) { return offset >= start && offset < start + size; };

    // Refilled before each call so bytes written by an earlier call are not blamed on this one.
    area.fill(pattern);
    const int32_t answer = get(0, props);
    run.expect(answer == 1, "getModuleProperties(0) answered " + std::to_string(answer) + ", expected 1");
    // Every field but `reserved` may be written for index 0; nothing around the record.
    untouchedBut("getModuleProperties(0)", [&](size_t offset) {
        // For index 0 only `reserved` is off limits inside the record.
        return !field(offset, offsetof(ModuleProperties, reserved), sizeof props->reserved);
    });
    // Texts and version are judged only when index 0 was accepted; name and id are bounded by
    // nameLimit, about by textLimit.
    if (answer == 1) {
        const std::pair<const char *, std::pair<const char *, size_t>> texts[] = {
            {"name", {props->name, nameLimit}}, {"id", {props->id, nameLimit}}, {"about", {props->about, textLimit}}};
        for (const auto &[field, text] : texts) {
            std::string problem;
            if (!printableText(text.first, text.second, problem))
                run.fail(std::string("the ") + field + " text " + problem);
        }
        run.expect(props->sdkVersion == MODULE_SDK_VERSION,
                   "sdkVersion is " + std::to_string(props->sdkVersion) + ", expected 2190");
    }

    // Any index but 0 must be refused with 0, including negative and far out ones.
    for (int32_t index : {1, 2, -1, 1000}) {
        area.fill(pattern);
        const int32_t other = get(index, props);
        const std::string call = "getModuleProperties(" + std::to_string(index) + ")";
        run.expect(other == 0, call + " answered " + std::to_string(other) + ", expected 0");
        // Only the SDK version may be written for another index.
        int32_t version;
        // memcpy reads the field out of the byte buffer without a direct int32_t access into it.
        std::memcpy(&version, &props->sdkVersion, sizeof version);
        // A write is seen by the field's first byte leaving the pattern; leaving the field alone
        // passes, and writing it passes only with MODULE_SDK_VERSION.
        const bool versionTouched = area[guard + offsetof(ModuleProperties, sdkVersion)] != pattern;
        run.expect(!versionTouched || version == MODULE_SDK_VERSION,
                   call + " wrote " + std::to_string(version) + " as sdkVersion");
        // Here sdkVersion is the only part of the record that may change.
        untouchedBut(call, [&](size_t offset) {
            return field(offset, offsetof(ModuleProperties, sdkVersion), sizeof props->sdkVersion);
        });
    }
}

void checkMakeModule(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // Each pair is refused: indexes other than 0 with real process types, and index 0 with process
    // types the contract does not name.
    const std::pair<int32_t, int32_t> refused[] = {{1, PROCESS_AUDIO}, {1, PROCESS_GUI}, {-1, PROCESS_GUI},
                                                   {0, 0},             {0, 3},           {0, -1}};
    for (const auto &[index, type] : refused) {
        void *record = run.host->makeModuleRaw(index, type);
        run.expect(record == nullptr, "makeModule(" + std::to_string(index) + ", " + std::to_string(type) +
                                          ") gave a record, expected null");
    }
    // The host checks magic, version, context, object and entries of each record.
    GuiObject *gui = run.host->createGui();
    // The host checks each record as it is made; findings from creation are taken before closing
    // and those from closing afterwards.
    AudioObject *audio = run.host->createAudio();
    run.takeFindings();
    if (gui != nullptr)
        gui->close();
    if (audio != nullptr)
        audio->close();
    run.takeFindings();
}

// Each half is also made and closed alone, without initialise or open, before a full session is
// opened and closed.
void checkClose(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // The host notes a close that does not answer 1.
    if (GuiObject *gui = run.host->createGui())
        gui->close();
    if (AudioObject *audio = run.host->createAudio())
        audio->close();
    Session s = openSession(run);
    closeSession(s);
    run.takeFindings();
}

// Each unknown opcode must answer 0 and make no call back to the host.
void checkUnknownOpcodes(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    Session s = openSession(run);
    if (s.gui == nullptr)
        return;
    auto quiet = [&](HostedObject &object, int32_t opcode, const std::function<intptr_t()> &send) {
        // The log size before the call marks where this opcode's entries start; only the first
        // entry directed to the host is reported.
        const size_t before = run.host->log().entries().size();
        const intptr_t answer = send();
        run.expect(answer == 0, (object.side() == Side::Gui ? guiOpName(opcode) : audioOpName(opcode)) +
                                    " answered " + std::to_string(answer) + ", expected 0");
        const auto &entries = run.host->log().entries();
        for (size_t i = before; i < entries.size(); ++i)
            if (entries[i].direction == Direction::ToHost) {
                run.fail("opcode " + std::to_string(opcode) + " made a host call: " + entries[i].call);
                break;
            }
    };
    // GUI opcodes treated as unknown, plus the extremes of int32_t.
    for (int32_t opcode : {13, 14, 100, -1, INT32_MIN, INT32_MAX})
        quiet(*s.gui, opcode, [&] { return s.gui->dispatch(opcode); });
    // Audio opcodes treated as unknown; both lists go through the same test, and a failure on one
    // opcode does not stop the rest.
    for (int32_t opcode : {4, 5, 7, 9, 10, 11, 14, 15, 100, -1, INT32_MIN, INT32_MAX})
        quiet(*s.audio, opcode, [&] { return s.audio->dispatch(opcode); });
    closeSession(s);
    run.takeFindings();
}

void checkPins(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    AudioObject *audio = run.host->createAudio();
    if (audio == nullptr) {
        run.takeFindings();
        return;
    }
    // Pins are counted until getPinProperties answers 0 or pinLimit is reached.
    int32_t count = 0;
    for (; count < pinLimit; ++count) {
        PinProperties props{};
        if (audio->dispatch(AUDIO_OP_GET_PIN_PROPERTIES, count, 0, &props) == 0)
            break;
        const std::string pin = "pin " + std::to_string(count);
        run.expect(knownDatatype(props.datatype), pin + " has the unknown datatype " + std::to_string(props.datatype));
        run.expect(knownDirection(props.direction),
                   pin + " has the unknown direction " + std::to_string(props.direction));
        std::string problem;
        if (!printableText(props.name, nameLimit, problem))
            run.fail(pin + ": the name " + problem);
        if (props.datatypeExtra != nullptr) {
            // An empty list text is allowed; any other problem with it fails the pin.
            if (!printableText(props.datatypeExtra, listTextLimit, problem) && problem != "is empty")
                run.fail(pin + ": the list text " + problem);
            else if (props.datatype == DT_ENUM) {
                // `seen` is not judged afterwards: the walk only runs the host's enum list parser
                // over the text, bounded at 100000 items so it cannot loop without end.
                std::u16string list = widen(props.datatypeExtra);
                nw::EnumListIterator items(list);
                int32_t seen = 0;
                for (items.first(); !items.isDone() && seen < 100000; items.next())
                    ++seen;
            }
        }
    }
    // The loop reaching pinLimit means the module never refused a pin.
    run.expect(count < pinLimit, "getPinProperties describes more than " + std::to_string(pinLimit) + " pins");
    // Past the last pin, and for -1: false, with the host's record untouched.
    for (int32_t index : {count, count + 1, -1, INT32_MAX, INT32_MIN}) {
        PinProperties props;
        std::memset(&props, 0xA5, sizeof props);
        const intptr_t answer = audio->dispatch(AUDIO_OP_GET_PIN_PROPERTIES, index, 0, &props);
        const std::string call = "getPinProperties(" + std::to_string(index) + ")";
        run.expect(answer == 0, call + " answered " + std::to_string(answer) + " past the last pin (" +
                                    std::to_string(count) + " described)");
        const auto *bytes = reinterpret_cast<const unsigned char *>(&props);
        run.expect(std::all_of(bytes, bytes + sizeof props, [](unsigned char b) { return b == 0xA5; }),
                   call + " wrote into the host's record past the last pin");
    }
    audio->close();
    run.takeFindings();
}

void checkAudioLifecycle(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    auto [audio, gui] = run.host->createPair();
    if (audio == nullptr || gui == nullptr) {
        run.takeFindings();
        return;
    }
    gui->initialise();
    // Sample rate and block size are set before the first open, and the second open tests
    // reopening.
    audio->setSampleRate(48000.0f);
    audio->setBlockSize(64);
    audio->open();
    audio->process(8);
    audio->open(); // opened again, as a host may after a change of set-up
    audio->process(8);
    // Events of every kind the host sends on its own: pin status for each pin
    // position, the second event type, and types no object handles.
    for (int32_t position = 0; position < audio->pinCount(); ++position)
        for (int32_t status : {1, 2, 0})
            audio->sendEvent(AudioEvent{0, EVENT_PIN_STATUS, status, 0, position, 0});
    // Every type here is sent with the same payload at sample offset 64.
    for (int32_t type : {int32_t{EVENT_TYPE_2}, 1, 22, -1})
        audio->sendEvent(AudioEvent{64, type, 5, 0x12345, 0, 0});
    // A short block after the events lets the module handle them, and delivery passes any
    // resulting messages to the GUI.
    audio->process(2);
    run.host->deliverMessages();
    // The dispatch answer is taken as a pointer to the descriptor.
    const auto *descriptor =
        reinterpret_cast<const ProcessRoutineDescriptor *>(audio->dispatch(AUDIO_OP_GET_PROCESS_ROUTINE));
    const auto *record = static_cast<const AudioHostRecord *>(audio->recordAddress());
    if (descriptor == nullptr) {
        run.fail("AUDIO_OP_GET_PROCESS_ROUTINE answered null");
    } else {
        // Tag 1 and a size equal to sizeof(ProcessRoutine) are expected; the message shows both
        // read values.
        run.expect(descriptor->tag == 1 && descriptor->size == static_cast<int32_t>(sizeof(ProcessRoutine)),
                   "the process routine descriptor reads {" + std::to_string(descriptor->tag) + ", " +
                       std::to_string(descriptor->size) + ", ...}, expected {1, " +
                       std::to_string(sizeof(ProcessRoutine)) + ", ...}");
        // The routine named by the descriptor must be the same entry the host record holds.
        run.expect(descriptor->routine != nullptr && descriptor->routine->entry == record->process,
                   "the process routine descriptor does not name the routine in the record");
    }
    // The record's magic, dispatcher and event entries must still be set after all of the above.
    run.expect(record->magic == AUDIO_RECORD_MAGIC && record->dispatcher != nullptr && record->event != nullptr,
               "the audio record changed after construction");
    audio->close();
    gui->close();
    run.takeFindings();
}

void checkGuiPlugs(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    Session s = openSession(run);
    if (s.gui == nullptr)
        return;
    // Findings of the first initialise are labelled apart from the later steps.
    run.takeFindings("initialising");
    // Plugs are counted before initialising again with index 1; 5 before and 7 after reads "added
    // 2 plugs".
    const size_t plugs = s.gui->plugs().size();
    s.gui->initialise(true);
    run.expect(s.gui->plugs().size() == plugs, "initialising again (index 1) added " +
                                                   std::to_string(s.gui->plugs().size() - plugs) + " plugs");
    run.takeFindings("initialising again");
    // Each plug is set to 1 in turn, with findings labelled by the plug that changed.
    for (size_t p = 0; p < s.gui->plugs().size(); ++p) {
        s.gui->setPlugWord(static_cast<int32_t>(p), 1);
        run.takeFindings("after plug " + std::to_string(p) + " changed");
    }
    closeSession(s);
    run.takeFindings();
}

// A word for every kind of value a plug can hold, the awkward ones included.
constexpr uint32_t interestingWords[] = {0,          1,          5,          0xFFFFFFFF, 0x80000000, 0x7FFFFFFF,
                                         0x3F800000, 0xBF800000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001,
                                         0xFFC12345, 0x00000001, 0x41200000, 0x7149F2CA};

void checkPlugReports(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // Set before the session opens so the module's own writes are reported from the start.
    run.host->reportModuleWrites = true;
    Session s = openSession(run);
    if (s.gui == nullptr)
        return;
    constexpr size_t callLimit = 10000;
    for (size_t p = 0; p < s.gui->plugs().size(); ++p) {
        for (uint32_t word : interestingWords) {
            // The log is cleared before each write so the count covers only this one report; more
            // than 10000 calls is taken as a report that does not end.
            run.host->log().clear();
            s.gui->setPlugWord(static_cast<int32_t>(p), word);
            const std::string what = "plug " + std::to_string(p) + " set to " + hexWord(word);
            run.expect(run.host->log().entries().size() <= callLimit,
                       what + ": the report took more than " + std::to_string(callLimit) + " calls");
            // The first finding for a plug skips its remaining words and moves on to the next
            // plug.
            if (run.takeFindings(what))
                break;
        }
    }
    closeSession(s);
    run.takeFindings();
}

// Fixed list texts, well and badly formed, that the random walk gives plugs half the time.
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
    // Seeded with options.seed, so the same seed and library repeat the same steps.
    std::mt19937_64 random(run.options.seed);
    // Gives 0 to n-1 by modulo; n must not be 0, which is why the plug cases test for no plugs
    // first.
    auto pick = [&](uint64_t n) { return static_cast<size_t>(random() % n); };
    Session s = openSession(run);
    if (s.gui == nullptr)
        return;
    run.takeFindings("setting up");
    std::array<unsigned char, 1024> scratch{};
    const std::string seed = "seed " + std::to_string(run.options.seed);
    // The walk stops at its first failure so the report names the step that caused it.
    for (int step = 0; step < run.options.walkSteps && !run.failed(); ++step) {
        std::string action;
        const size_t plugs = s.gui->plugs().size();
        // Ten-way choice: 0 to 3 set a plug value, 4 a list, 5 an audio message, 6 a GUI opcode, 7
        // processing, 8 an audio opcode, 9 initialise again.
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3: { // a plug value
            if (plugs == 0)
                break;
            const auto plug = static_cast<int32_t>(pick(plugs));
            // One time in three a fully random word, otherwise one of interestingWords.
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
                // Picking from size minus one leaves out the array's terminating zero; lengths run
                // from 0 to 23.
                const char16_t alphabet[] = u"range,=- 0123456789abc\t\xFFFF";
                for (size_t n = pick(24); n > 0; --n)
                    list += alphabet[pick(std::size(alphabet) - 1)];
            }
            action = "plug " + std::to_string(plug) + " given the list \"" + narrow(list) + "\"";
            s.gui->setPlugEnumList(plug, list);
            // A plug-changed report follows the new list so the module sees it.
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
            // Opcodes 0 to 15, with close replaced so the session stays open.
            int32_t opcode = static_cast<int32_t>(pick(16));
            if (opcode == GUI_OP_CLOSE)
                opcode = GUI_OP_12;
            // One time in three a random index, otherwise 0 to plugs + 1, which includes two past
            // the last plug.
            const auto index = static_cast<int32_t>(pick(3) == 0 ? random() : pick(plugs + 2));
            const auto value = static_cast<int32_t>(random());
            const float opt = std::bit_cast<float>(interestingWords[pick(std::size(interestingWords))]);
            scratch.fill(0);
            action = describeGuiOp(opcode, index, value, scratch.data(), opt);
            // A plug-changed report for a plug that does not exist is the host's fault, not the module's.
            if (opcode == GUI_OP_PLUG_CHANGED && (index < 0 || static_cast<size_t>(index) >= plugs))
                break;
            // The audio-message opcode is given a null pointer; every other opcode gets the zeroed
            // scratch buffer.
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
            // Open, close and set-block-size are replaced by set-sample-rate.
            if (opcode == AUDIO_OP_OPEN || opcode == AUDIO_OP_CLOSE || opcode == AUDIO_OP_SET_BLOCK_SIZE)
                opcode = AUDIO_OP_SET_SAMPLE_RATE;
            PinProperties props{};
            action = describeAudioOp(opcode, 0, 0, &props, 48000.0f);
            // The index runs from -1 to 2 and the value from 0 to 511.
            s.audio->dispatch(opcode, static_cast<int32_t>(pick(4)) - 1, static_cast<int32_t>(pick(512)), &props,
                              48000.0f);
            break;
        }
        default: // initialise again
            action = "initialise again";
            s.gui->initialise(true);
            break;
        }
        // An empty action is a step that did nothing; its findings, if any, are taken with the
        // next step's label.
        if (action.empty())
            continue;
        // Labels read like "seed 1, step 17 (processing)", so a failure names its seed and step.
        run.takeFindings(seed + ", step " + std::to_string(step) + " (" + action + ")");
    }
    closeSession(s);
    run.takeFindings(seed);
}

void checkCycles(CheckRun &run) {
    if (run.load() == nullptr)
        return;
    // Stops at the first failing cycle.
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
        // Clearing the log each cycle keeps it from growing over thousands of cycles.
        run.host->log().clear();
        run.takeFindings("cycle " + std::to_string(i));
    }
}

// Pairs a check's public description with the function that runs it.
struct Check {
    CheckInfo info;
    void (*run)(CheckRun &);
};

// Built once; its order is the order validationChecks reports and a validation runs.
const std::vector<Check> &checks() {
    static const std::vector<Check> all = {
        {{"exports", "the library loads and exports getModuleProperties and makeModule"}, checkExports},
        {{"properties", "getModuleProperties writes only its fields, with sane texts, and answers 0 for other indexes"},
         checkProperties},
        {{"make-module", "makeModule refuses unknown indexes and process types and hands out well-formed records"},
         checkMakeModule},
        {{"close", "both halves answer 1 to their close opcode"}, checkClose},
        {{"unknown-opcodes", "unknown opcodes of both dispatchers answer 0 and call nothing"}, checkUnknownOpcodes},
        {{"pins", "pin descriptions are well formed; none past the last pin or for -1"}, checkPins},
        {{"audio-lifecycle", "the audio object opens, processes, takes events and closes within the rules"},
         checkAudioLifecycle},
        {{"gui-plugs", "the GUI object adds plugs of known kinds and uses only plugs that exist"}, checkGuiPlugs},
        {{"plug-reports", "each plug-changed report ends, with the module's own writes reported at once"},
         checkPlugReports},
        {{"random-walk", "a seeded random walk of plug values, lists, messages and opcodes breaks no rule"},
         checkRandomWalk},
        {{"cycles", "thousands of create/initialise/close cycles of each half"}, checkCycles},
    };
    return all;
}

} // namespace

// A value outside the enum falls through to "unknown".
const char *outcomeName(Outcome outcome) noexcept {
    switch (outcome) {
    case Outcome::Passed: return "passed";
    case Outcome::Failed: return "failed";
    case Outcome::Crashed: return "crashed";
    case Outcome::TimedOut: return "timed out";
    case Outcome::Skipped: return "skipped";
    }
    return "unknown";
}

const std::vector<CheckInfo> &validationChecks() {
    // Copies the descriptions out of checks() once, on the first call.
    static const std::vector<CheckInfo> infos = [] {
        std::vector<CheckInfo> list;
        for (const Check &check : checks())
            list.push_back(check.info);
        return list;
    }();
    return infos;
}

bool isValidationCheck(const std::string &name) {
    // Exact, case-sensitive match against the check names.
    return std::any_of(checks().begin(), checks().end(), [&](const Check &c) { return name == c.info.name; });
}

CheckResult runValidationCheck(const std::string &name, const ValidationOptions &options) {
    // A fresh CheckRun for each call, so no host or failures carry over between checks.
    for (const Check &check : checks()) {
        if (name != check.info.name)
            continue;
        CheckRun run(options);
        try {
            check.run(run);
            // Findings left after the check's last take are still reported.
            run.takeFindings();
        } catch (const std::exception &e) {
            // An exception ends the check as one more failure, after the failures already listed;
            // a throw not derived from std::exception is not caught here.
            run.fail(std::string("the check stopped: ") + e.what());
        }
        return run.result(name);
    }
    // An unknown name fails with that name rather than throwing.
    return {name, Outcome::Failed, "no such check: " + name};
}

} // namespace nwhost
