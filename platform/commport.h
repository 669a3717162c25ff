#pragma once
// A serial port opened exclusively for reading, with what the reception thread needs of it: line
// settings, a wait for received characters that another thread can wake, the number of bytes
// waiting with the line's error flags, a read of exactly those bytes, purge and DTR.
//
// Open takes a port name "COMn" (or "\\.\COMn"), resolved to a device as the port names unit says.
// The port is exclusive: a port that another program holds fails to open.
//
// Wait and wake: WaitEvent blocks until characters have been received (kEvRxChar) or until another
// thread clears the event mask with SetMask(0), which makes a pending wait, and every wait after it,
// return with an empty event set.
//
// A device that vanishes (unplugged, or the other end of a pseudo-terminal closed): without
// kEvReaderLost in the mask, WaitEvent never returns again until the mask is cleared, so a loop around
// it cannot spin. With it, the port closes the device at once (so that the system can free its
// number and its lock file) and WaitEvent returns kEvReaderLost. The port then follows the device by
// the name that identifies it (FollowedDeviceName): it learns from the file system's events when
// that name appears again and, when the device behind it is the same reader (IsSameReader) and no
// other program has it open, opens it with the same line settings and DTR, and WaitEvent returns
// kEvReaderBack. A pseudo-terminal is never followed: its number, once freed, goes to some other
// program's terminal, so such a port stays lost until it is closed. Meanwhile nothing is read, and
// a wait that nothing wakes uses no processor.
//
// On Windows the system keeps a port's number for its adapter, so the port follows its own name:
// a USB adapter by its device instance (vendor, product and serial number), under whatever number
// it comes back; any other port by its number. It looks when the system announces a COM port, and
// once a second, since not every system announces them.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Events of WaitEvent and SetMask.
inline constexpr uint32_t kEvRxChar = 0x0001;
inline constexpr uint32_t kEvReaderLost = 0x10000;  // the device hung up; the port has closed it
inline constexpr uint32_t kEvReaderBack = 0x20000;  // the device is there again and open

// Error flags of ClearError: what the line reported since the previous query.
inline constexpr uint32_t kCeRxOver = 0x0001;   // input buffer overflow
inline constexpr uint32_t kCeOverrun = 0x0002;  // the UART lost characters
inline constexpr uint32_t kCeRxParity = 0x0004;
inline constexpr uint32_t kCeFrame = 0x0008;
inline constexpr uint32_t kCeBreak = 0x0010;

// Modes of the RTS and DTR lines.
inline constexpr uint8_t kLineControlDisable = 0;
inline constexpr uint8_t kLineControlEnable = 1;
inline constexpr uint8_t kLineControlHandshake = 2;

// Line settings of a port, in the numbering that the stored settings use.
struct CommState {
    uint32_t BaudRate = 9600;
    uint8_t ByteSize = 8;  // data bits, 5 to 8
    uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t StopBits = 0;  // 0 one, 1 one and a half (not available here), 2 two
    bool fBinary = true;
    bool fParity = false;  // parity errors are counted; the characters are delivered as received
    bool fOutxCtsFlow = false;
    uint8_t fRtsControl = kLineControlEnable;
    bool fOutxDsrFlow = false;
    uint8_t fDtrControl = kLineControlEnable;
    bool fOutX = false;
    bool fInX = false;
    char XonChar = 17;
    char XoffChar = 19;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
};

// Why a port could not be opened, for the user: which device, and what stood in the way.
struct CommOpenError {
    enum Cause {
        kNone,
        kNoDevice,   // the name resolves to no device
        kMissing,    // the device is not there (unplugged)
        kDenied,     // no permission (not in the dialout group)
        kHeld,       // another program holds the port
        kNotSerial,  // the device is no terminal
        kSettings,   // the device does not take the line settings
        kOther,      // any other system error (nErrno)
    };
    Cause cause = kNone;
    std::string strDevice;  // the device path, or the port name when there is no device
    int nErrno = 0;
    int nHolder = 0;  // the process that holds the port, when known
};

struct SerialDeviceInfo;

class CCommPort {
public:
    // Null when the name resolves to no device, the device cannot be opened, or another program
    // holds it; pError then says why.
    static std::unique_ptr<CCommPort> Open(const std::string& strName, CommOpenError* pError = nullptr);
    static std::unique_ptr<CCommPort> OpenDevice(const std::string& strPath, CommOpenError* pError = nullptr);
    // The device path, as resolved from the port name.
    const std::string& DevicePath() const { return m_strDevice; }
    ~CCommPort();
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    bool GetState(CommState& state) const;
    // False when the device cannot take a setting (an unknown code, a speed it cannot reach, 1.5 stop bits).
    bool SetState(const CommState& state);

    bool SetMask(uint32_t dwMask);
    bool WaitEvent(uint32_t& dwEvtMask);
    bool ClearError(uint32_t& dwErrors, uint32_t& cbInQue);
    bool Read(char* pBuffer, uint32_t nToRead, uint32_t& nRead);
    bool Purge();
    bool SetDtr(bool bRaise);

    // The device hung up (it may since have come back).
    bool Vanished() const { return m_bVanished || m_bLost; }
    // The device is closed, and the port waits for it to come back.
    bool Lost() const { return m_bLost; }
    // The name the port follows when the device goes; empty when it follows none.
    const std::string& FollowedName() const { return m_strFollow; }

private:
#ifdef _WIN32
    // Handles are kept as void*, so that this header needs no <windows.h>.
    CCommPort(void* hComm, void* hWake, void* hPortLock, std::string strDevice);
    void CloseLostDevice();
    bool WaitForReturn(uint32_t& dwEvtMask);
    bool Reopen();
    void WatchArrivals(bool bWatch);

    void* m_hComm;      // the port, opened for overlapped I/O; invalid while the device is lost
    void* m_hWake;      // an event, set while the event mask is clear
    void* m_hPortLock;  // a named mutex that marks the port as ours; null while the device is lost
    void* m_hWaitDone;  // the events of the overlapped wait and read
    void* m_hReadDone;
    void* m_hArrived = nullptr;   // set when the system announces a port, while the device is lost
    void* m_hArrivals = nullptr;  // the announcements asked for, while the device is lost
    std::string m_strDevice;
    std::unique_ptr<SerialDeviceInfo> m_pReader;  // what the system said of the device at open
    std::string m_strFollow;
    std::atomic<uint32_t> m_dwMask{0};
    std::atomic<bool> m_bVanished{false};
    std::atomic<bool> m_bLost{false};
    // The reception thread replaces the port's handle when the device comes back, while the
    // window's thread may clear the mask, set the line or DTR: both hold this meanwhile.
    mutable std::mutex m_mutex;
    std::optional<CommState> m_state;  // the line settings last set, for a device that comes back
    bool m_bDtr = false;               // whether DTR is to be raised
#else
    CCommPort(int fd, int evfd, std::string strLockFile, std::string strDevice);
    bool WatchDevice(bool bWatch);
    void FillAhead();
    void DropAhead();
    size_t AheadCount() const {
        return m_nAheadEnd - m_nAheadStart;
    }
    bool ReadIcount(uint32_t& dwErrors);
    void CloseLostDevice();
    bool WaitForReturn(uint32_t& dwEvtMask);
    void WatchFollowedName();
    bool Reopen();

    int m_fd;                   // -1 while the device is lost
    int m_evfd;                 // signalled while the event mask is clear
    int m_epfd = -1;            // what the wait watches: the wake-up event and, while it is there, the device
    bool m_bWatched = false;    // the device is in m_epfd
    std::string m_strLockFile;  // the lock file we created, removed at close
    std::string m_strDevice;
    std::unique_ptr<SerialDeviceInfo> m_pReader;  // what the system said of the device at open
    std::string m_strFollow;
    std::atomic<uint32_t> m_dwMask{0};
    std::atomic<bool> m_bVanished{false};
    std::atomic<bool> m_bLost{false};
    // What the wait read from the device and Read has not handed out yet: a wake costs one read of
    // the device, which both counts the bytes waiting and takes them.
    std::array<char, 4096> m_ahead;
    size_t m_nAheadStart = 0, m_nAheadEnd = 0;
    bool m_bAheadFresh = false;  // read by the wait, and not yet counted by ClearError
    bool m_bCounters = true;     // the device keeps error counters (pseudo-terminals do not)
    struct Counts {
        int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
    } m_counts;
    // The device's descriptor is replaced by the reception thread when the device comes back, while
    // the window's thread may set the line or DTR: both hold this meanwhile.
    mutable std::mutex m_mutex;
    std::optional<CommState> m_state;  // the line settings last set, for a device that comes back
    bool m_bDtr = false;               // whether DTR is to be raised
    int m_infd = -1;                   // file-system events about the followed name, while lost
    int m_nWatch = -1;
    std::string m_strWatched;  // the folder watched: the nearest existing one on the followed name's path
#endif
};
