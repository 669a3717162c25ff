#pragma once
// The main window's text area, and the way delivered records reach it.
//
// The reception thread hands each record over with QueueRecord and goes on at once: it never waits
// for the window. The window's thread shows what has arrived in batches: a record after a quiet
// spell at once, a stream at most once per frame (kFrame), each batch with one repaint of what is in
// view. While the window is hidden (in the tray) or minimized nothing is painted: the records wait,
// and are shown, in order, as soon as the window shows again. Of those that wait only the newest
// kMaxLines are kept, the lines the view would keep of them anyway.
//
// Every record takes exactly one line: a control character inside it (a carriage return, a line feed,
// an escape, ...) shows as its own symbol, its short name in a small frame ("CR", "LF", "ESC"), and a
// record longer than kMaxLineCharacters is cut there, with a framed "..." after it. The view keeps
// the newest lines, at most kMaxLines of them and kMaxCharacters characters in all. Each batch puts
// the caret after the last line, ends a selection and brings the start of the newest line into view.
// The symbols are characters of the line like any other: the caret steps over one at a time, and a
// selection copies each as the control character's Unicode picture (U+240D for CR), never as the
// control character itself, so that pasting a line runs nothing.
//
// The view draws its lines itself, so that a batch costs the same however many lines it keeps: a
// read-only text in the dialog's font that the user scrolls, selects with the mouse (a double click
// takes a word) or the keyboard (the arrows, Home, End, the page keys, with Shift to select; Select
// All), and copies with Copy or from its context menu; on X11 a selection is also the primary one.
// The caret shows while the view has the focus, and does not blink: a view left alone costs nothing.
//
// Screen readers see the view as a read-only text of several lines, named after the received data:
// its lines joined by line feeds, the caret and the selection, and each batch as one insertion
// after the last line (with the removal of the oldest lines it pushed out), so that the newest
// record is read as it arrives. Nothing of this is computed while no assistive technology listens.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "ui/qt/textlines.h"
#include "ui/recordline.h"
#include "ui/recordqueue.h"

class QPainter;

class CRecordView : public QAbstractScrollArea {
    Q_OBJECT
    friend class CRecordViewAccessible;

public:
    static constexpr int kMaxLines = 100000;
    // The characters the view keeps in all, and the records that wait to be shown: the newest
    // kMaxLines lines as long as they are no longer than 100 characters on average.
    static constexpr qsizetype kMaxCharacters = 10000000;
    // The shortest time between two batches: the newest line shows within this time of its delivery.
    static constexpr std::chrono::milliseconds kFrame{40};
    // The space between the frame and the text, in pixels.
    static constexpr int kMargin = 4;

    explicit CRecordView(QWidget* pParent = nullptr);

    // Any thread: a delivered record, bytes of Windows-1252, for a line of its own.
    void QueueRecord(const std::string& strRecord);

    // The window's thread only.
    // Clear Window: empties the view; records delivered before it that were not shown yet are dropped.
    void Clear();
    // Shows every waiting record now, in one batch (whether the window is shown or not).
    void ShowWaiting();
    // Shows the waiting records, then a line of the program's own after them.
    void AppendLine(const QString& line);
    // The records delivered and not yet shown.
    size_t Waiting() const;

    // What the view shows.
    int LineCount() const { return m_lines.Count(); }
    qsizetype Characters() const { return m_lines.Characters(); }
    const QString& Line(int nLine) const { return m_lines.Line(nLine); }
    QString toPlainText() const { return m_lines.Text(); }
    TextPosition Caret() const { return m_caret; }
    QString SelectedText() const { return m_lines.Text(m_anchor, m_caret); }
    void SelectAll();
    // Puts the selection on the clipboard, if there is one.
    void Copy() const;

    // A record as its line: Windows-1252 read as characters, control characters as their symbols, cut
    // after kMaxLineCharacters.
    static QString LineOf(const std::string& strRecord);
    // Where a place lies in the viewport, from the left edge (scrolled as it is now).
    qreal XOf(TextPosition pos);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    // Whether a batch may be painted now.
    bool CanShow() const;
    // Records are waiting: shows them now, or at the next frame, or once the window shows again.
    void OnRecordsWaiting();
    // Adds lines after the last, with the caret after them and the newest in view.
    void AddLines(std::vector<QString> lines);

    // Geometry: the font's measures, the widths of characters (kept per character, since records
    // repeat a small set), the rows in view and the place under a point of the viewport.
    void MeasureFont();
    qreal CharacterWidth(QChar c);
    qreal TextWidth(const QString& text, int nCharacters);
    // Draws characters nStart to nEnd of a line from x on, in one colour, the symbols in their frames.
    void DrawText(QPainter& painter, const QString& line, int nStart, int nEnd, qreal x, int y,
                  const QColor& colour);
    int Rows() const;
    TextPosition PositionAt(QPoint point);
    void UpdateScrollBars();
    void EnsureVisible(TextPosition pos);

    // What assistive technology is told, while it listens (recordviewaccessible.cpp): a batch added
    // after nOldLines lines and pushed out the lines gone; the view emptied of the lines gone; the caret
    // or the selection moved.
    static void InstallAccessibility();
    void TellLinesAdded(int nOldLines, const std::vector<QString>& gone);
    void TellCleared(const std::deque<QString>& gone);
    void TellCaretMoved();

    // The caret and the selection (from m_anchor to m_caret).
    bool HasSelection() const { return m_anchor != m_caret; }
    void MoveCaret(TextPosition pos, bool bSelect);
    void OfferPrimarySelection() const;

    // Of a long record only what its line shows, and one byte more to tell that it was cut.
    CRecordQueue m_waiting{kMaxLines, kMaxCharacters, kMaxLineCharacters + 1};
    QTimer m_frameTimer;
    QElapsedTimer m_sinceBatch;

    CTextLines m_lines{kMaxLines, kMaxCharacters};
    qreal m_dWidest = 0;  // of the lines since the last Clear, in pixels
    TextPosition m_caret, m_anchor;
    int m_nWantedColumn = -1;  // the column Up and Down keep to, while they are pressed in a row

    int m_nLineHeight = 1, m_nAscent = 0;
    QFont m_symbolFont;           // the names in the symbols' frames
    std::vector<qreal> m_widths;  // per UTF-16 code unit; -1: not measured yet

    bool m_bSelecting = false;  // the left button is down in the view
};
