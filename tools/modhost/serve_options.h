// What `modhost serve` is told on its command line: in every build, so that
// each has the same command line and help, and says "not in this build".
#ifndef MODHOST_SERVE_OPTIONS_H
#define MODHOST_SERVE_OPTIONS_H

#include <string>

#include "child_process.h"

namespace modhost {

struct ServeOptions {
    std::string library;
    double timeoutSeconds = 5;
    std::string timeoutText = "5"; // as given, for the children and the commands shown
    ChildLimits limits;
    int port = 0; // 0: any free port
    std::string listen = "127.0.0.1";
    bool open = false;
};

} // namespace modhost

#endif
