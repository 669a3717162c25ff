#include "ui/win32/recordview_win32.h"

#include <algorithm>

#include "ui/recordline.h"

void CRecordView::Attach(HWND hEdit, HWND hWindow) {
    m_hEdit = hEdit;
    m_hWindow = hWindow;
    // An edit control takes no more than about 32,000 characters by default; the view is bounded by
    // lines instead.
    ::SendMessageW(m_hEdit, EM_SETLIMITTEXT, kTextLimit, 0);
}

void CRecordView::QueueRecord(const std::string& strRecord) {
    // One wake for all that arrives until the next batch.
    if (m_waiting.Put(strRecord))
        ::PostMessageW(m_hWindow, kWakeMessage, 0, 0);
}

void CRecordView::OnWake() {
    if (!CanShow())
        return;  // the wake stays sent: showing the window brings the batch
    const auto since = std::chrono::steady_clock::now() - m_lastBatch;
    if (since >= kFrame) {
        ShowWaiting();
    } else if (!m_bTimerRunning) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kFrame - since);
        ::SetTimer(m_hWindow, kFrameTimer, static_cast<UINT>(std::max<long long>(1, wait.count())), nullptr);
        m_bTimerRunning = true;
    }
}

void CRecordView::OnFrameTimer() {
    ::KillTimer(m_hWindow, kFrameTimer);
    m_bTimerRunning = false;
    if (CanShow())
        ShowWaiting();
}

void CRecordView::OnShown() {
    // Always: a frame that passed while the window was hidden left the view watching nothing.
    ::PostMessageW(m_hWindow, kWakeMessage, 0, 0);
}

bool CRecordView::CanShow() const {
    return ::IsWindowVisible(m_hWindow) && !::IsIconic(m_hWindow);
}

void CRecordView::ShowWaiting() {
    std::deque<std::string> records = m_waiting.TakeAll();
    if (records.empty()) {
        if (m_bTimerRunning)
            ::KillTimer(m_hWindow, kFrameTimer);  // the next record wakes the view
        m_bTimerRunning = false;
        return;
    }
    m_lastBatch = std::chrono::steady_clock::now();
    // Records that come meanwhile are taken at the next frame, without a wake.
    ::SetTimer(m_hWindow, kFrameTimer, static_cast<UINT>(kFrame.count()), nullptr);
    m_bTimerRunning = true;
    std::wstring strText;
    strText.reserve(records.size() * (records.front().size() + 2));
    for (size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            strText += L"\r\n";
        strText += LineOf(records[i]);
    }
    Append(strText, records.size());
}

void CRecordView::AppendLine(const std::wstring& strLine) {
    ShowWaiting();  // the records delivered before it come first
    Append(strLine, 1);
}

// One batch: the oldest lines it pushes out go first, in one cut, then the batch goes after the last
// line, with the caret after it; the control is repainted once, at the end.
void CRecordView::Append(const std::wstring& strText, size_t nLines) {
    ::SendMessageW(m_hEdit, WM_SETREDRAW, FALSE, 0);
    if (nLines >= static_cast<size_t>(kMaxLines)) {
        ::SetWindowTextW(m_hEdit, strText.c_str());
    } else {
        const bool bEmpty = ::GetWindowTextLengthW(m_hEdit) == 0;
        const size_t nShown =
            bEmpty ? 0 : static_cast<size_t>(::SendMessageW(m_hEdit, EM_GETLINECOUNT, 0, 0));
        const size_t nTotal = nShown + nLines;
        if (nTotal > static_cast<size_t>(kMaxLines)) {
            const WPARAM nExcess = nTotal - kMaxLines;
            const LRESULT nCut = ::SendMessageW(m_hEdit, EM_LINEINDEX, nExcess, 0);
            ::SendMessageW(m_hEdit, EM_SETSEL, 0, nCut);
            ::SendMessageW(m_hEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        }
        const int nLength = ::GetWindowTextLengthW(m_hEdit);
        ::SendMessageW(m_hEdit, EM_SETSEL, nLength, nLength);
        const std::wstring strAppend = nLength > 0 ? L"\r\n" + strText : strText;
        ::SendMessageW(m_hEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(strAppend.c_str()));
    }
    // Then, beyond kMaxCharacters, every line that holds one of the characters too many.
    const int nTotal = ::GetWindowTextLengthW(m_hEdit);
    if (nTotal > kMaxCharacters) {
        const LRESULT nLast = ::SendMessageW(m_hEdit, EM_LINEFROMCHAR, nTotal - kMaxCharacters - 1, 0);
        const LRESULT nLines = ::SendMessageW(m_hEdit, EM_GETLINECOUNT, 0, 0);
        const LRESULT nCut = ::SendMessageW(m_hEdit, EM_LINEINDEX, std::min(nLast + 1, nLines - 1), 0);
        ::SendMessageW(m_hEdit, EM_SETSEL, 0, nCut);
        ::SendMessageW(m_hEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    const int nEnd = ::GetWindowTextLengthW(m_hEdit);
    ::SendMessageW(m_hEdit, EM_SETSEL, nEnd, nEnd);
    ::SendMessageW(m_hEdit, WM_SETREDRAW, TRUE, 0);
    ::SendMessageW(m_hEdit, EM_SCROLLCARET, 0, 0);
    ::SendMessageW(m_hEdit, WM_HSCROLL, SB_LEFT, 0);
    ::InvalidateRect(m_hEdit, nullptr, TRUE);
}

void CRecordView::Clear() {
    m_waiting.Clear();
    ::SetWindowTextW(m_hEdit, L"");
}

size_t CRecordView::Waiting() const {
    return m_waiting.Size();
}

std::wstring CRecordView::LineOf(const std::string& strRecord) {
    // The edit control draws with its font alone, and few fonts have the symbols' pictures: each
    // symbol is written out as its name.
    std::wstring strLine;
    for (const char16_t c : RecordLine(strRecord)) {
        if (const char* pszName = SymbolName(c)) {
            strLine += L'\u2039';
            for (const char* p = pszName; *p; ++p)
                strLine += static_cast<wchar_t>(*p);
            strLine += L'\u203A';
        } else {
            strLine += static_cast<wchar_t>(c);
        }
    }
    return strLine;
}
