// The files of a new module project, as `modhost new` writes them.
#ifndef MODHOST_PROJECT_TEMPLATES_H
#define MODHOST_PROJECT_TEMPLATES_H

#include <string>
#include <string_view>
#include <vector>

namespace modhost {

struct ProjectFile {
    std::string path; // relative to the project's folder
    std::string text;
};

// The files of a project for the module `name`, which stands wherever the
// templates say @NAME@: its build script, its one source file, the transcript
// its test compares a run with, a README and a .gitignore.
std::vector<ProjectFile> projectFiles(std::string_view name);

} // namespace modhost

#endif
