// Skarn: a keyboard wedge for serial readers.

#include "ui/qt/commandline.h"
#include "ui/qt/skarn.h"

int main(int argc, char** argv) {
    if (const std::optional<int> status = HandleCommandLine(argc, argv))
        return *status;
    CSkarnApp theApp;
    return theApp.InitInstance(argc, argv);
}
