// The serial port on Win32: CreateFile on COMn, the DCB, and an overlapped WaitCommEvent and ReadFile.
//
// The wait watches two things: the pending WaitCommEvent and the port's wake event, which SetMask(0)
// sets. SetMask(0) also clears the port's event mask, which ends a pending wait (Windows completes it
// with an empty event set, Wine fails it with ERROR_OPERATION_ABORTED: both count as woken). A wait
// that ends on the wake event alone cancels its WaitCommEvent and waits for that to end, so that no
// system call is left writing to the wait's OVERLAPPED.
//
// A wait or read that fails because the device has gone (a USB adapter pulled out, a line hung up)
// says so in its error, or leaves the port unable to report its state (ClearCommError fails as
// well: Windows says ERROR_ACCESS_DENIED or ERROR_BAD_COMMAND then, Wine ERROR_NOT_READY). With
// kEvReaderLost in the mask the port then closes the device and its lock and looks for it again:
// when the system announces a COM port, and once a second. Without it the wait sits idle until the
// mask is cleared. A wait that fails while the port is still there and has characters waiting
// reports them (Wine fails every wait on a line whose modem lines it cannot read).
//
// The port is opened for reading and writing, though nothing is written: Wine's serial driver fails
// the wait at once, and refuses DTR, on a handle opened for reading alone. Windows' serial drivers
// refuse a second open of a port; Wine's do not, so a named mutex per port marks it as taken as well.
// The port names itself as its device ("COM3"); CommOpenError::nErrno holds a Win32 error code.

#include <algorithm>
#include <cwctype>

#include "platform/commport.h"
#include "platform/commportnames.h"
#include "resources/widetext_win32.h"
#include "resources/winapi_win32.h"

// clang-format off: cfgmgr32.h needs the GUID definitions first.
#include <cfgmgr32.h>
#include <initguid.h>
#include <winioctl.h>
// clang-format on

namespace {

constexpr DWORD kQueueSize = 4096;
constexpr DWORD kReadTimeoutMs = 1000;
constexpr DWORD kRetryPauseMs = 100;    // after a failed wait on a port that is still there
constexpr DWORD kLookAgainMs = 1000;    // while the device is lost
constexpr unsigned kHighestPort = 256;  // the numbers a returning adapter is looked for under

// "COMn" of "COMn" or "\\.\COMn".
std::string PortName(const std::string& strName) {
    return strName.starts_with("\\\\.\\") ? strName.substr(4) : strName;
}

// The name that CreateFile takes for a port: "\\.\COMn" reaches every number.
std::wstring PortPath(const std::string& strName) {
    return L"\\\\.\\" + WidenUtf8(PortName(strName));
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

// The fields that CommState does not name keep what the port reported.
bool ApplyState(HANDLE hComm, const CommState& state) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!ValidState(state) || !::GetCommState(hComm, &dcb))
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
    if (!::SetCommState(hComm, &dcb))
        return false;
    COMMTIMEOUTS timeouts = Timeouts(state.BaudRate);
    ::SetCommTimeouts(hComm, &timeouts);
    return true;
}

// Takes the port's lock and opens it for overlapped I/O with its queues and read time-outs. The
// handle (with the lock in hLock), or INVALID_HANDLE_VALUE with the cause.
HANDLE OpenPort(const std::string& strPort, HANDLE& hLock, CommOpenError::Cause& cause, DWORD& dwError) {
    hLock = TakePortLock(strPort);
    if (!hLock) {
        cause = CommOpenError::kHeld;
        dwError = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE hComm = ::CreateFileW(PortPath(strPort).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (hComm == INVALID_HANDLE_VALUE || !::GetCommState(hComm, &dcb)) {
        dwError = ::GetLastError();
        if (hComm != INVALID_HANDLE_VALUE) {
            cause = CommOpenError::kNotSerial;
            ::CloseHandle(hComm);
        } else if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND) {
            cause = CommOpenError::kMissing;
        } else if (dwError == ERROR_ACCESS_DENIED || dwError == ERROR_SHARING_VIOLATION) {
            cause = CommOpenError::kHeld;  // what a serial driver says when another program has the port
        } else {
            cause = CommOpenError::kOther;
        }
        ::CloseHandle(hLock);
        hLock = nullptr;
        return INVALID_HANDLE_VALUE;
    }
    ::SetupComm(hComm, kQueueSize, kQueueSize);
    COMMTIMEOUTS timeouts = Timeouts(dcb.BaudRate);
    ::SetCommTimeouts(hComm, &timeouts);
    return hComm;
}

// Whether a wait or read that failed with dwError did so because the device has gone.
bool DeviceGone(HANDLE hComm, DWORD dwError) {
    if (dwError == ERROR_DEVICE_NOT_CONNECTED || dwError == ERROR_DEVICE_REMOVED ||
        dwError == ERROR_DEV_NOT_EXIST)
        return true;
    // Other errors (ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND, ERROR_OPERATION_ABORTED, ...) come from a
    // port that is there as well: it is gone when it cannot report its state either.
    DWORD dwErrors = 0;
    COMSTAT stat{};
    return !::ClearCommError(hComm, &dwErrors, &stat);
}

// The system's announcements of arriving COM ports (Windows 8 on; Wine 8 has none), looked up when
// first wanted so that the program starts where they are missing.
using RegisterNotification = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK,
                                                PHCMNOTIFICATION);
using UnregisterNotification = CONFIGRET(WINAPI*)(HCMNOTIFICATION);

struct Announcements {
    RegisterNotification pfnRegister = nullptr;
    UnregisterNotification pfnUnregister = nullptr;
};

const Announcements& SystemAnnouncements() {
    static const Announcements announcements = [] {
        Announcements found;
        if (const HMODULE hModule = ::LoadLibraryW(L"cfgmgr32.dll")) {
            found.pfnRegister = reinterpret_cast<RegisterNotification>(
                reinterpret_cast<void*>(::GetProcAddress(hModule, "CM_Register_Notification")));
            found.pfnUnregister = reinterpret_cast<UnregisterNotification>(
                reinterpret_cast<void*>(::GetProcAddress(hModule, "CM_Unregister_Notification")));
        }
        if (!found.pfnRegister || !found.pfnUnregister)
            found = {};
        return found;
    }();
    return announcements;
}

DWORD CALLBACK OnPortAnnounced(HCMNOTIFICATION, PVOID pContext, CM_NOTIFY_ACTION action,
                               PCM_NOTIFY_EVENT_DATA, DWORD) {
    if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL)
        ::SetEvent(static_cast<HANDLE>(pContext));
    return ERROR_SUCCESS;
}

}  // namespace

std::unique_ptr<CCommPort> CCommPort::Open(const std::string& strName, CommOpenError* pError) {
    return OpenDevice(strName, pError);
}

std::unique_ptr<CCommPort> CCommPort::OpenDevice(const std::string& strPath, CommOpenError* pError) {
    const std::string strPort = PortName(strPath);
    HANDLE hLock = nullptr;
    CommOpenError::Cause cause = CommOpenError::kNone;
    DWORD dwError = 0;
    const HANDLE hComm = OpenPort(strPort, hLock, cause, dwError);
    if (hComm == INVALID_HANDLE_VALUE) {
        if (pError)
            *pError = CommOpenError{cause, strPort, static_cast<int>(dwError)};
        return nullptr;
    }
    // The wake event is set while the mask is clear, and it is clear until the first SetMask.
    const HANDLE hWake = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (!hWake) {
        dwError = ::GetLastError();
        ::CloseHandle(hComm);
        ::CloseHandle(hLock);
        if (pError)
            *pError = CommOpenError{CommOpenError::kOther, strPort, static_cast<int>(dwError)};
        return nullptr;
    }
    return std::unique_ptr<CCommPort>(new CCommPort(hComm, hWake, hLock, strPort));
}

CCommPort::CCommPort(void* hComm, void* hWake, void* hPortLock, std::string strDevice)
    : m_hComm(hComm),
      m_hWake(hWake),
      m_hPortLock(hPortLock),
      m_hWaitDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hReadDone(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_strDevice(std::move(strDevice)),
      m_pReader(std::make_unique<SerialDeviceInfo>(DescribeSerialDevice(m_strDevice))) {
    // A port that the system knows is followed; a name that it does not list is not.
    if (m_pReader->kind == SerialDeviceInfo::kUsb || m_pReader->kind == SerialDeviceInfo::kBuiltIn)
        m_strFollow = FollowedDeviceName(m_strDevice);
}

CCommPort::~CCommPort() {
    WatchArrivals(false);
    if (m_hComm != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_hComm);
    for (HANDLE h : {m_hWake, m_hPortLock, m_hWaitDone, m_hReadDone, m_hArrived}) {
        if (h)
            ::CloseHandle(h);
    }
}

bool CCommPort::GetState(CommState& state) const {
    std::lock_guard lock(m_mutex);
    if (m_hComm == INVALID_HANDLE_VALUE) {
        if (m_state)
            state = *m_state;
        return m_state.has_value();
    }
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

bool CCommPort::SetState(const CommState& state) {
    std::lock_guard lock(m_mutex);
    if (m_hComm == INVALID_HANDLE_VALUE ? !ValidState(state) : !ApplyState(m_hComm, state))
        return false;
    m_state = state;  // a lost device gets them when it comes back
    return true;
}

bool CCommPort::SetMask(uint32_t dwMask) {
    m_dwMask = dwMask;
    std::lock_guard lock(m_mutex);
    if (dwMask == 0) {
        ::SetEvent(m_hWake);
        return m_hComm == INVALID_HANDLE_VALUE || ::SetCommMask(m_hComm, 0);
    }
    ::ResetEvent(m_hWake);
    return m_hComm == INVALID_HANDLE_VALUE || ::SetCommMask(m_hComm, dwMask & kEvRxChar ? EV_RXCHAR : 0);
}

bool CCommPort::WaitEvent(uint32_t& dwEvtMask) {
    dwEvtMask = 0;
    for (;;) {
        const uint32_t dwMask = m_dwMask.load();
        if (dwMask == 0)
            return true;
        if (m_bLost)
            return WaitForReturn(dwEvtMask);
        if (m_bVanished && (dwMask & kEvReaderLost)) {
            CloseLostDevice();
            dwEvtMask = kEvReaderLost;
            return true;
        }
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
        const DWORD dwError = bOk ? ERROR_SUCCESS : ::GetLastError();
        if (m_dwMask == 0)
            return true;  // woken
        if (bOk) {
            dwEvtMask = dwEvents & m_dwMask & kEvRxChar;
            if (dwEvtMask)
                return true;
            continue;
        }
        if (DeviceGone(m_hComm, dwError)) {
            m_bVanished = true;
            continue;
        }
        DWORD dwErrors = 0;
        COMSTAT stat{};
        if (::ClearCommError(m_hComm, &dwErrors, &stat) && stat.cbInQue > 0 && (dwMask & kEvRxChar)) {
            dwEvtMask = kEvRxChar;
            return true;
        }
        ::WaitForSingleObject(m_hWake, kRetryPauseMs);  // the port is still there: try again soon
    }
}

// The device has gone: it is closed, with its lock, so that the system can give its number to it
// again when it comes back.
void CCommPort::CloseLostDevice() {
    std::lock_guard lock(m_mutex);
    if (m_hComm != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_hComm);
    m_hComm = INVALID_HANDLE_VALUE;
    if (m_hPortLock)
        ::CloseHandle(m_hPortLock);
    m_hPortLock = nullptr;
    m_bLost = true;
}

// While the device is lost: looks for it each time the system announces a COM port and once a
// second, until it opens again or the mask is cleared. A port that follows no name waits only for
// the mask.
bool CCommPort::WaitForReturn(uint32_t& dwEvtMask) {
    if (!m_strFollow.empty())
        WatchArrivals(true);
    for (;;) {
        if (m_dwMask.load() == 0)
            return true;
        if (m_strFollow.empty()) {
            ::WaitForSingleObject(m_hWake, INFINITE);
            continue;
        }
        if (Reopen()) {
            WatchArrivals(false);
            dwEvtMask = m_dwMask.load() & kEvReaderBack;
            return true;
        }
        const HANDLE handles[2] = {m_hWake, m_hArrived};
        ::WaitForMultipleObjects(m_hArrived ? 2 : 1, handles, FALSE, kLookAgainMs);
    }
}

// Asks the system to announce arriving COM ports, or no longer. Where it cannot, the port looks
// once a second alone.
void CCommPort::WatchArrivals(bool bWatch) {
    const Announcements& announcements = SystemAnnouncements();
    if (!bWatch) {
        if (m_hArrivals)
            announcements.pfnUnregister(static_cast<HCMNOTIFICATION>(m_hArrivals));
        m_hArrivals = nullptr;
        return;
    }
    if (m_hArrivals || !announcements.pfnRegister)
        return;
    if (!m_hArrived)
        m_hArrived = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hArrived)
        return;
    CM_NOTIFY_FILTER filter{};
    filter.cbSize = sizeof filter;
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    filter.u.DeviceInterface.ClassGuid = GUID_DEVINTERFACE_COMPORT;
    HCMNOTIFICATION hNotify = nullptr;
    if (announcements.pfnRegister(&filter, m_hArrived, OnPortAnnounced, &hNotify) == CR_SUCCESS)
        m_hArrivals = hNotify;
}

// Opens the reader again with the line settings and DTR that the port had: a USB adapter under
// whatever number the system now gives it, any other port under its own, when it is the same
// device and no other program has it.
bool CCommPort::Reopen() {
    std::string strPort;
    if (m_pReader->kind == SerialDeviceInfo::kUsb) {
        for (const CommPortEntry& entry : ListCommPorts(kHighestPort)) {
            if (IsSameReader(*m_pReader, entry.device)) {
                strPort = entry.device.strNode;
                break;
            }
        }
    } else if (IsSameReader(*m_pReader, DescribeSerialDevice(m_strFollow))) {
        strPort = m_strFollow;
    }
    if (strPort.empty())
        return false;
    HANDLE hLock = nullptr;
    CommOpenError::Cause cause = CommOpenError::kNone;
    DWORD dwError = 0;
    const HANDLE hComm = OpenPort(strPort, hLock, cause, dwError);
    if (hComm == INVALID_HANDLE_VALUE)
        return false;
    std::lock_guard lock(m_mutex);
    if (m_state && !ApplyState(hComm, *m_state)) {
        ::CloseHandle(hComm);
        ::CloseHandle(hLock);
        return false;
    }
    ::EscapeCommFunction(hComm, m_bDtr ? SETDTR : CLRDTR);
    // What came in before the line was set is noise.
    ::PurgeComm(hComm, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    ::SetCommMask(hComm, m_dwMask.load() & kEvRxChar ? EV_RXCHAR : 0);
    m_hComm = hComm;
    m_hPortLock = hLock;
    m_bVanished = false;
    m_bLost = false;
    return true;
}

bool CCommPort::ClearError(uint32_t& dwErrors, uint32_t& cbInQue) {
    dwErrors = 0;
    cbInQue = 0;
    DWORD dwFlags = 0;
    COMSTAT stat{};
    if (m_hComm == INVALID_HANDLE_VALUE || !::ClearCommError(m_hComm, &dwFlags, &stat))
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
    if (m_hComm == INVALID_HANDLE_VALUE)
        return false;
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
            if (DeviceGone(m_hComm, ::GetLastError()))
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
    std::lock_guard lock(m_mutex);
    return m_hComm == INVALID_HANDLE_VALUE ||
           ::PurgeComm(m_hComm, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool CCommPort::SetDtr(bool bRaise) {
    std::lock_guard lock(m_mutex);
    m_bDtr = bRaise;
    return m_hComm == INVALID_HANDLE_VALUE || ::EscapeCommFunction(m_hComm, bRaise ? SETDTR : CLRDTR);
}
