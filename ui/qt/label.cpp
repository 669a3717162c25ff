/*
 * Implements a label that keeps its own colours, font description and blink state and can act as a
 * link. The font setters change m_LogFont, and RebuildFont makes a new widget font from it; the
 * frame setters go through UpdateFrame in the same way. The blink timer runs OnTimer, which flips
 * the phase that selects the text or the background colour. Mouse, keyboard and assistive
 * technology all end in OpenLink, after a check that the label is a link.
 */
#include "ui/qt/label.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QUrl>

#include "ui/qt/dialogunits.h"

namespace {

constexpr int kBlinkMs = 500;

// The lowest byte is red, so 0xFF0000 becomes pure blue.
QColor FromColorRef(uint32_t cr) {
    return QColor(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
}

uint32_t ToColorRef(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
           (static_cast<uint32_t>(color.blue()) << 16);
}

// The label for assistive technology: a link that can be pressed while it is one, else a static text.
class CLabelAccessible : public QAccessibleWidget {
public:
    explicit CLabelAccessible(CLabel* pLabel) : QAccessibleWidget(pLabel, QAccessible::StaticText) {}

    // Worked out at each call, because EnableLink can change the answer after this object was
    // made.
    QAccessible::Role role() const override {
        return Label()->LinkEnabled() ? QAccessible::Link : QAccessible::StaticText;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = Label()->LinkEnabled();
        return state;
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name && Label()->accessibleName().isEmpty())
            return Label()->text();
        return QAccessibleWidget::text(type);
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Label()->LinkEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && Label()->LinkEnabled())
            Label()->OpenLink();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    CLabel* Label() const { return static_cast<CLabel*>(widget()); }
};

QAccessibleInterface* LabelInterface(const QString& className, QObject* pObject) {
    // The class name is checked before the cast; null leaves other objects to Qt's other
    // factories.
    if (className == QLatin1String("CLabel") && pObject && pObject->isWidgetType())
        return new CLabelAccessible(static_cast<CLabel*>(pObject));
    return nullptr;
}

}  // namespace

CLabel::CLabel(QWidget* pParent) : QLabel(pParent) {
    // The static initialiser runs once, so the factory is installed with the first label and not
    // again for later ones.
    static const bool bAccessible = [] {
        QAccessible::installFactory(&LabelInterface);
        return true;
    }();
    (void)bAccessible;
    m_crFore = ToColorRef(palette().color(QPalette::WindowText));
    m_hBackBrush = palette().color(QPalette::Button);
    const QFont font = CDialogUnits::DialogFont();
    // Negative marks a character height: an ascent of 11 pixels is kept as -11, and RebuildFont
    // asks for 11 pixels.
    m_LogFont.lfHeight = -QFontMetrics(font).ascent();
    m_LogFont.strFaceName = font.family().toStdString().substr(0, 31);
    RebuildFont();
    // Kept apart from m_hBackBrush, which SetBackColor replaces, so that a background blink has
    // two colours to alternate.
    m_hFaceBrush = palette().color(QPalette::Button);
}

CLabel& CLabel::SetLabelText(const QString& text) {
    setText(text);
    return *this;
}

CLabel& CLabel::SetForeColor(uint32_t crFore) {
    m_crFore = crFore;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, FromColorRef(crFore));
    setPalette(pal);
    Redraw();
    return *this;
}

CLabel& CLabel::SetBackColor(uint32_t crBack) {
    m_hBackBrush = FromColorRef(crBack);  // shows at the next painting
    return *this;
}

CLabel& CLabel::SetBold(int bBold) {
    m_LogFont.lfWeight = bBold ? 700 : 400;
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetUnderline(int bUnderline) {
    m_LogFont.lfUnderline = static_cast<uint8_t>(bUnderline);
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetItalic(int bItalic) {
    m_LogFont.lfItalic = static_cast<uint8_t>(bItalic);
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetFontHeight(int32_t nHeight) {
    m_LogFont.lfHeight = -nHeight;
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetFaceName(const std::string& strFaceName) {
    m_LogFont.strFaceName = strFaceName.substr(0, 31);
    RebuildFont();
    Redraw();
    return *this;
}

CLabel& CLabel::SetSunkenEdge(int bSunken) {
    m_bSunken = bSunken != 0;
    UpdateFrame();
    return *this;
}

CLabel& CLabel::SetFrame(int bFrame) {
    m_bFrame = bFrame != 0;
    UpdateFrame();
    return *this;
}

CLabel& CLabel::EnableLink(int bLink) {
    m_bLink = bLink != 0;
    // While it is not a link, Tab passes the label by.
    setFocusPolicy(m_bLink ? Qt::StrongFocus : Qt::NoFocus);
    UpdateCursor();
    return *this;
}

CLabel& CLabel::SetHoverCursor(const QCursor& cursor) {
    m_hHoverCursor = cursor;
    UpdateCursor();
    return *this;
}

// Like clicks, the cursor is the label's own only while it is a link.
void CLabel::UpdateCursor() {
    if (m_bLink && m_hHoverCursor) {
        setCursor(*m_hHoverCursor);
    } else {
        unsetCursor();
    }
}

void CLabel::StartBlink(int nMode) {
    // From false, the first tick after 500 ms turns the phase on: it blanks a blinking text, or
    // shows m_hBackBrush in a background blink.
    m_bPhase = false;
    m_bBlinking = true;
    m_timer.start(kBlinkMs, this);
    m_nBlinkMode = nMode;
}

CLabel& CLabel::BlinkText(int bStart) {
    if (m_bBlinking)
        m_timer.stop();
    if (bStart) {
        // The blink empties the widget's own text, so OnTimer needs this copy to bring it back.
        m_strSaved = text();
        StartBlink(1);
    }
    return *this;
}

CLabel& CLabel::BlinkBackground(int bStart) {
    if (m_bBlinking)
        m_timer.stop();
    if (bStart)
        StartBlink(2);
    return *this;
}

void CLabel::RebuildFont() {
    // Starts from a fresh font, so nothing of the previous one lingers; a height of 0 leaves the
    // default size.
    QFont font(QString::fromStdString(m_LogFont.strFaceName));
    if (m_LogFont.lfHeight != 0)
        font.setPixelSize(std::abs(m_LogFont.lfHeight));
    font.setWeight(m_LogFont.lfWeight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(m_LogFont.lfItalic != 0);
    font.setUnderline(m_LogFont.lfUnderline != 0);
    setFont(font);
}

void CLabel::OnTimer() {
    m_bPhase = !m_bPhase;
    if (m_nBlinkMode == 1) {
        setText(m_bPhase ? QString() : m_strSaved);
    } else if (m_nBlinkMode == 2) {
        repaint();
    }
}

QColor CLabel::BackgroundNow() const {
    return m_nBlinkMode == 2 && !m_bPhase ? m_hFaceBrush : m_hBackBrush;
}

void CLabel::timerEvent(QTimerEvent* pEvent) {
    // Only the blink timer is handled here; ticks of other timers go on to QLabel.
    if (pEvent->timerId() == m_timer.timerId()) {
        OnTimer();
    } else {
        QLabel::timerEvent(pEvent);
    }
}

void CLabel::mousePressEvent(QMouseEvent* pEvent) {
    if (!m_bLink || pEvent->button() != Qt::LeftButton) {
        pEvent->ignore();  // not a link: the click is the parent's
        return;
    }
    OpenLink();
    pEvent->accept();
}

void CLabel::keyPressEvent(QKeyEvent* pEvent) {
    const int nKey = pEvent->key();
    const bool bOpens = nKey == Qt::Key_Return || nKey == Qt::Key_Enter || nKey == Qt::Key_Space;
    // Enter on the number pad arrives with KeypadModifier, which is masked out; with Ctrl, Alt or
    // Shift held, the key goes to QLabel.
    if (!m_bLink || !bOpens || (pEvent->modifiers() & ~Qt::KeypadModifier)) {
        QLabel::keyPressEvent(pEvent);
        return;
    }
    OpenLink();
    pEvent->accept();
}

void CLabel::OpenLink() {
    // The text itself is parsed as the address, so a link's text has to be a complete URL.
    QDesktopServices::openUrl(QUrl(text()));
}

void CLabel::paintEvent(QPaintEvent* pEvent) {
    // This temporary painter ends with the statement, before QLabel opens its own: a widget takes
    // one painter at a time. The fill comes first, so that the text and then the focus frame lie
    // on top.
    QPainter(this).fillRect(rect(), BackgroundNow());
    QLabel::paintEvent(pEvent);
    if (m_bLink && hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = BackgroundNow();
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void CLabel::Redraw() {
    repaint();
}

void CLabel::UpdateFrame() {
    // The sunken edge wins when both flags are set; clearing it brings the plain frame back, as
    // each flag is kept.
    if (m_bSunken) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    } else if (m_bFrame) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}
