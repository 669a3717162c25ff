#pragma once
// Dialog units into pixels, with the dialog font's metrics: the horizontal base unit is the average
// width of the 52 letters A-Z and a-z, the vertical one the font's height; x pixels = x units * base
// width / 4 and y pixels = y units * base height / 8, rounded to nearest.

#include <QFont>
#include <QRect>

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int X(int nUnits) const;
    int Y(int nUnits) const;
    QRect Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

    // The font that stands in for the dialogs' 8-point sans-serif font.
    static QFont DialogFont();

private:
    double m_dBaseX;
    double m_dBaseY;
};
