// The version resource Windows shows in a module file's properties.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Reads one string field from a library's version resource. Each failure returns a bracketed text
// rather than an empty string, so the equality check below fails and shows which step was missing.
std::string versionString(const char *library, const char *field) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(library, &ignored);
    if (size == 0)
        return "<no version resource>";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(library, 0, size, data.data()))
        return "<unreadable version resource>";
    char *value = nullptr;
    UINT length = 0;
    // Only the string table 040904b0 is searched; a resource that keeps its strings under another
    // table reads as missing here.
    const std::string path = std::string("\\StringFileInfo\\040904b0\\") + field;
    // A zero length also counts as missing, so an empty field reads as, for example, "<no
    // ProductName>".
    if (!VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void **>(&value), &length) || length == 0)
        return "<no " + std::string(field) + ">";
    return std::string(value);
}

struct Expected {
    const char *library;
    const char *name;
    const char *version;
};

TEST(VersionResource, NamesTheModuleAndItsVersion) {
    const Expected modules[] = {{BOOL_TO_FLOAT_MODULE, "VL_BoolToFloat", "2.0"},
                                {FLOAT_DIVIDE_MODULE, "VL_FloatDivide", "2.0.0.1"},
                                {INT_TO_LIST_MODULE, "Int To List2", "2.0"}};
    for (const Expected &m : modules) {
        EXPECT_EQ(versionString(m.library, "ProductName"), m.name) << m.library;
        EXPECT_EQ(versionString(m.library, "ProductVersion"), m.version) << m.library;
        EXPECT_EQ(versionString(m.library, "FileVersion"), m.version) << m.library;
    }
}

} // namespace
#endif
