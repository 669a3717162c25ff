/*
 * Measures a font once and scales dialog units to pixels with it, so that layouts follow the font
 * in use.
 */
#include "ui/qt/dialogunits.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <cmath>

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetricsF metrics(font);
    m_dBaseX =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52.0;
    m_dBaseY = std::ceil(metrics.height());
}

int CDialogUnits::X(int nUnits) const {
    // With a base width of 6 pixels, 50 units make 50 * 6 / 4 = 75 pixels.
    return static_cast<int>(std::lround(nUnits * m_dBaseX / 4.0));
}

int CDialogUnits::Y(int nUnits) const {
    return static_cast<int>(std::lround(nUnits * m_dBaseY / 8.0));
}

QFont CDialogUnits::DialogFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}
