/*
 * Keeps a bounded tail of what was written while counting every byte and line end, so that
 * lastLines can show the end of output far larger than the buffer. byteCount and groupedCount
 * format those totals for messages.
 */
#include "output_tail.h"

#include <algorithm>
#include <cstdio>

namespace modhost {

void OutputTail::add(std::string_view bytes) {
    if (bytes.empty())
        return;
    // The totals count every byte, including those later dropped from kept; an empty write returns
    // above and leaves endsOpen as it was.
    total += bytes.size();
    lineEnds += static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    endsOpen = bytes.back() != '\n';
    // A write of keep bytes or more replaces everything kept with its own last keep bytes.
    if (bytes.size() >= keep) {
        kept.assign(bytes.substr(bytes.size() - keep));
        return;
    }
    kept.append(bytes);
    // Trimmed now and then, not at every write.
    if (kept.size() > 2 * keep)
        kept.erase(0, kept.size() - keep);
}

std::vector<std::string> OutputTail::lastLines(size_t count) const {
    std::string_view text = kept;
    // Once bytes were dropped, the first kept line may be a fragment, so everything up to its
    // first line end is skipped; with no line end at all, nothing is shown.
    if (dropped() > 0) {
        const size_t firstEnd = text.find('\n');
        text = firstEnd == std::string_view::npos ? std::string_view() : text.substr(firstEnd + 1);
    }
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < count) {
        // Lines are taken from the end backwards, then reversed into oldest-first order.
        const size_t start = text.rfind('\n');
        std::string_view line = start == std::string_view::npos ? text : text.substr(start + 1);
        text = start == std::string_view::npos ? std::string_view() : text.substr(0, start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}

std::string byteCount(uint64_t bytes) {
    if (bytes < 1000)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char *units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    size_t unit = 0;
    // The 999.95 threshold moves up a unit any value that %.0f would round to 1000: 1,500,000
    // bytes is 1500 kB, then 1.5 MB.
    for (; value >= 999.95 && unit + 1 < std::size(units); ++unit)
        value /= 1000;
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::string groupedCount(uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits from it to the end,
        // so 40000 becomes 40,000.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace modhost
