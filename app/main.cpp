// Skarn: a keyboard wedge for serial readers.

#include "app/commandline.h"
#include "app/skarn.h"

int main(int argc, char** argv) {
    if (const std::optional<int> status = HandleCommandLine(argc, argv))
        return *status;
    CSkarnApp theApp;
    return theApp.InitInstance(argc, argv);
}
