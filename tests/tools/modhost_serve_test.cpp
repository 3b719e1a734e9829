// modhost serve's command line, in-process: what it refuses before it
// listens, or, in a build without the server, that it is not there. The
// panel itself is tested in a browser (serve_browser_test.py).
#include <gtest/gtest.h>

#include <sstream>

#include "modhost_cli.h"

namespace {

struct ServeCase {
    std::vector<std::string> args;
    int code;
    std::string error;
};

TEST(ModhostServe, RefusesWhatItCannotServe) {
    const std::string probe = PROBE_MODULE;
#ifdef MODHOST_SERVE
    const std::vector<ServeCase> cases{
        {{"serve"}, 2, "serve needs a library file (see 'modhost serve --help')"},
        {{"serve", probe, probe}, 2, "serve takes one library file, not 2"},
        {{"serve", probe, "--port", "70000"}, 2,
         "--port takes a port number from 0 (any free port) to 65535, not '70000'"},
        {{"serve", probe, "--listen"}, 2, "--listen needs a value"},
        {{"serve", probe, "--timeout", "-1"}, 2,
         "--timeout takes a number of seconds from 0 (no limit) to 86400 (a day), not '-1'"},
        {{"serve", probe, "--verbose"}, 2, "unknown option '--verbose' for serve (see 'modhost serve --help')"},
        {{"serve", "no_such_module.so"}, 1, "cannot load no_such_module.so: no such file"},
        // An address of the documentation range, on no interface of this machine.
        {{"serve", probe, "--listen", "192.0.2.7"}, 1, "cannot listen on 192.0.2.7 port 0"},
    };
#else
    const std::vector<ServeCase> cases{
        {{"serve", probe}, 2,
         "serve is not in this build: it needs the HTTP server library of an x86-64 Linux build (see the README)"},
    };
#endif
    for (const ServeCase &expected : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(modhost::runModhost(expected.args, out, err), expected.code) << expected.args.back();
        EXPECT_EQ(err.str(), "modhost: error: " + expected.error + "\n");
    }
    std::ostringstream help;
    std::ostringstream none;
    EXPECT_EQ(modhost::runModhost({"serve", "--help"}, help, none), 0);
    EXPECT_EQ(help.str().rfind("usage: modhost serve LIB", 0), 0u) << help.str();
}

} // namespace
