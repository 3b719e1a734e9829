// modhost info: what a module library says about itself, what its file
// exports, and the plugs its GUI object has once initialised. The module is
// played in a child process, every call under a time limit, so that a module
// that crashes, hangs or exits is reported, and what was shown stands.
#include <optional>
#include <sstream>

#include <CLI/CLI.hpp>

#include "call_watchdog.h"
#include "child_channel.h"
#include "child_process.h"
#include "commands.h"
#include "export_table.h"
#include "plug_values.h"
#include "process_notes.h"
#include "text_table.h"

namespace modhost {

namespace {

constexpr size_t labelWidth = 13;

struct InfoOptions {
    std::string library;
    double timeoutSeconds = 5;
    std::string timeoutText = "5"; // as given, for the child
    bool child = false;            // the child that plays the module
    ChildLimits limits;
};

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
                     nwhost::directionName(pin.direction), nwhost::pinFlagsText(pin.flags),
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
                     nwhost::directionName(plug.direction), nwhost::formatPlugValue(plug),
                     list.empty() ? "" : nwhost::quoted(list.c_str(), list.size() + 1)});
    }
    rows.print(out);
}

// While the GUI object is made and initialised, and closed: what a failure
// then leaves standing is said under "GUI plugs".
const std::string guiMade = "the GUI object being made or initialised";
const std::string guiClosed = "the GUI object being closed";

// The child's part: everything info shows, each stage announced to the parent.
int describe(const InfoOptions &options, std::ostream &out, const ChildChannel &channel) {
    const auto stage = [&](const std::string &text) {
        out.flush();
        noteStage(nwhost::printable(text));
        channel.send("stage", {{"text", nwhost::printable(text)}});
    };
    const ExitGuard exitGuard;
    std::optional<CallWatchdog> watchdog;
    if (options.timeoutSeconds > 0)
        watchdog.emplace(options.timeoutSeconds, [&channel] { channel.alive(); });
    CallsInProgress calls(watchdog ? &*watchdog : nullptr);
    const std::string load = "the load of " + options.library;
    stage(load);
    if (watchdog)
        watchdog->callBegun(load);
    std::unique_ptr<nwhost::Host> host = loadModule(options.library);
    if (watchdog)
        watchdog->callFinished();
    host->log().watch(&calls);

    stage("getModuleProperties");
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
    stage("the pin descriptions");
    printPins(host->pinDescriptions(), out);
    PrintedFindings printed;
    printFindings(*host, printed, out);

    out << "\nGUI plugs\n";
    stage(guiMade);
    if (nwhost::GuiObject *gui = host->createGui(); gui == nullptr) {
        const std::vector<std::string> &seen = host->violations();
        out << "  no GUI object to show: "
            << nwhost::printable(seen.empty() ? "makeModule gave none" : seen.back()) << '\n';
        // A record that breaks the contract is a violation; no object at all is not.
        printed.violations = seen.size();
    } else {
        gui->initialise();
        printPlugs(gui->plugs(), out);
        printFindings(*host, printed, out);
    }
    // Closed and unloaded while its calls are still timed.
    stage(guiClosed);
    host.reset();
    return verdict(broken + printed.violations);
}

// The parent's part: the child's lines shown as they come; when it fails
// while the GUI object is made or closed, what it had shown stands, and why
// there are no plugs is said under them.
int describeInChild(const InfoOptions &options, std::ostream &out, std::ostream &err) {
    ModuleOutputRelay relay(err);
    ChildProcess child(childProgram(), {"info", options.library, "--child", "--timeout", options.timeoutText},
                       options.limits, &relay);
    while (const std::optional<nlohmann::json> record = child.next())
        if (record->value("record", "") == "line")
            out << bytesFromJson(record->value("text", "")) << '\n' << std::flush;
    const ChildVerdict &verdict = child.verdict();
    if (verdict.kind == ChildVerdict::Kind::Closed || (verdict.stage != guiMade && verdict.stage != guiClosed))
        return closingVerdict(verdict);
    const std::string failure = verdict.stage == guiMade ? "the GUI plugs could not be shown"
                                                         : "the GUI object failed after its plugs were shown";
    out << "  " << failure << ": " << verdict.describe() << '\n';
    throw moduleError(failure + " (see above)");
}

class InfoCommand : public Subcommand {
public:
    void define(CLI::App &command) override {
        defineHelp(command, "describe the module: properties, exports, pins, and the GUI object's plugs",
                 infoText);
        addLibrary(command, options.library);
        addTimeout(command, options.timeoutSeconds, options.timeoutText,
                   "time limit of the load and of each call into the module (default 5; 0: no limit; at most "
                   "86400)");
        addChildLimits(command, options.limits);
        hidden(command.add_flag("--child", options.child));
    }

    int run(std::ostream &out, std::ostream &err) override {
        options.limits.callSeconds = options.timeoutSeconds;
        if (!options.child)
            return describeInChild(options, out, err);
        ChildChannel channel;
        return serveAsChild(channel, false, [&](std::ostream &lines) { return describe(options, lines, channel); });
    }

private:
    InfoOptions options;
};

} // namespace

std::unique_ptr<Subcommand> infoCommand() { return std::make_unique<InfoCommand>(); }

} // namespace modhost
