// The GUI dispatcher and the host requests of GuiModuleBase.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "gui_module_base.h"
#include "module_entry.h"
#include "recording_host.h"

namespace {

using nwtest::bitsOf;
using nwtest::HostCall;
using nwtest::OpCall;
using nwtest::RecordingHost;


// Overrides every operation and logs it into a log that outlives the object.
class RecordingGui : public nw::GuiModuleBase {
public:
    // The log is a reference to the caller's vector, so the "destroyed" entry written when close
    // deletes the object can still be read.
    RecordingGui(std::vector<OpCall> &log, bool op10Answer = false)
        : GuiModuleBase(&RecordingHost::callback, nullptr), log(log), op10Answer(op10Answer) {}
    // Logging destruction lets a test see that GUI_OP_CLOSE deletes the object.
    ~RecordingGui() override { log.push_back({"destroyed"}); }

    void initialise(bool flag) override { log.push_back({"initialise", {flag}}); }
    void close() override { log.push_back({"close"}); }
    void onGuiOp2(int32_t index, void *ptr) override { log.push_back({"onGuiOp2", {index}, ptr}); }
    void onGuiOp3(void *ptr, float opt, nw::IndexValuePair p) override { logPair("onGuiOp3", ptr, opt, p); }
    void onGuiOp4(void *ptr, float opt, nw::IndexValuePair p) override { logPair("onGuiOp4", ptr, opt, p); }
    void onGuiOp5(void *ptr, float opt, nw::IndexValuePair p) override { logPair("onGuiOp5", ptr, opt, p); }
    void onGuiOp8(void *ptr) override { log.push_back({"onGuiOp8", {}, ptr}); }
    void onGuiOp9(void *ptr) override { log.push_back({"onGuiOp9", {}, ptr}); }
    bool onGuiOp10() override {
        log.push_back({"onGuiOp10"});
        return op10Answer;
    }
    void onGuiOp11(int32_t index) override { log.push_back({"onGuiOp11", {index}}); }
    void onGuiOp12(int32_t index) override { log.push_back({"onGuiOp12", {index}}); }
    void onAudioMessage(int32_t value, int32_t index, const char *text) override {
        log.push_back({"onAudioMessage", {value, index}, nullptr, 0, text});
    }
    // Logs the plug index and whether the reference names this object.
    void onPlugChanged(nw::GuiPlugRef &ref) override {
        log.push_back({"onPlugChanged", {ref.plugIndex, ref.object == this}});
    }

private:
    // Logs the float as its bit pattern, so the comparison is exact.
    void logPair(const char *op, void *ptr, float opt, nw::IndexValuePair p) {
        log.push_back({op, {p.index, p.value}, ptr, bitsOf(opt)});
    }
    std::vector<OpCall> &log;
    bool op10Answer;
};

// The same, final: createModuleObject gives its record the entry made for the class.
class FinalRecordingGui final : public RecordingGui {
public:
    // Ignores the callback and pointer that createModuleObject passes, and takes the log and the
    // GUI_OP_10 answer from the statics, which must be set just before each creation.
    FinalRecordingGui(HostCallback, void *) : RecordingGui(*pendingLog, pendingOp10Answer) {}
    // What the next object made by createModuleObject logs into and answers.
    static inline std::vector<OpCall> *pendingLog = nullptr;
    static inline bool pendingOp10Answer = false;
};

// Each opcode must call only its own operation. GUI_OP_INITIALISE passes true only for index 1.
// GUI_OP_CLOSE returns 1 and deletes the object. GUI_OP_AUDIO_MESSAGE passes the value before the
// index. GUI_OP_10 returns the override's answer. Unknown opcodes, negative ones included, call
// nothing and return 0.
TEST(GuiDispatcher, CallsTheOperationOfEachOpcodeWithItsArguments) {
    int target = 0;
    void *const p = &target;
    char message[] = "O";
    const uint32_t opt = bitsOf(1.5f);
    struct Case {
        int32_t opcode, index, value;
        void *ptr;
        bool op10Answer;
        intptr_t result;
        std::vector<OpCall> calls;
    };
    const std::vector<Case> cases = {
        {GUI_OP_INITIALISE, 0, 7, p, false, 0, {{"initialise", {false}}}},
        {GUI_OP_INITIALISE, 1, 7, p, false, 0, {{"initialise", {true}}}},
        {GUI_OP_INITIALISE, 2, 7, p, false, 0, {{"initialise", {false}}}},
        {GUI_OP_CLOSE, 5, 7, p, false, 1, {{"close"}, {"destroyed"}}},
        {GUI_OP_2, 5, 7, p, false, 0, {{"onGuiOp2", {5}, p}}},
        {GUI_OP_3, 5, 7, p, false, 0, {{"onGuiOp3", {5, 7}, p, opt}}},
        {GUI_OP_4, 5, 7, p, false, 0, {{"onGuiOp4", {5, 7}, p, opt}}},
        {GUI_OP_5, 5, 7, p, false, 0, {{"onGuiOp5", {5, 7}, p, opt}}},
        {GUI_OP_AUDIO_MESSAGE, 2, 0, message, false, 0, {{"onAudioMessage", {0, 2}, nullptr, 0, "O"}}},
        {GUI_OP_AUDIO_MESSAGE, 5, 7, message, false, 0, {{"onAudioMessage", {7, 5}, nullptr, 0, "O"}}},
        {GUI_OP_PLUG_CHANGED, 3, 7, p, false, 0, {{"onPlugChanged", {3, true}}}},
        {GUI_OP_8, 5, 7, p, false, 0, {{"onGuiOp8", {}, p}}},
        {GUI_OP_9, 5, 7, p, false, 0, {{"onGuiOp9", {}, p}}},
        {GUI_OP_10, 5, 7, p, false, 0, {{"onGuiOp10"}}},
        {GUI_OP_10, 5, 7, p, true, 1, {{"onGuiOp10"}}},
        {GUI_OP_11, 5, 7, p, false, 0, {{"onGuiOp11", {5}}}},
        {GUI_OP_12, 5, 7, p, false, 0, {{"onGuiOp12", {5}}}},
        {13, 5, 7, p, false, 0, {}},
        {100, 5, 7, p, false, 0, {}},
        {-1, 5, 7, p, false, 0, {}},
        {std::numeric_limits<int32_t>::min(), 5, 7, p, false, 0, {}},
    };
    RecordingHost host;
    // Every case runs twice: on a plain object, whose record uses guiDispatcherEntry, and on a
    // final class made through createModuleObject, whose record gets the entry made for that
    // class.
    for (const bool final : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(final ? "final class" : "class") + ", opcode " + std::to_string(c.opcode) +
                         " index " + std::to_string(c.index));
            std::vector<OpCall> log;
            RecordingGui *gui = nullptr;
            if (final) {
                FinalRecordingGui::pendingLog = &log;
                FinalRecordingGui::pendingOp10Answer = c.op10Answer;
                gui = nw::createModuleObject<FinalRecordingGui>(&RecordingHost::callback, nullptr);
                ASSERT_NE(gui, nullptr);
                EXPECT_NE(gui->record()->dispatcher, &nw::guiDispatcherEntry);
            } else {
                gui = new RecordingGui(log, c.op10Answer);
                EXPECT_EQ(gui->record()->dispatcher, &nw::guiDispatcherEntry);
            }
            GuiHostRecord *record = gui->record();
            EXPECT_EQ(record->dispatcher(record, c.opcode, c.index, c.value, c.ptr, 1.5f), c.result);
            EXPECT_EQ(log, c.calls);
            // GUI_OP_CLOSE has already deleted the object, so it is deleted here only for the
            // other opcodes.
            if (c.opcode != GUI_OP_CLOSE)
                delete gui;
        }
    // The dispatcher is never expected to call the host.
    EXPECT_TRUE(host.calls.empty());

    nw::GuiModuleBase base(&RecordingHost::callback, nullptr);
    // The base class's own GUI_OP_10 answers 0.
    EXPECT_EQ(base.dispatch(GUI_OP_10, 0, 0, nullptr, 0.0f), 0);
}

// Two objects make sure each request carries the record of the object that sent it. On 64-bit
// targets an answer above 32 bits must also come back unchanged.
TEST(GuiModuleBaseHostRequests, CallHostPassesItsOwnRecordAndReturnsTheResultUnchanged) {
    RecordingHost host;
    nw::GuiModuleBase a(&RecordingHost::callback, nullptr);
    nw::GuiModuleBase b(&RecordingHost::callback, nullptr);
    int target = 0;
    std::vector<intptr_t> answers = {-1, 0x7FFFFFFF, std::numeric_limits<int32_t>::min()};
    if constexpr (sizeof(intptr_t) > 4)
        answers.push_back(static_cast<intptr_t>(0x123456789LL));
    for (intptr_t answer : answers) {
        host.calls.clear();
        host.answer = [answer](const HostCall &) { return answer; };
        EXPECT_EQ(a.callHost(21, -3, 9, &target, -0.25f), answer);
        EXPECT_EQ(b.callHost(5, 4, -9, nullptr, 2.0f), answer);
        EXPECT_EQ(host.calls, (std::vector<HostCall>{{a.record(), 21, -3, 9, &target, bitsOf(-0.25f)},
                                                     {b.record(), 5, 4, -9, nullptr, bitsOf(2.0f)}}));
    }
}

TEST(GuiModuleBaseHostRequests, FixedRequestsSendTheirArguments) {
    RecordingHost host;
    host.answer = [](const HostCall &) { return 42; };
    nw::GuiModuleBase gui(&RecordingHost::callback, nullptr);
    const char name[] = "Float Out";
    int target = 0;
    EXPECT_EQ(gui.addPlug(DT_FLOAT, DIR_OUT, name), 42);
    EXPECT_EQ(gui.callHost18(&target), 42);
    EXPECT_EQ(gui.callHost19(&target), 42);
    EXPECT_TRUE(gui.callHost20(&target));
    void *const rec = gui.record();
    // The plug's datatype goes in the index slot, its direction in the value slot and its name in
    // the pointer. The 18, 19 and 20 requests send only the pointer.
    EXPECT_EQ(host.calls, (std::vector<HostCall>{{rec, GUI_HOST_ADD_PLUG, DT_FLOAT, DIR_OUT, const_cast<char *>(name), 0},
                                                 {rec, GUI_HOST_18, 0, 0, &target, 0},
                                                 {rec, GUI_HOST_19, 0, 0, &target, 0},
                                                 {rec, GUI_HOST_20, 0, 0, &target, 0}}));

    // callHost20 treats any nonzero answer as true, including 2^32 on 64-bit targets, whose low 32
    // bits are zero.
    std::vector<std::pair<intptr_t, bool>> truth = {{0, false}, {1, true}, {-1, true}, {2, true}};
    if constexpr (sizeof(intptr_t) > 4)
        truth.push_back({static_cast<intptr_t>(1LL << 32), true});
    for (const auto &[answer, expected] : truth) {
        host.answer = [answer](const HostCall &) { return answer; };
        EXPECT_EQ(gui.callHost20(nullptr), expected) << "host answered " << answer;
    }
}

} // namespace
