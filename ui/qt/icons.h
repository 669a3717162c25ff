#pragma once
// The program's icons, drawn in the 16 colours of the classic palette: 128, the application (a tag
// card before a reader's waves), 129, the tray (the waves alone), and 130, the tray while the reader
// is away (the waves greyed and crossed out). Small sizes are drawn without
// smoothing, pixel for pixel; larger renderings are for the desktop.

#include <QIcon>
#include <QImage>

QImage DrawIcon(unsigned nID, int nSize);
// All sizes of an icon: 16, 32 and the desktop's 48 to 256.
QIcon LoadIcon(unsigned nID);
