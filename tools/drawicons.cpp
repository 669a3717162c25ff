// skarn-drawicons: draws the program's icons for installing.
//
//   skarn-drawicons OUTPUT-FOLDER          the application icon into an icon theme folder, one PNG a
//                                          size (hicolor/16x16/apps/skarn.png ...)
//   skarn-drawicons --ico OUTPUT-FOLDER    the Windows icons skarn.ico (128), tray.ico (129) and
//                                          tray-lost.ico (130): 16 x 16 and 32 x 32 in the 16 colours
//                                          of the classic palette, 48 x 48 in true colour, and the
//                                          application's 256 x 256 as PNG. The Windows build takes them
//                                          from resources/windows/, where they are kept.
// Needs no display.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdlib>
#include <vector>

#include "ui/qt/icons.h"
#include "resources/resourceids.h"

namespace {

// The 16 colours of the classic palette, in the order of its indices.
const QRgb kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                           0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

int NearestIndex(QRgb rgb) {
    int nBest = 0;
    long nBestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = qRed(rgb) - qRed(kPalette[i]), dg = qGreen(rgb) - qGreen(kPalette[i]),
                   db = qBlue(rgb) - qBlue(kPalette[i]);
        const long nDistance = dr * dr + dg * dg + db * db;
        if (nBestDistance < 0 || nDistance < nBestDistance) {
            nBest = i;
            nBestDistance = nDistance;
        }
    }
    return nBest;
}

void Put16(QByteArray& out, unsigned n) {
    out.append(char(n & 0xFF)).append(char((n >> 8) & 0xFF));
}
void Put32(QByteArray& out, unsigned n) {
    Put16(out, n & 0xFFFF);
    Put16(out, n >> 16);
}

// One image of an icon file as a device-independent bitmap: the colour bits (4 or 32 bits a pixel),
// then the transparency mask (1 bit a pixel, set where the picture is transparent), rows bottom-up.
QByteArray BitmapImage(const QImage& image, int nBits) {
    const int n = image.width();
    QByteArray out;
    Put32(out, 40);
    Put32(out, n);
    Put32(out, 2 * n);  // colour and mask
    Put16(out, 1);
    Put16(out, nBits);
    Put32(out, 0);
    const int nColourStride = ((n * nBits + 31) / 32) * 4, nMaskStride = ((n + 31) / 32) * 4;
    Put32(out, (nColourStride + nMaskStride) * n);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    if (nBits == 4) {
        for (QRgb rgb : kPalette)
            Put32(out, rgb & 0xFFFFFF);  // blue, green, red, 0 in the file's byte order
    }
    for (int y = n - 1; y >= 0; --y) {
        QByteArray row(nColourStride, '\0');
        for (int x = 0; x < n; ++x) {
            const QRgb rgb = image.pixel(x, y);
            if (nBits == 4) {
                const int nIndex = qAlpha(rgb) < 128 ? 0 : NearestIndex(rgb);
                row[x / 2] = char(row[x / 2] | (x % 2 ? nIndex : nIndex << 4));
            } else {
                row[4 * x] = char(qBlue(rgb));
                row[4 * x + 1] = char(qGreen(rgb));
                row[4 * x + 2] = char(qRed(rgb));
                row[4 * x + 3] = char(qAlpha(rgb));
            }
        }
        out.append(row);
    }
    for (int y = n - 1; y >= 0; --y) {
        QByteArray row(nMaskStride, '\0');
        for (int x = 0; x < n; ++x) {
            if (qAlpha(image.pixel(x, y)) < 128)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

bool WriteIco(const QString& strFile, unsigned nID, bool bLarge) {
    struct Entry {
        int nSize, nBits;
        QByteArray data;
    };
    std::vector<Entry> entries;
    for (int nSize : {16, 32})
        entries.push_back({nSize, 4, BitmapImage(DrawIcon(nID, nSize), 4)});
    entries.push_back({48, 32, BitmapImage(DrawIcon(nID, 48), 32)});
    if (bLarge) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        DrawIcon(nID, 256).save(&buffer, "PNG");
        entries.push_back({256, 32, png});
    }
    QByteArray out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(entries.size()));
    unsigned nOffset = 6 + 16 * static_cast<unsigned>(entries.size());
    for (const Entry& entry : entries) {
        out.append(char(entry.nSize >= 256 ? 0 : entry.nSize))
            .append(char(entry.nSize >= 256 ? 0 : entry.nSize));
        out.append(char(entry.nBits == 4 ? 16 : 0)).append('\0');
        Put16(out, 1);
        Put16(out, entry.nBits);
        Put32(out, static_cast<unsigned>(entry.data.size()));
        Put32(out, nOffset);
        nOffset += static_cast<unsigned>(entry.data.size());
    }
    for (const Entry& entry : entries)
        out.append(entry.data);
    QFile file(strFile);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

int WriteThemeIcons(const QString& strFolder) {
    for (int nSize : {16, 32, 48, 64, 128, 256}) {
        const QString folder = QString("%1/hicolor/%2x%2/apps").arg(strFolder).arg(nSize);
        if (!QDir().mkpath(folder) || !DrawIcon(IDR_MAINFRAME, nSize).save(folder + "/skarn.png"))
            return 1;
    }
    return 0;
}

int WriteWindowsIcons(const QString& strFolder) {
    if (!QDir().mkpath(strFolder))
        return 1;
    const bool bOk = WriteIco(strFolder + "/skarn.ico", IDR_MAINFRAME, true) &&
                     WriteIco(strFolder + "/tray.ico", IDI_TRAY, false) &&
                     WriteIco(strFolder + "/tray-lost.ico", IDI_TRAY_LOST, false);
    return bOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (argc == 2)
        return WriteThemeIcons(QString::fromLocal8Bit(argv[1]));
    if (argc == 3 && QString(argv[1]) == "--ico")
        return WriteWindowsIcons(QString::fromLocal8Bit(argv[2]));
    return 2;
}
