#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/linux/commline_linux.h"
#include "platform/commport.h"
#include "platform/commportnames.h"

namespace {

constexpr const char* kLockDir = "/run/lock";

// The UUCP lock file of a device: LCK.. and the device's path below /dev, slashes as underscores.
std::string LockFileFor(const std::string& strDevice) {
    std::error_code ec;
    std::string strReal = std::filesystem::canonical(strDevice, ec).string();
    if (ec)
        strReal = strDevice;
    if (strReal.starts_with("/dev/"))
        strReal.erase(0, 5);
    std::replace(strReal.begin(), strReal.end(), '/', '_');
    return std::string(kLockDir) + "/LCK.." + strReal;
}

bool ProcessAlive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Takes the UUCP lock file. False when another live process holds it (its id in nHolder); true
// (with an empty name) when the lock folder is missing or not writable, since then no program can
// lock there.
bool TakeLockFile(const std::string& strLockFile, std::string& strTaken, int& nHolder) {
    strTaken.clear();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(strLockFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char szPid[16];
            const int n = std::snprintf(szPid, sizeof szPid, "%10d\n", static_cast<int>(::getpid()));
            const bool bOk = ::write(fd, szPid, static_cast<size_t>(n)) == n;
            ::close(fd);
            if (!bOk) {
                ::unlink(strLockFile.c_str());
                return true;
            }
            strTaken = strLockFile;
            return true;
        }
        if (errno != EEXIST)
            return true;
        char szPid[32] = {};
        const int rfd = ::open(strLockFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (rfd >= 0) {
            const ssize_t n = ::read(rfd, szPid, sizeof szPid - 1);
            ::close(rfd);
            if (n < 0)
                szPid[0] = 0;
        }
        const pid_t pid = static_cast<pid_t>(std::atol(szPid));
        if (ProcessAlive(pid)) {
            nHolder = static_cast<int>(pid);
            return false;
        }
        // Stale: its process is gone. Another user's file in the sticky lock folder cannot be
        // removed; flock and the exclusive mode then keep the port ours without a lock file.
        if (::unlink(strLockFile.c_str()) != 0 && errno != ENOENT)
            return true;
    }
    return false;
}

// The process, other than this one, that has the device open, as far as /proc shows (an ordinary
// user sees only the descriptors of its own processes); 0 when none is seen.
int ProcessWithDeviceOpen(const std::string& strPath) {
    struct stat device {};
    if (::stat(strPath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))
        return 0;
    const pid_t self = ::getpid();
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string strPid = process.path().filename().string();
        if (strPid.empty() ||
            !std::all_of(strPid.begin(), strPid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int pid = std::atoi(strPid.c_str());
        if (pid == self)
            continue;
        std::error_code ecFds;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ecFds)) {
            struct stat st {};
            if (::stat(fd.path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev)
                return pid;
        }
    }
    return 0;
}

}  // namespace

std::unique_ptr<CCommPort> CCommPort::Open(const std::string& strName, CommOpenError* pError) {
    const std::string strPath = ResolveCommPortName(strName);
    if (strPath.empty()) {
        if (pError) {
            const bool bLong = strName.starts_with("\\\\.\\");
            *pError = CommOpenError{CommOpenError::kNoDevice, bLong ? strName.substr(4) : strName};
        }
        return nullptr;
    }
    return OpenDevice(strPath, pError);
}

namespace {

// Opens a device exclusively for reading: its lock file, the open, flock, a terminal check and
// TIOCEXCL. The descriptor, or -1 with the cause (and the lock file gone again).
int OpenExclusive(const std::string& strPath, std::string& strLockFile, CommOpenError* pError) {
    int nHolder = 0;
    auto fail = [&](CommOpenError::Cause cause, int nErrno) {
        if (!strLockFile.empty())
            ::unlink(strLockFile.c_str());
        strLockFile.clear();
        if (pError)
            *pError = CommOpenError{cause, strPath, nErrno, nHolder};
        return -1;
    };
    if (!TakeLockFile(LockFileFor(strPath), strLockFile, nHolder))
        return fail(CommOpenError::kHeld, EBUSY);
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int nErrno = errno;
        switch (nErrno) {
            case EACCES:
            case EPERM:
                return fail(CommOpenError::kDenied, nErrno);
            case ENOENT:
            case ENODEV:
            case ENXIO:
                return fail(CommOpenError::kMissing, nErrno);
            case EBUSY:  // another program opened it in exclusive mode
                nHolder = ProcessWithDeviceOpen(strPath);
                return fail(CommOpenError::kHeld, nErrno);
            default:
                return fail(CommOpenError::kOther, nErrno);
        }
    }
    // flock keeps out programs that lock that way; TIOCEXCL keeps out every later open but root's.
    // Root is kept out by asking whether the exclusive mode is set by a program that has the device
    // open (a pseudo-terminal keeps the mode after its holder was killed, while its master lives).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        nHolder = ProcessWithDeviceOpen(strPath);
        return fail(CommOpenError::kHeld, EWOULDBLOCK);
    }
    int nExclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &nExclusive) == 0 && nExclusive) {
        nHolder = ProcessWithDeviceOpen(strPath);
        if (nHolder != 0) {
            ::close(fd);
            return fail(CommOpenError::kHeld, EBUSY);
        }
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return fail(CommOpenError::kNotSerial, ENOTTY);
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

}  // namespace

std::unique_ptr<CCommPort> CCommPort::OpenDevice(const std::string& strPath, CommOpenError* pError) {
    std::string strLockFile;
    const int fd = OpenExclusive(strPath, strLockFile, pError);
    if (fd < 0)
        return nullptr;
    // The wait watches the device and the wake-up event through one epoll set, made once: a wake
    // then costs no setting up of what is watched.
    const int evfd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int epfd = evfd < 0 ? -1 : ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event wake{EPOLLIN, {}};
    wake.data.fd = evfd;
    if (epfd < 0 || ::epoll_ctl(epfd, EPOLL_CTL_ADD, evfd, &wake) != 0) {
        const int nErrno = errno;
        if (epfd >= 0)
            ::close(epfd);
        if (evfd >= 0)
            ::close(evfd);
        ::close(fd);
        if (!strLockFile.empty())
            ::unlink(strLockFile.c_str());
        if (pError)
            *pError = CommOpenError{CommOpenError::kOther, strPath, nErrno};
        return nullptr;
    }
    std::unique_ptr<CCommPort> port(new CCommPort(fd, evfd, strLockFile, strPath));
    port->m_epfd = epfd;
    port->WatchDevice(true);
    uint32_t dwIgnored = 0;
    port->ReadIcount(dwIgnored);  // count errors from now on
    return port;
}

CCommPort::CCommPort(int fd, int evfd, std::string strLockFile, std::string strDevice)
    : m_fd(fd),
      m_evfd(evfd),
      m_strLockFile(std::move(strLockFile)),
      m_strDevice(std::move(strDevice)),
      m_pReader(std::make_unique<SerialDeviceInfo>(DescribeSerialDevice(m_strDevice))) {
    // Only hardware comes back as itself; whatever takes a freed pseudo-terminal number is another
    // program's terminal.
    if (m_pReader->kind == SerialDeviceInfo::kUsb || m_pReader->kind == SerialDeviceInfo::kBuiltIn)
        m_strFollow = FollowedDeviceName(m_strDevice);
}

CCommPort::~CCommPort() {
    if (m_fd >= 0) {
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    ::close(m_evfd);
    if (m_epfd >= 0)
        ::close(m_epfd);
    if (m_infd >= 0)
        ::close(m_infd);
    if (!m_strLockFile.empty())
        ::unlink(m_strLockFile.c_str());
}

bool CCommPort::GetState(CommState& state) const {
    std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        if (m_state)
            state = *m_state;
        return m_state.has_value();
    }
    return ReadCommLine(m_fd, state);
}

bool CCommPort::SetState(const CommState& state) {
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0 && !WriteCommLine(m_fd, state))
        return false;
    m_state = state;  // a lost device gets them when it comes back
    return true;
}

bool CCommPort::SetMask(uint32_t dwMask) {
    m_dwMask = dwMask;
    if (dwMask == 0) {
        const uint64_t one = 1;
        return ::write(m_evfd, &one, sizeof one) == sizeof one;
    }
    uint64_t count = 0;
    while (::read(m_evfd, &count, sizeof count) > 0) {
    }
    return true;
}

bool CCommPort::WaitEvent(uint32_t& dwEvtMask) {
    dwEvtMask = 0;
    for (;;) {
        const uint32_t dwMask = m_dwMask.load();
        if (dwMask == 0)
            return true;
        if (AheadCount() > 0) {
            dwEvtMask = dwMask & kEvRxChar;
            return true;
        }
        if (m_bLost)
            return WaitForReturn(dwEvtMask);
        if (m_bVanished && (dwMask & kEvReaderLost)) {
            CloseLostDevice();
            dwEvtMask = kEvReaderLost;
            return true;
        }
        if (m_bVanished)
            WatchDevice(false);  // a hung-up device stays readable: only the wake-up is waited for
        epoll_event events[2];
        const int nEvents = ::epoll_wait(m_epfd, events, 2, -1);
        if (nEvents < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        uint32_t dwDevice = 0;
        for (int i = 0; i < nEvents; ++i) {
            if (events[i].data.fd == m_evfd)
                return true;  // the mask was cleared
            dwDevice = events[i].events;
        }
        if (!dwDevice)
            continue;
        // One read takes what is waiting, and tells a hang-up at the same time: a hung-up terminal
        // is readable with nothing to read (the read ends the file or fails). What arrived before a
        // hang-up is read first.
        FillAhead();
        m_bAheadFresh = true;
        if (AheadCount() > 0) {
            dwEvtMask = dwMask & kEvRxChar;
            if (dwEvtMask)
                return true;
            continue;
        }
        if (dwDevice & (EPOLLHUP | EPOLLERR))
            m_bVanished = true;
    }
}

// Adds the device to the wait's set, or takes it out.
bool CCommPort::WatchDevice(bool bWatch) {
    if (bWatch == m_bWatched || m_fd < 0)
        return bWatch == m_bWatched;
    epoll_event device{EPOLLIN, {}};
    device.data.fd = m_fd;
    if (::epoll_ctl(m_epfd, bWatch ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, m_fd, &device) != 0)
        return false;
    m_bWatched = bWatch;
    return true;
}

// The device has hung up: it is closed, with its lock file, so that the system can free it.
void CCommPort::CloseLostDevice() {
    std::lock_guard lock(m_mutex);
    WatchDevice(false);
    if (m_fd >= 0) {
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
    m_fd = -1;
    if (!m_strLockFile.empty())
        ::unlink(m_strLockFile.c_str());
    m_strLockFile.clear();
    DropAhead();
    m_bLost = true;
}

// While the device is lost: waits for the followed name to appear and opens it, or for the mask to
// be cleared. A name that is there but does not open yet (its permissions not yet set, held by
// another program a while, or leading to another device) is tried again each second; otherwise
// only events wake the wait. A port that follows no name waits only for the mask.
bool CCommPort::WaitForReturn(uint32_t& dwEvtMask) {
    if (m_infd < 0 && !m_strFollow.empty())
        m_infd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (;;) {
        if (m_dwMask.load() == 0)
            return true;
        int nTimeout = -1;
        if (!m_strFollow.empty()) {
            WatchFollowedName();
            if (::access(m_strFollow.c_str(), F_OK) == 0) {
                if (Reopen()) {
                    dwEvtMask = m_dwMask.load() & kEvReaderBack;
                    return true;
                }
                nTimeout = 1000;
            } else if (m_nWatch < 0) {
                nTimeout = 1000;  // no events to be had: look again now and then
            }
        }
        pollfd fds[2] = {{m_evfd, POLLIN, 0}, {m_infd, POLLIN, 0}};
        if (::poll(fds, m_infd >= 0 ? 2 : 1, nTimeout) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents & POLLIN) {
            alignas(inotify_event) char buffer[4096];
            while (::read(m_infd, buffer, sizeof buffer) > 0) {
            }
        }
    }
}

// Watches the nearest existing folder on the followed name's path: the name's own folder, or, while
// that is gone (udev removes /dev/serial/by-id with its last link), the folder above, and so on.
void CCommPort::WatchFollowedName() {
    if (m_infd < 0)
        return;
    std::filesystem::path dir = std::filesystem::path(m_strFollow).parent_path();
    std::error_code ec;
    while (dir.has_relative_path() && !std::filesystem::is_directory(dir, ec))
        dir = dir.parent_path();
    if (dir.string() == m_strWatched && m_nWatch >= 0)
        return;
    if (m_nWatch >= 0)
        ::inotify_rm_watch(m_infd, m_nWatch);
    m_nWatch =
        ::inotify_add_watch(m_infd, dir.c_str(),
                            IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    m_strWatched = m_nWatch >= 0 ? dir.string() : std::string();
}

// Opens the device behind the followed name again with the line settings and DTR that the port
// had, when it is the same reader and no other program has it open.
bool CCommPort::Reopen() {
    std::lock_guard lock(m_mutex);
    const SerialDeviceInfo found = DescribeSerialDevice(m_strFollow);
    struct stat described {};
    if (!IsSameReader(*m_pReader, found) || ::stat(found.strNode.c_str(), &described) != 0 ||
        ProcessWithDeviceOpen(found.strNode) != 0)
        return false;
    std::string strLockFile;
    const int fd = OpenExclusive(found.strNode, strLockFile, nullptr);
    if (fd < 0)
        return false;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_rdev != described.st_rdev) {
        ::close(fd);  // the node changed hands while it was looked at
        if (!strLockFile.empty())
            ::unlink(strLockFile.c_str());
        return false;
    }
    if (m_state && !WriteCommLine(fd, *m_state)) {
        ::close(fd);
        if (!strLockFile.empty())
            ::unlink(strLockFile.c_str());
        return false;
    }
    int nBits = TIOCM_DTR;
    ::ioctl(fd, m_bDtr ? TIOCMBIS : TIOCMBIC, &nBits);
    FlushCommLine(fd);  // what came in before the line was set is noise
    m_fd = fd;
    if (!WatchDevice(true)) {
        ::close(fd);
        m_fd = -1;
        if (!strLockFile.empty())
            ::unlink(strLockFile.c_str());
        return false;
    }
    m_strLockFile = strLockFile;
    m_counts = Counts{};
    m_bCounters = true;
    DropAhead();
    uint32_t dwIgnored = 0;
    ReadIcount(dwIgnored);
    if (m_nWatch >= 0)
        ::inotify_rm_watch(m_infd, m_nWatch);
    m_nWatch = -1;
    m_strWatched.clear();
    m_bVanished = false;
    m_bLost = false;
    return true;
}

// Reads what the device has waiting, as far as the read-ahead block has room, without waiting. The
// end of the file or an error other than "nothing there" means that the device has hung up.
void CCommPort::FillAhead() {
    if (m_nAheadStart > 0) {
        std::memmove(m_ahead.data(), m_ahead.data() + m_nAheadStart, m_nAheadEnd - m_nAheadStart);
        m_nAheadEnd -= m_nAheadStart;
        m_nAheadStart = 0;
    }
    while (m_nAheadEnd < m_ahead.size()) {
        const ssize_t n = ::read(m_fd, m_ahead.data() + m_nAheadEnd, m_ahead.size() - m_nAheadEnd);
        if (n > 0) {
            m_nAheadEnd += static_cast<size_t>(n);
            return;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN)
            m_bVanished = true;
        return;
    }
}

void CCommPort::DropAhead() {
    m_nAheadStart = m_nAheadEnd = 0;
    m_bAheadFresh = false;
}

bool CCommPort::ReadIcount(uint32_t& dwErrors) {
    if (!m_bCounters)
        return false;
    serial_icounter_struct ic{};
    if (::ioctl(m_fd, TIOCGICOUNT, &ic) != 0) {
        // No counters (pseudo-terminals, many USB adapters): no errors, and no need to ask again.
        if (errno == ENOTTY || errno == EINVAL)
            m_bCounters = false;
        return false;
    }
    if (ic.frame != m_counts.frame)
        dwErrors |= kCeFrame;
    if (ic.overrun != m_counts.overrun)
        dwErrors |= kCeOverrun;
    if (ic.parity != m_counts.parity)
        dwErrors |= kCeRxParity;
    if (ic.brk != m_counts.brk)
        dwErrors |= kCeBreak;
    if (ic.buf_overrun != m_counts.bufOverrun)
        dwErrors |= kCeRxOver;
    m_counts = Counts{ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
    return true;
}

// The bytes waiting are those that the wait has just read ahead; only a query that follows no wait
// (or follows a read of some of them) looks at the device again.
bool CCommPort::ClearError(uint32_t& dwErrors, uint32_t& cbInQue) {
    dwErrors = 0;
    cbInQue = 0;
    if (m_fd < 0)
        return false;
    ReadIcount(dwErrors);
    if (!m_bAheadFresh)
        FillAhead();
    m_bAheadFresh = false;
    cbInQue = static_cast<uint32_t>(AheadCount());
    return true;
}

bool CCommPort::Read(char* pBuffer, uint32_t nToRead, uint32_t& nRead) {
    nRead = static_cast<uint32_t>(std::min<size_t>(nToRead, AheadCount()));
    std::memcpy(pBuffer, m_ahead.data() + m_nAheadStart, nRead);
    m_nAheadStart += nRead;
    if (m_nAheadStart == m_nAheadEnd)
        m_nAheadStart = m_nAheadEnd = 0;
    m_bAheadFresh = false;
    while (nRead < nToRead) {
        const ssize_t n = ::read(m_fd, pBuffer + nRead, nToRead - nRead);
        if (n > 0) {
            nRead += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        m_bVanished = true;  // end of file or an I/O error: the device is gone
        return nRead > 0;
    }
    return true;
}

bool CCommPort::Purge() {
    std::lock_guard lock(m_mutex);
    DropAhead();
    return m_fd < 0 || FlushCommLine(m_fd);
}

bool CCommPort::SetDtr(bool bRaise) {
    std::lock_guard lock(m_mutex);
    m_bDtr = bRaise;
    int nBits = TIOCM_DTR;
    return m_fd < 0 || ::ioctl(m_fd, bRaise ? TIOCMBIS : TIOCMBIC, &nBits) == 0;
}
