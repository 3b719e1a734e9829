// Files modhost writes once its work is complete (a transcript, a JSON
// document), found writable before the work starts, and the JSON documents
// themselves: one library (nlohmann-json) writes them all, keys in the order
// given, camelCase, each with its "formatVersion", always valid UTF-8.
#ifndef MODHOST_JSON_DOCUMENT_H
#define MODHOST_JSON_DOCUMENT_H

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace modhost {

// A file written when the work is complete: found writable when made (a
// file made only to find that out is removed at once, so work that ends
// early leaves none), else a usage error "cannot write the WHAT PATH".
class OutputFile {
public:
    OutputFile(const std::string &path, const std::string &what);
    // Writes the whole file; a module error when it cannot.
    void write(std::string_view text) const;

private:
    std::filesystem::path path;
    std::string what;
};

// Where a command's JSON document goes: nowhere, a file, or ("-") standard output.
class JsonDestination {
public:
    explicit JsonDestination(const std::optional<std::string> &path);
    bool toStandardOutput() const noexcept { return standardOutput; }
    void write(const nlohmann::ordered_json &document, std::ostream &out) const;

private:
    bool standardOutput = false;
    std::optional<OutputFile> file;
};

// A text, or null where it is empty.
inline nlohmann::ordered_json textOrNull(const std::string &text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// The document's text: indented by two, a line end last.
std::string jsonText(const nlohmann::ordered_json &document);

} // namespace modhost

#endif
