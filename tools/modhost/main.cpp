#include <iostream>

#include "modhost_cli.h"

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return modhost::runModhost(args, std::cout, std::cerr);
}
