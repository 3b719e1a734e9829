#include "transcript.h"

#include <algorithm>
#include <cctype>

#include "call_log.h"
#include "plug_values.h"

namespace modhost {

namespace {

// Where the quoted text that begins at `open` ends: just past its closing
// quote, or at the end of the line when it has none.
size_t pastClosingQuote(std::string_view line, size_t open) noexcept {
    for (size_t position = open + 1; position < line.size(); ++position) {
        if (line[position] == '\\')
            ++position;
        else if (line[position] == '"')
            return position + 1;
    }
    return line.size();
}

// The line cut at each space, a text in double quotes kept whole: joined with
// single spaces, the pieces give back the line.
std::vector<std::string_view> pieces(std::string_view line) {
    std::vector<std::string_view> result;
    size_t start = 0;
    size_t position = 0;
    while (position < line.size()) {
        if (line[position] == ' ') {
            result.push_back(line.substr(start, position - start));
            start = ++position;
        } else if (line[position] == '"') {
            position = pastClosingQuote(line, position);
        } else {
            ++position;
        }
    }
    result.push_back(line.substr(start));
    return result;
}

// A 32-bit word as the trace shows it: "0x" and eight hex digits.
bool isWord(std::string_view piece) noexcept {
    return piece.size() == 10 && piece.starts_with("0x") &&
           std::all_of(piece.begin() + 2, piece.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The bits after a float: "(0x3E800000)".
bool isFloatBits(std::string_view piece) noexcept {
    return piece.size() == 12 && piece.front() == '(' && piece.back() == ')' && isWord(piece.substr(1, 10));
}

bool startsWithLetters(std::string_view piece, std::string_view letters) noexcept {
    return piece.size() >= letters.size() &&
           std::equal(letters.begin(), letters.end(), piece.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// A float as some C runtime prints it: "-0.25", "1e+30", "1e+030", "inf",
// "-nan", "1.#QNAN", "-nan(ind)".
bool isFloatDecimal(std::string_view piece) noexcept {
    if (!piece.empty() && (piece.front() == '-' || piece.front() == '+'))
        piece.remove_prefix(1);
    if (piece.empty())
        return false;
    return std::isdigit(static_cast<unsigned char>(piece.front())) || piece.front() == '.' ||
           startsWithLetters(piece, "nan") || startsWithLetters(piece, "inf");
}

// Whether the word after `before` is an address: a pointer handed over
// ("ptr 0x..."), a routine or record named ("routine 0x...", "record 0x..."),
// or what makeModule and AUDIO_OP_GET_PROCESS_ROUTINE answer.
bool addressFollows(const std::vector<std::string> &before) {
    if (before.empty())
        return false;
    const std::string &last = before.back();
    if (last == "ptr" || last == "routine" || last == "record")
        return true;
    if (last != "=>" || before.size() < 2)
        return false;
    const std::string &call = before[before.size() - 2];
    return call == "makeModule" || call == "AUDIO_OP_GET_PROCESS_ROUTINE";
}

std::string_view withoutCarriageReturn(std::string_view line) noexcept {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

} // namespace

std::string transcriptLine(std::string_view line) {
    std::vector<std::string> kept;
    for (const std::string_view piece : pieces(line)) {
        if (isFloatBits(piece) && !kept.empty() && isFloatDecimal(kept.back()))
            kept.back() = piece.substr(1, 10);
        else if (isWord(piece) && addressFollows(kept))
            kept.emplace_back("<address>");
        else
            kept.emplace_back(piece);
    }
    std::string result;
    for (size_t i = 0; i < kept.size(); ++i)
        result += (i == 0 ? "" : " ") + kept[i];
    return result;
}

std::string transcriptPlugValue(const nwhost::Plug &plug) {
    return plug.datatype == DT_FLOAT ? nwhost::hexWord(plug.word) : nwhost::formatPlugValue(plug);
}

void Transcript::add(std::string_view text) {
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        kept.push_back(transcriptLine(text.substr(start, end - start)));
        if (end == std::string_view::npos)
            return;
        start = end + 1;
    }
}

void Transcript::write(std::ostream &out) const {
    out << transcriptHeading << '\n';
    for (const std::string &line : kept)
        out << line << '\n';
}

std::optional<Transcript> Transcript::read(std::istream &in) {
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    std::string_view heading = withoutCarriageReturn(line);
    if (heading.starts_with("\xEF\xBB\xBF")) // the byte order mark some editors put first
        heading.remove_prefix(3);
    if (heading != transcriptHeading)
        return std::nullopt;
    Transcript transcript;
    while (std::getline(in, line))
        transcript.kept.push_back(transcriptLine(withoutCarriageReturn(line)));
    return transcript;
}

std::optional<TranscriptDifference> firstDifference(const Transcript &expected, const Transcript &seen) {
    const std::vector<std::string> &want = expected.lines();
    const std::vector<std::string> &got = seen.lines();
    const auto [wanted, gotten] = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    if (wanted == want.end() && gotten == got.end())
        return std::nullopt;
    TranscriptDifference difference;
    difference.lineNumber = static_cast<size_t>(wanted - want.begin()) + 2;
    if (wanted != want.end())
        difference.expected = *wanted;
    if (gotten != got.end())
        difference.seen = *gotten;
    return difference;
}

} // namespace modhost
