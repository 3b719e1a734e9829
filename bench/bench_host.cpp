/*
 * Implements the benchmark host. Plug values are kept as raw 32-bit words, and floats are stored
 * by copying their bits. The static callback finds the host through the record's hostContext and
 * hands the request to answer, which switches on the opcode.
 */
#include "bench_host.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host_opcodes.h"

namespace nwbench {

void BenchHost::setFloat(int32_t plug, float f) {
    // at() throws for a plug outside 0..7, unlike answer, which ignores unknown plugs.
    isFloatPlug.at(static_cast<size_t>(plug)) = true;
    words.at(static_cast<size_t>(plug)) = std::bit_cast<uint32_t>(f);
}

float BenchHost::getFloat(int32_t plug) const {
    return std::bit_cast<float>(words.at(static_cast<size_t>(plug)));
}

GuiHostRecord BenchHost::baselineRecord() noexcept {
    GuiHostRecord record{};
    record.magic = GUI_RECORD_MAGIC;
    record.version = RECORD_VERSION;
    record.hostContext = this;
    return record;
}

intptr_t NW_CDECL BenchHost::callback(void *record, int32_t opcode, int32_t index, int32_t value,
                                      void *ptr, float opt) {
    auto *host = static_cast<BenchHost *>(static_cast<GuiHostRecord *>(record)->hostContext);
    return host->answer(opcode, index, value, ptr, opt);
}

intptr_t BenchHost::answer(int32_t opcode, int32_t index, int32_t value, void *ptr, float opt) {
    ++calls;
    // The unsigned casts fold negative indexes into the one check: -1 becomes 4294967295, which is
    // not below 8.
    const bool knownPlug = static_cast<uint32_t>(index) < static_cast<uint32_t>(plugCount);
    switch (opcode) {
    case GUI_HOST_GET_VALUE:
        if (knownPlug && ptr != nullptr)
            std::memcpy(ptr, &words[static_cast<size_t>(index)], sizeof(uint32_t));
        return 0;
    case GUI_HOST_SET_VALUE:
        if (knownPlug) {
            const auto plug = static_cast<size_t>(index);
            // A float plug keeps the bits of opt and ignores value; every other plug keeps value
            // and ignores opt.
            words[plug] = isFloatPlug[plug] ? std::bit_cast<uint32_t>(opt) : static_cast<uint32_t>(value);
        }
        return 0;
    case GUI_HOST_GET_ENUM_LIST:
        return answerEnumList(value, ptr);
    default:
        return 0;
    }
}

// First call (no room offered): the length with its null. Second call: as much
// of the text as the room takes, and the null if it fits.
intptr_t BenchHost::answerEnumList(int32_t room, void *ptr) const {
    // A five-character list answers 6 here.
    if (ptr == nullptr || room <= 0)
        return static_cast<intptr_t>(enumList.size() + 1);
    const size_t copied = std::min(enumList.size(), static_cast<size_t>(room));
    auto *out = static_cast<char16_t *>(ptr);
    std::memcpy(out, enumList.data(), copied * sizeof(char16_t));
    // With a five-character list, a room of 6 gets the five characters and the null, while a room
    // of 5 gets the five characters and no null.
    if (copied < static_cast<size_t>(room))
        out[copied] = u'\0';
    return 0;
}

} // namespace nwbench
