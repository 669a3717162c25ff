#include "ui/qt/commandline.h"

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
    "  --version  print the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, -session, ...) are taken as every Qt program takes them.\n";

// Qt's own options, which the toolkit takes off the command line when the program starts (a session
// manager restoring a session passes -session, a user may choose -platform xcb or -style Fusion).
// Those listed first take a value, as "-style Fusion" or "-style=Fusion"; Qt takes "--style" too.
constexpr const char* kQtOptionsWithValue[] = {
    "platform",      "platformpluginpath",
    "platformtheme", "plugin",
    "qmljsdebugger", "qwindowgeometry",
    "qwindowicon",   "qwindowtitle",
    "session",       "style",
    "stylesheet",    "display",
    "geometry",      "title",
    "name",          "visual",
};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// How many arguments from argv[i] on form one of Qt's options: 0 when it is none of them.
int QtOptionLength(int argc, char** argv, int i) {
    const char* pszArg = argv[i];
    if (pszArg[0] != '-')
        return 0;
    pszArg += pszArg[1] == '-' ? 2 : 1;
    const char* pszEquals = std::strchr(pszArg, '=');
    const size_t nName = pszEquals ? static_cast<size_t>(pszEquals - pszArg) : std::strlen(pszArg);
    for (const char* pszOption : kQtOptionsWithValue) {
        if (std::strlen(pszOption) == nName && std::strncmp(pszArg, pszOption, nName) == 0)
            return pszEquals ? 1 : (i + 1 < argc ? 2 : 0);
    }
    for (const char* pszFlag : kQtFlags) {
        if (!pszEquals && std::strcmp(pszArg, pszFlag) == 0)
            return 1;
    }
    return 0;
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv) {
    if (argc <= 1)
        return std::nullopt;
    int i = 1;
    while (i < argc) {
        const int nLength = QtOptionLength(argc, argv, i);
        if (nLength == 0)
            break;
        i += nLength;
    }
    if (i == argc)
        return std::nullopt;  // Qt's options only: the toolkit takes them
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("skarn %s\n", SKARN_VERSION);
        return 0;
    }
    std::fprintf(stderr, "skarn: unknown option '%s'\n%s", argv[i], kUsage);
    return 2;
}
