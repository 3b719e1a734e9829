// The files of a new module project, as `modhost new` writes them: those of
// the example project (examples/float_scale), under the new module's name.
#ifndef MODHOST_PROJECT_TEMPLATES_H
#define MODHOST_PROJECT_TEMPLATES_H

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace modhost {

struct ProjectFile {
    std::string path; // relative to the project's folder
    std::string text;
};

struct TemplateFile {
    std::string_view path;
    std::string_view text;
};

// The example project as the build read it (project_template_files.cpp, which
// the build makes): its name, which stands in its files wherever a new project
// puts its own, and its files.
struct ExampleProject {
    std::string_view name;
    std::span<const TemplateFile> files;
};
extern const ExampleProject exampleProject;

// The files of a project for the module `name`: its build script, its one
// source file, the transcript its test compares a run with, a README and a
// .gitignore.
std::vector<ProjectFile> projectFiles(std::string_view name);

} // namespace modhost

#endif
