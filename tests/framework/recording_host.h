// A fake host for the framework tests: records every request an object makes
// through its HostCallback and answers through a settable function.
#ifndef NW_TESTS_RECORDING_HOST_H
#define NW_TESTS_RECORDING_HOST_H

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "module_records.h"

namespace nwtest {

inline uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

// One host request, with opt kept as its bits so that NaNs and -0.0 compare exactly.
struct HostCall {
    void *record = nullptr;
    int32_t opcode = 0;
    int32_t index = 0;
    int32_t value = 0;
    void *ptr = nullptr;
    uint32_t optBits = 0;
    bool operator==(const HostCall &) const = default;
};

inline void PrintTo(const HostCall &c, std::ostream *os) {
    *os << "{record " << c.record << ", op " << c.opcode << ", index " << c.index << ", value "
        << c.value << ", ptr " << c.ptr << ", opt bits 0x" << std::hex << c.optBits << std::dec << "}";
}

// The callback has no context argument, so the host constructed last is the
// one that answers; it hands the role back to the previous one when destroyed.
class RecordingHost {
public:
    RecordingHost() : previous(active()) { active() = this; }
    ~RecordingHost() { active() = previous; }
    RecordingHost(const RecordingHost &) = delete;
    RecordingHost &operator=(const RecordingHost &) = delete;

    static intptr_t NW_CDECL callback(void *record, int32_t opcode, int32_t index, int32_t value,
                                      void *ptr, float opt) {
        RecordingHost *host = active();
        if (host == nullptr) {
            ADD_FAILURE() << "host request " << opcode << " with no recording host";
            return 0;
        }
        // The answer gets a copy: it may make nested requests that grow `calls`.
        const HostCall call{record, opcode, index, value, ptr, bitsOf(opt)};
        host->calls.push_back(call);
        return host->answer ? host->answer(call) : 0;
    }

    std::vector<HostCall> callsWith(int32_t opcode) const {
        std::vector<HostCall> found;
        for (const HostCall &c : calls)
            if (c.opcode == opcode)
                found.push_back(c);
        return found;
    }

    std::vector<HostCall> calls;
    std::function<intptr_t(const HostCall &)> answer;

private:
    static RecordingHost *&active() {
        static RecordingHost *host = nullptr;
        return host;
    }
    RecordingHost *previous;
};

// One virtual operation of a module object as it was called: integer
// arguments in the order given, the pointer, opt and text where it takes them.
struct OpCall {
    std::string op = {};
    std::vector<int64_t> ints = {};
    void *ptr = nullptr;
    uint32_t optBits = 0;
    std::string text = {};
    bool operator==(const OpCall &) const = default;
};

inline void PrintTo(const OpCall &c, std::ostream *os) {
    *os << c.op << "(";
    for (int64_t i : c.ints)
        *os << i << " ";
    *os << "ptr " << c.ptr << ", opt bits 0x" << std::hex << c.optBits << std::dec << ", text '" << c.text
        << "')";
}

} // namespace nwtest

#endif
