/*
 * Loads Qt's German texts and installs them for the application.
 */
#include "ui/qt/qttranslations.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/uilanguage.h"

bool InstallQtTranslations(QApplication& app) {
    if (CurrentUiLanguage() != Language::German)
        return false;
    // Owned by the application, since installTranslator() takes no ownership and the translator
    // must outlive this call.
    auto* pTranslator = new QTranslator(&app);
    if (!pTranslator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete pTranslator;
        return false;
    }
    return QApplication::installTranslator(pTranslator);
}
