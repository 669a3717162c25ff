#pragma once
// The frame the program's dialogs ask the window manager for under Qt (the About box, the settings
// sheet, the message boxes): a title with a close button only, as dialogs have on Windows, and no
// minimize or maximize button. Set before the dialog is first shown. A window manager may still add
// buttons of its own: openbox gives every dialog a minimize button, and a fixed size keeps it from
// allowing maximizing, though it still draws a maximize button, one that does nothing, between the
// minimize button and the title.

#include <QWidget>

inline void SetDialogFrame(QWidget* pDialog) {
    pDialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}
