// skarn-drawicons: writes the application icon into an icon theme folder, one PNG a size
// (hicolor/16x16/apps/skarn.png ...), for installing. Needs no display.
//
//   skarn-drawicons OUTPUT-FOLDER

#include <QDir>
#include <QGuiApplication>
#include <cstdlib>

#include "app/icons.h"
#include "resources/resourceids.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    for (int nSize : {16, 32, 48, 64, 128, 256}) {
        const QString folder =
            QString("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(nSize);
        if (!QDir().mkpath(folder) || !DrawIcon(IDR_MAINFRAME, nSize).save(folder + "/skarn.png"))
            return 1;
    }
    return 0;
}
