// The host records as the object bases build them, and the entries' guard
// against records that are not theirs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "audio_module_base.h"
#include "gui_module_base.h"
#include "recording_host.h"

namespace {

using nwtest::RecordingHost;

// Builds T over storage filled with a non-zero pattern, so that a record the
// constructor fails to clear shows it. Volatile writes keep the fill from being
// dropped as dead stores before the constructor runs.
template <class T>
struct OverDirtyStorage {
    // The arguments are taken by value and passed on as copies. The tests pass a callback pointer
    // and a context pointer.
    template <class... Args>
    explicit OverDirtyStorage(Args... args) {
        volatile unsigned char *p = raw;
        for (size_t i = 0; i < sizeof raw; ++i)
            p[i] = 0xA5;
        // object lives inside raw, so its lifetime is bounded by this struct's. No heap is
        // involved, which is why the destructor calls ~T directly.
        object = new (raw) T(args...);
    }
    ~OverDirtyStorage() { object->~T(); }
    alignas(T) unsigned char raw[sizeof(T)];
    T *object;
};

template <class Record>
std::vector<uint32_t> wordsOf(const Record &record) {
    // Splits the record into whole 32-bit words. On 32-bit builds the record sizes of 48 and 40
    // bytes give 12 and 10 words.
    std::vector<uint32_t> words(sizeof(Record) / 4);
    std::memcpy(words.data(), &record, sizeof(Record));
    return words;
}

template <class P>
uint32_t word(P pointer) {
    // Truncates the pointer to 32 bits; this is used only under the sizeof(void *) == 4 branch,
    // where nothing is lost.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Returns the first four bytes in memory order; the tests use it to pin down the byte order of
// magic in the record, with the low byte first.
std::vector<unsigned char> firstBytes(const void *record) {
    const auto *bytes = static_cast<const unsigned char *>(record);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

TEST(HostRecords, AudioRecordAsConstructed) {
    int context = 0;
    OverDirtyStorage<nw::AudioModuleBase> storage(&RecordingHost::callback, static_cast<void *>(&context));
    const AudioHostRecord &record = *storage.object->record();

    EXPECT_EQ(firstBytes(&record), (std::vector<unsigned char>{0x7B, 0x50, 0x57, 0x4E}));
    EXPECT_EQ(record.magic, 0x4E57507Bu);
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.hostContext, &context);
    EXPECT_EQ(record.object, static_cast<void *>(storage.object));
    EXPECT_EQ(record.reserved, 0);
    EXPECT_EQ(record.dispatcher, &nw::audioDispatcherEntry);
    EXPECT_EQ(record.process, &nw::emptyProcess);
    EXPECT_EQ(record.event, &nw::audioEventEntry);
    // Each tail word must be zero; the 0xA5 fill would show any word the constructor skipped.
    for (int32_t w : record.reservedTail)
        EXPECT_EQ(w, 0);

    // Only on 32-bit builds is the exact layout checked. The word order is magic, version,
    // context, object, reserved, dispatcher, process, event, then four zero words.
    if constexpr (sizeof(void *) == 4) {
        EXPECT_EQ(sizeof(AudioHostRecord), 48u);
        const std::vector<uint32_t> expected = {
            0x4E57507Bu, 1, word(&context), word(storage.object), 0, word(&nw::audioDispatcherEntry),
            word(&nw::emptyProcess), word(&nw::audioEventEntry), 0, 0, 0, 0};
        EXPECT_EQ(wordsOf(record), expected);
    }
}

TEST(HostRecords, GuiRecordAsConstructed) {
    int context = 0;
    OverDirtyStorage<nw::GuiModuleBase> storage(&RecordingHost::callback, static_cast<void *>(&context));
    const GuiHostRecord &record = *storage.object->record();

    EXPECT_EQ(firstBytes(&record), (std::vector<unsigned char>{0x4D, 0x50, 0x57, 0x4E}));
    EXPECT_EQ(record.magic, 0x4E57504Du);
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.dispatcher, &nw::guiDispatcherEntry);
    EXPECT_EQ(record.hostContext, &context);
    EXPECT_EQ(record.object, static_cast<void *>(storage.object));
    for (int32_t w : record.reserved)
        EXPECT_EQ(w, 0);

    if constexpr (sizeof(void *) == 4) {
        EXPECT_EQ(sizeof(GuiHostRecord), 40u);
        // Unlike the audio record, the gui record has dispatcher third, before hostContext,
        // followed by five zero words.
        const std::vector<uint32_t> expected = {0x4E57504Du, 1, word(&nw::guiDispatcherEntry),
                                                word(&context), word(storage.object), 0, 0, 0, 0, 0};
        EXPECT_EQ(wordsOf(record), expected);
    }
}

// Building either base must not contact the host; the active RecordingHost would record any
// request made.
TEST(HostRecords, ConstructionMakesNoHostCall) {
    RecordingHost host;
    nw::AudioModuleBase audio(&RecordingHost::callback, nullptr);
    nw::GuiModuleBase gui(&RecordingHost::callback, nullptr);
    EXPECT_TRUE(host.calls.empty());
}

// Logs the close opcode, which would also delete the object, so that a record
// wrongly taken for this object's shows as a call.
class ClosingGui : public nw::GuiModuleBase {
public:
    // close() only logs and the destructor logs too, so the log shows whether a dispatcher closed
    // the object and whether it then deleted it.
    ClosingGui(std::vector<std::string> &log) : GuiModuleBase(&RecordingHost::callback, nullptr), log(log) {}
    ~ClosingGui() override { log.push_back("gui destroyed"); }
    void close() override { log.push_back("gui close"); }
    std::vector<std::string> &log;
};

class ClosingAudio : public nw::AudioModuleBase {
public:
    ClosingAudio(std::vector<std::string> &log) : AudioModuleBase(&RecordingHost::callback, nullptr), log(log) {}
    ~ClosingAudio() override { log.push_back("audio destroyed"); }
    void close() override { log.push_back("audio close"); }
    std::vector<std::string> &log;
};

// Each entry must reject a null record, a copy whose magic was altered, and the other kind's
// record. It must answer 0 without touching either object. audioCopy carries the gui magic, so the
// audio entry has to refuse it as well.
TEST(HostRecords, EntriesReachTheObjectThroughTheirOwnRecordOnly) {
    RecordingHost host;
    std::vector<std::string> log;
    auto *gui = new ClosingGui(log);
    auto *audio = new ClosingAudio(log);

    GuiHostRecord guiCopy = *gui->record();
    guiCopy.magic = 0;
    AudioHostRecord audioCopy = *audio->record();
    audioCopy.magic = GUI_RECORD_MAGIC;

    EXPECT_EQ(nw::guiDispatcherEntry(nullptr, GUI_OP_CLOSE, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(nw::guiDispatcherEntry(&guiCopy, GUI_OP_CLOSE, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(nw::guiDispatcherEntry(reinterpret_cast<GuiHostRecord *>(audio->record()), GUI_OP_CLOSE,
                                     0, 0, nullptr, 0.0f),
              0);
    EXPECT_EQ(nw::audioDispatcherEntry(nullptr, AUDIO_OP_CLOSE, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(nw::audioDispatcherEntry(&audioCopy, AUDIO_OP_CLOSE, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(nw::audioDispatcherEntry(reinterpret_cast<AudioHostRecord *>(gui->record()),
                                       AUDIO_OP_CLOSE, 0, 0, nullptr, 0.0f),
              0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(host.calls.empty());

    // Through the genuine records, as the host calls them, both objects close.
    GuiHostRecord *guiRecord = gui->record();
    // Through its own record, CLOSE answers 1. The log then shows close followed by destruction,
    // so the dispatcher deletes the object; the test never deletes gui or audio itself.
    EXPECT_EQ(guiRecord->dispatcher(guiRecord, GUI_OP_CLOSE, 0, 0, nullptr, 0.0f), 1);
    AudioHostRecord *audioRecord = audio->record();
    EXPECT_EQ(audioRecord->dispatcher(audioRecord, AUDIO_OP_CLOSE, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"gui close", "gui destroyed", "audio close", "audio destroyed"}));
}

} // namespace
