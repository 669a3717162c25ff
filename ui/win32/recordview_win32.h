#pragma once
// The main window's text area on Win32 (a read-only multi-line edit control), and the way delivered
// records reach it.
//
// The reception thread hands each record over with QueueRecord and goes on at once: it never waits
// for the window. The window's thread shows what has arrived in batches: a record after a quiet
// spell at once, a stream at most once per frame (kFrame), each batch with one append and one
// repaint. While the main window is hidden (in the tray) or minimized nothing is added to the control:
// the records wait, and are shown, in order, as soon as the window shows again. Of those that wait
// only the newest kMaxLines are kept, the lines the control would keep of them anyway.
//
// Every record takes exactly one line: a control character inside it shows as its short name between
// single guillemets ("‹CR›", "‹ESC›"), which any font draws, and a record longer than
// kMaxLineCharacters is cut there, with "‹...›" after it. The control keeps the newest lines, at
// most kMaxLines of them and kMaxCharacters characters in all, with the caret after the last one and
// the start of that line in view.
//
// The view wakes its window with kWakeMessage (posted, once until the next batch) and times a frame
// with timer kFrameTimer of that window; the window hands both back to OnWake and OnFrameTimer.

#include <chrono>
#include <deque>
#include <string>

#include "ui/recordline.h"
#include "ui/recordqueue.h"
#include "resources/winapi_win32.h"

class CRecordView {
public:
    static constexpr int kMaxLines = 100000;
    static constexpr std::chrono::milliseconds kFrame{40};
    static constexpr UINT kWakeMessage = WM_APP + 1;
    static constexpr UINT_PTR kFrameTimer = 0x5E1;
    // The characters the control keeps, line ends included; the oldest lines go beyond it.
    static constexpr int kMaxCharacters = 10000000;
    // The characters the control takes: more than it keeps, so that a batch always goes in whole.
    static constexpr WPARAM kTextLimit = 0x7FFFFFFE;

    // hEdit: the edit control; hWindow: the main window it lives in, which gets the wakes and the timer.
    void Attach(HWND hEdit, HWND hWindow);
    HWND Edit() const { return m_hEdit; }

    // Any thread: a delivered record, bytes of Windows-1252, for a line of its own.
    void QueueRecord(const std::string& strRecord);

    // The window's thread only.
    void OnWake();
    void OnFrameTimer();
    // The window shows again: what waits comes in the next pass of the message loop.
    void OnShown();
    // Clear Window: empties the control; records delivered before it that were not shown yet are dropped.
    void Clear();
    // Shows every waiting record now, in one batch (whether the window is shown or not).
    void ShowWaiting();
    // Appends a line of the program's own after what is shown.
    void AppendLine(const std::wstring& strLine);
    size_t Waiting() const;

    // A record as its line: Windows-1252 read as characters, control characters as their names, cut
    // after kMaxLineCharacters.
    static std::wstring LineOf(const std::string& strRecord);

private:
    bool CanShow() const;
    void Append(const std::wstring& strText, size_t nLines);

    HWND m_hEdit = nullptr;
    HWND m_hWindow = nullptr;
    // Of a long record only what its line shows, and one byte more to tell that it was cut.
    CRecordQueue m_waiting{kMaxLines, kMaxCharacters, kMaxLineCharacters + 1};
    bool m_bTimerRunning = false;
    std::chrono::steady_clock::time_point m_lastBatch{};
};
