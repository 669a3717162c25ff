// The text area as assistive technology sees it: a read-only text of several lines, the lines joined
// by line feeds. A place in that text is an offset in characters from its start, each line end
// counting as one character. The view keeps lines, not offsets: an offset is found by walking the
// lines from the nearer end, so that the newest lines, the ones a screen reader asks for, cost little
// however many lines the view keeps.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "platform/uilanguage.h"
#include "resources/resourcedata.h"
#include "resources/resourceids.h"
#include "ui/qt/recordview.h"

namespace {

// The lines from first to last joined by line feeds.
template <typename Iterator>
QString Joined(Iterator first, Iterator last) {
    qsizetype nSize = 0;
    for (Iterator it = first; it != last; ++it)
        nSize += it->size() + 1;
    QString text;
    text.reserve(nSize);
    for (Iterator it = first; it != last; ++it) {
        if (it != first)
            text += u'\n';
        text += *it;
    }
    return text;
}

// The view's name when it was given none: what the sheet calls the records it shows, in the user's
// language, without its mnemonic and its dots ("Received Data").
QString DefaultName() {
    QString name = QString::fromUtf8(GetDialogData(IDD_ALLG_PAGE).caption.Get(CurrentUiLanguage()));
    name.remove(u'&');
    while (name.endsWith(u'.'))
        name.chop(1);
    return name.trimmed();
}

// The characters of the text: the lines and the line feeds between them.
int CharacterCount(const CTextLines& lines) {
    return static_cast<int>(lines.Characters()) + std::max(0, lines.Count() - 1);
}

int OffsetIn(const CTextLines& lines, TextPosition pos) {
    pos = lines.Clamped(pos);
    const int nCount = lines.Count();
    int nLineStart = 0;
    if (pos.nLine < nCount / 2) {
        for (int nLine = 0; nLine < pos.nLine; ++nLine)
            nLineStart += static_cast<int>(lines.Line(nLine).size()) + 1;
    } else {
        nLineStart = CharacterCount(lines);
        for (int nLine = nCount - 1; nLine >= pos.nLine; --nLine)
            nLineStart -= static_cast<int>(lines.Line(nLine).size()) + (nLine + 1 < nCount ? 1 : 0);
    }
    return nLineStart + pos.nColumn;
}

TextPosition PositionIn(const CTextLines& lines, int nOffset) {
    const int nCount = lines.Count();
    const int nTotal = CharacterCount(lines);
    if (nCount == 0 || nOffset <= 0)
        return {};
    if (nOffset >= nTotal)
        return lines.End();
    if (nOffset < nTotal / 2) {
        int nLineStart = 0;
        for (int nLine = 0;; ++nLine) {
            const int nSize = static_cast<int>(lines.Line(nLine).size());
            if (nOffset <= nLineStart + nSize)
                return {nLine, nOffset - nLineStart};
            nLineStart += nSize + 1;
        }
    }
    int nLineStart = nTotal - static_cast<int>(lines.Line(nCount - 1).size());
    for (int nLine = nCount - 1;; --nLine) {
        if (nOffset >= nLineStart)
            return {nLine, nOffset - nLineStart};
        nLineStart -= static_cast<int>(lines.Line(nLine - 1).size()) + 1;
    }
}

}  // namespace

class CRecordViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CRecordViewAccessible(CRecordView* pView)
        : QAccessibleWidget(pView, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name && View()->accessibleName().isEmpty())
            return DefaultName();
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // ---- The text and places in it ----

    int characterCount() const override { return CharacterCount(View()->m_lines); }

    QString text(int nStart, int nEnd) const override {
        return View()->m_lines.Text(PositionOf(nStart), PositionOf(nEnd));
    }

    int cursorPosition() const override { return OffsetOf(View()->m_caret); }

    void setCursorPosition(int nOffset) override { View()->MoveCaret(PositionOf(nOffset), false); }

    int selectionCount() const override { return View()->HasSelection() ? 1 : 0; }

    void selection(int nSelection, int* pStart, int* pEnd) const override {
        *pStart = *pEnd = 0;
        const CRecordView* pView = View();
        if (nSelection != 0 || !pView->HasSelection())
            return;
        *pStart = OffsetOf(std::min(pView->m_anchor, pView->m_caret));
        *pEnd = OffsetOf(std::max(pView->m_anchor, pView->m_caret));
    }

    void setSelection(int nSelection, int nStart, int nEnd) override {
        if (nSelection != 0)
            return;
        CRecordView* pView = View();
        pView->m_anchor = PositionOf(nStart);
        pView->MoveCaret(PositionOf(nEnd), true);
    }
    void addSelection(int nStart, int nEnd) override { setSelection(0, nStart, nEnd); }
    void removeSelection(int nSelection) override {
        if (nSelection == 0)
            View()->MoveCaret(View()->m_caret, false);
    }

    // The whole text has one look: no attributes, one run.
    QString attributes(int /*nOffset*/, int* pStart, int* pEnd) const override {
        *pStart = 0;
        *pEnd = characterCount();
        return {};
    }

    // ---- Geometry, on the screen ----

    QRect characterRect(int nOffset) const override {
        CRecordView* pView = View();
        const TextPosition pos = PositionOf(nOffset);
        const CTextLines& lines = pView->m_lines;
        if (lines.Count() == 0)
            return {};
        const QString& line = lines.Line(pos.nLine);
        const qreal dWidth = pos.nColumn < line.size() ? pView->CharacterWidth(line[pos.nColumn]) : 1;
        const int y =
            CRecordView::kMargin + (pos.nLine - pView->verticalScrollBar()->value()) * pView->m_nLineHeight;
        const QPoint topLeft(static_cast<int>(pView->XOf(pos)), y);
        return QRect(pView->viewport()->mapToGlobal(topLeft),
                     QSize(std::max(1, static_cast<int>(dWidth)), pView->m_nLineHeight));
    }

    int offsetAtPoint(const QPoint& point) const override {
        CRecordView* pView = View();
        const QPoint local = pView->viewport()->mapFromGlobal(point);
        if (!pView->viewport()->rect().contains(local))
            return -1;
        // The character under the point: the nearest place, or the one before it where that lies
        // to the right of the point.
        TextPosition pos = pView->PositionAt(local);
        if (pos.nColumn > 0 && pView->XOf(pos) > local.x())
            --pos.nColumn;
        return OffsetOf(pos);
    }

    void scrollToSubstring(int nStart, int nEnd) override {
        CRecordView* pView = View();
        pView->EnsureVisible(PositionOf(nEnd));
        pView->EnsureVisible(PositionOf(nStart));
        pView->viewport()->update();
    }

    // ---- Pieces of the text: a character, a word, a sentence, a line ----

    QString textAtOffset(int nOffset, QAccessible::TextBoundaryType type, int* pStart,
                         int* pEnd) const override {
        const int nCount = characterCount();
        nOffset = std::clamp(nOffset, 0, nCount);
        if (type == QAccessible::NoBoundary) {
            *pStart = 0;
            *pEnd = nCount;
            return text(0, nCount);
        }
        // Every piece lies within one line and its line end.
        const CTextLines& lines = View()->m_lines;
        const TextPosition pos = PositionOf(nOffset);
        const int nLineStart = nOffset - pos.nColumn;
        QString segment = lines.Count() ? lines.Line(pos.nLine) : QString();
        if (pos.nLine + 1 < lines.Count())
            segment += u'\n';
        int nFrom = 0, nTo = static_cast<int>(segment.size());
        if (type != QAccessible::LineBoundary && type != QAccessible::ParagraphBoundary)
            PieceAround(segment, pos.nColumn, type, &nFrom, &nTo);
        *pStart = nLineStart + nFrom;
        *pEnd = nLineStart + nTo;
        return segment.mid(nFrom, nTo - nFrom);
    }

    QString textBeforeOffset(int nOffset, QAccessible::TextBoundaryType type, int* pStart,
                             int* pEnd) const override {
        int nAtStart = 0, nAtEnd = 0;
        textAtOffset(nOffset, type, &nAtStart, &nAtEnd);
        if (nAtStart == 0) {
            *pStart = *pEnd = 0;
            return {};
        }
        return textAtOffset(nAtStart - 1, type, pStart, pEnd);
    }

    QString textAfterOffset(int nOffset, QAccessible::TextBoundaryType type, int* pStart,
                            int* pEnd) const override {
        int nAtStart = 0, nAtEnd = 0;
        textAtOffset(nOffset, type, &nAtStart, &nAtEnd);
        if (nAtEnd >= characterCount() || nAtEnd == nAtStart) {
            *pStart = *pEnd = characterCount();
            return {};
        }
        return textAtOffset(nAtEnd, type, pStart, pEnd);
    }

private:
    CRecordView* View() const { return static_cast<CRecordView*>(widget()); }
    int OffsetOf(TextPosition pos) const { return OffsetIn(View()->m_lines, pos); }
    TextPosition PositionOf(int nOffset) const { return PositionIn(View()->m_lines, nOffset); }

    // The character, word or sentence of segment around nColumn: from the start of its item to the
    // start of the next one, so that a word takes the spaces after it.
    static void PieceAround(const QString& segment, int nColumn, QAccessible::TextBoundaryType type,
                            int* pFrom, int* pTo) {
        if (nColumn >= segment.size()) {
            *pFrom = *pTo = static_cast<int>(segment.size());
            return;
        }
        const auto boundary = type == QAccessible::WordBoundary       ? QTextBoundaryFinder::Word
                              : type == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                                      : QTextBoundaryFinder::Grapheme;
        QTextBoundaryFinder finder(boundary, segment);
        // A grapheme starts at every boundary; a word or a sentence where an item starts.
        auto starts = [&] {
            return finder.isAtBoundary() &&
                   (boundary == QTextBoundaryFinder::Grapheme ||
                    (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem) || finder.position() == 0);
        };
        finder.setPosition(nColumn);
        while (!starts() && finder.toPreviousBoundary() >= 0) {
        }
        *pFrom = std::max(0, static_cast<int>(finder.position()));
        finder.setPosition(*pFrom);
        int nTo = -1;
        while ((nTo = static_cast<int>(finder.toNextBoundary())) >= 0 && nTo < segment.size() && !starts()) {
        }
        *pTo = nTo < 0 ? static_cast<int>(segment.size()) : nTo;
    }
};

namespace {

QAccessibleInterface* RecordViewInterface(const QString& className, QObject* pObject) {
    if (className == QLatin1String("CRecordView") && pObject && pObject->isWidgetType())
        return new CRecordViewAccessible(static_cast<CRecordView*>(pObject));
    return nullptr;
}

}  // namespace

void CRecordView::InstallAccessibility() {
    static const bool bInstalled = [] {
        QAccessible::installFactory(&RecordViewInterface);
        return true;
    }();
    (void)bInstalled;
}

void CRecordView::TellLinesAdded(int nOldLines, const std::vector<QString>& gone) {
    // The old lines that the batch pushed out go first, from the start of the text; lines of the
    // batch itself that went were never told.
    const int nGoneOld = std::min(static_cast<int>(gone.size()), nOldLines);
    const int nKeptOld = nOldLines - nGoneOld;
    if (nGoneOld > 0) {
        QString removed = Joined(gone.begin(), gone.begin() + nGoneOld);
        if (nKeptOld > 0)
            removed += u'\n';
        QAccessibleTextRemoveEvent event(this, 0, removed);
        QAccessible::updateAccessibility(&event);
    }
    QString inserted = nKeptOld > 0 ? QStringLiteral("\n") : QString();
    inserted += m_lines.Text({nKeptOld, 0}, m_lines.End());
    QAccessibleTextInsertEvent event(this, CharacterCount(m_lines) - static_cast<int>(inserted.size()),
                                     inserted);
    QAccessible::updateAccessibility(&event);
}

void CRecordView::TellCleared(const std::deque<QString>& gone) {
    if (gone.empty() || !QAccessible::isActive())
        return;
    QAccessibleTextRemoveEvent event(this, 0, Joined(gone.begin(), gone.end()));
    QAccessible::updateAccessibility(&event);
}

void CRecordView::TellCaretMoved() {
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent cursor(this, OffsetIn(m_lines, m_caret));
    QAccessible::updateAccessibility(&cursor);
    const int nFrom = OffsetIn(m_lines, std::min(m_anchor, m_caret));
    const int nTo = HasSelection() ? OffsetIn(m_lines, std::max(m_anchor, m_caret)) : nFrom;
    QAccessibleTextSelectionEvent selection(this, nFrom, nTo);
    QAccessible::updateAccessibility(&selection);
}
