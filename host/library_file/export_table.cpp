/*
 * Reads the names a shared library exports straight from its bytes, without loading it.
 * readExportTable checks the magic bytes and hands the image to ElfReader or PeReader. Both
 * readers read only through Bytes, where every access checks bounds and throws Malformed, which
 * readExportTable turns into the error text. ElfReader walks the section headers to the first
 * dynamic symbol table and filters its entries. PeReader follows the optional header to the export
 * directory, mapping each relative address through the section table it records first;
 * readExportTableFile loads a whole file and passes it on.
 */
#include "export_table.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace nwhost {

namespace {

// Raised by a read that would leave the file; turned into the caller's error text.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Builds digits from the low nibble upward, inserting each at the front: 0x1F gives "F", then
// "1F", then "0x1F". The do-while emits one digit even for zero, so 0 gives "0x0".
std::string hex(uint64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

// A file image read as numbers of one byte order, every read bounds-checked.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> data, bool bigEndian = false) noexcept
        : data(data), bigEndian(bigEndian) {}

    uint64_t size() const noexcept { return data.size(); }

    // Compares length with the room left after offset instead of adding the two, so a huge offset
    // or length cannot wrap: with size 100, offset 98 and length 4 the room is 2 and the read
    // throws.
    void require(uint64_t offset, uint64_t length, const char *what) const {
        if (offset > data.size() || length > data.size() - offset)
            throw Malformed(std::string(what) + " lies outside the file");
    }

    // Assembles width bytes into one value, shifting each by its place in the chosen byte order:
    // bytes 01 02 give 0x0201 little-endian and 0x0102 big-endian.
    uint64_t number(uint64_t offset, unsigned width, const char *what) const {
        require(offset, width, what);
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const unsigned shift = 8 * (bigEndian ? width - 1 - i : i);
            value |= static_cast<uint64_t>(data[offset + i]) << shift;
        }
        return value;
    }
    uint8_t u8(uint64_t offset, const char *what) const { return static_cast<uint8_t>(number(offset, 1, what)); }
    uint16_t u16(uint64_t offset, const char *what) const { return static_cast<uint16_t>(number(offset, 2, what)); }
    uint32_t u32(uint64_t offset, const char *what) const { return static_cast<uint32_t>(number(offset, 4, what)); }
    uint64_t u64(uint64_t offset, const char *what) const { return number(offset, 8, what); }

    // A zero-terminated name that must end inside the image.
    std::string text(uint64_t offset, const char *what) const {
        // Scans at most 4096 bytes for the terminator, so a longer name throws "has no end" even
        // when a zero follows later.
        constexpr uint64_t limit = 4096;
        // Checking one byte first guarantees offset is below size, so the subtraction two lines
        // down cannot wrap.
        require(offset, 1, what);
        const uint8_t *begin = data.data() + offset;
        const uint8_t *end = begin + std::min(limit, data.size() - offset);
        const uint8_t *null = std::find(begin, end, uint8_t{0});
        if (null == end)
            throw Malformed(std::string(what) + " has no end");
        return std::string(begin, null);
    }

    // The bytes [offset, offset + length), checked.
    Bytes part(uint64_t offset, uint64_t length, const char *what) const {
        // The returned view keeps the byte order, and its offsets count from the start of the
        // part, so later reads through it stay inside it.
        require(offset, length, what);
        return Bytes(data.subspan(offset, length), bigEndian);
    }

private:
    std::span<const uint8_t> data;
    bool bigEndian;
};

// ---------------------------------------------------------------- ELF

constexpr uint32_t SHT_STRTAB = 3;
constexpr uint32_t SHT_DYNSYM = 11;

struct ElfSection {
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
    uint64_t entrySize = 0;
};

class ElfReader {
public:
    ElfReader(std::span<const uint8_t> bytes, bool is64, bool bigEndian) noexcept
        : file(bytes, bigEndian), is64(is64) {}

    std::vector<ExportEntry> exports() const {
        // Section header table offset, entry size and entry count, read from their fixed places in
        // the 32- or 64-bit ELF header.
        const uint64_t tableOffset = is64 ? file.u64(40, "the ELF header") : file.u32(32, "the ELF header");
        const uint16_t headerSize = file.u16(is64 ? 58 : 46, "the ELF header");
        const uint16_t count = file.u16(is64 ? 60 : 48, "the ELF header");
        if (tableOffset == 0 || count == 0)
            throw Malformed("the file has no section headers");
        // A declared entry size below the standard section header size is refused; larger sizes
        // are accepted and used as the stride.
        if (headerSize < (is64 ? 64 : 40))
            throw Malformed("its section headers are too short");
        // Checks the whole table once; count times headerSize cannot overflow since both are
        // 16-bit values.
        file.require(tableOffset, uint64_t{count} * headerSize, "the section header table");

        // Only the first SHT_DYNSYM section is read, and its link field names the section holding
        // its names.
        for (uint32_t index = 0; index < count; ++index) {
            const ElfSection symbols = section(tableOffset + uint64_t{index} * headerSize);
            if (symbols.type != SHT_DYNSYM)
                continue;
            if (symbols.link >= count)
                throw Malformed("the dynamic symbol table names no string table");
            const ElfSection strings = section(tableOffset + uint64_t{symbols.link} * headerSize);
            if (strings.type != SHT_STRTAB)
                throw Malformed("the dynamic symbol table's string table is not one");
            return symbolTable(symbols, file.part(strings.offset, strings.size, "the dynamic string table"));
        }
        return {}; // no dynamic symbols: nothing is exported
    }

private:
    // Field places follow the standard section header layout of each class; 32-bit fields widen to
    // 64 bits.
    ElfSection section(uint64_t at) const {
        const char *what = "a section header";
        ElfSection s;
        s.type = file.u32(at + 4, what);
        s.offset = is64 ? file.u64(at + 24, what) : file.u32(at + 16, what);
        s.size = is64 ? file.u64(at + 32, what) : file.u32(at + 20, what);
        s.link = file.u32(at + (is64 ? 40 : 24), what);
        s.entrySize = is64 ? file.u64(at + 56, what) : file.u32(at + 36, what);
        return s;
    }

    // Defined, global or weak, visible symbols of a kind that code can import.
    std::vector<ExportEntry> symbolTable(const ElfSection &symbols, const Bytes &strings) const {
        const uint64_t minimum = is64 ? 24 : 16;
        // A zero entry size falls back to the standard size. For 64-bit with step 24 and table
        // size 72, entries at 24 and 48 are read and the loop stops at 72, skipping entry 0.
        const uint64_t step = symbols.entrySize == 0 ? minimum : symbols.entrySize;
        if (step < minimum)
            throw Malformed("its dynamic symbols are too short");
        const Bytes table = file.part(symbols.offset, symbols.size, "the dynamic symbol table");
        const char *what = "a dynamic symbol";
        std::vector<ExportEntry> result;
        // Symbol 0 is the reserved null symbol.
        for (uint64_t at = step; at + minimum <= table.size(); at += step) {
            // The st_info, st_other and st_shndx fields: binding is the high nibble of st_info,
            // type its low nibble, visibility the low two bits of st_other.
            const uint8_t info = table.u8(at + (is64 ? 4 : 12), what);
            const uint8_t other = table.u8(at + (is64 ? 5 : 13), what);
            const uint16_t sectionIndex = table.u16(at + (is64 ? 6 : 14), what);
            const unsigned binding = info >> 4;
            const unsigned kind = info & 0xF;
            const unsigned visibility = other & 0x3;
            // Section index 0 marks an undefined symbol, one the library imports rather than
            // exports.
            const bool defined = sectionIndex != 0;
            const bool global = binding == 1 || binding == 2 || binding == 10;  // GLOBAL, WEAK, GNU_UNIQUE
            const bool visible = visibility == 0 || visibility == 3;           // DEFAULT, PROTECTED
            const bool importable = kind <= 2 || kind == 6 || kind == 10;        // NOTYPE, OBJECT, FUNC, TLS, IFUNC
            // Absolute symbols are no code or data of the library: version names, mostly.
            const bool absolute = sectionIndex == 0xFFF1;
            if (!defined || absolute || !global || !visible || !importable)
                continue;
            // The name offset, read from the entry's first word, is looked up only inside the
            // string table part, so an offset past that table throws.
            result.push_back({strings.text(table.u32(at, what), "a symbol name"), std::nullopt});
        }
        return result;
    }

    Bytes file;
    bool is64;
};

// ---------------------------------------------------------------- PE

class PeReader {
public:
    explicit PeReader(std::span<const uint8_t> bytes) noexcept : file(bytes) {}

    ExportTable table() {
        // The DOS header word at 0x3C gives the file offset of the PE signature, which the COFF
        // header follows.
        const uint32_t pe = file.u32(0x3C, "the DOS header");
        if (file.u32(pe, "the PE signature") != 0x00004550)
            throw Malformed("it has a DOS header but no PE signature");
        const uint64_t coff = uint64_t{pe} + 4;
        // sectionCount and sectionTable are members because offsetOf reads them, so they must be
        // set before any RVA is translated.
        sectionCount = file.u16(coff + 2, "the COFF header");
        const uint16_t optionalSize = file.u16(coff + 16, "the COFF header");
        const uint64_t optional = coff + 20;
        // The section table follows the optional header at its declared size.
        sectionTable = optional + optionalSize;

        ExportTable result;
        const uint16_t magic = file.u16(optional, "the optional header");
        if (magic != 0x10B && magic != 0x20B)
            throw Malformed("its optional header has the unknown magic " + hex(magic));
        const bool plus = magic == 0x20B;
        result.format = plus ? "PE32+" : "PE32";
        // NumberOfRvaAndSizes and the first data directory sit 4 bytes apart, at different places
        // for PE32 and PE32+.
        const uint64_t directoryCount = optional + (plus ? 108 : 92);
        const uint64_t directories = optional + (plus ? 112 : 96);
        // The export directory is the first data directory. If the declared optional header is too
        // short to hold its 8 bytes (for PE32, under 104 bytes) or declares no directories, the
        // result has a format but no entries.
        if (directories + 8 > sectionTable || file.u32(directoryCount, "the optional header") == 0)
            return result; // no data directories: nothing is exported
        const uint32_t exportRva = file.u32(directories, "the export directory entry");
        if (exportRva == 0)
            return result;
        result.entries = exports(offsetOf(exportRva, "the export directory"));
        return result;
    }

private:
    // Where the bytes of a relative virtual address lie in the file.
    uint64_t offsetOf(uint32_t rva, const char *what) const {
        const char *header = "a section header";
        // Section headers are 40 bytes apart, and the first section whose range covers the RVA
        // decides.
        for (uint32_t index = 0; index < sectionCount; ++index) {
            const uint64_t at = sectionTable + uint64_t{index} * 40;
            const uint32_t virtualSize = file.u32(at + 8, header);
            const uint32_t address = file.u32(at + 12, header);
            const uint32_t rawSize = file.u32(at + 16, header);
            const uint32_t rawOffset = file.u32(at + 20, header);
            // A section covers the larger of its virtual and raw sizes. With address 0x2000,
            // virtual size 0x1800 and raw size 0x1000, RVA 0x2800 maps to the raw offset plus
            // 0x800, while RVA 0x3200 is covered but lies past the raw data and throws.
            if (rva < address || rva - address >= std::max(virtualSize, rawSize))
                continue;
            if (rva - address >= rawSize)
                throw Malformed(std::string(what) + " is not stored in the file");
            return uint64_t{rawOffset} + (rva - address);
        }
        throw Malformed(std::string(what) + " lies in no section (RVA " + hex(rva) + ")");
    }

    std::vector<ExportEntry> exports(uint64_t directory) const {
        const char *what = "the export directory";
        // Ordinal base, the two counts and the three table RVAs, read at their places in the
        // export directory.
        const uint32_t base = file.u32(directory + 16, what);
        const uint32_t functionCount = file.u32(directory + 20, what);
        const uint32_t nameCount = file.u32(directory + 24, what);
        if (nameCount > functionCount)
            throw Malformed("the export directory names more functions than it has");
        std::vector<ExportEntry> result;
        if (functionCount == 0)
            return result;
        const uint64_t functions = offsetOf(file.u32(directory + 28, what), "the export address table");
        file.require(functions, uint64_t{functionCount} * 4, "the export address table");

        // Marks positions reached by a name, so the later pass adds only the other, nonzero
        // address slots as ordinal-only exports.
        std::vector<bool> named(functionCount, false);
        if (nameCount > 0) {
            const uint64_t names = offsetOf(file.u32(directory + 32, what), "the export name table");
            const uint64_t ordinals = offsetOf(file.u32(directory + 36, what), "the export ordinal table");
            file.require(names, uint64_t{nameCount} * 4, "the export name table");
            file.require(ordinals, uint64_t{nameCount} * 2, "the export ordinal table");
            for (uint32_t i = 0; i < nameCount; ++i) {
                // Each ordinal table entry is a position in the address table, and the exported
                // ordinal is base plus it: base 1 and position 0 give ordinal 1. Two names may
                // share one position, and both are listed.
                const uint16_t position = file.u16(ordinals + uint64_t{i} * 2, "the export ordinal table");
                if (position >= functionCount)
                    throw Malformed("an export name points past the export address table");
                const uint32_t nameRva = file.u32(names + uint64_t{i} * 4, "the export name table");
                named[position] = true;
                result.push_back({file.text(offsetOf(nameRva, "an export name"), "an export name"), base + position});
            }
        }
        // Functions exported by ordinal only.
        for (uint32_t position = 0; position < functionCount; ++position)
            if (!named[position] && file.u32(functions + uint64_t{position} * 4, "the export address table") != 0)
                result.push_back({{}, base + position});
        // The stable sort orders all entries by ordinal and keeps name-table order among names
        // sharing one ordinal.
        std::stable_sort(result.begin(), result.end(),
                         [](const ExportEntry &a, const ExportEntry &b) { return a.ordinal < b.ordinal; });
        return result;
    }

    Bytes file;
    uint32_t sectionCount = 0;
    uint64_t sectionTable = 0;
};

// Compares the bytes as unsigned values so the 0x7F of the ELF magic matches.
bool startsWith(std::span<const uint8_t> bytes, std::string_view magic) noexcept {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin(),
                                                      [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

} // namespace

std::optional<ExportTable> readExportTable(std::span<const uint8_t> bytes, std::string &error) {
    try {
        // The literal is split so the hex escape ends at 7F instead of swallowing the E that
        // follows.
        if (startsWith(bytes, "\x7F" "ELF")) {
            const Bytes header(bytes);
            const uint8_t elfClass = header.u8(4, "the ELF header");
            const uint8_t byteOrder = header.u8(5, "the ELF header");
            // Class 1 or 2 selects 32 or 64 bits, and byte order 1 or 2 selects little or big
            // endian, as the format text below records.
            if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
                throw Malformed("its ELF header has an unknown class or byte order");
            ExportTable table;
            table.format = elfClass == 2 ? "ELF 64-bit" : "ELF 32-bit";
            if (byteOrder == 2)
                table.format += " big-endian";
            table.entries = ElfReader(bytes, elfClass == 2, byteOrder == 2).exports();
            return table;
        }
        if (startsWith(bytes, "MZ"))
            return PeReader(bytes).table();
        error = "not an ELF or PE file";
    } catch (const Malformed &e) {
        error = std::string("damaged library file: ") + e.what();
    }
    return std::nullopt;
}

std::optional<ExportTable> readExportTableFile(const std::string &path, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // A limit of 1 << 30 bytes; tellg gives -1 on failure, which the length < 0 test rejects.
    constexpr std::streamoff largest = std::streamoff{1} << 30;
    if (length < 0 || length > largest) {
        error = "cannot read " + path + ": too large for a library";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    // Returns to the start after the seek to the end that measured the length.
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(bytes.data()), length)) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return readExportTable(bytes, error);
}

} // namespace nwhost
