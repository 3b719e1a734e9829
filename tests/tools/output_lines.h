// The lines a program wrote, as the tests of modhost read them.
#ifndef NW_TESTS_OUTPUT_LINES_H
#define NW_TESTS_OUTPUT_LINES_H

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

} // namespace nwtest

#endif
