/*
 * Defines --value and --dictionary on a CLI11 command. Both are handled the moment CLI11 parses
 * each occurrence, so the drawn values and the recorded arguments keep command-line order even
 * when the two options interleave. A dictionary adds one value per entry, in file order, through
 * readDictionary and authorValue.
 */
#include "author_values.h"

#include <fstream>
#include <iterator>

#include <CLI/CLI.hpp>

namespace modhost {

namespace {

void takeDictionary(const std::string &path, AuthorValues &values) {
    std::ifstream file(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that could not be opened leaves the stream failed without end of file set, and that
    // is the case treated as an error.
    if (!file && !file.eof())
        throw CLI::ValidationError("cannot read the dictionary " + path);
    std::string error;
    const std::optional<std::vector<std::string>> entries = nwhost::readDictionary(content, error);
    // When readDictionary rejects the content, it fills error, which then becomes the usage
    // message.
    if (!entries)
        throw CLI::ValidationError("the dictionary " + path + ", " + error);
    for (const std::string &entry : *entries)
        values.values.push_back(nwhost::authorValue(entry));
}

} // namespace

void addAuthorValues(CLI::App &command, AuthorValues &values) {
    // Each taken as it is read, so that the values keep the order given.
    const auto add = [&](const std::string &name, const std::string &valueName, const std::string &description,
                         void (*take)(const std::string &, AuthorValues &)) {
        command
            .add_option_function<std::string>(
                name,
                [&values, name, take](const std::string &operand) {
                    // The option and its operand are recorded as a pair, for example {"--value",
                    // "3", "--dictionary", "d.txt"}.
                    values.arguments.insert(values.arguments.end(), {name, operand});
                    take(operand, values);
                },
                description)
            ->type_name(valueName)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->trigger_on_parse();
    };
    add("--value", "N",
        "a value to draw for plugs: an integer, a float or raw bits 0x...; a text that is no number is given as a "
        "list text or an audio message (may be given more than once)",
        [](const std::string &text, AuthorValues &into) { into.values.push_back(nwhost::authorValue(text)); });
    add("--dictionary", "FILE",
        "the values of a dictionary in libFuzzer's format, so that one file serves this and a module's coverage "
        "fuzzer: a line \"TEXT\" or NAME=\"TEXT\", with \\\\, \\\" and \\xNN escapes, '#' begins a comment; integers "
        "and floats are read from the text, and an entry of four bytes that is no number is a word, first byte "
        "highest, as the fuzzer reads one",
        takeDictionary);
}

} // namespace modhost
