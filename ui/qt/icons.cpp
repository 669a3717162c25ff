/*
 * Draws the program's icons with a painter at the requested size. Shapes are given as fractions of
 * the icon's side, so one set of routines serves all sizes, while pens have a least width that
 * keeps lines visible in small ones. DrawIcon picks the routine by resource number, and LoadIcon
 * collects its images into one QIcon.
 */
#include "ui/qt/icons.h"

#include <QPainter>
#include <QPainterPath>

#include "resources/resourceids.h"

namespace {

// Colours of the 16-colour palette that the icons use.
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kTeal(0x00, 0x80, 0x80);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kBlack(0x00, 0x00, 0x00);
const QColor kGray(0x80, 0x80, 0x80);
const QColor kRed(0xFF, 0x00, 0x00);

void DrawWaves(QPainter& painter, double s, const QColor& color, double cx, double cy) {
    QPen pen(color, std::max(1.0, s / 16));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        // The radii are 0.195, 0.29 and 0.385 of s, so about 6, 9 and 12 pixels at 32. Qt counts
        // angles in sixteenths of a degree: starting at -45 degrees and spanning 90, the arcs lie
        // to the right of the centre.
        const double r = s * (0.10 + 0.095 * i);
        painter.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
}

void DrawApplication(QPainter& painter, double s) {
    painter.setPen(QPen(kBlack, std::max(1.0, s / 32)));
    painter.setBrush(kNavy);
    painter.drawRoundedRect(QRectF(s * 0.03, s * 0.03, s * 0.94, s * 0.94), s * 0.12, s * 0.12);
    // The tag card with its chip.
    painter.setBrush(kWhite);
    painter.setPen(QPen(kSilver, std::max(1.0, s / 32)));
    painter.drawRect(QRectF(s * 0.12, s * 0.28, s * 0.42, s * 0.44));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kYellow);
    painter.drawRect(QRectF(s * 0.19, s * 0.38, s * 0.14, s * 0.12));
    painter.setBrush(kTeal);
    painter.drawRect(QRectF(s * 0.19, s * 0.56, s * 0.28, s * 0.06));
    DrawWaves(painter, s, kWhite, s * 0.50, s * 0.50);
}

void DrawTray(QPainter& painter, double s) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBlue);
    painter.drawEllipse(QRectF(s * 0.06, s * 0.38, s * 0.25, s * 0.25));
    // Enlarged by 1.15, the outer arc reaches 0.18 + 0.385 * 1.15, about 0.62 of the icon's width.
    DrawWaves(painter, s * 1.15, kNavy, s * 0.18, s * 0.50);
}

// The tray icon while the reader is away: the waves greyed, with a red cross over them.
void DrawTrayLost(QPainter& painter, double s) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGray);
    painter.drawEllipse(QRectF(s * 0.06, s * 0.38, s * 0.25, s * 0.25));
    DrawWaves(painter, s * 1.15, kGray, s * 0.18, s * 0.50);
    QPen pen(kRed, std::max(2.0, s / 8));
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(s * 0.50, s * 0.50), QPointF(s * 0.94, s * 0.94));
    painter.drawLine(QPointF(s * 0.94, s * 0.50), QPointF(s * 0.50, s * 0.94));
}

}  // namespace

QImage DrawIcon(unsigned nID, int nSize) {
    QImage image(nSize, nSize, QImage::Format_ARGB32);
    // A new QImage holds arbitrary pixels, so it is cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, nSize > 32);
    if (nID == IDI_TRAY) {
        DrawTray(painter, nSize);
    } else if (nID == IDI_TRAY_LOST) {
        DrawTrayLost(painter, nSize);
    } else {
        // Any number other than the two tray icons gets the application's icon.
        DrawApplication(painter, nSize);
    }
    return image;
}

QIcon LoadIcon(unsigned nID) {
    QIcon icon;
    for (int nSize : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawIcon(nID, nSize)));
    return icon;
}
