#include "author_values.h"

#include <fstream>
#include <iterator>

#include "commands.h"

namespace modhost {

bool parseAuthorValue(const std::vector<std::string> &args, size_t &position, AuthorValues &values) {
    const std::string &option = args[position];
    if (option != "--value" && option != "--dictionary")
        return false;
    if (position + 1 == args.size())
        throw usageError(option + " needs a value");
    const std::string &operand = args[++position];
    values.arguments.insert(values.arguments.end(), {option, operand});
    if (option == "--value") {
        values.values.push_back(nwhost::authorValue(operand));
        return true;
    }
    std::ifstream file(operand, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file && !file.eof())
        throw usageError("cannot read the dictionary " + operand);
    std::string error;
    const std::optional<std::vector<std::string>> entries = nwhost::readDictionary(content, error);
    if (!entries)
        throw usageError("the dictionary " + operand + ", " + error);
    for (const std::string &entry : *entries)
        values.values.push_back(nwhost::authorValue(entry));
    return true;
}

} // namespace modhost
