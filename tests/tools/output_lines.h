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

// Under the address sanitizer a crash is the sanitizer's to report: the
// process prints its report and exits with status 1 instead of dying of the
// signal, so it reads as a failure, not as a crash.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool crashesExit = true;
#else
inline constexpr bool crashesExit = false;
#endif

} // namespace nwtest

#endif
