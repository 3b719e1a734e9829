/*
 * Builds a new project's files by copying each file of the example project, replacing every
 * occurrence of the example's name with the new name in both its path and its text.
 */
#include "project_templates.h"

namespace modhost {

namespace {

// `text` with `name` wherever the example's name stands.
std::string renamed(std::string_view text, std::string_view name) {
    const std::string_view example = exampleProject.name;
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(example); at != std::string_view::npos; at = text.find(example, from)) {
        result.append(text.substr(from, at - from)).append(name);
        // The search resumes after the whole match, so matches never overlap: with example "aa",
        // the text "aaa" becomes the new name followed by "a".
        from = at + example.size();
    }
    // Appends the text after the last match, or the whole text when there is none.
    return result.append(text.substr(from));
}

} // namespace

std::vector<ProjectFile> projectFiles(std::string_view name) {
    std::vector<ProjectFile> files;
    for (const TemplateFile &file : exampleProject.files)
        files.push_back({renamed(file.path, name), renamed(file.text, name)});
    return files;
}

} // namespace modhost
