// The values the host's random actions give plugs: drawn the way a module's
// author thinks of values (small integers, powers of two, the plugs' own
// values and their neighbours, the positions and values of the lists in
// play, float edge cases), an author's own values, and uniformly random
// words, which keep a share of the draws.
#ifndef NWHOST_VALUE_DRAWS_H
#define NWHOST_VALUE_DRAWS_H

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gui_object.h"

namespace nwhost {

// A word for every kind of value a plug can hold, the awkward ones included.
inline constexpr uint32_t interestingWords[] = {
    0,          1,          5,          0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x3F800000, 0xBF800000,
    0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001, 0xFFC12345, 0x00000001, 0x41200000, 0x7149F2CA};

// A value an author gave (`--value N`, or an entry of a dictionary): a
// number, as an integer, a float or both, or else a text.
struct AuthorValue {
    std::optional<int32_t> integer;
    std::optional<float> real;
    std::optional<uint32_t> rawWord; // four bytes of a dictionary, read as the fuzz driver reads a word
    std::string text;                // as written (the bytes a dictionary's entry names)
    bool isNumber() const noexcept { return integer || real || rawWord; }
};

// An author's value text: an integer, a float, raw bits 0x...; else a text alone.
AuthorValue authorValue(std::string_view text);

// The entries of a dictionary in libFuzzer's format: one a line, `"..."` or
// `name="..."`, with \\, \" and \xNN escapes; blank lines and lines beginning
// with '#' are skipped. Nullopt with the line and its fault in `error`.
std::optional<std::vector<std::string>> readDictionary(std::string_view content, std::string &error);

class ValueDraws {
public:
    ValueDraws() = default;
    explicit ValueDraws(std::vector<AuthorValue> authorValues);

    const std::vector<AuthorValue> &authorValues() const noexcept { return authored; }

    // A word for plug `plug` of these plugs.
    uint32_t draw(std::mt19937_64 &random, const std::vector<Plug> &plugs, int32_t plug) const;
    // An author's text for a list or a message (one that is no number and
    // holds no null), if the author gave any.
    std::optional<std::string> authorText(std::mt19937_64 &random) const;

private:
    std::vector<AuthorValue> authored;
    std::vector<AuthorValue> numbers;
    std::vector<std::string> texts;
};

} // namespace nwhost

#endif
