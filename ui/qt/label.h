#pragma once
// A static text that draws in its own colour, font and background, can blink its text or its
// background (timer 1, every 500 ms), shows a cursor of its own while the mouse is over it and, as a
// link, opens its own text with the desktop when clicked. Every setter returns the label, so calls
// chain. Colours are 0x00BBGGRR values.
// A link is reached with the Tab key too, shows a focus frame while it has the focus and opens with
// Enter or Space; assistive technology sees it as a link, named by its text, that can be pressed.

#include <QBasicTimer>
#include <QCursor>
#include <QLabel>
#include <cstdint>
#include <optional>
#include <string>

class CLabel : public QLabel {
    Q_OBJECT
public:
    // The font description that the setters change, as the label keeps it.
    struct LogFont {
        int32_t lfHeight = 0;  // negative: a character height in pixels
        int32_t lfWeight = 400;
        uint8_t lfItalic = 0;
        uint8_t lfUnderline = 0;
        std::string strFaceName;  // at most 31 characters
    };

    explicit CLabel(QWidget* pParent = nullptr);

    CLabel& SetLabelText(const QString& text);
    CLabel& SetForeColor(uint32_t crFore);
    CLabel& SetBackColor(uint32_t crBack);
    CLabel& SetBold(int bBold);
    CLabel& SetUnderline(int bUnderline);
    CLabel& SetItalic(int bItalic);
    CLabel& SetFontHeight(int32_t nHeight);
    CLabel& SetFaceName(const std::string& strFaceName);
    CLabel& SetSunkenEdge(int bSunken);
    CLabel& SetFrame(int bFrame);
    CLabel& EnableLink(int bLink);
    CLabel& SetHoverCursor(const QCursor& cursor);
    CLabel& BlinkText(int bStart);
    CLabel& BlinkBackground(int bStart);
    void RebuildFont();

    // One blink step, as timer 1 makes it every 500 ms.
    void OnTimer();
    // Opens the label's text with the desktop, as a click on a link does.
    void OpenLink();

    const LogFont& GetLogFont() const { return m_LogFont; }
    uint32_t ForeColor() const { return m_crFore; }
    bool LinkEnabled() const { return m_bLink; }
    bool Phase() const { return m_bPhase; }
    int BlinkMode() const { return m_nBlinkMode; }
    // The colour the background shows now: the face colour in the off phase of a background blink.
    QColor BackgroundNow() const;

protected:
    void timerEvent(QTimerEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void Redraw();
    void UpdateFrame();
    void UpdateCursor();
    void StartBlink(int nMode);

    uint32_t m_crFore;
    QColor m_hBackBrush;
    QColor m_hFaceBrush;
    LogFont m_LogFont;
    QString m_strSaved;
    bool m_bPhase = false;
    bool m_bBlinking = false;
    int m_nBlinkMode = 0;
    std::optional<QCursor> m_hHoverCursor;
    bool m_bLink = false;
    bool m_bSunken = false;
    bool m_bFrame = false;
    QBasicTimer m_timer;
};
