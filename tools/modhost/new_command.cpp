// modhost new: a module project that builds against the installed SDK and
// passes its own tests, validation included, as it stands.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include <CLI/CLI.hpp>

#include "commands.h"
#include "project_templates.h"

namespace modhost {

namespace {

namespace fs = std::filesystem;

constexpr size_t longestName = 64;

// Names a build or the host's system keeps for itself, each in any case:
// CMake's own targets, the framework's, and the device names that Windows will
// not have as a file's name (COM1 to COM9 and LPT1 to LPT9 too).
constexpr std::string_view reservedNames = " all clean help install test package package_source edit_cache "
                                           "rebuild_cache zero_check all_build run_tests nw_framework "
                                           "nw_framework_no_exceptions con prn aux nul ";

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool isIdentifier(std::string_view name) noexcept {
    const auto letter = [](unsigned char c) { return std::isalpha(c) != 0 || c == '_'; };
    const auto letterOrDigit = [&](unsigned char c) { return letter(c) || std::isdigit(c) != 0; };
    return !name.empty() && letter(static_cast<unsigned char>(name.front())) &&
           std::all_of(name.begin(), name.end(),
                       [&](char c) { return letterOrDigit(static_cast<unsigned char>(c)); });
}

// The name becomes the target, the library file and the source file's name.
void checkName(const std::string &name) {
    if (!isIdentifier(name))
        throw usageError(
            "cannot use '" + name +
            "' as a module name: it takes letters, digits and '_', and does not begin with a digit");
    if (name.size() > longestName)
        throw usageError("cannot use '" + name + "' as a module name: it is longer than " +
                         std::to_string(longestName) + " characters");
    const std::string key = lowered(name);
    const bool reserved = reservedNames.find(' ' + key + ' ') != std::string_view::npos ||
                          ((key.starts_with("com") || key.starts_with("lpt")) && key.size() == 4 &&
                           key[3] >= '1' && key[3] <= '9');
    if (reserved)
        throw usageError("cannot use '" + name +
                         "' as a module name: the build or Windows keeps it for itself");
}

// The folder, made if need be; an existing one must be empty.
void prepareFolder(const fs::path &folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            throw usageError("'" + folder.string() + "' exists and is not a folder");
        if (!fs::is_empty(folder, error) || error)
            throw usageError("'" + folder.string() +
                             "' is not empty: nothing written (name a new or empty folder)");
        return;
    }
    fs::create_directories(folder, error);
    if (error)
        throw CommandError(exitModuleError,
                           "cannot make the folder '" + folder.string() + "': " + error.message());
}

void writeFile(const fs::path &path, const std::string &text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file)
        throw CommandError(exitModuleError, "cannot write '" + path.string() + "'");
}

// The folder of the SDK this modhost was installed with, or "SDK" when it runs
// from elsewhere (a build folder), so that the commands it prints name it.
std::string installedSdk() {
    std::error_code error;
#ifdef _WIN32
    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    const fs::path prefix = fs::path(program).parent_path().parent_path();
#else
    const fs::path prefix = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path();
#endif
    if (!error && fs::exists(prefix / "lib/cmake/NodeweaveSdk/NodeweaveSdkConfig.cmake", error))
        return prefix.string();
    return "SDK";
}

class NewCommand : public Subcommand {
public:
    void define(CLI::App &command) override {
        defineHelp(command, "start a module project in DIR (default: NAME)", newText);
        // The descriptions name the arguments in the usage errors about them.
        command.add_option("NAME", name, "module name")->required();
        command.add_option("DIR", folderName, "folder");
    }

    int run(std::ostream &out, std::ostream &) override;

private:
    std::string name;
    std::string folderName;
};

} // namespace

std::unique_ptr<Subcommand> newCommand() { return std::make_unique<NewCommand>(); }

int NewCommand::run(std::ostream &out, std::ostream &) {
    checkName(name);
    const fs::path folder = folderName.empty() ? fs::path(name) : fs::path(folderName);
    prepareFolder(folder);

    const std::vector<ProjectFile> files = projectFiles(name);
    for (const ProjectFile &file : files)
        writeFile(folder / file.path, file.text);

    out << "Made the module project " << name << " in " << folder.string() << ":\n";
    for (const ProjectFile &file : files)
        out << "  " << file.path << '\n';
    out << "Build and test it against the installed SDK:\n"
        << "  cmake -S " << folder.string() << " -B " << (folder / "build").string()
        << " -DCMAKE_PREFIX_PATH=" << installedSdk() << '\n'
        << "  cmake --build " << (folder / "build").string() << '\n'
        << "  ctest --test-dir " << (folder / "build").string() << " --output-on-failure\n"
        << "Its README.md says more, the host's 32-bit Windows included.\n";
    return exitOk;
}

} // namespace modhost
