// modhost info: what a module library says about itself, and what its file exports.
#include <sstream>

#include "commands.h"
#include "export_table.h"
#include "plug_values.h"
#include "text_table.h"

namespace modhost {

namespace {

constexpr size_t labelWidth = 13;

// "Label        value", a value of several lines continuing under its first.
// The value is printed as given: make a module's text printable first.
void printField(std::ostream &out, std::string_view label, const std::string &value) {
    std::istringstream lines(value);
    std::string line;
    std::string margin(label);
    margin.resize(labelWidth, ' ');
    bool first = true;
    while (std::getline(lines, line)) {
        if (line.empty())
            out << (first ? label : "") << '\n';
        else
            out << margin << line << '\n';
        margin.assign(labelWidth, ' ');
        first = false;
    }
    if (first)
        out << label << '\n';
}

void printExports(const std::string &path, std::ostream &out) {
    std::string error;
    const std::optional<nwhost::ExportTable> table = nwhost::readExportTableFile(path, error);
    if (!table) {
        out << "Exports\n  cannot be read: " << error << '\n';
        return;
    }
    out << "Exports (" << table->format << ")\n";
    if (table->entries.empty()) {
        out << "  no exports\n";
        return;
    }
    const bool ordinals = table->entries.front().ordinal.has_value();
    TextTable rows(ordinals ? std::vector<std::string>{"Ordinal", "Name"} : std::vector<std::string>{"Name"});
    for (const nwhost::ExportEntry &entry : table->entries) {
        const std::string name = entry.name.empty() ? "(by ordinal only)" : entry.name;
        if (ordinals)
            rows.addRow({entry.ordinal ? std::to_string(*entry.ordinal) : "", name});
        else
            rows.addRow({name});
    }
    rows.print(out);
}

void printPins(const std::vector<nwhost::PinInfo> &pins, std::ostream &out) {
    out << "Pins\n";
    if (pins.empty()) {
        out << "  no pins\n";
        return;
    }
    TextTable rows({"Pin", "Name", "Datatype", "Direction", "Flags", "List"});
    for (size_t index = 0; index < pins.size(); ++index) {
        const nwhost::PinInfo &pin = pins[index];
        rows.addRow({std::to_string(index), pin.name, nwhost::datatypeName(pin.datatype),
                     nwhost::directionName(pin.direction), pinFlagsText(pin.flags),
                     pin.listText.empty() ? "" : nwhost::quoted(pin.listText.c_str())});
    }
    rows.print(out);
}

} // namespace

int infoCommand(const std::vector<std::string> &args, std::ostream &out) {
    std::vector<std::string> files;
    for (const std::string &arg : args) {
        if (arg == "-h" || arg == "--help") {
            printHelp("info", out);
            return exitOk;
        }
        if (arg.starts_with('-') && arg.size() > 1)
            throw usageError("unknown option '" + arg + "' for info (see 'modhost info --help')");
        files.push_back(arg);
    }
    if (files.size() != 1)
        throw usageError(files.empty() ? "info needs a library file (see 'modhost info --help')"
                                       : "info takes one library file, not " + std::to_string(files.size()));

    std::unique_ptr<nwhost::Host> host = loadModule(files.front());
    size_t broken = 0;
    nwhost::ModuleInfo info;
    const int32_t answer = host->readProperties(0, info);
    if (answer == 1) {
        printField(out, "Name", nwhost::printable(info.name));
        printField(out, "Identifier", nwhost::printable(info.id));
        printField(out, "About", nwhost::printable(info.about, true));
        printField(out, "Flags", nwhost::hexWord(static_cast<uint32_t>(info.flags)));
        printField(out, "SDK version", std::to_string(info.sdkVersion));
    } else {
        out << "  !! violation: getModuleProperties(0) answered " << answer << ", expected 1\n";
        ++broken;
    }
    printField(out, "File", files.front());
    out << '\n';
    printExports(files.front(), out);
    out << '\n';
    printPins(host->pinDescriptions(), out);
    PrintedFindings printed;
    printFindings(*host, printed, out);
    return verdict(broken + printed.violations);
}

} // namespace modhost
