// What a module wrote, kept within a bound: the tail of it, and how much there
// was in all. A module may write gigabytes; modhost keeps a few kilobytes.
#ifndef MODHOST_OUTPUT_TAIL_H
#define MODHOST_OUTPUT_TAIL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modhost {

class OutputTail {
public:
    explicit OutputTail(size_t keep = 64 * 1024) noexcept : keep(keep) {}

    void add(std::string_view bytes);

    uint64_t bytes() const noexcept { return total; }
    // Lines ended, and a last one left open.
    uint64_t lines() const noexcept { return lineEnds + (endsOpen ? 1 : 0); }
    // The bytes written and no longer kept.
    uint64_t dropped() const noexcept { return total - kept.size(); }

    // The last `count` whole lines kept (the first kept line is left out when
    // it was cut), without their line ends, the unfinished last one included.
    std::vector<std::string> lastLines(size_t count) const;

private:
    size_t keep;
    std::string kept;
    uint64_t total = 0;
    uint64_t lineEnds = 0;
    bool endsOpen = false;
};

// "1.2 GB", "35 kB", "120 bytes".
std::string byteCount(uint64_t bytes);
// "40,000": a count with thousands separated.
std::string groupedCount(uint64_t count);

} // namespace modhost

#endif
