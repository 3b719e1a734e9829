// Reading a library's export table from the file bytes: real module files, a
// small hand-made DLL image, and damaged copies of both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "export_table.h"

using nwhost::ExportEntry;
using nwhost::readExportTable;
using testing::ElementsAre;
using testing::Field;

namespace {

std::vector<uint8_t> fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the value little-endian, low byte first, as PE fields are stored; put32 below builds on
// it by writing its low half at `at` and its high half at `at + 2`.
void put16(std::vector<uint8_t> &image, size_t at, uint16_t value) {
    image[at] = static_cast<uint8_t>(value);
    image[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t> &image, size_t at, uint32_t value) {
    put16(image, at, static_cast<uint16_t>(value));
    put16(image, at + 2, static_cast<uint16_t>(value >> 16));
}

// A PE32 image with one section (RVA 0x1000 at file offset 0x200) that holds
// an export directory: base ordinal 5, three functions, "zeta" naming the
// third and "alpha" the first, the second exported by ordinal only.
constexpr size_t directory = 0x200;

// The fields are placed at their PE32 offsets: e_lfanew at 0x3C, the COFF header just past the
// signature, the optional header 20 bytes on, and the section header right after the optional
// header's 224 bytes. With the section mapping RVA 0x1000 to file offset 0x200, an RVA r is found
// at file offset r - 0x1000 + 0x200; for example, 0x1040 lands at directory + 0x40.
std::vector<uint8_t> smallDll() {
    std::vector<uint8_t> image(0x400, 0);
    image[0] = 'M';
    image[1] = 'Z';
    put32(image, 0x3C, 0x40);
    put32(image, 0x40, 0x00004550); // "PE\0\0"
    const size_t coff = 0x44;
    put16(image, coff, 0x14C);      // i386
    put16(image, coff + 2, 1);      // one section
    put16(image, coff + 16, 224);   // optional header size
    const size_t optional = coff + 20;
    put16(image, optional, 0x10B);  // PE32
    // Sixteen data directories are declared, the first of which, the export directory, is filled
    // in on the next two lines.
    put32(image, optional + 92, 16);
    put32(image, optional + 96, 0x1000); // export directory RVA
    put32(image, optional + 100, 0x80);
    const size_t section = optional + 224;
    put32(image, section + 8, 0x200);  // virtual size
    put32(image, section + 12, 0x1000);
    put32(image, section + 16, 0x200); // raw size
    put32(image, section + 20, 0x200); // raw offset

    put32(image, directory + 16, 5);      // base
    put32(image, directory + 20, 3);      // functions
    put32(image, directory + 24, 2);      // names
    put32(image, directory + 28, 0x1040); // address table
    put32(image, directory + 32, 0x1050); // name table
    put32(image, directory + 36, 0x1058); // ordinal table
    for (uint32_t i = 0; i < 3; ++i)
        put32(image, directory + 0x40 + 4 * i, 0x2000 + 0x10 * i);
    // These are the name pointers, which must stay in the order "zeta" then "alpha"; the ordinal
    // table pairs each one with an index into the address table.
    put32(image, directory + 0x50, 0x1060);
    put32(image, directory + 0x54, 0x1070);
    // "zeta" takes index 2, so its ordinal is base 5 + 2 = 7; "alpha" takes index 0, giving
    // ordinal 5; index 1 has no name and comes out as ("", 6).
    put16(image, directory + 0x58, 2);
    put16(image, directory + 0x5A, 0);
    for (const auto &[at, name] : {std::pair<size_t, std::string>{0x60, "zeta"}, {0x70, "alpha"}})
        std::copy(name.begin(), name.end(), image.begin() + static_cast<long>(directory + at));
    return image;
}

auto entry(const std::string &name, std::optional<uint32_t> ordinal) {
    return testing::AllOf(Field(&ExportEntry::name, name), Field(&ExportEntry::ordinal, ordinal));
}

TEST(ExportTable, ReadsTheTwoExportsOfAModuleFile) {
    std::string error;
    // The expected values depend on the platform: a PE module yields ordinals 1 and 2 in ordinal
    // order, while ELF carries no ordinals, so on ELF only the two names are checked, in any
    // order.
    const std::optional<nwhost::ExportTable> table = nwhost::readExportTableFile(PROBE_MODULE, error);
    ASSERT_TRUE(table.has_value()) << error;
#ifdef _WIN32
    EXPECT_EQ(table->format, "PE32");
    EXPECT_THAT(table->entries, ElementsAre(entry("getModuleProperties", 1), entry("makeModule", 2)));
#else
    EXPECT_EQ(table->format, sizeof(void *) == 8 ? "ELF 64-bit" : "ELF 32-bit");
    EXPECT_THAT(table->entries, testing::UnorderedElementsAre(entry("getModuleProperties", std::nullopt),
                                                              entry("makeModule", std::nullopt)));
#endif
}

TEST(ExportTable, ReadsNamedAndOrdinalOnlyDllExportsInOrdinalOrder) {
    std::string error;
    const std::optional<nwhost::ExportTable> table = readExportTable(smallDll(), error);
    ASSERT_TRUE(table.has_value()) << error;
    EXPECT_EQ(table->format, "PE32");
    EXPECT_THAT(table->entries, ElementsAre(entry("alpha", 5), entry("", 6), entry("zeta", 7)));
}

TEST(ExportTable, ExplainsWhatIsWrongWithAFile) {
    const auto damaged = [](auto change) {
        std::vector<uint8_t> image = smallDll();
        change(image);
        std::string error;
        EXPECT_FALSE(readExportTable(image, error).has_value());
        return error;
    };
    EXPECT_EQ(damaged([](auto &image) { image = {'#', '!', '/', 'b', 'i', 'n'}; }), "not an ELF or PE file");
    // Pointing e_lfanew far past the file's 0x400 bytes moves the signature out of reach.
    EXPECT_EQ(damaged([](auto &image) { put32(image, 0x3C, 0x7FFFFFF0); }),
              "damaged library file: the PE signature lies outside the file");
    // Index 3 equals the function count of 3, so it falls one past the last slot of the address
    // table.
    EXPECT_EQ(damaged([](auto &image) { put16(image, directory + 0x5A, 3); }),
              "damaged library file: an export name points past the export address table");
    // 0x9000 falls outside the section's range 0x1000 to 0x1200, so no file offset exists for it.
    EXPECT_EQ(damaged([](auto &image) { put32(image, directory + 0x54, 0x9000); }),
              "damaged library file: an export name lies in no section (RVA 0x9000)");
    // 0x40000000 entries of 4 bytes each would need far more bytes than the file holds.
    EXPECT_EQ(damaged([](auto &image) { put32(image, directory + 20, 0x40000000); }),
              "damaged library file: the export address table lies outside the file");
    // Filling from "alpha" to the end of the image leaves no zero byte before the file ends.
    EXPECT_EQ(damaged([](auto &image) { std::fill(image.begin() + directory + 0x70, image.end(), 'a'); }),
              "damaged library file: an export name has no end");
}

// Every shortened copy of a file either is refused with a reason or yields
// only exports that the whole file has: no read strays past the end.
void expectTruncationsAreSafe(const std::vector<uint8_t> &whole) {
    std::string error;
    const std::optional<nwhost::ExportTable> full = readExportTable(whole, error);
    ASSERT_TRUE(full.has_value()) << error;
    std::vector<std::string> names;
    for (const ExportEntry &e : full->entries)
        names.push_back(e.name);
    // At most about 2000 lengths are tried. The 0x400-byte smallDll gets step 1, so every length
    // is tried, while a 200000-byte module gets step 100.
    const size_t step = std::max<size_t>(1, whole.size() / 2000);
    for (size_t length = 0; length < whole.size(); length += step) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(length));
        // The error is cleared so that a message left over from an earlier length cannot satisfy
        // the non-empty check.
        error.clear();
        const std::optional<nwhost::ExportTable> table = readExportTable(part, error);
        if (!table) {
            EXPECT_FALSE(error.empty()) << length;
            continue;
        }
        // A cut-short table may list fewer exports than the full one, but never a name that the
        // whole file lacks.
        for (const ExportEntry &e : table->entries)
            EXPECT_THAT(names, testing::Contains(e.name)) << "at length " << length;
    }
}

TEST(ExportTable, SurvivesEveryTruncation) {
    expectTruncationsAreSafe(smallDll());
    expectTruncationsAreSafe(fileBytes(PROBE_MODULE));
}

} // namespace
