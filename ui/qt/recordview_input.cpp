// The text area as the user handles it: the caret, selecting with the keyboard and the mouse, copying.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/qt/recordview.h"

// Sets both ends directly instead of through MoveCaret, which would scroll the end of the text
// into view. The repaint and the notice to assistive technology that MoveCaret would give
// therefore have to follow here.
void CRecordView::SelectAll() {
    m_anchor = m_lines.Start();
    m_caret = m_lines.End();
    OfferPrimarySelection();
    viewport()->update();
    TellCaretMoved();
}

// With nothing selected the clipboard keeps what it held.
void CRecordView::Copy() const {
    if (HasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

// Builds the whole selected text on each call, which can be large, so a mouse drag calls it once,
// at the release, and not at each move. An empty selection leaves the primary one as it was.
void CRecordView::OfferPrimarySelection() const {
    QClipboard* pClipboard = QGuiApplication::clipboard();
    if (HasSelection() && pClipboard->supportsSelection())
        pClipboard->setText(SelectedText(), QClipboard::Selection);
}

// The common path of keyboard, mouse and assistive technology. The place is clamped to the text,
// so callers may pass one outside it; m_anchor is not, so a caller that sets it must use a valid
// place. With bSelect the anchor stays and the selection spans from it to the new caret; without,
// the two coincide and nothing is selected.
void CRecordView::MoveCaret(TextPosition pos, bool bSelect) {
    m_caret = m_lines.Clamped(pos);
    if (!bSelect)
        m_anchor = m_caret;
    EnsureVisible(m_caret);
    viewport()->update();
    TellCaretMoved();
}

void CRecordView::keyPressEvent(QKeyEvent* pEvent) {
    if (pEvent == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (pEvent == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    // Each move, and the key that selects as it moves.
    enum Move {
        kNextCharacter,
        kPreviousCharacter,
        kNextLine,
        kPreviousLine,
        kNextPage,
        kPreviousPage,
        kNextWord,
        kPreviousWord,
        kLineStart,
        kLineEnd,
        kStart,
        kEnd
    };
    struct Key {
        QKeySequence::StandardKey move, select;
        Move to;
    };
    static const Key kKeys[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, kNextCharacter},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, kPreviousCharacter},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, kNextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, kPreviousLine},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, kNextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, kPreviousPage},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, kNextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, kPreviousWord},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, kLineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, kLineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, kStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, kEnd},
    };
    // The first row that matches decides, so one key press makes at most one move.
    for (const Key& key : kKeys) {
        const bool bSelect = pEvent->matches(key.select);
        if (!bSelect && !pEvent->matches(key.move))
            continue;
        const bool bVertical =
            key.to == kNextLine || key.to == kPreviousLine || key.to == kNextPage || key.to == kPreviousPage;
        // The first vertical move of a row takes the caret's column, later ones keep it. From
        // column 30, Down onto a line of 10 characters puts the caret at column 10, and the next
        // Down onto a line of 50 puts it at 30 again.
        if (!bVertical || m_nWantedColumn < 0)
            m_nWantedColumn = m_caret.nColumn;
        const TextPosition wanted{m_caret.nLine, m_nWantedColumn};
        TextPosition pos = m_caret;
        switch (key.to) {
            case kNextCharacter:
                pos = m_lines.NextCharacter(m_caret);
                break;
            case kPreviousCharacter:
                pos = m_lines.PreviousCharacter(m_caret);
                break;
            case kNextLine:
                pos = m_lines.LinesAway(wanted, 1);
                break;
            case kPreviousLine:
                pos = m_lines.LinesAway(wanted, -1);
                break;
            case kNextPage:
                pos = m_lines.LinesAway(wanted, Rows());
                break;
            case kPreviousPage:
                pos = m_lines.LinesAway(wanted, -Rows());
                break;
            case kNextWord:
                pos = m_lines.NextWord(m_caret);
                break;
            case kPreviousWord:
                pos = m_lines.PreviousWord(m_caret);
                break;
            case kLineStart:
                pos = {m_caret.nLine, 0};
                break;
            case kLineEnd:
                // An empty view has no line to ask for its size, so the column is 0 there.
                pos = {m_caret.nLine, static_cast<int>(m_lines.Count() ? Line(m_caret.nLine).size() : 0)};
                break;
            case kStart:
                pos = m_lines.Start();
                break;
            case kEnd:
                pos = m_lines.End();
                break;
        }
        const int nWanted = m_nWantedColumn;
        MoveCaret(pos, bSelect);
        // A vertical move keeps the column it aimed at, not the one it reached. Any other move
        // forgets it, so that after End at column 80 the next Down aims at 80.
        if (bVertical)
            m_nWantedColumn = nWanted;
        else
            m_nWantedColumn = -1;
        if (bSelect)
            OfferPrimarySelection();
        // The key counts as handled even where the caret could not move, as with Up on the first
        // line.
        return;
    }
    // Everything else (Enter, Escape, Tab) is the window's.
    pEvent->ignore();
}

void CRecordView::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton) {
        pEvent->ignore();
        return;
    }
    m_bSelecting = true;
    m_nWantedColumn = -1;
    // A plain click drops the selection and sets the anchor for a drag; with Shift the old anchor
    // stays and the selection reaches to the click.
    MoveCaret(PositionAt(pEvent->position().toPoint()), pEvent->modifiers() & Qt::ShiftModifier);
}

void CRecordView::mouseMoveEvent(QMouseEvent* pEvent) {
    // Only a drag that began with a press in this view selects, and only while the left button is
    // still reported down.
    if (!m_bSelecting || !(pEvent->buttons() & Qt::LeftButton))
        return;
    // Past the top or the bottom, the view scrolls a line at a time towards the pointer.
    QPoint point = pEvent->position().toPoint();
    // Scrolling comes before PositionAt, so that the place is looked up among the lines now in
    // view. The scroll bar counts in lines and stops at its own limits.
    QScrollBar* pVertical = verticalScrollBar();
    if (point.y() < 0)
        pVertical->setValue(pVertical->value() - 1);
    else if (point.y() >= viewport()->height())
        pVertical->setValue(pVertical->value() + 1);
    MoveCaret(PositionAt(point), true);
}

void CRecordView::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton || !m_bSelecting)
        return;
    m_bSelecting = false;
    OfferPrimarySelection();
}

void CRecordView::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton)
        return;
    const auto [start, end] = m_lines.WordAt(PositionAt(pEvent->position().toPoint()));
    // The anchor is set before MoveCaret, which reports both ends of the selection.
    m_anchor = start;
    MoveCaret(end, true);
    // The release after a double click finds m_bSelecting false and returns early, so the
    // selection is offered here.
    OfferPrimarySelection();
}

void CRecordView::contextMenuEvent(QContextMenuEvent* pEvent) {
    // The entries of a read-only text, in the words (and the language) of Qt's own text fields.
    QMenu menu(this);
    QAction* pCopy =
        menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"), this, &CRecordView::Copy);
    pCopy->setShortcut(QKeySequence::Copy);
    // The state is taken once, before the menu opens. If a batch ends the selection meanwhile,
    // Copy checks again and does nothing.
    pCopy->setEnabled(HasSelection());
    menu.addSeparator();
    QAction* pAll = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), this,
                                   &CRecordView::SelectAll);
    pAll->setShortcut(QKeySequence::SelectAll);
    pAll->setEnabled(m_lines.Count() > 0);
    menu.exec(pEvent->globalPos());
}

// ---- The caret shows while the view has the focus ---------------------------------------------------

void CRecordView::focusInEvent(QFocusEvent* pEvent) {
    QAbstractScrollArea::focusInEvent(pEvent);
    viewport()->update();
}

void CRecordView::focusOutEvent(QFocusEvent* pEvent) {
    QAbstractScrollArea::focusOutEvent(pEvent);
    // Only the caret's look changes: m_anchor and m_caret stay, so the selection outlasts the loss
    // of focus.
    viewport()->update();
}
