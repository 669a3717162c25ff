// The text area as the user reads and handles it: its lines and places (without a widget), then the
// real view on the test's X server: what it paints, selecting with the mouse and the keyboard,
// copying, its context menu, and how a new batch takes the caret back to the newest line.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/uilanguage.h"
#include "tests/uisupport.h"
#include "ui/qt/recordview.h"
#include "ui/qt/textlines.h"
#include "ui/recordline.h"
#include "ui/recordqueue.h"

namespace {

using namespace uitest;

TEST(TextLines, MovesAndTextsBetweenPlaces) {
    CTextLines lines(3);
    for (const char* psz : {"dropped", "E2001 x", "Gate7-B", "tail"})
        lines.Append(psz);
    ASSERT_EQ(lines.Count(), 3) << "the oldest line goes";
    EXPECT_EQ(lines.Line(0), "E2001 x");
    EXPECT_EQ(lines.End(), (TextPosition{2, 4}));
    EXPECT_EQ(lines.Text(), "E2001 x\nGate7-B\ntail");
    EXPECT_EQ(lines.Text({1, 4}, {0, 2}), "001 x\nGate") << "either order";
    EXPECT_EQ(lines.Text({0, 6}, {2, 2}), "x\nGate7-B\nta");
    EXPECT_EQ(lines.Text({7, 0}, {2, -3}), "tail") << "places outside are clamped";

    struct Case {
        const char* pszName;
        TextPosition (CTextLines::*pMove)(TextPosition) const;
        TextPosition from, to;
    };
    const Case cases[] = {
        {"next character", &CTextLines::NextCharacter, {0, 1}, {0, 2}},
        {"next character over a line end", &CTextLines::NextCharacter, {0, 7}, {1, 0}},
        {"next character at the end", &CTextLines::NextCharacter, {2, 4}, {2, 4}},
        {"previous character over a line end", &CTextLines::PreviousCharacter, {1, 0}, {0, 7}},
        {"previous character at the start", &CTextLines::PreviousCharacter, {0, 0}, {0, 0}},
        {"next word", &CTextLines::NextWord, {0, 1}, {0, 6}},
        {"next word stops at a sign", &CTextLines::NextWord, {1, 0}, {1, 5}},
        {"next word over the sign", &CTextLines::NextWord, {1, 5}, {1, 6}},
        {"next word from a line end", &CTextLines::NextWord, {1, 7}, {2, 0}},
        {"previous word", &CTextLines::PreviousWord, {0, 7}, {0, 6}},
        {"previous word over a space", &CTextLines::PreviousWord, {0, 6}, {0, 0}},
        {"previous word from a line start", &CTextLines::PreviousWord, {1, 0}, {0, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ((lines.*c.pMove)(c.from), c.to) << c.pszName;

    EXPECT_EQ(lines.LinesAway({0, 6}, 2), (TextPosition{2, 4})) << "column cut to the shorter line";
    EXPECT_EQ(lines.LinesAway({1, 3}, -5), (TextPosition{0, 3})) << "stops at the first line";
    EXPECT_EQ(lines.WordAt({1, 2}), std::make_pair(TextPosition{1, 0}, TextPosition{1, 5}));
    EXPECT_EQ(lines.WordAt({1, 5}), std::make_pair(TextPosition{1, 0}, TextPosition{1, 5}))
        << "a place at a word's end belongs to it";
    EXPECT_EQ(lines.WordAt({1, 6}), std::make_pair(TextPosition{1, 6}, TextPosition{1, 7}));
    EXPECT_EQ(lines.WordAt({2, 4}), std::make_pair(TextPosition{2, 0}, TextPosition{2, 4}));

    CTextLines none(3);
    EXPECT_EQ(none.Text({0, 0}, {3, 3}), "");
    EXPECT_EQ(none.NextWord({0, 0}), (TextPosition{0, 0}));
    EXPECT_EQ(none.WordAt({1, 1}), std::make_pair(TextPosition{}, TextPosition{}));
}

// What the text area keeps is bounded by characters as well as by lines: the oldest lines go while
// either is over, and the newest line always stays.
TEST(TextLines, KeepTheNewestWithinTheLinesAndTheCharacters) {
    struct Case {
        const char* pszName;
        int nMaxLines;
        qsizetype nMaxCharacters;
        std::vector<const char*> appended;
        QString kept;
    };
    const Case cases[] = {
        {"both bounds met", 3, 10, {"abcd", "efgh", "ij"}, "abcd\nefgh\nij"},
        {"one character too many", 3, 10, {"abcd", "efgh", "ij", "k"}, "efgh\nij\nk"},
        {"a long line pushes out several", 5, 10, {"ab", "cd", "ef", "ghijklmn"}, "ef\nghijklmn"},
        {"a line longer than all alone", 5, 10, {"ab", "cdefghijklmnop"}, "cdefghijklmnop"},
        {"lines first", 2, 100, {"ab", "cd", "ef"}, "cd\nef"},
    };
    for (const Case& c : cases) {
        CTextLines lines(c.nMaxLines, c.nMaxCharacters);
        for (const char* psz : c.appended)
            lines.Append(psz);
        EXPECT_EQ(lines.Text(), c.kept) << c.pszName;
        EXPECT_EQ(lines.Characters(), c.kept.size() - c.kept.count(u'\n')) << c.pszName;
    }
    CTextLines lines(3, 10);
    lines.Append("abcdefgh");
    lines.Clear();
    lines.Append("01234");
    lines.Append("56789");
    EXPECT_EQ(lines.Text(), "01234\n56789") << "Clear gives back the characters";
}

// A record as its line: every control character as its own symbol (never as itself), Windows-1252's
// own characters as they are, and a long record cut with a mark after it.
TEST(RecordLine, ControlCharactersBecomeSymbolsAndLongRecordsAreCut) {
    struct Case {
        const char* pszName;
        std::string strRecord;
        std::u16string strLine;
    };
    const Case cases[] = {
        {"plain", "E2001", u"E2001"},
        {"CR and LF", "A\r\nB", u"A\u240D\u240AB"},
        {"ESC, BS, Ctrl-O, Ctrl-U", "\x1b[200~\b\x0f\x15", u"\u241B[200~\u2408\u240F\u2415"},
        {"Ctrl-A, Ctrl-C, Ctrl-D, US, DEL", std::string("\x01\x03\x04\x1f\x7f"),
         u"\u2401\u2403\u2404\u241F\u2421"},
        {"Windows-1252's own", "\x80\x85\xe4", u"\u20AC\u2026\u00E4"},
        {"exactly as long as shown", std::string(kMaxLineCharacters, 'x'),
         std::u16string(kMaxLineCharacters, u'x')},
        {"one longer", std::string(kMaxLineCharacters + 1, 'x'),
         std::u16string(kMaxLineCharacters, u'x') + kCutMark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordLine(c.strRecord), c.strLine) << c.pszName;

    std::set<std::string> names;
    for (int c = 0; c < 0x20; ++c) {
        const char* pszName = SymbolName(RecordLine(std::string(1, static_cast<char>(c)))[0]);
        ASSERT_TRUE(pszName) << c;
        names.insert(pszName);
    }
    names.insert(SymbolName(RecordLine("\x7f")[0]));
    names.insert(SymbolName(kCutMark));
    EXPECT_EQ(names.size(), 34u) << "each its own name";
    EXPECT_STREQ(SymbolName(u'\u240D'), "CR");
    EXPECT_STREQ(SymbolName(u'\u241B'), "ESC");
    EXPECT_STREQ(SymbolName(u'\u2421'), "DEL");
    for (const char16_t c : {u'A', u'\u2026', u'\u2420', u'\u2422'})
        EXPECT_EQ(SymbolName(c), nullptr) << static_cast<int>(c);
}

// The reception thread wakes the window's thread only when it is not watching: for the first record
// after a look that found none. A look that took records promises the next one a frame later.
TEST(RecordQueue, WakesOnlyWhenTheWindowsThreadIsNotWatching) {
    CRecordQueue queue(3);
    EXPECT_TRUE(queue.Put("R1")) << "the first record wakes";
    EXPECT_FALSE(queue.Put("R2")) << "the wake is on its way";
    EXPECT_EQ(queue.TakeAll().size(), 2u);
    EXPECT_FALSE(queue.Put("R3")) << "taken records: the next look comes by itself";
    EXPECT_EQ(queue.TakeAll().size(), 1u);
    EXPECT_TRUE(queue.TakeAll().empty());
    EXPECT_TRUE(queue.Put("R4")) << "a look that found none: the next record wakes again";
    for (const char* psz : {"R5", "R6", "R7"})
        queue.Put(psz);
    const std::deque<std::string> kept = queue.TakeAll();
    EXPECT_EQ(kept, (std::deque<std::string>{"R5", "R6", "R7"})) << "the newest are kept";
}

// Records that wait while the window is hidden are bounded by their bytes too.
TEST(RecordQueue, KeepsTheNewestWithinTheRecordsAndTheBytes) {
    CRecordQueue queue(4, 10);
    for (const char* psz : {"abcd", "efgh", "ij"})
        queue.Put(psz);
    queue.Put("k");
    EXPECT_EQ(queue.TakeAll(), (std::deque<std::string>{"efgh", "ij", "k"}));
    queue.Put("ab");
    queue.Put("cdefghijklmn");
    EXPECT_EQ(queue.Size(), 1u) << "the newest stays, however long";
    queue.TakeAll();
    for (const char* psz : {"a", "b", "c", "d", "e"})
        queue.Put(psz);
    EXPECT_EQ(queue.TakeAll(), (std::deque<std::string>{"b", "c", "d", "e"}));
    for (const char* psz : {"abcde", "fghij"})
        queue.Put(psz);
    queue.Clear();
    queue.Put("01234");
    queue.Put("56789");
    EXPECT_EQ(queue.TakeAll(), (std::deque<std::string>{"01234", "56789"})) << "Clear gives back the bytes";
    queue.Put("01234");
    queue.Put("56789");
    EXPECT_EQ(queue.Size(), 2u) << "and so does TakeAll";

    // Each record is kept to what its line shows, and counts with the bytes kept of it.
    CRecordQueue cut(4, 10, 3);
    for (const char* psz : {"abcdefgh", "ij", "klmnopqrstuvwxyz"})
        cut.Put(psz);
    EXPECT_EQ(cut.TakeAll(), (std::deque<std::string>{"abc", "ij", "klm"}));
}

// A view on the screen with the given records shown, and the focus.
class RecordViewTest : public testing::Test {
protected:
    void Show(std::initializer_list<const char*> records) {
        m_view.resize(300, 160);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        m_view.activateWindow();
        m_view.setFocus();
        for (const char* pszRecord : records)
            m_view.QueueRecord(pszRecord);
        m_view.ShowWaiting();
    }

    // The middle of the line's height at a place, measured by the font of the view as Qt measures text.
    QPoint PointOf(TextPosition pos) const {
        const QFontMetrics metrics(m_view.font());
        const int nRow = pos.nLine - m_view.verticalScrollBar()->value();
        const int x = CRecordView::kMargin - m_view.horizontalScrollBar()->value() +
                      metrics.horizontalAdvance(m_view.Line(pos.nLine).left(pos.nColumn));
        return {x, CRecordView::kMargin + nRow * metrics.lineSpacing() + metrics.lineSpacing() / 2};
    }

    void Mouse(QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event(type, point, m_view.viewport()->mapToGlobal(point), button, buttons, modifiers);
        QApplication::sendEvent(m_view.viewport(), &event);
    }
    void Drag(TextPosition from, TextPosition to) {
        Mouse(QEvent::MouseButtonPress, PointOf(from), Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, PointOf(to), Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, PointOf(to), Qt::LeftButton, Qt::NoButton);
    }

    CRecordView m_view;
};

TEST_F(RecordViewTest, TheMouseSelectsAndTheSelectionIsCopied) {
    Show({"E2001 x", "Gate7-B", "tail"});
    Drag({0, 1}, {1, 4});
    EXPECT_EQ(m_view.SelectedText(), "2001 x\nGate");
    EXPECT_EQ(m_view.Caret(), (TextPosition{1, 4}));
    QClipboard* pClipboard = QGuiApplication::clipboard();
    if (pClipboard->supportsSelection()) {
        EXPECT_EQ(pClipboard->text(QClipboard::Selection), "2001 x\nGate") << "X11's primary selection";
    }
    pClipboard->clear();
    QTest::keyClick(&m_view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(pClipboard->text(), "2001 x\nGate");

    // Shift extends from where the selection began; a drag upwards selects backwards.
    Mouse(QEvent::MouseButtonPress, PointOf({2, 2}), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, PointOf({2, 2}), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(m_view.SelectedText(), "2001 x\nGate7-B\nta");
    Drag({2, 3}, {1, 6});
    EXPECT_EQ(m_view.SelectedText(), "B\ntai");

    // A double click takes the word: a tag's number, without the signs around it.
    const QPoint word = PointOf({1, 2});
    Mouse(QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, word, Qt::LeftButton, Qt::NoButton);
    Mouse(QEvent::MouseButtonDblClick, word, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, word, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m_view.SelectedText(), "Gate7");

    QTest::keyClick(&m_view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&m_view, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(pClipboard->text(), "E2001 x\nGate7-B\ntail");
}

// A record after a quiet spell is shown in the pass of the event loop that its wake brings, not a frame
// later: a look that found nothing does not count as a batch.
TEST_F(RecordViewTest, ARecordAfterAQuietSpellShowsAtOnce) {
    Show({"first"});
    QTest::qWait(static_cast<int>(CRecordView::kFrame.count()) + 20);
    m_view.ShowWaiting();  // the frame's look, finding nothing
    m_view.QueueRecord("second");
    QCoreApplication::processEvents();  // the wake
    EXPECT_EQ(m_view.LineCount(), 2) << "the record waited for another frame";
}

TEST_F(RecordViewTest, KeysMoveAndSelectUntilTheNextBatchEndsTheSelection) {
    Show({"E2001 x", "Gate7-B", "tail"});
    EXPECT_EQ(m_view.Caret(), (TextPosition{2, 4})) << "after the last line";
    QTest::keyClick(&m_view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(m_view.SelectedText(), "7-B\ntail");
    QTest::keyClick(&m_view, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(m_view.SelectedText(), "Gate7-B\ntail");
    QTest::keyClick(&m_view, Qt::Key_Up);
    QTest::keyClick(&m_view, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_view.SelectedText(), "E2001 ");
    QTest::keyClick(&m_view, Qt::Key_End);
    QTest::keyClick(&m_view, Qt::Key_Down);
    QTest::keyClick(&m_view, Qt::Key_Down);
    EXPECT_EQ(m_view.Caret(), (TextPosition{2, 4}))
        << "Down keeps to its column where the line is long enough";
    QTest::keyClick(&m_view, Qt::Key_Up);
    EXPECT_EQ(m_view.Caret(), (TextPosition{1, 7}));
    QTest::keyClick(&m_view, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_view.SelectedText(), "E2001 x\nGate7-B");

    for (int i = 0; i < 50; ++i)
        m_view.QueueRecord("R" + std::to_string(i));
    ASSERT_TRUE(WaitUntil([&] { return m_view.LineCount() == 53; }));
    EXPECT_EQ(m_view.SelectedText(), "") << "a batch ends the selection";
    EXPECT_EQ(m_view.Caret(), (TextPosition{52, 3}));
    QScrollBar* pBar = m_view.verticalScrollBar();
    EXPECT_GT(pBar->maximum(), 0);
    EXPECT_EQ(pBar->value(), pBar->maximum()) << "the newest line in view";
    QTest::keyClick(&m_view, Qt::Key_PageUp);
    EXPECT_LT(pBar->value(), pBar->maximum()) << "the caret takes the view along";
    EXPECT_EQ(m_view.Caret().nLine, 52 - pBar->pageStep());
}

// A screen reader's view of the text: the lines joined by line feeds, the line around every offset
// (with enough lines that places are found from either end), words, the caret, the selection and the
// characters' places on the screen.
TEST_F(RecordViewTest, AssistiveTechnologyReadsTheLinesTheCaretAndTheSelection) {
    Show({});
    for (int i = 0; i < 41; ++i)
        m_view.QueueRecord("R" + std::to_string(i) + (i % 3 ? " tag" : ""));
    m_view.QueueRecord("");
    m_view.QueueRecord("0815 ABC");
    m_view.ShowWaiting();
    QAccessibleInterface* pView = QAccessible::queryAccessibleInterface(&m_view);
    ASSERT_TRUE(pView && pView->textInterface());
    EXPECT_EQ(pView->role(), QAccessible::EditableText);
    EXPECT_TRUE(pView->state().readOnly && pView->state().multiLine);
    EXPECT_EQ(pView->text(QAccessible::Name),
              CurrentUiLanguage() == Language::German ? "Empfangene Daten" : "Received Data");
    QAccessibleTextInterface* pText = pView->textInterface();
    const QString whole = m_view.toPlainText();
    ASSERT_EQ(pText->characterCount(), whole.size());
    EXPECT_EQ(pText->text(0, pText->characterCount()), whole);
    EXPECT_EQ(pText->cursorPosition(), whole.size()) << "after the newest line";
    for (int n = 0; n <= whole.size(); ++n) {
        const int nStart = n == 0 ? 0 : static_cast<int>(whole.lastIndexOf(u'\n', n - 1)) + 1;
        const int nFeed = static_cast<int>(whole.indexOf(u'\n', n));
        const int nEnd = nFeed < 0 ? static_cast<int>(whole.size()) : nFeed + 1;
        int nFrom = -1, nTo = -1;
        const QString line = pText->textAtOffset(n, QAccessible::LineBoundary, &nFrom, &nTo);
        ASSERT_EQ(std::make_pair(nFrom, nTo), std::make_pair(nStart, nEnd)) << "offset " << n;
        ASSERT_EQ(line, whole.mid(nStart, nEnd - nStart)) << "offset " << n;
    }
    const int nNewest = static_cast<int>(whole.lastIndexOf(u'\n')) + 1;
    int nFrom = -1, nTo = -1;
    EXPECT_EQ(pText->textBeforeOffset(nNewest, QAccessible::LineBoundary, &nFrom, &nTo), "\n")
        << "the empty record's line";
    EXPECT_EQ(pText->textAtOffset(nNewest + 2, QAccessible::WordBoundary, &nFrom, &nTo), "0815 ");
    EXPECT_EQ(pText->textAfterOffset(nNewest + 2, QAccessible::WordBoundary, &nFrom, &nTo), "ABC");
    EXPECT_EQ(pText->textAtOffset(nNewest + 6, QAccessible::CharBoundary, &nFrom, &nTo), "B");
    EXPECT_EQ(nFrom, nNewest + 6);
    EXPECT_EQ(pText->textAfterOffset(whole.size(), QAccessible::LineBoundary, &nFrom, &nTo), "");

    pText->setSelection(0, 3, 12);
    EXPECT_EQ(m_view.SelectedText(), whole.mid(3, 9));
    pText->selection(0, &nFrom, &nTo);
    EXPECT_EQ(std::make_pair(nFrom, nTo), std::make_pair(3, 12));
    EXPECT_EQ(pText->selectionCount(), 1);
    pText->setCursorPosition(nNewest + 4);
    EXPECT_EQ(m_view.Caret(), (TextPosition{m_view.LineCount() - 1, 4}));
    EXPECT_EQ(pText->selectionCount(), 0);
    for (int n = nNewest; n < whole.size(); ++n) {
        const QRect rect = pText->characterRect(n);
        EXPECT_EQ(pText->offsetAtPoint(rect.center()), n) << "offset " << n;
    }
}

// Rows of pixels of the viewport that hold anything but the background.
std::vector<bool> InkedRows(const QImage& image, QRgb background) {
    std::vector<bool> rows(static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width() && !rows[static_cast<size_t>(y)]; ++x)
            rows[static_cast<size_t>(y)] = image.pixel(x, y) != background;
    }
    return rows;
}

TEST_F(RecordViewTest, PaintsTheLinesInTheirRowsAndTheSelectionInItsColours) {
    Show({"E2001", "Gate7", "tail"});
    m_view.clearFocus();  // no caret
    const QImage image = m_view.viewport()->grab().toImage();
    const std::vector<bool> inked = InkedRows(image, m_view.palette().color(QPalette::Base).rgb());
    const int nHeight = QFontMetrics(m_view.font()).lineSpacing();
    auto rowInked = [&](int nRow) {
        bool bAny = false;
        for (int y = CRecordView::kMargin + nRow * nHeight; y < CRecordView::kMargin + (nRow + 1) * nHeight;
             ++y)
            bAny = bAny || inked[static_cast<size_t>(y)];
        return bAny;
    };
    EXPECT_TRUE(rowInked(0) && rowInked(1) && rowInked(2)) << "each line in its row";
    EXPECT_FALSE(rowInked(3) || rowInked(4)) << "nothing below the last line";
    for (int y = 0; y < CRecordView::kMargin; ++y)
        EXPECT_FALSE(inked[static_cast<size_t>(y)]) << "the margin above stays empty: row " << y;

    m_view.SelectAll();
    const QImage selected = m_view.viewport()->grab().toImage();
    const QRgb highlight = m_view.palette().color(QPalette::Highlight).rgb();
    EXPECT_EQ(selected.pixel(CRecordView::kMargin + 1, CRecordView::kMargin + nHeight + 1), highlight);
    EXPECT_NE(selected.pixel(CRecordView::kMargin + 1, CRecordView::kMargin + 3 * nHeight + 1), highlight);
}

TEST_F(RecordViewTest, TheHorizontalScrollBarReachesTheEndOfTheWidestLine) {
    const std::string strLong(120, 'W');
    Show({"short", strLong.c_str(), "end"});
    QScrollBar* pBar = m_view.horizontalScrollBar();
    const int nWidth = QFontMetrics(m_view.font()).horizontalAdvance(QString(120, u'W'));
    EXPECT_NEAR(pBar->maximum() + pBar->pageStep(), nWidth, 2) << "the line's width as Qt lays it out";
    EXPECT_EQ(pBar->value(), 0) << "a batch shows the lines from their start";
    QTest::keyClick(&m_view, Qt::Key_Up);
    QTest::keyClick(&m_view, Qt::Key_End);
    EXPECT_EQ(pBar->value(), pBar->maximum()) << "the caret at the end of the widest line is in view";
    m_view.Clear();
    EXPECT_EQ(pBar->maximum(), 0);
    EXPECT_EQ(m_view.toPlainText(), "");
}

// A record wider than the view: the batch shows the start of the newest line, with the caret after
// it out of view to the right, also when the user had scrolled right before.
TEST_F(RecordViewTest, ABatchShowsTheStartOfTheNewestLineHoweverWide) {
    const std::string strLong = "E2001" + std::string(300, 'W');
    Show({"short", strLong.c_str()});
    QScrollBar* pBar = m_view.horizontalScrollBar();
    EXPECT_GT(pBar->maximum(), 0);
    EXPECT_EQ(pBar->value(), 0);
    EXPECT_EQ(m_view.Caret(), (TextPosition{1, static_cast<int>(strLong.size())}));
    QTest::keyClick(&m_view, Qt::Key_End);
    ASSERT_EQ(pBar->value(), pBar->maximum());
    m_view.QueueRecord(strLong);
    m_view.ShowWaiting();
    EXPECT_EQ(pBar->value(), 0);
    EXPECT_EQ(m_view.verticalScrollBar()->value(), m_view.verticalScrollBar()->maximum());
}

// With no upper length limit a record may be any length: a line shows the first kMaxLineCharacters
// characters and the cut mark, and what waits and what is shown stay within kMaxCharacters.
TEST(RecordView, LongRecordsAreCutAndTheCharactersKeptAreBounded) {
    const qsizetype nLine = static_cast<qsizetype>(kMaxLineCharacters) + 1;
    const int nFit = static_cast<int>(CRecordView::kMaxCharacters / nLine);
    const int nRecords = nFit + 50;
    CRecordView view;
    std::string strRecord(30000, 'x');
    for (int i = 0; i < nRecords; ++i) {
        const std::string strNumber = "R" + std::to_string(i) + ":";
        strRecord.replace(0, strNumber.size(), strNumber);
        view.QueueRecord(strRecord);
    }
    EXPECT_EQ(view.Waiting(), static_cast<size_t>(nFit)) << "waiting while hidden, bounded as well";
    view.show();
    ASSERT_TRUE(WaitUntil([&] { return view.Waiting() == 0; }, 20s));
    EXPECT_EQ(view.LineCount(), nFit);
    EXPECT_LE(view.Characters(), CRecordView::kMaxCharacters);
    const QString last = view.Line(view.LineCount() - 1);
    EXPECT_TRUE(last.startsWith("R" + QString::number(nRecords - 1) + ":")) << last.left(20).toStdString();
    EXPECT_EQ(last.size(), nLine);
    EXPECT_EQ(last.back(), QChar(kCutMark));
    EXPECT_TRUE(view.Line(0).startsWith("R" + QString::number(nRecords - nFit) + ":"));
}

// The context menu's entries are Qt's own for a read-only text field, in the user's language.
TEST_F(RecordViewTest, ContextMenuCopiesAndSelectsAllInEnglishOrGerman) {
    Show({"E2001", "Gate7"});
    const bool bGerman = QString::fromLocal8Bit(qgetenv("LANGUAGE")).startsWith("de");
    QStringList texts;
    QList<bool> enabled;
    QTimer::singleShot(0, [&] {
        QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!pMenu)
            return;
        for (QAction* pAction : pMenu->actions()) {
            if (!pAction->isSeparator()) {
                texts << pAction->text();
                enabled << pAction->isEnabled();
            }
        }
        pMenu->actions().last()->trigger();  // Select All
        pMenu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, PointOf({0, 1}),
                            m_view.viewport()->mapToGlobal(PointOf({0, 1})));
    QApplication::sendEvent(m_view.viewport(), &event);
    EXPECT_EQ(texts,
              bGerman ? QStringList({"&Kopieren", "Alles auswählen"}) : QStringList({"&Copy", "Select All"}));
    EXPECT_EQ(enabled, QList<bool>({false, true})) << "nothing selected to copy";
    EXPECT_EQ(m_view.SelectedText(), "E2001\nGate7");
}

}  // namespace
