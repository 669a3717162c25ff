// Skarn: a keyboard wedge for serial readers.

#include "app/skarn.h"

int main(int argc, char** argv) {
    CSkarnApp theApp;
    return theApp.InitInstance(argc, argv);
}
