// The transcript of a run: every line `modhost run --trace` prints, with what
// differs from run to run or from platform to platform left out, so that a run
// recorded once can be compared with any later run of the same module, on
// Linux or Windows, in a 32-bit build or a 64-bit one.
//
// Left out: addresses (a pointer a call hands over, the record makeModule
// returns, a process routine) become "<address>"; a float shown with its bits,
// "0.25 (0x3E800000)", keeps only its bits, "0x3E800000", since C runtimes
// render the decimal differently; a float plug's value in the plug table is
// shown by its bits too. Texts in double quotes are the module's and stay as
// they are.
#ifndef MODHOST_TRANSCRIPT_H
#define MODHOST_TRANSCRIPT_H

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace modhost {

// The first line of a transcript file, naming what it is.
inline constexpr std::string_view transcriptHeading = "# modhost transcript 1";

// A line of a run as its transcript keeps it.
std::string transcriptLine(std::string_view line);
// A plug's value as the transcript's plug table shows it: a float by its bits,
// anything else as the run shows it.
std::string transcriptPlugValue(const nwhost::Plug &plug);

class Transcript {
public:
    // Keeps each line of `text` (a last "\n" ends the last line) as transcriptLine makes it.
    void add(std::string_view text);
    const std::vector<std::string> &lines() const noexcept { return kept; }

    // The heading line, then the lines, each ended by "\n".
    void write(std::ostream &out) const;
    // The transcript `in` holds, its lines ended by "\n" or "\r\n" and made
    // over by transcriptLine; nullopt when it does not begin with the heading.
    static std::optional<Transcript> read(std::istream &in);

private:
    std::vector<std::string> kept;
};

// Where a run first parts from its transcript: the line number in the file
// (the heading is line 1), and each side's line there, nullopt where that side
// has already ended.
struct TranscriptDifference {
    size_t lineNumber = 0;
    std::optional<std::string> expected;
    std::optional<std::string> seen;
};
std::optional<TranscriptDifference> firstDifference(const Transcript &expected, const Transcript &seen);

} // namespace modhost

#endif
