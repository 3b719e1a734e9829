#include "run_command_line.h"

#include <algorithm>

namespace nwhost {

std::string shellWord(std::string_view word) {
    const bool safe =
        !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789_-+=.,/:@%") == std::string_view::npos;
    if (safe)
        return std::string(word);
    if (std::any_of(word.begin(), word.end(), [](unsigned char c) { return c < 0x20 || c >= 0x7F; })) {
        std::string quoted = "$'";
        for (const unsigned char c : word) {
            if (c < 0x20 || c >= 0x7F) {
                const char digits[] = "0123456789ABCDEF";
                quoted += std::string("\\x") + digits[c >> 4] + digits[c & 15];
            } else if (c == '\'' || c == '\\')
                quoted += std::string("\\") + static_cast<char>(c);
            else
                quoted += static_cast<char>(c);
        }
        return quoted + "'";
    }
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string runCommandLine(std::string_view library, std::string_view timeoutText,
                           const std::vector<Action> &actions) {
    // Two steps give, for example, modhost run lib.so --timeout 5 'set Gain=0.5' 'process 2'.
    std::string line = "modhost run " + shellWord(library) + " --timeout " + shellWord(timeoutText);
    for (const Action &action : actions)
        line += " " + shellWord(action.text());
    return line;
}

} // namespace nwhost
