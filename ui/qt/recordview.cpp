#include "ui/qt/recordview.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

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
    explicit CHeldScrollBars(QAbstractScrollArea& view)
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

CRecordView::CRecordView(QWidget* pParent) : QAbstractScrollArea(pParent) {
    InstallAccessibility();
    setVerticalScrollBar(new CQuietScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new CQuietScrollBar(Qt::Horizontal));
    // The dialog's font, asked not to shape or kern the text: records are Latin text that needs
    // neither, and so a line is as wide as the widths of its characters added up.
    QFont plain;
    plain.setStyleStrategy(QFont::PreferNoShaping);
    plain.setKerning(false);
    setFont(plain);
    MeasureFont();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Both scroll bars always show, so a change of their range has nothing to show or hide. The scroll
    // area would still lay its children out again after every change of range, raising both scroll
    // bars and so repainting them with the frame around them: once per batch.
    if (metaObject()->indexOfSlot("_q_showOrHideScrollBars()") >= 0) {
        for (QScrollBar* pBar : {verticalScrollBar(), horizontalScrollBar()})
            disconnect(pBar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
    }
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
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
    if (records.empty()) {
        m_frameTimer.stop();  // the next record wakes the view
        return;
    }
    m_sinceBatch.start();
    m_frameTimer.start(kFrame);  // records that come meanwhile are taken then, without a wake
    std::vector<QString> lines;
    lines.reserve(records.size());
    for (const std::string& strRecord : records)
        lines.push_back(LineOf(strRecord));
    AddLines(std::move(lines));
}

void CRecordView::AppendLine(const QString& line) {
    ShowWaiting();
    AddLines({line});
}

void CRecordView::AddLines(std::vector<QString> lines) {
    const bool bTell = QAccessible::isActive();
    const int nOldLines = m_lines.Count();
    std::vector<QString> gone;
    for (QString& line : lines) {
        m_dWidest = std::max(m_dWidest, TextWidth(line, static_cast<int>(line.size())));
        m_lines.Append(std::move(line), bTell ? &gone : nullptr);
    }
    m_anchor = m_caret = m_lines.End();
    m_nWantedColumn = -1;
    const CHeldScrollBars held(*this);
    UpdateScrollBars();
    // The start of the newest line in view, however long it is: the caret after it may lie to the right.
    horizontalScrollBar()->setValue(0);
    EnsureVisible({m_caret.nLine, 0});
    viewport()->update();
    if (bTell)
        TellLinesAdded(nOldLines, gone);
}

void CRecordView::Clear() {
    m_waiting.Clear();
    std::deque<QString> gone;
    if (QAccessible::isActive())
        gone = m_lines.Lines();
    m_lines.Clear();
    m_dWidest = 0;
    m_anchor = m_caret = {};
    UpdateScrollBars();
    viewport()->update();
    TellCleared(gone);
}

size_t CRecordView::Waiting() const {
    return m_waiting.Size();
}

QString CRecordView::LineOf(const std::string& strRecord) {
    const std::u16string strLine = RecordLine(strRecord);
    return QString::fromUtf16(strLine.data(), static_cast<qsizetype>(strLine.size()));
}

void CRecordView::showEvent(QShowEvent* pEvent) {
    QAbstractScrollArea::showEvent(pEvent);
    // What arrived while the window was hidden or minimized comes in the next pass of the event loop,
    // once the window is shown.
    QMetaObject::invokeMethod(this, &CRecordView::OnRecordsWaiting, Qt::QueuedConnection);
}

bool CRecordView::CanShow() const {
    return isVisible() && !window()->isMinimized();
}

// ---- Geometry -------------------------------------------------------------------------------------

void CRecordView::MeasureFont() {
    const QFontMetrics metrics(font());
    m_nLineHeight = std::max(1, metrics.lineSpacing());
    m_nAscent = metrics.ascent();
    // The names in the symbols' frames: small enough that a frame fits the line's height.
    m_symbolFont = font();
    m_symbolFont.setPixelSize(std::max(6, (metrics.ascent() + metrics.descent()) * 6 / 10));
    m_widths.assign(0x10000, -1);
    m_dWidest = 0;
    for (const QString& line : m_lines.Lines())
        m_dWidest = std::max(m_dWidest, TextWidth(line, static_cast<int>(line.size())));
}

qreal CRecordView::CharacterWidth(QChar c) {
    qreal& dWidth = m_widths[c.unicode()];
    if (dWidth < 0) {
        if (const char* pszName = SymbolName(c.unicode())) {
            // The name, a pixel of space and the frame on each side of it, and a pixel to the next.
            dWidth = std::ceil(QFontMetricsF(m_symbolFont).horizontalAdvance(QLatin1String(pszName))) + 7;
        } else {
            dWidth = QFontMetricsF(font()).horizontalAdvance(c);
        }
    }
    return dWidth;
}

qreal CRecordView::TextWidth(const QString& text, int nCharacters) {
    qreal dWidth = 0;
    for (int i = 0; i < nCharacters; ++i)
        dWidth += CharacterWidth(text[i]);
    return dWidth;
}

int CRecordView::Rows() const {
    return std::max(1, (viewport()->height() - kMargin) / m_nLineHeight);
}

qreal CRecordView::XOf(TextPosition pos) {
    pos = m_lines.Clamped(pos);
    const qreal x = m_lines.Count() ? TextWidth(m_lines.Line(pos.nLine), pos.nColumn) : 0;
    return kMargin - horizontalScrollBar()->value() + x;
}

TextPosition CRecordView::PositionAt(QPoint point) {
    if (m_lines.Count() == 0)
        return {};
    const int nRow = (point.y() - kMargin) / m_nLineHeight - (point.y() < kMargin ? 1 : 0);
    const int nLine = std::clamp(verticalScrollBar()->value() + nRow, 0, m_lines.Count() - 1);
    const QString& line = m_lines.Line(nLine);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    int nColumn = 0;
    for (qreal dLeft = 0; nColumn < line.size(); ++nColumn) {
        const qreal dWidth = CharacterWidth(line[nColumn]);
        if (x < dLeft + dWidth / 2)
            break;
        dLeft += dWidth;
    }
    return {nLine, nColumn};
}

void CRecordView::UpdateScrollBars() {
    const int nRows = Rows();
    QScrollBar* pVertical = verticalScrollBar();
    pVertical->setRange(0, std::max(0, m_lines.Count() - nRows));
    pVertical->setPageStep(nRows);
    QScrollBar* pHorizontal = horizontalScrollBar();
    const int nPage = std::max(1, viewport()->width() - 2 * kMargin);
    // The widest line and the caret after it.
    pHorizontal->setRange(0, std::max(0, static_cast<int>(std::ceil(m_dWidest)) + 1 - nPage));
    pHorizontal->setPageStep(nPage);
}

void CRecordView::EnsureVisible(TextPosition pos) {
    QScrollBar* pVertical = verticalScrollBar();
    if (pos.nLine < pVertical->value())
        pVertical->setValue(pos.nLine);
    else if (pos.nLine >= pVertical->value() + Rows())
        pVertical->setValue(pos.nLine - Rows() + 1);
    if (m_lines.Count() == 0)
        return;
    QScrollBar* pHorizontal = horizontalScrollBar();
    const int x = static_cast<int>(std::ceil(TextWidth(m_lines.Line(pos.nLine), pos.nColumn)));
    const int nPage = pHorizontal->pageStep();
    if (x < pHorizontal->value())
        pHorizontal->setValue(x);
    else if (x + 1 > pHorizontal->value() + nPage)
        pHorizontal->setValue(x + 1 - nPage);
}

void CRecordView::resizeEvent(QResizeEvent* pEvent) {
    QAbstractScrollArea::resizeEvent(pEvent);
    // The newest line stays at the bottom if it was there.
    const bool bAtEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    UpdateScrollBars();
    if (bAtEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CRecordView::changeEvent(QEvent* pEvent) {
    QAbstractScrollArea::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange) {
        MeasureFont();
        UpdateScrollBars();
        viewport()->update();
    }
}

// ---- Painting -------------------------------------------------------------------------------------

void CRecordView::paintEvent(QPaintEvent* pEvent) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette& colours = palette();
    const int nFirst = verticalScrollBar()->value();
    const int nLeft = kMargin - horizontalScrollBar()->value();
    const TextPosition from = std::min(m_anchor, m_caret), to = std::max(m_anchor, m_caret);
    const QRect dirty = pEvent->rect();
    for (int nLine = nFirst, y = kMargin; nLine < m_lines.Count() && y < viewport()->height();
         ++nLine, y += m_nLineHeight) {
        if (y + m_nLineHeight <= dirty.top() || y > dirty.bottom())
            continue;
        const QString& line = m_lines.Line(nLine);
        DrawText(painter, line, 0, static_cast<int>(line.size()), nLeft, y, colours.color(QPalette::Text));
        if (from.nLine <= nLine && nLine <= to.nLine && from != to) {
            // The selected part in the selection's colours; a selected line end as a space.
            const int nStart = nLine == from.nLine ? from.nColumn : 0;
            const int nEnd = nLine == to.nLine ? to.nColumn : static_cast<int>(line.size());
            const qreal x = nLeft + TextWidth(line, nStart);
            qreal dWidth = TextWidth(line, nEnd) - (x - nLeft);
            if (nLine < to.nLine)
                dWidth += CharacterWidth(u' ');
            painter.fillRect(QRectF(x, y, dWidth, m_nLineHeight), colours.brush(QPalette::Highlight));
            DrawText(painter, line, nStart, nEnd, x, y, colours.color(QPalette::HighlightedText));
        }
    }
    if (hasFocus()) {
        const int nRow = m_caret.nLine - nFirst;
        const qreal x =
            nLeft + (m_lines.Count() ? TextWidth(m_lines.Line(m_caret.nLine), m_caret.nColumn) : 0);
        painter.fillRect(QRectF(std::floor(x), kMargin + nRow * m_nLineHeight, 1, m_nLineHeight),
                         colours.color(QPalette::Text));
    }
}

void CRecordView::DrawText(QPainter& painter, const QString& line, int nStart, int nEnd, qreal x, int y,
                           const QColor& colour) {
    painter.setPen(colour);
    // Runs of plain characters go to the font as they are; each symbol is drawn here.
    int nRun = nStart;
    qreal xRun = x;
    auto drawRun = [&](int nUntil) {
        if (nUntil > nRun)
            painter.drawText(QPointF(xRun, y + m_nAscent), line.mid(nRun, nUntil - nRun));
    };
    for (int i = nStart; i < nEnd; ++i) {
        const char* pszName = SymbolName(line[i].unicode());
        const qreal dWidth = CharacterWidth(line[i]);
        if (pszName) {
            drawRun(i);
            const QRectF frame(std::round(x) + 1.5, y + 1.5, dWidth - 4, m_nLineHeight - 3);
            painter.setPen(QPen(colour, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(frame);
            painter.setFont(m_symbolFont);
            painter.drawText(frame, Qt::AlignCenter, QLatin1String(pszName));
            painter.setFont(font());
            nRun = i + 1;
            xRun = x + dWidth;
        }
        x += dWidth;
    }
    drawRun(nEnd);
}
