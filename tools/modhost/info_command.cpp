// modhost info: what a module library says about itself, what its file
// exports, and the plugs its GUI object has once initialised. The GUI object is
// made in a child process with a time limit, so that a module that crashes or
// hangs there leaves the rest of the description standing.
#include <charconv>
#include <sstream>

#include "child_process.h"
#include "commands.h"
#include "export_table.h"
#include "plug_values.h"
#include "text_table.h"

namespace modhost {

namespace {

constexpr size_t labelWidth = 13;

// The child that shows the GUI plugs writes each line of them behind this tag,
// then the end tag with its count of violations, so that its parent tells them
// from whatever else reaches it from the child (a crash note, the module's own
// writes).
constexpr std::string_view plugLineTag = "GUI-PLUGS\t";
constexpr std::string_view plugEndTag = "GUI-PLUGS-END\t";

std::string &childProgram() {
    static std::string program;
    return program;
}

struct InfoOptions {
    std::string library;
    double timeoutSeconds = 10.0;
    bool plugsChild = false; // show only the GUI plugs, tagged, for a parent
};

InfoOptions parse(const std::vector<std::string> &args) {
    InfoOptions options;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--timeout") {
            if (++i == args.size())
                throw usageError("--timeout needs a value");
            options.timeoutSeconds = parseTimeout(args[i]);
        } else if (arg == "--gui-plugs-child")
            options.plugsChild = true;
        else if (arg.starts_with('-') && arg.size() > 1)
            throw usageError("unknown option '" + arg + "' for info (see 'modhost info --help')");
        else
            files.push_back(arg);
    }
    if (files.size() != 1)
        throw usageError(files.empty() ? "info needs a library file (see 'modhost info --help')"
                                       : "info takes one library file, not " + std::to_string(files.size()));
    options.library = files.front();
    return options;
}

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

void printPlugs(const std::vector<nwhost::Plug> &plugs, std::ostream &out) {
    if (plugs.empty()) {
        out << "  no plugs\n";
        return;
    }
    TextTable rows({"Plug", "Name", "Datatype", "Direction", "Value", "List"});
    for (size_t index = 0; index < plugs.size(); ++index) {
        const nwhost::Plug &plug = plugs[index];
        const std::string list = nwhost::narrow(plug.enumList);
        rows.addRow({std::to_string(index), plug.name, nwhost::datatypeName(plug.datatype),
                     nwhost::directionName(plug.direction), formatPlugValue(plug),
                     list.empty() ? "" : nwhost::quoted(list.c_str(), list.size() + 1)});
    }
    rows.print(out);
}

// The child's part: makes the GUI object and initialises it as the host does,
// then writes its plugs and what the host saw meanwhile, all at once at the end.
int showGuiPlugsAsChild(const std::string &library, std::ostream &out) {
    std::unique_ptr<nwhost::Host> host = loadModule(library);
    // The parent has shown what reading the pins brought to light.
    host->pinDescriptions();
    host->clearFindings();
    std::ostringstream shown;
    PrintedFindings printed;
    if (nwhost::GuiObject *gui = host->createGui(); gui == nullptr) {
        const std::vector<std::string> &seen = host->violations();
        shown << "  no GUI object to show: "
              << nwhost::printable(seen.empty() ? "makeModule gave none" : seen.back()) << '\n';
        // A record that breaks the contract is a violation; no object at all is not.
        printed.violations = seen.size();
    } else {
        gui->initialise();
        printPlugs(gui->plugs(), shown);
        printFindings(*host, printed, shown);
    }
    std::istringstream lines(shown.str());
    std::string tagged;
    for (std::string line; std::getline(lines, line);)
        tagged.append(plugLineTag).append(line) += '\n';
    tagged.append(plugEndTag).append(std::to_string(printed.violations)) += '\n';
    out << tagged << std::flush;
    return exitOk;
}

// What the child showed: its lines, and its count of violations once it wrote them all.
struct GuiPlugs {
    std::vector<std::string> lines;
    std::optional<size_t> violations;
};

GuiPlugs readGuiPlugs(const std::string &output) {
    GuiPlugs plugs;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') // a Windows line end
            line.pop_back();
        if (line.starts_with(plugLineTag)) {
            plugs.lines.push_back(nwhost::printable(line.substr(plugLineTag.size())));
        } else if (line.starts_with(plugEndTag)) {
            const std::string_view count = std::string_view(line).substr(plugEndTag.size());
            size_t violations = 0;
            const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), violations);
            if (ec == std::errc() && end == count.data() + count.size())
                plugs.violations = violations;
        }
    }
    return plugs;
}

// Shows the GUI plugs, made in a child process, and counts the child's
// violations into `violations`. Returns what went wrong in the child, in a few
// words, or "" when nothing did.
std::string printGuiPlugs(const InfoOptions &options, std::ostream &out, size_t &violations) {
    out << "\nGUI plugs\n";
    out.flush();
    const std::string program = childProgram().empty() ? currentProgram() : childProgram();
    const ChildOutcome child =
        runProgram(program, {"info", options.library, "--gui-plugs-child"}, options.timeoutSeconds);
    const GuiPlugs plugs = readGuiPlugs(child.output);
    // Once the plugs are all written, the child only closes the object and unloads the library.
    const std::string stage = plugs.violations ? "being closed" : "being made or initialised";
    std::string reason;
    if (child.ending == ChildOutcome::Ending::Crashed) {
        reason = "the GUI object crashed while " + stage + " (" + child.description + ")";
    } else if (child.ending == ChildOutcome::Ending::TimedOut) {
        std::ostringstream limit;
        limit << options.timeoutSeconds;
        reason = "the GUI object did not finish " + stage + " within " + limit.str() + " seconds: it hangs";
    } else if (child.ending == ChildOutcome::Ending::NotStarted) {
        reason = "no child process to make the GUI object in: " + child.description;
    } else if (!plugs.violations) {
        reason = "the child process that makes the GUI object ended with " + child.description +
                 " and showed no plugs";
    }
    if (plugs.violations) {
        for (const std::string &line : plugs.lines)
            out << line << '\n';
        violations += *plugs.violations;
    }
    if (reason.empty())
        return reason;
    const std::string failure =
        plugs.violations ? "the GUI object failed after its plugs were shown" : "the GUI plugs could not be shown";
    out << "  " << failure << ": " << reason << '\n';
    return failure;
}

} // namespace

void setInfoChildProgram(const std::string &program) { childProgram() = program; }

int infoCommand(const std::vector<std::string> &args, std::ostream &out) {
    for (const std::string &arg : args)
        if (arg == "-h" || arg == "--help") {
            printHelp("info", out);
            return exitOk;
        }
    const InfoOptions options = parse(args);
    if (options.plugsChild)
        return showGuiPlugsAsChild(options.library, out);

    std::unique_ptr<nwhost::Host> host = loadModule(options.library);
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
    printField(out, "File", options.library);
    out << '\n';
    printExports(options.library, out);
    out << '\n';
    printPins(host->pinDescriptions(), out);
    PrintedFindings printed;
    printFindings(*host, printed, out);
    size_t violations = broken + printed.violations;
    if (std::string message = printGuiPlugs(options, out, violations); !message.empty()) {
        if (violations > 0)
            message += ", and the module broke the contract: " + std::to_string(violations) +
                       (violations == 1 ? " violation" : " violations");
        throw moduleError(message + " (see above)");
    }
    return verdict(violations);
}

} // namespace modhost
