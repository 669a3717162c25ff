/*
 * Builds the About box from its dialog template and chooses a link colour that can be read on the
 * palette's button colour. The constructor turns the template's controls into widgets, placing the
 * two member labels where the template has links, and fixes the window's size. OnInitDialog then
 * styles both labels as links, with the colour that LinkColor works out. The dialog's font has to
 * be set before the units are measured, since positions and sizes derive from it.
 */
#include "ui/qt/aboutdlg.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "platform/linux/dialogframe_qt.h"
#include "platform/uilanguage.h"
#include "resources/resourceids.h"
#include "ui/qt/dialogunits.h"
#include "ui/qt/icons.h"

namespace {

// The contrast of two colours as the usual accessibility guidelines measure it, from 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double dA = luminance(a), dB = luminance(b);
    // The larger luminance goes on top, so the order of the arguments does not matter: white and
    // black give 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(dA, dB) + 0.05) / (std::min(dA, dB) + 0.05);
}

}  // namespace

uint32_t CAboutDlg::LinkColor(const QPalette& palette) {
    // CLabel fills its background with the palette's Button colour, so that is what the links have
    // to stand out from.
    const QColor background = palette.color(QPalette::Button);
    if (background.lightnessF() >= 0.5)
        return 0xFF0000;  // blue
    // On a dark background the palette's link colour, made lighter while it does not stand out.
    QColor link = palette.color(QPalette::Link);
    // Each round adds 0.05 to the lightness, for example 0.30 to 0.35, so 20 rounds lead from
    // black up to white. The bound ends the loop where even white stays under 4.5.
    for (int i = 0; i < 20 && Contrast(link, background) < 4.5; ++i) {
        const QColor hsl = link.toHsl();
        link = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), std::min(1.0, hsl.lightnessF() + 0.05));
    }
    return static_cast<uint32_t>(link.red()) | (static_cast<uint32_t>(link.green()) << 8) |
           (static_cast<uint32_t>(link.blue()) << 16);
}

// The labels are members and also children of the dialog. They are destroyed before the QDialog
// base, which therefore does not delete them a second time.
CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent), m_WebLabel(this), m_MailLabel(this) {
    const Language language = CurrentUiLanguage();
    SetDialogFrame(this);
    const DialogData& dialog = GetDialogData(IDD_ABOUTBOX);
    setWindowTitle(QString::fromUtf8(dialog.caption.Get(language)));
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits units(font());
    QPushButton* pOk = nullptr;
    for (const ControlData& control : dialog.controls) {
        // A German width of 0 means that the template gives none, and the common width applies.
        const int cx = language == Language::German && control.cxGerman ? control.cxGerman : control.cx;
        const QRect rect = units.Rect(control.x, control.y, cx, control.cy);
        const QString text = QString::fromUtf8(control.text.Get(language));
        QWidget* pWidget = nullptr;
        switch (control.kind) {
            case ControlKind::Icon: {
                auto* pIcon = new QLabel(this);
                pIcon->setPixmap(LoadIcon(IDR_MAINFRAME).pixmap(rect.size()));
                pWidget = pIcon;
                break;
            }
            case ControlKind::Text: {
                auto* pText = new QLabel(text, this);
                pText->setTextFormat(Qt::PlainText);
                pWidget = pText;
                break;
            }
            case ControlKind::DefaultButton: {
                auto* pButton = new QPushButton(text, this);
                pButton->setDefault(true);
                connect(pButton, &QPushButton::clicked, this, &QDialog::accept);
                pOk = pButton;
                pWidget = pButton;
                break;
            }
            case ControlKind::Link: {
                // A link with any number but IDC_WEB lands on the mail label, so a third link in
                // the template would take that label over.
                CLabel& label = control.nID == IDC_WEB ? m_WebLabel : m_MailLabel;
                label.setTextFormat(Qt::PlainText);
                label.SetLabelText(text);
                pWidget = &label;
                break;
            }
            default:
                break;
        }
        if (!pWidget)
            continue;
        pWidget->setGeometry(rect);
        // A link shows its whole target, which the template's width may not hold in this font.
        if (control.kind == ControlKind::Link)
            pWidget->resize(std::max(rect.width(), pWidget->sizeHint().width()), rect.height());
    }
    setFixedSize(units.X(dialog.cx), units.Y(dialog.cy));
    // OK has the focus, so that Enter closes the box; Tab goes on to the links.
    if (pOk) {
        setTabOrder(pOk, &m_WebLabel);
        setTabOrder(&m_WebLabel, &m_MailLabel);
        pOk->setFocus();
    }
    OnInitDialog();
}

void CAboutDlg::OnInitDialog() {
    for (CLabel* pLabel : {&m_WebLabel, &m_MailLabel})
        pLabel->EnableLink(true)
            .SetForeColor(LinkColor(palette()))
            .SetUnderline(true)
            .SetHoverCursor(Qt::PointingHandCursor);
}
