/*
 * Checks that an output file can be written before the work starts, and writes it once at the end.
 * Also sends a command's JSON document to a file, to standard output, or nowhere. Every document
 * is formatted by jsonText.
 */
#include "json_document.h"

#include <fstream>
#include <system_error>

#include "commands.h"

namespace modhost {

// Opening in append mode tests writability without touching an existing file's content. A file
// that did not exist before is removed again, so work that ends early leaves nothing behind.
OutputFile::OutputFile(const std::string &path, const std::string &what) : path(path), what(what) {
    std::error_code ignored;
    const bool existed = std::filesystem::exists(this->path, ignored);
    const bool writable = static_cast<bool>(std::ofstream(this->path, std::ios::binary | std::ios::app));
    if (writable && !existed)
        std::filesystem::remove(this->path, ignored);
    if (!writable)
        throw usageError("cannot write the " + what + " " + path);
}

void OutputFile::write(std::string_view text) const {
    // Truncates and rewrites the whole file. Closing before the check makes a failed flush show in
    // the stream state.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file)
        throw moduleError("could not write the " + what + " " + path.string());
}

// "-" means standard output. Any other path is checked for writability here, before the work
// begins. With no path, neither is set and write does nothing.
JsonDestination::JsonDestination(const std::optional<std::string> &path) {
    if (path && *path == "-")
        standardOutput = true;
    else if (path)
        file.emplace(*path, "JSON file");
}

void JsonDestination::write(const nlohmann::ordered_json &document, std::ostream &out) const {
    if (standardOutput)
        out << jsonText(document) << std::flush;
    else if (file)
        file->write(jsonText(document));
}

std::string jsonText(const nlohmann::ordered_json &document) {
    // Every text in a document went through nwhost::printable, which escapes
    // every byte from 0x80 up; `replace` keeps the document valid whatever comes.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace modhost
