// The lines a program wrote, as the tests of modhost read them.
#ifndef NW_TESTS_OUTPUT_LINES_H
#define NW_TESTS_OUTPUT_LINES_H

#include <gmock/gmock.h>

#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace nwtest {

using Lines = std::vector<std::string>;

// The lines of `text`, without the "\r" of Windows line ends, and without the
// line an i386 emulator adds when the program dies of a signal.
inline Lines lines(const std::string &text) {
    Lines result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.starts_with("qemu: uncaught target signal"))
            result.push_back(line);
    }
    return result;
}

// A string that `std::regex` (ECMAScript) matches whole, or, with `Search`, in
// part. GoogleTest's own regular expressions are a small subset on Windows
// (no brackets, groups or alternatives), so the tests use these.
class StdRegexMatcher {
public:
    using is_gtest_matcher = void;
    enum Mode { Whole, Search };
    StdRegexMatcher(std::string pattern, Mode mode) : pattern(std::move(pattern)), expression(this->pattern), mode(mode) {}
    bool MatchAndExplain(const std::string &text, std::ostream *) const {
        return mode == Whole ? std::regex_match(text, expression) : std::regex_search(text, expression);
    }
    void DescribeTo(std::ostream *out) const {
        *out << (mode == Whole ? "matches the regular expression " : "contains the regular expression ") << pattern;
    }
    void DescribeNegationTo(std::ostream *out) const {
        *out << "does not ";
        DescribeTo(out);
    }

private:
    std::string pattern;
    std::regex expression;
    Mode mode;
};
inline testing::Matcher<const std::string &> matchesRegex(std::string pattern) {
    return StdRegexMatcher(std::move(pattern), StdRegexMatcher::Whole);
}
inline testing::Matcher<const std::string &> containsRegex(std::string pattern) {
    return StdRegexMatcher(std::move(pattern), StdRegexMatcher::Search);
}

} // namespace nwtest

#endif
