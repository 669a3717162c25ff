// skarn.exe: the program a Windows user starts. It takes no arguments.

#include "ui/win32/skarn_win32.h"

int WINAPI wWinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, PWSTR /*pszCmdLine*/,
                    int nCmdShow) {
    CSkarnApp app;
    return app.InitInstance(nCmdShow);
}
