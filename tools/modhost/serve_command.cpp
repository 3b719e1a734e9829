// modhost serve: a module's plugs as controls in a browser, the calls between
// host and module beside them (serve/). The server exists only where the build
// has its HTTP library (MODHOST_SERVE); elsewhere the command says so.
#include "commands.h"

#ifdef MODHOST_SERVE
#include "serve/panel_server.h"
#endif

namespace modhost {

namespace {

#ifdef MODHOST_SERVE
int parsePort(const std::string &text) {
    try {
        size_t used = 0;
        const int port = std::stoi(text, &used);
        if (used == text.size() && port >= 0 && port <= 65535)
            return port;
    } catch (const std::exception &) {
    }
    throw usageError("--port takes a port number from 0 (any free port) to 65535, not '" + text + "'");
}

ServeOptions parse(const std::vector<std::string> &args) {
    ServeOptions options;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--port" || arg == "--listen" || arg == "--timeout") {
            if (++i == args.size())
                throw usageError(arg + " needs a value");
            if (arg == "--port")
                options.port = parsePort(args[i]);
            else if (arg == "--listen")
                options.listen = args[i];
            else {
                options.timeoutText = args[i];
                options.timeoutSeconds = parseTimeout(args[i]);
            }
        } else if (arg == "--open")
            options.open = true;
        else if (parseChildLimit(args, i, options.limits))
            continue;
        else if (arg.starts_with('-') && arg.size() > 1)
            throw usageError("unknown option '" + arg + "' for serve (see 'modhost serve --help')");
        else
            files.push_back(arg);
    }
    if (files.size() != 1)
        throw usageError(files.empty() ? "serve needs a library file (see 'modhost serve --help')"
                                       : "serve takes one library file, not " + std::to_string(files.size()));
    options.library = files.front();
    options.limits.callSeconds = options.timeoutSeconds;
    return options;
}
#endif

} // namespace

int serveCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    for (const std::string &arg : args)
        if (arg == "-h" || arg == "--help") {
            printHelp("serve", out);
            return exitOk;
        }
#ifdef MODHOST_SERVE
    return servePanel(parse(args), out, err);
#else
    (void)err;
    throw usageError("serve is not in this build: it needs the HTTP server library of an x86-64 Linux build "
                     "(see the README)");
#endif
}

} // namespace modhost
