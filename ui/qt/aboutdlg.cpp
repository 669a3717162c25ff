#include "ui/qt/aboutdlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/qt/dialogunits.h"
#include "ui/qt/icons.h"
#include "platform/linux/dialogframe_qt.h"
#include "platform/uilanguage.h"
#include "resources/resourceids.h"

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent), m_WebLabel(this), m_MailLabel(this) {
    const Language language = CurrentUiLanguage();
    SetDialogFrame(this);
    const DialogData& dialog = GetDialogData(IDD_ABOUTBOX);
    setWindowTitle(QString::fromUtf8(dialog.caption.Get(language)));
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits units(font());
    for (const ControlData& control : dialog.controls) {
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
                pWidget = pButton;
                break;
            }
            case ControlKind::Link: {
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
    OnInitDialog();
}

void CAboutDlg::OnInitDialog() {
    for (CLabel* pLabel : {&m_WebLabel, &m_MailLabel})
        pLabel->EnableLink(true).SetForeColor(0xFF0000).SetUnderline(true).SetHoverCursor(
            Qt::PointingHandCursor);
}
