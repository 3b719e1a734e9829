// modhost serve: a module's plugs as controls in a browser, the calls between
// host and module beside them (serve/). The server exists only where the build
// has its HTTP library (MODHOST_SERVE); elsewhere the command says so.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "serve_options.h"

#ifdef MODHOST_SERVE
#include "serve/panel_server.h"
#endif

namespace modhost {

namespace {

class ServeCommand : public Subcommand {
public:
    void define(CLI::App &command) override {
        defineHelp(command, "a panel in the browser: the plugs as controls, the calls beside them, reloaded on a "
                            "rebuild",
                   serveText);
        addLibrary(command, options.library);
        // A port is accepted only as one to five digits with a value of at most 65535. The length
        // check comes first, so stoi cannot overflow. "8080" passes, "-1" fails on its sign, and
        // "99999" fails on its value.
        const auto port = [this](const std::string &text) {
            if (!text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos &&
                std::stoi(text) <= 65535) {
                options.port = std::stoi(text);
                return;
            }
            throw CLI::ValidationError("--port takes a port number from 0 (any free port) to 65535, not '" + text +
                                       "'");
        };
        command.add_option_function<std::string>("--port", port, "the port (default 0: any free port)")
            ->type_name("N");
        command.add_option("--listen", options.listen,
                           "the address to listen on (default 127.0.0.1: this machine only)")
            ->type_name("ADDR");
        command.add_flag("--open", options.open, "open the address in the browser (xdg-open)");
        addTimeout(command, options.timeoutSeconds, options.timeoutText,
                   "time limit of the load and of each call into the module (default 5; 0: no limit; at most "
                   "86400)");
        addChildLimits(command, options.limits);
    }

    int run(std::ostream &out, std::ostream &err) override {
        // Copying happens here rather than in define because the option values exist only after
        // the command line is parsed. Each call into a child then gets the same limit as the load.
        options.limits.callSeconds = options.timeoutSeconds;
#ifdef MODHOST_SERVE
        return servePanel(options, out, err);
#else
        (void)out;
        (void)err;
        // The options are still defined in such a build, so help looks the same, but running the
        // command throws a usage error.
        throw usageError("serve is not in this build: it needs the HTTP server library of an x86-64 Linux build "
                         "(see the README)");
#endif
    }

private:
    ServeOptions options;
};

} // namespace

// Each call returns a fresh command with default options.
std::unique_ptr<Subcommand> serveCommand() { return std::make_unique<ServeCommand>(); }

} // namespace modhost
