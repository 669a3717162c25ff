#pragma once
// Qt's own texts (the sheet's Cancel, the file chooser, the text area's context menu) in German when
// the user interface is German, from the translations that Debian installs with Qt.

class QApplication;

// True when German texts were loaded; false under an English interface or without the files.
bool InstallQtTranslations(QApplication& app);
