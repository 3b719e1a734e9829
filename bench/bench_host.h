// The host of the module benchmarks: just enough of a host for one plug change
// or audio message, and cheap enough not to hide what the module costs.
#ifndef NW_BENCH_HOST_H
#define NW_BENCH_HOST_H

#include <array>
#include <cstdint>
#include <string>

#include "module_records.h"

namespace nwbench {

// Answers GUI_HOST_GET_VALUE from an array of words, stores GUI_HOST_SET_VALUE
// (the bits of `opt` for a float plug, `value` for the others) and answers both
// calls of GUI_HOST_GET_ENUM_LIST from one list text shared by all plugs.
// Every other request is counted and answered with 0. Nothing is logged and no
// plug-changed report is sent back.
//
// The callback finds the host through the record's hostContext, so a module's
// GUI object and a hand-written baseline holding a record of its own reach the
// same host through the same function.
class BenchHost {
public:
    static constexpr int32_t plugCount = 8;

    std::array<uint32_t, plugCount> words{};
    std::array<bool, plugCount> isFloatPlug{};
    std::u16string enumList;
    // Every request, whatever it was: both sides pay the same increment.
    int64_t calls = 0;

    void setFloat(int32_t plug, float f);
    float getFloat(int32_t plug) const;

    // A record that leads the callback to this host, for the baselines.
    GuiHostRecord baselineRecord() noexcept;

    static intptr_t NW_CDECL callback(void *record, int32_t opcode, int32_t index, int32_t value,
                                      void *ptr, float opt);

private:
    intptr_t answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt);
    intptr_t answerEnumList(int32_t room, void *ptr) const;
};

} // namespace nwbench

#endif
