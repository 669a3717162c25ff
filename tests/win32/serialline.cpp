#include "tests/win32/serialline.h"

#include <chrono>

#include "tests/win32/winsupport.h"

namespace {

using namespace std::chrono_literals;

// A pair that is being replaced takes socat a moment to notice, end and start again.
constexpr auto kPairTimeout = 20s;

}  // namespace

bool CanOpenPort(const wchar_t* pszName) {
    const HANDLE h =
        ::CreateFileW(pszName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(h);
    return true;
}

CSerialLine& CSerialLine::Get() {
    static CSerialLine line;
    if (!line.m_hPeer)
        line.Open();
    return line;
}

CSerialLine::~CSerialLine() {
    if (m_hPeer)
        HangUp();
}

bool CSerialLine::Open() {
    // COM2 is opened once and kept: socat takes its first close for the reader going away.
    HANDLE hPeer = INVALID_HANDLE_VALUE;
    const bool bUp = WaitUntil(
        [&] {
            if (!CanOpenPort(L"\\\\.\\COM1"))
                return false;
            hPeer = ::CreateFileW(L"\\\\.\\COM2", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
            if (hPeer == INVALID_HANDLE_VALUE)
                return false;
            // Just after a hang-up the names may still lead to the pair that is going: its end no
            // longer reports its state.
            DWORD dwErrors = 0;
            COMSTAT stat{};
            if (::ClearCommError(hPeer, &dwErrors, &stat))
                return true;
            ::CloseHandle(hPeer);
            hPeer = INVALID_HANDLE_VALUE;
            return false;
        },
        kPairTimeout);
    if (!bUp)
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(hPeer, &dcb);
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    ::SetCommState(hPeer, &dcb);
    m_hPeer = hPeer;
    return true;
}

bool CSerialLine::Write(const std::string& str) {
    DWORD dwWritten = 0;
    return m_hPeer && ::WriteFile(m_hPeer, str.data(), static_cast<DWORD>(str.size()), &dwWritten, nullptr) &&
           dwWritten == str.size();
}

bool CSerialLine::HangUp() {
    // A handle on COM1 shows when the pair has gone: from then on it reports the line as not ready.
    const HANDLE hWatch =
        ::CreateFileW(L"\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_hPeer)
        ::CloseHandle(m_hPeer);  // socat ends when it sees COM2 closed
    m_hPeer = nullptr;
    if (hWatch == INVALID_HANDLE_VALUE)
        return false;
    const bool bGone = WaitUntil(
        [&] {
            DWORD dwErrors = 0;
            COMSTAT stat{};
            return !::ClearCommError(hWatch, &dwErrors, &stat);
        },
        kPairTimeout);
    ::CloseHandle(hWatch);
    return bGone;
}
