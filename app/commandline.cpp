/*
 * Answers the command line before the application object exists: a lone --help or --version prints
 * to stdout and yields exit code 0, other arguments send a message and the usage text to stderr
 * and yield 2, and no arguments yield an empty result, on which main starts the program.
 */
#include "app/commandline.h"

#include <cstdio>
#include <cstring>

#ifndef SKARN_VERSION
#error "SKARN_VERSION must be defined by the build"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: skarn [--help | --version]\n"
    "A keyboard wedge for serial readers: types, shows and logs the records that an RFID reader or a\n"
    "barcode scanner sends on a serial port.\n"
    "\n"
    "Skarn is configured in its window (Settings...) and its settings file,\n"
    "  ${XDG_CONFIG_HOME:-~/.config}/fennrake/registry.reg\n"
    "with presets for every user in /etc/xdg/fennrake/registry.reg. See skarn(1).\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv) {
    // This also covers an argc of 0, so argv[1] exists in all the code below.
    if (argc <= 1)
        return std::nullopt;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("skarn %s\n", SKARN_VERSION);
        return 0;
    }
    std::fprintf(stderr, "skarn: unknown option '%s'\n%s", argv[1], kUsage);
    return 2;
}
