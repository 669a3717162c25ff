// The serial port on Win32: CreateFile on COMn, the DCB, and an overlapped WaitCommEvent and ReadFile.
//
// The wait watches two things: the pending WaitCommEvent and the port's wake event, which SetMask(0)
// sets. SetMask(0) also clears the port's event mask, which ends a pending wait (Windows completes it
// with an empty event set, Wine fails it with ERROR_OPERATION_ABORTED: both count as woken). A wait
// that ends on the wake event alone cancels its WaitCommEvent and waits for that to end, so that no
// system call is left writing to the wait's OVERLAPPED.
//
// A wait or read that fails while the mask is set, with ClearCommError failing as well, means the
// device is gone (a USB adapter pulled out): from then on WaitEvent waits for the wake event alone, so
// the reception thread sits idle until Disconnect.
//
// The port is opened for reading and writing, though nothing is written: Wine's serial driver fails
// the wait at once, and refuses DTR, on a handle opened for reading alone. Windows' serial drivers
// refuse a second open of a port; Wine's do not, so a named mutex per port marks it as taken as well.
// The port names itself as its device ("COM3"); CommOpenError::nErrno holds a Win32 error code.

#include <algorithm>
#include <cwctype>

#include "platform/commport.h"
#include "resources/widetext_win32.h"
#include "resources/winapi_win32.h"

namespace {

constexpr DWORD kQueueSize = 4096;
constexpr DWORD kReadTimeoutMs = 1000;
constexpr DWORD kRetryPauseMs = 100;  // after a failed wait on a port that is still there

// "COMn" of "COMn" or "\\.\COMn".
std::string PortName(const std::string& strName) {
    return strName.starts_with("\\\\.\\") ? strName.substr(4) : strName;
}

// The port's mutex, or null when another holds it. When the mutex cannot be made for another reason,
// a handle that is no lock stands in (the serial driver's own exclusion remains).
HANDLE TakePortLock(const std::string& strPort) {
    std::wstring strName = WidenUtf8(strPort);
    std::transform(strName.begin(), strName.end(), strName.begin(),
                   [](wchar_t c) { return std::towupper(c); });
    const HANDLE hLock = ::CreateMutexW(nullptr, FALSE, (L"Global\\Fennrake.Skarn.Port." + strName).c_str());
    const DWORD dwError = ::GetLastError();
    if (hLock && dwError == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(hLock);
        return nullptr;
    }
    if (!hLock)  // a mutex of another user that we may not open is held all the same
        return dwError == ERROR_ACCESS_DENIED ? nullptr : ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return hLock;
}

COMMTIMEOUTS Timeouts(uint32_t dwBaudRate) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;  // a read returns what is waiting ...
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kReadTimeoutMs;  // ... or the first byte within a second
    timeouts.WriteTotalTimeoutMultiplier = dwBaudRate ? 19200 / dwBaudRate : 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    return timeouts;
}

bool ValidState(const CommState& state) {
    if (state.BaudRate == 0 || state.ByteSize < 5 || state.ByteSize > 8 || state.Parity > 4 ||
        state.StopBits > 2)
        return false;
    // One and a half stop bits go with five data bits only, on every UART.
    return state.StopBits != ONE5STOPBITS || state.ByteSize == 5;
}

}  // namespace

std::unique_ptr<CCommPort> CCommPort::Open(const std::string& strName, CommOpenError* pError) {
    return OpenDevice(strName, pError);
}

std::unique_ptr<CCommPort> CCommPort::OpenDevice(const std::string& strPath, CommOpenError* pError) {
    const std::string strPort = PortName(strPath);
    auto fail = [&](CommOpenError::Cause cause, DWORD dwError) -> std::unique_ptr<CCommPort> {
        if (pError)
            *pError = CommOpenError{cause, strPort, static_cast<int>(dwError)};
        return nullptr;
    };
    const HANDLE hLock = TakePortLock(strPort);
    if (!hLock)
        return fail(CommOpenError::kHeld, ERROR_ACCESS_DENIED);
    const HANDLE hComm = ::CreateFileW(WidenUtf8(strPath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (hComm == INVALID_HANDLE_VALUE) {
        const DWORD dwError = ::GetLastError();
        ::CloseHandle(hLock);
        switch (dwError) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return fail(CommOpenError::kMissing, dwError);
            case ERROR_ACCESS_DENIED:  // what a serial driver says when another program has the port
            case ERROR_SHARING_VIOLATION:
                return fail(CommOpenError::kHeld, dwError);
            default:
                return fail(CommOpenError::kOther, dwError);
        }
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(hComm, &dcb)) {
        ::CloseHandle(hComm);
        ::CloseHandle(hLock);
        return fail(CommOpenError::kNotSerial, ::GetLastError());
    }
    ::SetupComm(hComm, kQueueSize, kQueueSize);
    COMMTIMEOUTS timeouts = Timeouts(dcb.BaudRate);
    ::SetCommTimeouts(hComm, &timeouts);
    // The wake event is set while the mask is clear, and it is clear until the first SetMask.
    const HANDLE hWake = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (!hWake) {
        const DWORD dwError = ::GetLastError();
        ::CloseHandle(hComm);
        ::CloseHandle(hLock);
        return fail(CommOpenError::kOther, dwError);
    }
    return std::unique_ptr<CCommPort>(new CCommPort(hComm, hWake, hLock, strPort));
}

CCommPort::CCommPort(void* hComm, void* hWake, void* hPortLock, std::string strDevice)
    : m_hComm(hComm),
      m_hWake(hWake),
      m_hPortLock(hPortLock),
      m_hWaitDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hReadDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_strDevice(std::move(strDevice)) {}

CCommPort::~CCommPort() {
    ::CloseHandle(m_hComm);
    for (HANDLE h : {m_hWake, m_hPortLock, m_hWaitDone, m_hReadDone}) {
        if (h)
            ::CloseHandle(h);
    }
}

bool CCommPort::GetState(CommState& state) const {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(m_hComm, &dcb))
        return false;
    state.BaudRate = dcb.BaudRate;
    state.ByteSize = dcb.ByteSize;
    state.Parity = dcb.Parity;
    state.StopBits = dcb.StopBits;
    state.fBinary = dcb.fBinary;
    state.fParity = dcb.fParity;
    state.fOutxCtsFlow = dcb.fOutxCtsFlow;
    state.fRtsControl = static_cast<uint8_t>(dcb.fRtsControl);
    state.fOutxDsrFlow = dcb.fOutxDsrFlow;
    state.fDtrControl = static_cast<uint8_t>(dcb.fDtrControl);
    state.fOutX = dcb.fOutX;
    state.fInX = dcb.fInX;
    state.XonChar = dcb.XonChar;
    state.XoffChar = dcb.XoffChar;
    state.XonLim = dcb.XonLim;
    state.XoffLim = dcb.XoffLim;
    return true;
}

// The fields that CommState does not name keep what the port reported.
bool CCommPort::SetState(const CommState& state) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!ValidState(state) || !::GetCommState(m_hComm, &dcb))
        return false;
    dcb.BaudRate = state.BaudRate;
    dcb.ByteSize = state.ByteSize;
    dcb.Parity = state.Parity;
    dcb.StopBits = state.StopBits;
    dcb.fBinary = state.fBinary;
    dcb.fParity = state.fParity;
    dcb.fOutxCtsFlow = state.fOutxCtsFlow;
    dcb.fRtsControl = state.fRtsControl;
    dcb.fOutxDsrFlow = state.fOutxDsrFlow;
    dcb.fDtrControl = state.fDtrControl;
    dcb.fOutX = state.fOutX;
    dcb.fInX = state.fInX;
    dcb.XonChar = state.XonChar;
    dcb.XoffChar = state.XoffChar;
    dcb.XonLim = state.XonLim;
    dcb.XoffLim = state.XoffLim;
    if (!::SetCommState(m_hComm, &dcb))
        return false;
    COMMTIMEOUTS timeouts = Timeouts(state.BaudRate);
    ::SetCommTimeouts(m_hComm, &timeouts);
    return true;
}

bool CCommPort::SetMask(uint32_t dwMask) {
    m_dwMask = dwMask & kEvRxChar;
    if (m_dwMask == 0) {
        ::SetEvent(m_hWake);
        return ::SetCommMask(m_hComm, 0);
    }
    ::ResetEvent(m_hWake);
    return ::SetCommMask(m_hComm, EV_RXCHAR);
}

bool CCommPort::WaitEvent(uint32_t& dwEvtMask) {
    dwEvtMask = 0;
    while (m_dwMask != 0) {
        if (m_bVanished) {
            ::WaitForSingleObject(m_hWake, INFINITE);
            continue;
        }
        OVERLAPPED ov{};
        ov.hEvent = m_hWaitDone;
        ::ResetEvent(m_hWaitDone);
        DWORD dwEvents = 0, dwIgnored = 0;
        BOOL bOk = ::WaitCommEvent(m_hComm, &dwEvents, &ov);
        if (!bOk && ::GetLastError() == ERROR_IO_PENDING) {
            const HANDLE handles[2] = {m_hWaitDone, m_hWake};
            if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
                ::CancelIoEx(m_hComm, &ov);  // Windows cancels it so, Wine when the mask is cleared
                ::SetCommMask(m_hComm, 0);
                ::GetOverlappedResult(m_hComm, &ov, &dwIgnored, TRUE);
                return true;
            }
            bOk = ::GetOverlappedResult(m_hComm, &ov, &dwIgnored, FALSE);
        }
        if (m_dwMask == 0)
            return true;  // woken
        if (bOk) {
            dwEvtMask = dwEvents & m_dwMask;
            if (dwEvtMask)
                return true;
            continue;
        }
        DWORD dwErrors = 0;
        COMSTAT stat{};
        if (!::ClearCommError(m_hComm, &dwErrors, &stat)) {
            m_bVanished = true;
            continue;
        }
        ::WaitForSingleObject(m_hWake, kRetryPauseMs);  // the port is still there: try again soon
    }
    return true;
}

bool CCommPort::ClearError(uint32_t& dwErrors, uint32_t& cbInQue) {
    dwErrors = 0;
    cbInQue = 0;
    DWORD dwFlags = 0;
    COMSTAT stat{};
    if (!::ClearCommError(m_hComm, &dwFlags, &stat))
        return false;
    if (dwFlags & CE_RXOVER)
        dwErrors |= kCeRxOver;
    if (dwFlags & CE_OVERRUN)
        dwErrors |= kCeOverrun;
    if (dwFlags & CE_RXPARITY)
        dwErrors |= kCeRxParity;
    if (dwFlags & CE_FRAME)
        dwErrors |= kCeFrame;
    if (dwFlags & CE_BREAK)
        dwErrors |= kCeBreak;
    cbInQue = stat.cbInQue;
    return true;
}

bool CCommPort::Read(char* pBuffer, uint32_t nToRead, uint32_t& nRead) {
    nRead = 0;
    while (nRead < nToRead) {
        OVERLAPPED ov{};
        ov.hEvent = m_hReadDone;
        ::ResetEvent(m_hReadDone);
        DWORD dwGot = 0;
        BOOL bOk = ::ReadFile(m_hComm, pBuffer + nRead, nToRead - nRead, nullptr, &ov);
        if (bOk || ::GetLastError() == ERROR_IO_PENDING)
            bOk = ::GetOverlappedResult(m_hComm, &ov, &dwGot, TRUE);
        // The read time-out ends a read with what came: Windows calls that success, Wine ERROR_TIMEOUT.
        if (!bOk && ::GetLastError() == ERROR_TIMEOUT)
            bOk = TRUE;
        if (!bOk) {
            DWORD dwErrors = 0;
            COMSTAT stat{};
            if (!::ClearCommError(m_hComm, &dwErrors, &stat))
                m_bVanished = true;
            return nRead > 0;
        }
        if (dwGot == 0)
            break;  // nothing more came within the read time-out
        nRead += dwGot;
    }
    return true;
}

bool CCommPort::Purge() {
    return ::PurgeComm(m_hComm, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool CCommPort::SetDtr(bool bRaise) {
    return ::EscapeCommFunction(m_hComm, bRaise ? SETDTR : CLRDTR);
}
