/*
 * Opens a serial device under a lock file, flock and exclusive mode, then serves waiting, reading
 * and error counting on its descriptor. OpenDevice takes the lock file before it touches the
 * device, and a failure on the way gives back what was taken. WaitEvent sleeps in poll on the
 * device and on an eventfd, through which SetMask(0) wakes it; it only reports that characters
 * wait, and Read fetches them without blocking. The probe for a hang-up may swallow a character,
 * so m_nPending keeps it, and waiting, counting, reading and purging all take it into account.
 */
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/commline_linux.h"
#include "platform/commport.h"
#include "platform/commportnames.h"

namespace {

constexpr const char* kLockDir = "/run/lock";

// The UUCP lock file of a device: LCK.. and the device's path below /dev, slashes as underscores.
std::string LockFileFor(const std::string& strDevice) {
    // Links are resolved first, so that a by-id link and the node it leads to share one lock file.
    // /dev/pts/4 becomes /run/lock/LCK..pts_4.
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
    // Signal 0 delivers nothing and only tests for the process; EPERM means that it exists under
    // another user. Zero and negative ids would address process groups, and an unreadable lock
    // file yields 0.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Takes the UUCP lock file. False when another live process holds it (its id in nHolder); true
// (with an empty name) when the lock folder is missing or not writable, since then no program can
// lock there.
bool TakeLockFile(const std::string& strLockFile, std::string& strTaken, int& nHolder) {
    strTaken.clear();
    // The first round may remove a stale file, the second then creates its own. A file that
    // another program creates in between is judged afresh.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_EXCL makes the test and the creation one step, so two programs cannot both create the
        // file.
        const int fd = ::open(strLockFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char szPid[16];
            // The id is padded to ten places: process 1234 writes six spaces, 1234 and a line
            // feed, 11 bytes.
            const int n = std::snprintf(szPid, sizeof szPid, "%10d\n", static_cast<int>(::getpid()));
            const bool bOk = ::write(fd, szPid, static_cast<size_t>(n)) == n;
            ::close(fd);
            // A file without a complete id would look stale to others, so it is removed and the
            // port is opened without one.
            if (!bOk) {
                ::unlink(strLockFile.c_str());
                return true;
            }
            strTaken = strLockFile;
            return true;
        }
        if (errno != EEXIST)
            return true;
        // The buffer is zeroed and read one byte short, so atol finds a terminator.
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
        ::unlink(strLockFile.c_str());  // stale: its process is gone
    }
    return false;
}

}  // namespace

std::unique_ptr<CCommPort> CCommPort::Open(const std::string& strName, CommOpenError* pError) {
    const std::string strPath = ResolveCommPortName(strName);
    if (strPath.empty()) {
        if (pError) {
            // The error names the port without its prefix: \\.\COM7 is reported as COM7.
            const bool bLong = strName.starts_with("\\\\.\\");
            *pError = CommOpenError{CommOpenError::kNoDevice, bLong ? strName.substr(4) : strName};
        }
        return nullptr;
    }
    return OpenDevice(strPath, pError);
}

std::unique_ptr<CCommPort> CCommPort::OpenDevice(const std::string& strPath, CommOpenError* pError) {
    std::string strLockFile;
    int nHolder = 0;
    // strLockFile is set only once this process has created the file, so a refusal because of
    // another holder leaves that holder's file alone.
    auto fail = [&](CommOpenError::Cause cause, int nErrno) -> std::unique_ptr<CCommPort> {
        if (!strLockFile.empty())
            ::unlink(strLockFile.c_str());
        if (pError)
            *pError = CommOpenError{cause, strPath, nErrno, nHolder};
        return nullptr;
    };
    if (!TakeLockFile(LockFileFor(strPath), strLockFile, nHolder))
        return fail(CommOpenError::kHeld, EBUSY);
    // O_NONBLOCK keeps the open from waiting for a carrier and lets Read end with EAGAIN once the
    // queue is empty. O_NOCTTY keeps the port from becoming the controlling terminal.
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the unlink in fail may change errno.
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
                return fail(CommOpenError::kHeld, nErrno);
            default:
                return fail(CommOpenError::kOther, nErrno);
        }
    }
    // flock keeps out programs that lock that way; TIOCEXCL keeps out every later open but root's.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return fail(CommOpenError::kHeld, EWOULDBLOCK);
    }
    if (!::isatty(fd)) {
        ::close(fd);
        return fail(CommOpenError::kNotSerial, ENOTTY);
    }
    ::ioctl(fd, TIOCEXCL);
    const int evfd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (evfd < 0) {
        const int nErrno = errno;
        ::close(fd);
        return fail(CommOpenError::kOther, nErrno);
    }
    // From here the port owns both descriptors and the lock file, and its destructor releases
    // them.
    std::unique_ptr<CCommPort> port(new CCommPort(fd, evfd, strLockFile, strPath));
    uint32_t dwIgnored = 0;
    port->ReadIcount(dwIgnored);  // count errors from now on
    return port;
}

CCommPort::CCommPort(int fd, int evfd, std::string strLockFile, std::string strDevice)
    : m_fd(fd), m_evfd(evfd), m_strLockFile(std::move(strLockFile)), m_strDevice(std::move(strDevice)) {}

// Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted while the
// descriptor is still open. The lock file goes last: programs that honour it stay out until the
// device is closed.
CCommPort::~CCommPort() {
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    ::close(m_evfd);
    if (!m_strLockFile.empty())
        ::unlink(m_strLockFile.c_str());
}

bool CCommPort::GetState(CommState& state) const {
    return ReadCommLine(m_fd, state);
}

bool CCommPort::SetState(const CommState& state) {
    return WriteCommLine(m_fd, state);
}

bool CCommPort::SetMask(uint32_t dwMask) {
    // Stored before the wake is written, so that a woken WaitEvent already finds the new mask.
    m_dwMask = dwMask;
    if (dwMask == 0) {
        const uint64_t one = 1;
        return ::write(m_evfd, &one, sizeof one) == sizeof one;
    }
    uint64_t count = 0;
    // Drains a wake left from an earlier clearing, which would end the next WaitEvent at once. The
    // first read resets the counter, the next fails with EAGAIN and ends the loop.
    while (::read(m_evfd, &count, sizeof count) > 0) {
    }
    return true;
}

// True with an empty dwEvtMask means that the mask was cleared; false means that poll itself
// failed.
bool CCommPort::WaitEvent(uint32_t& dwEvtMask) {
    dwEvtMask = 0;
    for (;;) {
        if (m_dwMask.load() == 0)
            return true;
        if (m_nPending >= 0) {
            dwEvtMask = m_dwMask & kEvRxChar;
            return true;
        }
        pollfd fds[2] = {{m_evfd, POLLIN, 0}, {m_fd, POLLIN, 0}};
        // A hung-up descriptor makes poll return immediately each time, so after the loss it is
        // left out and the loop does not spin.
        const nfds_t nfds = m_bVanished ? 1 : 2;
        if (::poll(fds, nfds, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[0].revents)
            return true;  // the mask was cleared
        if (nfds == 1)
            continue;
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            m_bVanished = true;  // from now on only the wake is waited for
            continue;
        }
        if (fds[1].revents & POLLIN) {
            int nWaiting = 0;
            if (::ioctl(m_fd, TIOCINQ, &nWaiting) == 0 && nWaiting > 0) {
                dwEvtMask = m_dwMask & kEvRxChar;
                if (dwEvtMask)
                    return true;
                continue;
            }
            // The next round finds either the kept character or m_bVanished set.
            ProbeHangup();
        }
    }
}

// Readable with nothing waiting is how a hung-up terminal looks: a read then ends the file or fails.
void CCommPort::ProbeHangup() {
    unsigned char c = 0;
    const ssize_t n = ::read(m_fd, &c, 1);
    if (n == 1) {
        // Kept as an unsigned value: byte 0xFF becomes 255 and stays distinct from -1, which means
        // none.
        m_nPending = c;  // a character arrived after all: keep it for the next Read
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        m_bVanished = true;
    }
}

// Adds bits to dwErrors and clears none. The driver's counters are running totals, so a change
// since the last call is what counts: frame going from 3 to 5 raises kCeFrame once.
bool CCommPort::ReadIcount(uint32_t& dwErrors) {
    serial_icounter_struct ic{};
    if (::ioctl(m_fd, TIOCGICOUNT, &ic) != 0)
        return false;  // no counters (pseudo-terminals): no errors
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

bool CCommPort::ClearError(uint32_t& dwErrors, uint32_t& cbInQue) {
    dwErrors = 0;
    cbInQue = 0;
    // The result is ignored: a port without counters simply reports no errors.
    ReadIcount(dwErrors);
    int nWaiting = 0;
    if (::ioctl(m_fd, TIOCINQ, &nWaiting) != 0)
        return false;
    // The kept character has left the driver's queue, so it is added: 5 waiting and one kept give
    // 6.
    cbInQue = static_cast<uint32_t>(std::max(nWaiting, 0)) + (m_nPending >= 0 ? 1 : 0);
    return true;
}

bool CCommPort::Read(char* pBuffer, uint32_t nToRead, uint32_t& nRead) {
    nRead = 0;
    // The kept character arrived before those still in the driver, so it goes first.
    if (nToRead > 0 && m_nPending >= 0) {
        pBuffer[nRead++] = static_cast<char>(m_nPending);
        m_nPending = -1;
    }
    while (nRead < nToRead) {
        const ssize_t n = ::read(m_fd, pBuffer + nRead, nToRead - nRead);
        if (n > 0) {
            nRead += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more waits: a short or even empty read is a success.
        if (n < 0 && errno == EAGAIN)
            return true;
        m_bVanished = true;  // end of file or an I/O error: the device is gone
        // Characters read before the loss are still delivered as a success; a call that gets none
        // reports the failure.
        return nRead > 0;
    }
    return true;
}

bool CCommPort::Purge() {
    // Otherwise one old character would survive the purge.
    m_nPending = -1;
    return FlushCommLine(m_fd);
}

bool CCommPort::SetDtr(bool bRaise) {
    // TIOCMBIS and TIOCMBIC change only the bits named, so the other modem lines keep their state.
    int nBits = TIOCM_DTR;
    return ::ioctl(m_fd, bRaise ? TIOCMBIS : TIOCMBIC, &nBits) == 0;
}
