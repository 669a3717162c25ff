// skarn-screenshots: renders the main window with a few records, the tray menu, the About box and the
// four pages of the settings sheet into
// PNG files, in the language of the environment (LANGUAGE=de_AT for German).
//
//   skarn-screenshots OUTPUT-FOLDER SUFFIX

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>
#include <memory>

#include "ui/qt/aboutdlg.h"
#include "ui/qt/qttranslations.h"
#include "ui/qt/skarndlg.h"
#include "ui/qt/optionensheet.h"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    // A private settings hive, so the user's own settings are neither read nor written.
    const QString hive = QDir::tempPath() + "/skarn-screenshots";
    qputenv("XDG_CONFIG_HOME", hive.toUtf8());
    qputenv("XDG_CONFIG_DIRS", hive.toUtf8());
    QApplication app(argc, argv);
    InstallQtTranslations(app);  // as the program does
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString suffix = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);

    CSkarnDlg dlg;
    dlg.OnInitDialog();
    for (const char* pszRecord :
         {"40EFCDAB8967452301", "C0123456789012", "E2003412012345678901", "07.07.2014 4711"})
        dlg.DataView()->AppendLine(pszRecord);
    dlg.show();
    QTimer::singleShot(300, [&] {
        dlg.grab().save(folder + "/main-window-" + suffix + ".png");
        std::unique_ptr<QMenu> pMenu = dlg.LoadTrayMenu();
        pMenu->popup(QPoint(0, 0));
        QTimer::singleShot(200, [&, menu = pMenu.release()] {
            menu->grab().save(folder + "/tray-menu-" + suffix + ".png");
            menu->deleteLater();
            auto* pAbout = new CAboutDlg(&dlg);
            pAbout->show();
            QTimer::singleShot(200, [&, pAbout] {
                pAbout->grab().save(folder + "/about-box-" + suffix + ".png");
                pAbout->close();
                auto* pSheet = new COptionenSheet(&dlg);
                pSheet->show();
                QTimer::singleShot(200, [&, pSheet] {
                    const char* const names[] = {"received-data", "port", "save", "read"};
                    for (int i = 0; i < 4; ++i) {
                        pSheet->Tabs()->setCurrentIndex(i);
                        QCoreApplication::processEvents();
                        pSheet->grab().save(folder + "/settings-" + names[i] + "-" + suffix + ".png");
                    }
                    app.quit();
                });
            });
        });
    });
    app.exec();
    QDir(hive).removeRecursively();
    return 0;
}
