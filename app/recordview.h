#pragma once
// The main window's text area, and the way delivered records reach it.
//
// The reception thread hands each record over with QueueRecord and goes on at once: it never waits
// for the window. The window's thread shows what has arrived in batches: a record after a quiet
// spell at once, a stream at most once per frame (kFrame), each batch with one append, one layout
// and one repaint. While the window is hidden (in the tray) or minimized nothing is laid out or
// painted: the records wait, and are shown, in order, as soon as the window shows again. Of those
// that wait only the newest kMaxLines are kept, the lines the view would keep of them anyway.
//
// Every record takes exactly one line (a carriage return or line feed inside it shows as its symbol,
// U+240D or U+240A); the view keeps the newest kMaxLines lines, with the caret after the last one and
// in view.

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <chrono>
#include <deque>
#include <string>

#include "app/recordqueue.h"

class CRecordView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 100000;
    // The shortest time between two batches: the newest line shows within this time of its delivery.
    static constexpr std::chrono::milliseconds kFrame{40};

    explicit CRecordView(QWidget* pParent = nullptr);

    // Any thread: a delivered record, bytes of Windows-1252, for a line of its own.
    void QueueRecord(const std::string& strRecord);

    // The window's thread only.
    // Clear Window: empties the view; records delivered before it that were not shown yet are dropped.
    void Clear();
    // Shows every waiting record now, in one batch (whether the window is shown or not).
    void ShowWaiting();
    // The records delivered and not yet shown.
    size_t Waiting() const;

    // A record as its line: Windows-1252 read as characters, CR and LF as their symbols.
    static QString LineOf(const std::string& strRecord);

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    // Whether a batch may be laid out and painted now.
    bool CanShow() const;
    // Records are waiting: shows them now, or at the next frame, or once the window shows again.
    void OnRecordsWaiting();

    CRecordQueue m_waiting{kMaxLines};

    QTimer m_frameTimer;
    QElapsedTimer m_sinceBatch;
};
