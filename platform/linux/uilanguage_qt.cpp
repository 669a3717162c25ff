/*
 * Picks German when the first entry of the system's language list starts with "de", otherwise
 * English, an empty list included.
 */
#include <QLocale>

#include "platform/uilanguage.h"

Language CurrentUiLanguage() {
    const QStringList languages = QLocale::system().uiLanguages();
    return !languages.isEmpty() && languages.first().startsWith(QLatin1String("de")) ? Language::German
                                                                                     : Language::English;
}
