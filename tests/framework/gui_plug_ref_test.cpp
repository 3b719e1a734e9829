// The plug accessor: its host requests, the shared accessor, and reading
// enumeration lists from honest and misbehaving hosts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gui_module_base.h"
#include "recording_host.h"

namespace {

using nwtest::bitsOf;
using nwtest::HostCall;
using nwtest::RecordingHost;

class PlugRefTest : public testing::Test {
protected:
    RecordingHost host;
    nw::GuiModuleBase gui{&RecordingHost::callback, nullptr};
    void *const rec = gui.record();

    // A host whose GET_VALUE writes `word` (and answers something that must be ignored).
    void hostHoldsWord(uint32_t word) {
        host.answer = [word](const HostCall &c) -> intptr_t {
            if (c.opcode == GUI_HOST_GET_VALUE)
                std::memcpy(c.ptr, &word, sizeof word);
            return 99;
        };
    }
};

// Each getter makes its own GET_VALUE request, so three gets per word give three calls. getInt
// must equal the word reinterpreted as int32, so 0xFFFFFFFF gives -1 and 0x80000000 gives
// INT32_MIN. getFloat must keep every bit, including those of a negative value.
TEST_F(PlugRefTest, GetReadsTheWholeWordTheHostWrites) {
    const std::vector<uint32_t> words = {0x12345678u, 0xFFFFFFFFu, 0x80000000u, bitsOf(-3.14159f)};
    for (uint32_t w : words) {
        SCOPED_TRACE(w);
        hostHoldsWord(w);
        // Cleared for each word so that the size check counts only this word's three requests.
        host.calls.clear();
        EXPECT_EQ(gui.plug(3).getInt(), static_cast<int32_t>(w));
        EXPECT_EQ(bitsOf(gui.plug(3).getFloat()), w);
        EXPECT_EQ(gui.plug(3).getWord(), w);
        ASSERT_EQ(host.calls.size(), 3u);
        for (const HostCall &c : host.calls) {
            // The buffer address is the module's own choice, so ptr is copied from the call
            // itself; everything else is fixed: value 0 and opt bits 0.
            EXPECT_EQ(c, (HostCall{rec, GUI_HOST_GET_VALUE, 3, 0, c.ptr, 0}));
            EXPECT_NE(c.ptr, nullptr);
        }
    }
    // A signalling NaN arrives bit for bit through the word.
    hostHoldsWord(0x7F800001u);
    EXPECT_EQ(gui.plug(0).getWord(), 0x7F800001u);
}

// The host returns 77 and writes nothing, yet both getters must give 0. The value therefore comes
// only from a zero-started buffer, never from the host's return value.
TEST_F(PlugRefTest, GetFromAHostThatWritesNothingIsZero) {
    host.answer = [](const HostCall &) { return 77; };
    EXPECT_EQ(gui.plug(1).getInt(), 0);
    EXPECT_EQ(bitsOf(gui.plug(1).getFloat()), 0u);
}

// Integers travel in value with opt 0.0f; floats travel in opt with value 0. -0.0f must arrive as
// 0x80000000, and setFloatBits passes its bits untouched. Every setter returns the host's answer,
// here -6, unchanged.
TEST_F(PlugRefTest, SetsPutIntegersInValueAndFloatsInOpt) {
    host.answer = [](const HostCall &) { return -6; };
    EXPECT_EQ(gui.plug(2).setInt(5), -6);
    EXPECT_EQ(gui.plug(2).setInt(-1), -6);
    EXPECT_EQ(gui.plug(2).setFloat(10.0f), -6);
    EXPECT_EQ(gui.plug(2).setFloat(-0.0f), -6);
    EXPECT_EQ(gui.plug(2).setFloatBits(0x7F800001u), -6);
    EXPECT_EQ(host.calls, (std::vector<HostCall>{{rec, GUI_HOST_SET_VALUE, 2, 5, nullptr, bitsOf(0.0f)},
                                                 {rec, GUI_HOST_SET_VALUE, 2, -1, nullptr, bitsOf(0.0f)},
                                                 {rec, GUI_HOST_SET_VALUE, 2, 0, nullptr, bitsOf(10.0f)},
                                                 {rec, GUI_HOST_SET_VALUE, 2, 0, nullptr, 0x80000000u},
                                                 {rec, GUI_HOST_SET_VALUE, 2, 0, nullptr, 0x7F800001u}}));
}

TEST_F(PlugRefTest, TextTravelsAsNarrowZeroTerminatedText) {
    std::string seen;
    const char hostText[] = "held by host";
    // Any opcode other than SET_TEXT returns the address of hostText as the answer; getText reads
    // its text from that address.
    host.answer = [&](const HostCall &c) -> intptr_t {
        if (c.opcode == GUI_HOST_SET_TEXT) {
            // Copied during the request, so the check does not rely on the module's buffer after
            // setText returns.
            seen = static_cast<const char *>(c.ptr);
            return 4;
        }
        return reinterpret_cast<intptr_t>(hostText);
    };
    EXPECT_EQ(gui.plug(4).setText("Hi Val"), 4);
    EXPECT_EQ(seen, "Hi Val");

    // Starts as "stale" so that a getText that appended instead of replacing would show.
    std::string out = "stale";
    std::string &result = gui.plug(5).getText(out);
    EXPECT_EQ(&result, &out);
    EXPECT_EQ(out, "held by host");

    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0], (HostCall{rec, GUI_HOST_SET_TEXT, 4, 0, host.calls[0].ptr, 0}));
    // GET_TEXT passes no buffer and value 0; the text comes back only through the return value.
    EXPECT_EQ(host.calls[1], (HostCall{rec, GUI_HOST_GET_TEXT, 5, 0, nullptr, 0}));
}

// plug() hands out one accessor shared by every object. Each call rewrites its plugIndex and
// object, so a reference kept from plug(0) now names plug 1, and after other.plug(6) it names plug
// 6 of other.
TEST_F(PlugRefTest, PlugReaimsTheOneSharedAccessor) {
    nw::GuiModuleBase other(&RecordingHost::callback, nullptr);
    nw::GuiPlugRef &first = gui.plug(0);
    nw::GuiPlugRef &second = gui.plug(1);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.plugIndex, 1);
    EXPECT_EQ(first.object, &gui);

    nw::GuiPlugRef &third = other.plug(6);
    EXPECT_EQ(&third, &first);
    // Although first came from gui.plug(0), the request goes to other's record at index 6.
    first.setInt(1);
    EXPECT_EQ(host.calls, (std::vector<HostCall>{{other.record(), GUI_HOST_SET_VALUE, 6, 1, nullptr, 0}}));
}

// Reads plug 0 through the shared accessor while handling a change of another plug.
class ReadingGui : public nw::GuiModuleBase {
public:
    ReadingGui() : GuiModuleBase(&RecordingHost::callback, nullptr) {}
    // plug(0) here reaims the shared accessor. The test still requires changed to report plug 3 of
    // this object afterwards, and its setInt to go to index 3.
    void onPlugChanged(nw::GuiPlugRef &changed) override {
        plug(0).getInt();
        changedIndex = changed.plugIndex;
        changedObject = changed.object;
        changed.setInt(8);
    }
    int32_t changedIndex = -1;
    nw::GuiModuleBase *changedObject = nullptr;
};

TEST(PlugChanged, HandlerArgumentStaysOnTheChangedPlug) {
    RecordingHost host;
    ReadingGui gui;
    GuiHostRecord *record = gui.record();
    // Called through the record as a host would call it; 0 is the answer expected for
    // PLUG_CHANGED.
    EXPECT_EQ(record->dispatcher(record, GUI_OP_PLUG_CHANGED, 3, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(gui.changedIndex, 3);
    EXPECT_EQ(gui.changedObject, &gui);
    // Exactly two requests in order: the handler's GET_VALUE of plug 0, then SET_VALUE 8 at index
    // 3 through the handler's argument.
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].opcode, GUI_HOST_GET_VALUE);
    EXPECT_EQ(host.calls[0].index, 0);
    EXPECT_EQ(host.calls[1], (HostCall{record, GUI_HOST_SET_VALUE, 3, 8, nullptr, 0}));
}

// Reading takes two requests. The first has a null ptr and its answer is the count in char16_t
// units. The second passes that count as value along with a buffer. A count below 1 stops after
// the first request with an empty result.
TEST_F(PlugRefTest, EnumListFromHonestAndMisbehavingHosts) {
    struct Case {
        const char *name;
        intptr_t count;         // the first request's answer
        std::u16string written; // what the second request writes, terminator included if any
        std::u16string expected;
    };
    const std::u16string list = u"Index,Value";
    // terminated holds 12 units, the 11 characters plus the null, which is why "count exactly
    // right" answers 12.
    const std::u16string terminated = list + u'\0';
    // Longer than the blocks of sixteen characters that the end is sought in.
    const std::u16string items = u"A=1,B=2,C=3,D=4,E=5,F=6,G=7,H=8,I=9,J=10";
    const std::vector<Case> cases = {
        {"count exactly right", 12, terminated, list},
        {"count larger than needed", 40, terminated, list},
        {"single character", 2, std::u16string(u"A\0", 2), u"A"},
        {"empty list", 1, std::u16string(1, u'\0'), u""},
        {"count 0", 0, terminated, u""},
        {"count -1", -1, terminated, u""},
        {"host fills a short buffer without terminator", 5, u"Index", u"Index"},
        {"host writes nothing", 12, u"", u""},
        // Nothing of the string's earlier text shows after what the host wrote.
        {"host writes less than it announced, without terminator", 12, u"A,B", u"A,B"},
        // The text ends at its first null, wherever it stands.
        {"null after four characters", 12, std::u16string(u"Inde\0x,Value\0", 13), u"Inde"},
        {"null after seven characters", 12, std::u16string(u"Index,V\0lue\0", 13), u"Index,V"},
        {"null first in the second block", 41, items.substr(0, 16) + u'\0' + items.substr(17), items.substr(0, 16)},
        {"null last in the second block", 41, items.substr(0, 31) + u'\0' + items.substr(32), items.substr(0, 31)},
        {"null after the last whole block", 41, items + u'\0', items},
        {"two whole blocks without terminator", 32, items, items.substr(0, 32)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        // Requests are told apart by ptr: null marks the count query, and anything else is the
        // buffer to fill.
        host.answer = [&](const HostCall &call) -> intptr_t {
            if (call.ptr == nullptr)
                return c.count;
            // Never more than the buffer the module announced, so under the address
            // sanitizer a buffer shorter than that shows when the host fills it.
            const size_t n = std::min<size_t>(c.written.size(), static_cast<size_t>(call.value));
            std::copy_n(c.written.begin(), n, static_cast<char16_t *>(call.ptr));
            return 1;
        };
        std::u16string out = u"stale";
        std::u16string &result = gui.plug(7).getEnumList(out);
        EXPECT_EQ(&result, &out);
        EXPECT_EQ(out, c.expected);
        ASSERT_GE(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0], (HostCall{rec, GUI_HOST_GET_ENUM_LIST, 7, 0, nullptr, 0}));
        // With count 0 or -1 the module must not make the second request at all.
        if (c.count < 1) {
            EXPECT_EQ(host.calls.size(), 1u);
            continue;
        }
        ASSERT_EQ(host.calls.size(), 2u);
        const HostCall &second = host.calls[1];
        // The second request's value must be exactly the host's count, e.g. 41 for the items cases
        // (40 characters plus the null).
        EXPECT_EQ(second, (HostCall{rec, GUI_HOST_GET_ENUM_LIST, 7, static_cast<int32_t>(c.count), second.ptr, 0}));
        EXPECT_NE(second.ptr, nullptr);
    }
}

// out already holds 30 characters, more than the 12 units the list needs. The module must
// therefore let the host write into out's own storage, with no reallocation.
TEST_F(PlugRefTest, EnumListGoesIntoTheRoomTheStringHas) {
    const std::u16string list = u"Index,Value";
    host.answer = [&](const HostCall &call) -> intptr_t {
        if (call.ptr == nullptr)
            return static_cast<intptr_t>(list.size() + 1);
        std::copy_n(list.c_str(), list.size() + 1, static_cast<char16_t *>(call.ptr));
        return 1;
    };
    std::u16string out = u"a longer list text read before";
    const char16_t *room = out.data();
    gui.plug(7).getEnumList(out);
    EXPECT_EQ(out, list);
    EXPECT_EQ(out.data(), room);
    EXPECT_EQ(host.calls.back().ptr, room); // the host wrote straight into it
}

} // namespace
