// The host's library-file layer, which stands alone: it uses no other part of
// the host and no header of the framework. The functions a library file
// exports, read from the file's own bytes: the
// ELF dynamic symbol table of a shared object, or the export directory of a
// Windows DLL. Nothing is loaded or run; every read is bounds-checked, so a
// damaged or hostile file gives an error, never a crash.
#ifndef NWHOST_EXPORT_TABLE_H
#define NWHOST_EXPORT_TABLE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nwhost {

struct ExportEntry {
    std::string name;                // empty for a DLL export by ordinal only
    std::optional<uint32_t> ordinal; // DLL exports only
};

struct ExportTable {
    std::string format; // "ELF 64-bit", "ELF 32-bit", "PE32", "PE32+"
    std::vector<ExportEntry> entries;
};

// The export table of a library file image; nullopt with the reason in
// `error` when the bytes are neither an ELF nor a PE file, or are damaged.
std::optional<ExportTable> readExportTable(std::span<const uint8_t> bytes, std::string &error);
// The same, reading the file at `path` first.
std::optional<ExportTable> readExportTableFile(const std::string &path, std::string &error);

} // namespace nwhost

#endif
