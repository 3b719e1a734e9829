#include <iostream>

#include "modhost_cli.h"
#include "process_notes.h"
#include "standard_output.h"

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // A module that crashes ends modhost at once, with everything printed so far kept.
    modhost::quietCrashes();
    modhost::StandardOutput output;
    return modhost::runModhost(args, output.stream(), std::cerr);
}
