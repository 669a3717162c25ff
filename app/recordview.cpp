#include "app/recordview.h"

#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>

#include "engine/codepage.h"

namespace {

// A scroll bar that, while a batch is added, repaints only if the batch changed what it shows. With
// more lines than fit, the slider keeps its size and its place at the bottom while lines stream in,
// and painting it at every batch would cost more than the lines themselves.
class CQuietScrollBar : public QScrollBar {
public:
    explicit CQuietScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}

    void Hold() { m_bHeld = true; }
    void Release() {
        m_bHeld = false;
        if (CurrentLook() != m_painted)
            update();
    }

protected:
    void sliderChange(SliderChange change) override {
        if (m_bHeld && (change == SliderRangeChange || change == SliderValueChange))
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* pEvent) override {
        m_painted = CurrentLook();
        QScrollBar::paintEvent(pEvent);
    }

private:
    // What a change of range or value can change in the picture.
    struct Look {
        QRect slider;
        bool bAtMinimum = false, bAtMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look CurrentLook() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }

    bool m_bHeld = false;
    Look m_painted{QRect(-1, -1, 0, 0)};  // none yet
};

// Holds the view's scroll bars for the life of the object.
class CHeldScrollBars {
public:
    explicit CHeldScrollBars(QPlainTextEdit& view)
        : m_bars{static_cast<CQuietScrollBar*>(view.verticalScrollBar()),
                 static_cast<CQuietScrollBar*>(view.horizontalScrollBar())} {
        for (CQuietScrollBar* pBar : m_bars)
            pBar->Hold();
    }
    ~CHeldScrollBars() {
        for (CQuietScrollBar* pBar : m_bars)
            pBar->Release();
    }

private:
    CQuietScrollBar* m_bars[2];
};

}  // namespace

CRecordView::CRecordView(QWidget* pParent) : QPlainTextEdit(pParent) {
    setVerticalScrollBar(new CQuietScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new CQuietScrollBar(Qt::Horizontal));
    // The dialog's font, asked only not to shape Latin text (kerning, ligatures) that needs no
    // shaping: most of laying out a line is its shaping, and every batch lays out the lines in view.
    QFont noShaping;
    noShaping.setStyleStrategy(QFont::PreferNoShaping);
    setFont(noShaping);
    setReadOnly(true);
    setMaximumBlockCount(kMaxLines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Both scroll bars always show, so a change of their range has nothing to show or hide. The scroll
    // area would still lay its children out again after every change of range, raising both scroll
    // bars and so repainting them with the frame around them: once per batch.
    if (metaObject()->indexOfSlot("_q_showOrHideScrollBars()") >= 0) {
        for (QScrollBar* pBar : {verticalScrollBar(), horizontalScrollBar()})
            disconnect(pBar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
    }
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        if (CanShow())
            ShowWaiting();
    });
}

void CRecordView::QueueRecord(const std::string& strRecord) {
    // One wake for all that arrives until the next batch.
    if (m_waiting.Put(strRecord))
        QMetaObject::invokeMethod(this, &CRecordView::OnRecordsWaiting, Qt::QueuedConnection);
}

void CRecordView::OnRecordsWaiting() {
    if (!CanShow())
        return;  // the wake stays sent: the show event brings the batch
    const qint64 nSince = m_sinceBatch.isValid() ? m_sinceBatch.elapsed() : kFrame.count();
    if (nSince >= kFrame.count()) {
        ShowWaiting();
    } else if (!m_frameTimer.isActive()) {
        m_frameTimer.start(static_cast<int>(kFrame.count() - nSince));
    }
}

void CRecordView::ShowWaiting() {
    std::deque<std::string> records = m_waiting.TakeAll();
    m_frameTimer.stop();
    m_sinceBatch.start();
    if (records.empty())
        return;
    QString text;
    text.reserve(static_cast<qsizetype>(records.size() * (records.front().size() + 1)));
    for (size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            text += QChar(u'\n');
        text += LineOf(records[i]);
    }
    const CHeldScrollBars held(*this);
    // A batch that fills the view by itself replaces what it shows, instead of pushing it out line
    // by line.
    if (records.size() >= kMaxLines) {
        setPlainText(text);
    } else {
        // The oldest lines that the batch pushes out go first, in one cut; left to the document they
        // would be laid out to be stepped over.
        const int nExcess = blockCount() + static_cast<int>(records.size()) - kMaxLines;
        if (nExcess > 0) {
            QTextCursor cut(document());
            cut.setPosition(document()->findBlockByNumber(nExcess).position(), QTextCursor::KeepAnchor);
            cut.removeSelectedText();
        }
        appendPlainText(text);
    }
    // The caret stays at the end as lines are added after it; only the user moves it away or selects.
    if (!textCursor().atEnd() || textCursor().hasSelection())
        moveCursor(QTextCursor::End);
    horizontalScrollBar()->setValue(0);
    ensureCursorVisible();
}

void CRecordView::Clear() {
    m_waiting.Clear();
    clear();
}

size_t CRecordView::Waiting() const {
    return m_waiting.Size();
}

QString CRecordView::LineOf(const std::string& strRecord) {
    QString line = QString::fromStdString(Cp1252ToUtf8(strRecord));
    line.replace(QChar(u'\r'), QChar(0x240D)).replace(QChar(u'\n'), QChar(0x240A));
    return line;
}

void CRecordView::showEvent(QShowEvent* pEvent) {
    QPlainTextEdit::showEvent(pEvent);
    // What arrived while the window was hidden or minimized comes in the next pass of the event loop,
    // once the window is shown.
    QMetaObject::invokeMethod(this, &CRecordView::OnRecordsWaiting, Qt::QueuedConnection);
}

bool CRecordView::CanShow() const {
    return isVisible() && !window()->isMinimized();
}
