// The serial port layer on pseudo-terminal pairs.

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include "platform/commport.h"
#include "platform/commportnames.h"
#include "platform/linux/commline_linux.h"
#include "settings/regskarn.h"
#include "tests/testsupport.h"

namespace {

using namespace std::chrono_literals;

// The slave's line settings, read through the master end.
termios2 SlaveTermios(const CPtyPair& pty) {
    termios2 tio{};
    EXPECT_EQ(::ioctl(pty.Master(), TCGETS2, &tio), 0);
    return tio;
}

TEST(CommPort, TakesEveryRateOfThePortPage) {
    CPtyPair pty;
    auto port = CCommPort::OpenDevice(pty.SlavePath());
    ASSERT_TRUE(port);
    for (uint32_t dwRate : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 38400u, 56000u,
                            57600u, 115200u, 128000u, 256000u}) {
        CommState state;
        state.BaudRate = dwRate;
        EXPECT_TRUE(port->SetState(state)) << dwRate;
        EXPECT_EQ(SlaveTermios(pty).c_ospeed, dwRate);
    }
}

constexpr tcflag_t kLineBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

TEST(CommPort, LineSettingsBecomeTheirTermiosForm) {
    struct Case {
        const char* pszName;
        CommState state;
        bool bTaken;
        tcflag_t cflagSet;  // expected among kLineBits
        tcflag_t iflagSet;  // expected among IXON, IXOFF
    };
    auto make = [](auto change) {
        CommState state;
        change(state);
        return state;
    };
    const Case cases[] = {
        {"8N1", make([](CommState&) {}), true, CS8, 0},
        {"odd", make([](CommState& s) { s.Parity = 1; }), true, CS8 | PARENB | PARODD, 0},
        {"even", make([](CommState& s) { s.Parity = 2; }), true, CS8 | PARENB, 0},
        {"mark", make([](CommState& s) { s.Parity = 3; }), true, CS8 | PARENB | CMSPAR | PARODD, 0},
        {"space", make([](CommState& s) { s.Parity = 4; }), true, CS8 | PARENB | CMSPAR, 0},
        {"7 data bits", make([](CommState& s) { s.ByteSize = 7; }), true, CS7, 0},
        {"5 data bits", make([](CommState& s) { s.ByteSize = 5; }), true, CS5, 0},
        {"two stop bits", make([](CommState& s) { s.StopBits = 2; }), true, CS8 | CSTOPB, 0},
        {"RTS/CTS", make([](CommState& s) {
             s.fOutxCtsFlow = true;
             s.fRtsControl = kLineControlHandshake;
         }),
         true, CS8 | CRTSCTS, 0},
        {"XON/XOFF", make([](CommState& s) { s.fOutX = s.fInX = true; }), true, CS8, IXON | IXOFF},
        {"1.5 stop bits", make([](CommState& s) { s.StopBits = 1; }), false, 0, 0},
        {"speed 0", make([](CommState& s) { s.BaudRate = 0; }), false, 0, 0},
        {"parity code 5", make([](CommState& s) { s.Parity = 5; }), false, 0, 0},
        {"9 data bits", make([](CommState& s) { s.ByteSize = 9; }), false, 0, 0},
    };
    for (const Case& c : cases) {
        termios2 made{};
        made.c_iflag = ICRNL | INPCK;  // cooked settings that a raw line must lose
        made.c_lflag = ICANON | ECHO;
        EXPECT_EQ(MakeLineTermios(made, c.state), c.bTaken) << c.pszName;
        if (c.bTaken) {
            EXPECT_EQ(made.c_cflag & kLineBits, c.cflagSet) << c.pszName;
            EXPECT_EQ(made.c_iflag & (IXON | IXOFF | INPCK | ICRNL), c.iflagSet) << c.pszName;
            EXPECT_EQ(made.c_lflag & (ICANON | ECHO), 0u) << c.pszName;
            EXPECT_EQ(made.c_cc[VSTART], 17) << c.pszName;
            EXPECT_EQ(made.c_cc[VSTOP], 19) << c.pszName;
        }

        // A pseudo-terminal keeps all of it but data bits and parity enable, which it has no use for.
        CPtyPair pty;
        auto port = CCommPort::OpenDevice(pty.SlavePath());
        ASSERT_TRUE(port);
        const termios2 before = SlaveTermios(pty);
        EXPECT_EQ(port->SetState(c.state), c.bTaken) << c.pszName;
        const termios2 now = SlaveTermios(pty);
        if (!c.bTaken) {
            EXPECT_EQ(now.c_cflag, before.c_cflag) << c.pszName;  // refused before anything changed
            continue;
        }
        constexpr tcflag_t kPtyKeeps = kLineBits & ~(CSIZE | PARENB);
        EXPECT_EQ(now.c_cflag & kPtyKeeps, c.cflagSet & kPtyKeeps) << c.pszName;
        EXPECT_EQ(now.c_iflag & (IXON | IXOFF), c.iflagSet) << c.pszName;
    }
}

TEST(CommPort, APortThatAnotherProcessHoldsFailsToOpen) {
    CPtyPair pty;
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto port = CCommPort::OpenDevice(pty.SlavePath());
        const char c = port ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    CommOpenError error;
    EXPECT_FALSE(CCommPort::OpenDevice(pty.SlavePath(), &error));
    EXPECT_EQ(error.cause, CommOpenError::kHeld);
    // Named by its lock file, or, where the lock folder cannot hold one, by what /proc shows.
    EXPECT_EQ(error.nHolder, pid);
    EXPECT_EQ(error.strDevice, pty.SlavePath());
    (void)!::write(release[1], "x", 1);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(CCommPort::OpenDevice(pty.SlavePath())) << "free again once the holder has ended";
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

// What the user is told when a port does not open: the device and the cause.
TEST(CommPort, AFailedOpenNamesTheDeviceAndTheCause) {
    CScopedHive hive;
    struct Case {
        const char* pszName;
        std::function<std::unique_ptr<CCommPort>(CommOpenError&)> open;
        CommOpenError::Cause cause;
        std::string strDevice;
    };
    const Case cases[] = {
        {"no device for the name", [](CommOpenError& e) { return CCommPort::Open("\\\\.\\COM39", &e); },
         CommOpenError::kNoDevice, "COM39"},
        {"unplugged", [](CommOpenError& e) { return CCommPort::OpenDevice("/dev/ttyUSB-none", &e); },
         CommOpenError::kMissing, "/dev/ttyUSB-none"},
        {"no terminal", [](CommOpenError& e) { return CCommPort::OpenDevice("/dev/null", &e); },
         CommOpenError::kNotSerial, "/dev/null"},
    };
    for (const Case& c : cases) {
        CommOpenError error;
        EXPECT_FALSE(c.open(error)) << c.pszName;
        EXPECT_EQ(error.cause, c.cause) << c.pszName;
        EXPECT_EQ(error.strDevice, c.strDevice) << c.pszName;
    }

    // A user outside the group that owns the device (root opens anything, so an ordinary user tries).
    CPtyPair pty;
    ::chmod(pty.SlavePath().c_str(), 0600);
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            CommOpenError error;
            const bool bOpened = CCommPort::OpenDevice(pty.SlavePath(), &error) != nullptr;
            ::_exit(!bOpened && error.cause == CommOpenError::kDenied ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

std::string LockFileOf(const std::string& strSlave) {
    std::string strName = strSlave.substr(5);  // pts/N
    std::replace(strName.begin(), strName.end(), '/', '_');
    return "/run/lock/LCK.." + strName;
}

// The lock file that other serial programs honour: a live holder keeps us out, a dead one does not.
TEST(CommPort, TheUucpLockFileOfALiveProcessKeepsThePortAndAStaleOneIsTakenOver) {
    CPtyPair pty;
    std::string strName = pty.SlavePath().substr(5);  // pts/N
    std::replace(strName.begin(), strName.end(), '/', '_');
    const std::string strLock = "/run/lock/LCK.." + strName;
    if (::access("/run/lock", W_OK) != 0)
        GTEST_SKIP() << "/run/lock is not writable here";

    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    struct Case {
        const char* pszName;
        pid_t pid;
        bool bOpens;
    };
    const Case cases[] = {{"live holder", 1, false}, {"stale holder", dead, true}};
    for (const Case& c : cases) {
        char szPid[16];
        std::snprintf(szPid, sizeof szPid, "%10d\n", static_cast<int>(c.pid));
        WriteFile(strLock, szPid);
        auto port = CCommPort::OpenDevice(pty.SlavePath());
        EXPECT_EQ(port != nullptr, c.bOpens) << c.pszName;
        if (port) {
            EXPECT_EQ(std::stol(ReadFile(strLock)), ::getpid()) << c.pszName;
        }
        port.reset();
        EXPECT_EQ(std::filesystem::exists(strLock), !c.bOpens)
            << "ours is removed at close, another's is kept";
        std::filesystem::remove(strLock);
    }
}

// Runs fn in a child process as the user uid (as this one when uid is -1); its exit code, or -1.
int ExitCodeAs(int uid, const std::function<int()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (uid >= 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(100);
        ::_exit(fn());
    }
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

// A lock file whose process has ended, left by another user in the sticky lock folder, where no
// one but its owner and root can remove it: it does not keep the port from a third user, and it
// is left as it was.
TEST(CommPort, AStaleLockFileThatCannotBeRemovedDoesNotBlockThePort) {
    if (::geteuid() != 0 || ::access("/run/lock", W_OK) != 0)
        GTEST_SKIP() << "needs root to act as two other users in /run/lock";
    CPtyPair pty;
    ::chmod(pty.SlavePath().c_str(), 0666);
    const std::string strLock = LockFileOf(pty.SlavePath());
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    char szPid[16];
    std::snprintf(szPid, sizeof szPid, "%10d\n", static_cast<int>(dead));
    WriteFile(strLock, szPid);
    ASSERT_EQ(::chown(strLock.c_str(), 65533, 65533), 0);
    EXPECT_EQ(ExitCodeAs(65534,
                         [&] {
                             if (::unlink(strLock.c_str()) == 0)
                                 return 3;  // the fixture does not hold: the file could be removed
                             CommOpenError error;
                             auto port = CCommPort::OpenDevice(pty.SlavePath(), &error);
                             if (!port)
                                 return error.cause == CommOpenError::kHeld ? 1 : 2;
                             // While it is open, the port is still kept from everyone else.
                             const pid_t other = ::fork();
                             if (other == 0)
                                 ::_exit(CCommPort::OpenDevice(pty.SlavePath()) ? 1 : 0);
                             int nStatus = 0;
                             ::waitpid(other, &nStatus, 0);
                             return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 ? 0 : 4;
                         }),
              0)
        << "1: refused as held, 2: refused otherwise, 3: the lock was removable, 4: not exclusive";
    EXPECT_EQ(ReadFile(strLock), szPid) << "another user's file is left alone";
    std::filesystem::remove(strLock);
}

// A program that holds a terminal in exclusive mode and leaves no lock file is named by /proc, for
// root (whom the exclusive mode does not stop) and for an ordinary user.
TEST(CommPort, AnExclusiveHolderWithoutALockFileIsNamed) {
    for (const int uid : {-1, 65534}) {
        SCOPED_TRACE(uid);
        if (uid >= 0 && ::geteuid() != 0)
            continue;
        CPtyPair pty;
        ::chmod(pty.SlavePath().c_str(), 0666);
        int ready[2], release[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            if (uid >= 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(1);
            ::prctl(PR_SET_DUMPABLE, 1);  // as a program the user started is
            const int fd = ::open(pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
            const char c = fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
        EXPECT_FALSE(std::filesystem::exists(LockFileOf(pty.SlavePath())));
        EXPECT_EQ(ExitCodeAs(uid,
                             [&] {
                                 CommOpenError error;
                                 if (CCommPort::OpenDevice(pty.SlavePath(), &error))
                                     return 1;
                                 if (error.cause != CommOpenError::kHeld)
                                     return 2;
                                 return error.nHolder == holder ? 0 : 3;
                             }),
                  0)
            << "1: opened, 2: another cause, 3: the holder not named";
        (void)!::write(release[1], "x", 1);
        ::waitpid(holder, nullptr, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]})
            ::close(fd);
    }
}

TEST(CommPort, WaitsForCharactersAndReadsExactlyWhatIsWaiting) {
    CPtyPair pty;
    auto port = CCommPort::OpenDevice(pty.SlavePath());
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->SetState(CommState{}));
    port->SetMask(kEvRxChar);
    pty.Write(std::string(1500, 'x'));
    uint32_t dwEvt = 0, dwErrors = 0, cbInQue = 0;
    ASSERT_TRUE(port->WaitEvent(dwEvt));
    EXPECT_EQ(dwEvt, kEvRxChar);
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         cbInQue < 1500 && std::chrono::steady_clock::now() < deadline;)
        port->ClearError(dwErrors, cbInQue);
    EXPECT_EQ(cbInQue, 1500u);
    EXPECT_EQ(dwErrors, 0u);  // a pseudo-terminal has no error counters
    char buf[1500];
    uint32_t nRead = 0;
    EXPECT_TRUE(port->Read(buf, 1000, nRead));
    EXPECT_EQ(nRead, 1000u);
    port->ClearError(dwErrors, cbInQue);
    EXPECT_EQ(cbInQue, 500u);
}

// The reception thread's way with the port: wait, ask how many bytes are waiting, read at most nLimit
// of them; until nWanted bytes came or the wait reports something else. Gives up (waking its own
// wait) after 10 s.
std::string ReceiveAsTheThreadDoes(CCommPort& port, size_t nWanted, uint32_t nLimit, uint32_t* pLastEvent) {
    auto receive = std::async(std::launch::async, [&] {
        std::string strGot;
        uint32_t dwEvt = kEvRxChar;
        while (strGot.size() < nWanted && dwEvt == kEvRxChar) {
            if (!port.WaitEvent(dwEvt) || dwEvt != kEvRxChar)
                break;
            uint32_t dwErrors = 0, cbInQue = 0;
            port.ClearError(dwErrors, cbInQue);
            std::string strBlock(std::min(cbInQue, nLimit), '\0');
            uint32_t nRead = 0;
            port.Read(strBlock.data(), static_cast<uint32_t>(strBlock.size()), nRead);
            strGot.append(strBlock, 0, nRead);
        }
        if (pLastEvent)
            *pLastEvent = dwEvt;
        return strGot;
    });
    if (receive.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "the bytes did not all arrive";
        port.SetMask(0);
    }
    return receive.get();
}

// A wake reads what is waiting in one go; it is handed out in the order it came, at most as much
// as asked for at a time, the rest at the next waits, also when more is waiting than one read of
// the device takes. What came before a hang-up is handed out before the hang-up is told, and a
// purge drops what the wait had taken.
TEST(CommPort, WhatAWaitReadsIsHandedOutInOrderBeforeAHangUpAndAPurgeDropsIt) {
    struct Case {
        const char* pszName;
        size_t nBytes;
        uint32_t nLimit;
        bool bHangUp;
    };
    const Case cases[] = {
        {"a few bytes", 7, 1000, false},
        {"more than one read of the device", 20000, 1000, false},
        {"in small pieces", 3000, 7, false},
        {"then the reader hangs up", 2500, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CPtyPair pty;
        auto port = CCommPort::OpenDevice(pty.SlavePath());
        ASSERT_TRUE(port);
        ASSERT_TRUE(port->SetState(CommState{}));
        port->SetMask(kEvRxChar | kEvReaderLost);
        std::string strSent(c.nBytes, 0);
        for (size_t i = 0; i < strSent.size(); ++i)
            strSent[i] = static_cast<char>('!' + (i * 7 + i / 91) % 90);
        auto write = std::async(std::launch::async, [&] { pty.Write(strSent); });
        if (c.bHangUp) {
            // A terminal's hang-up drops what the system still holds for it: the reader hangs up once
            // the port has taken all of it from the device, none of it handed out yet.
            write.wait();
            uint32_t dwEvt = 0, dwErrors = 0, cbInQue = 0;
            ASSERT_TRUE(port->WaitEvent(dwEvt));
            for (auto deadline = std::chrono::steady_clock::now() + 5s;
                 cbInQue < strSent.size() && std::chrono::steady_clock::now() < deadline;)
                port->ClearError(dwErrors, cbInQue);
            ASSERT_EQ(cbInQue, strSent.size());
            pty.CloseMaster();
        }
        uint32_t dwLast = 0;
        EXPECT_EQ(ReceiveAsTheThreadDoes(*port, strSent.size(), c.nLimit, &dwLast), strSent);
        write.wait();
        if (c.bHangUp) {
            EXPECT_EQ(ReceiveAsTheThreadDoes(*port, 1, c.nLimit, &dwLast), "");
            EXPECT_EQ(dwLast, kEvReaderLost);
            EXPECT_TRUE(port->Lost());
            continue;
        }
        pty.Write("old");
        uint32_t dwEvt = 0;
        ASSERT_TRUE(port->WaitEvent(dwEvt));
        EXPECT_TRUE(port->Purge());
        pty.Write("new");
        EXPECT_EQ(ReceiveAsTheThreadDoes(*port, 3, c.nLimit, nullptr), "new");
    }
}

TEST(CommPort, ClearingTheMaskWakesAPendingWaitAndEveryLaterOne) {
    CPtyPair pty;
    auto port = CCommPort::OpenDevice(pty.SlavePath());
    ASSERT_TRUE(port);
    port->SetMask(kEvRxChar);
    auto wait = std::async(std::launch::async, [&] {
        uint32_t dwEvt = 99;
        port->WaitEvent(dwEvt);
        return dwEvt;
    });
    EXPECT_EQ(wait.wait_for(100ms), std::future_status::timeout) << "returned without characters";
    port->SetMask(0);
    ASSERT_EQ(wait.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(wait.get(), 0u);
    uint32_t dwEvt = 99;
    EXPECT_TRUE(port->WaitEvent(dwEvt));
    EXPECT_EQ(dwEvt, 0u);
}

TEST(CommPort, AVanishedDeviceLeavesTheWaitIdleUntilWoken) {
    CPtyPair pty;
    auto port = CCommPort::OpenDevice(pty.SlavePath());
    ASSERT_TRUE(port);
    port->SetMask(kEvRxChar);
    auto wait = std::async(std::launch::async, [&] {
        uint32_t dwEvt = 99;
        port->WaitEvent(dwEvt);
        return dwEvt;
    });
    pty.CloseMaster();
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         !port->Vanished() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(port->Vanished());
    EXPECT_EQ(wait.wait_for(100ms), std::future_status::timeout) << "a vanished device woke the wait";
    port->SetMask(0);
    ASSERT_EQ(wait.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(wait.get(), 0u);
}

// What WaitEvent returns next, or 99 when it has not returned within the time.
class CWaitInBackground {
public:
    explicit CWaitInBackground(CCommPort& port)
        : m_wait(std::async(std::launch::async, [&port] {
              uint32_t dwEvt = 99;
              port.WaitEvent(dwEvt);
              return dwEvt;
          })) {}
    bool Returned(std::chrono::milliseconds timeout) {
        return m_wait.wait_for(timeout) == std::future_status::ready;
    }
    uint32_t Event() { return Returned(10s) ? m_wait.get() : 99; }

private:
    std::future<uint32_t> m_wait;
};

// A pseudo-terminal behind a link hangs up, and another terminal then appears under the name: a
// new terminal behind the same link (as a simulator started again), or a program that gets the
// freed number while the link still names it. The port closes the lost device and its lock file,
// and stays lost: it never opens the other terminal, so what is typed there stays there.
TEST(CommPort, AReaderOnAPseudoTerminalIsNeverFollowed) {
    struct Case {
        const char* pszName;
        bool bSameNumber;
    };
    const Case cases[] = {{"a new terminal behind the link", false}, {"the freed number taken again", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const auto dir = MakeTempDir();
        auto pReader = std::make_unique<CPtyPair>();
        const std::string strNumber = pReader->SlavePath();
        const auto link = dir / "by-id/usb-Test_Reader_R1-if00-port0";
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_symlink(strNumber, link);
        auto port = CCommPort::OpenDevice(link);
        ASSERT_TRUE(port);
        port->SetMask(kEvRxChar | kEvReaderLost | kEvReaderBack);
        const bool bLocks = std::filesystem::exists(LockFileOf(strNumber));

        CWaitInBackground lost(*port);
        pReader->CloseMaster();
        EXPECT_EQ(lost.Event(), kEvReaderLost);
        EXPECT_TRUE(port->Lost());
        EXPECT_FALSE(std::filesystem::exists(LockFileOf(strNumber)))
            << "the lost device's lock file is released";
        pReader.reset();

        CWaitInBackground back(*port);
        std::vector<std::unique_ptr<CPtyPair>> others;
        std::unique_ptr<CPtyPair> pOther;
        if (c.bSameNumber) {
            // The system hands out the lowest free number: open terminals until it comes again.
            for (int i = 0; i < 64 && !pOther; ++i) {
                auto pPty = std::make_unique<CPtyPair>();
                if (pPty->SlavePath() == strNumber)
                    pOther = std::move(pPty);
                else
                    others.push_back(std::move(pPty));
            }
            ASSERT_TRUE(pOther) << "the number did not come again";
            WriteFile(dir / "by-id/wake", "");  // any event in the link's folder
        } else {
            pOther = std::make_unique<CPtyPair>();
            const auto temporary = dir / "by-id/new";
            std::filesystem::create_symlink(pOther->SlavePath(), temporary);
            std::filesystem::rename(temporary, link);
        }
        const int watch = ::open(pOther->SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(watch, 0);
        pOther->Write("typed-in-xterm\n");
        // Past the second after which a name that is there but did not open is tried again.
        EXPECT_FALSE(back.Returned(1500ms)) << "the wait returned for another terminal";
        EXPECT_TRUE(port->Lost());
        if (bLocks) {
            EXPECT_FALSE(std::filesystem::exists(LockFileOf(pOther->SlavePath())));
        }
        char szTyped[64] = {};
        EXPECT_EQ(::read(watch, szTyped, sizeof szTyped - 1), 15) << "what was typed there was taken";
        int nExclusive = 0;
        EXPECT_EQ(::ioctl(watch, TIOCGEXCL, &nExclusive), 0);
        EXPECT_EQ(nExclusive, 0) << "the other terminal was made exclusive";
        ::close(watch);
        port->SetMask(0);
        EXPECT_EQ(back.Event(), 0u);
        port.reset();
        std::filesystem::remove_all(dir);
    }
}

// Disconnect must stay prompt while the port waits for a lost reader; a pseudo-terminal, named
// directly or through a link, is never followed and waits only for that.
TEST(CommPort, ClearingTheMaskWakesTheWaitForALostReader) {
    const auto dir = MakeTempDir();
    CPluggedReader reader(dir / "by-id/usb-Test_Reader_R2-if00-port0");
    CPtyPair plain;
    for (const std::string& strPath : {reader.Link().string(), plain.SlavePath()}) {
        SCOPED_TRACE(strPath);
        auto port = CCommPort::OpenDevice(strPath);
        ASSERT_TRUE(port);
        port->SetMask(kEvRxChar | kEvReaderLost | kEvReaderBack);
        CWaitInBackground lost(*port);
        EXPECT_EQ(port->FollowedName(), "");
        if (strPath == plain.SlavePath()) {
            plain.CloseMaster();
        } else {
            reader.Unplug();
        }
        EXPECT_EQ(lost.Event(), kEvReaderLost);
        CWaitInBackground waiting(*port);
        EXPECT_FALSE(waiting.Returned(100ms));
        port->SetMask(0);
        EXPECT_EQ(waiting.Event(), 0u);
    }
    std::filesystem::remove_all(dir);
}

TEST(CommPortNames, ADeviceIsFollowedByTheNameThatIdentifiesIt) {
    const auto dir = MakeTempDir();
    WriteFile(dir / "dev/ttyUSB0", "");
    WriteFile(dir / "dev/ttyUSB1", "");
    std::filesystem::create_directories(dir / "by-id");
    const auto link = dir / "by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    std::filesystem::create_symlink(dir / "dev/ttyUSB0", link);
    CPtyPair pty;
    struct Case {
        const char* pszName;
        std::string strPath, strFollowed;
    };
    const Case cases[] = {
        {"a link as it is", link.string(), link.string()},
        {"a node by its adapter's link", (dir / "dev/ttyUSB0").string(), link.string()},
        {"a node without a link by itself", (dir / "dev/ttyUSB1").string(), (dir / "dev/ttyUSB1").string()},
        {"a pseudo-terminal not at all", pty.SlavePath(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FollowedDeviceName(c.strPath, (dir / "by-id").string()), c.strFollowed) << c.pszName;
    std::filesystem::remove_all(dir);
}

// What the system says of each kind of device: a USB adapter's ids from the USB device above its
// tty, a built-in port with no USB device above it, a Bluetooth port without the ids of the USB
// Bluetooth adapter it runs over, a pseudo-terminal whatever name leads to it.
TEST(CommPortNames, ADeviceIsDescribedByItsKindAndIdentity) {
    CScopedHive hive;
    const CFakeSerialSystem system(hive.Dir() / "system");
    CPtyPair pty;
    const auto ptyLink = hive.Dir() / "reader";
    std::filesystem::create_symlink(pty.SlavePath(), ptyLink);
    struct Case {
        std::string strPath;
        SerialDeviceInfo::Kind kind;
        std::string strVendorId, strProductId, strSerial, strInterface;
    };
    const Case cases[] = {
        {system.ById(CFakeSerialSystem::kFtdiLink).string(), SerialDeviceInfo::kUsb, "0403", "6001",
         "A50285BI", "00"},
        {system.Dev("ttyUSB1").string(), SerialDeviceInfo::kUsb, "0403", "6001", "", "00"},
        {system.Dev("ttyS0").string(), SerialDeviceInfo::kBuiltIn, "", "", "", ""},
        {system.Dev("ttyAMA0").string(), SerialDeviceInfo::kBuiltIn, "", "", "", ""},
        {system.Dev("rfcomm0").string(), SerialDeviceInfo::kBuiltIn, "", "", "", ""},
        {system.Dev("tty0").string(), SerialDeviceInfo::kUnknown, "", "", "", ""},
        {pty.SlavePath(), SerialDeviceInfo::kPseudoTerminal, "", "", "", ""},
        {ptyLink.string(), SerialDeviceInfo::kPseudoTerminal, "", "", "", ""},
        {(hive.Dir() / "nothing").string(), SerialDeviceInfo::kUnknown, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        const SerialDeviceInfo info = DescribeSerialDevice(c.strPath, system.Dirs());
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.strVendorId, c.strVendorId);
        EXPECT_EQ(info.strProductId, c.strProductId);
        EXPECT_EQ(info.strSerial, c.strSerial);
        EXPECT_EQ(info.strInterface, c.strInterface);
    }
    EXPECT_EQ(FollowedDeviceName(ptyLink.string()), "") << "a link to a pseudo-terminal is not followed";
}

// Whether what appeared under a followed name is the reader that was lost. A real adapter cannot be
// unplugged and plugged in on a test machine, so its return is judged here from what the system
// says of each device; the port asks this of every device that appears under the name.
TEST(CommPortNames, OnlyTheSameReaderIsTakenBack) {
    SerialDeviceInfo ftdi;
    ftdi.kind = SerialDeviceInfo::kUsb;
    ftdi.strNode = "/dev/ttyUSB0";
    ftdi.strVendorId = "0403";
    ftdi.strProductId = "6001";
    ftdi.strProduct = "FT232R USB UART";
    ftdi.strSerial = "A50285BI";
    ftdi.strInterface = "00";
    SerialDeviceInfo uart;
    uart.kind = SerialDeviceInfo::kBuiltIn;
    uart.strNode = "/dev/ttyS0";
    SerialDeviceInfo pts;
    pts.kind = SerialDeviceInfo::kPseudoTerminal;
    pts.strNode = "/dev/pts/4";
    auto with = [](SerialDeviceInfo info, auto change) {
        change(info);
        return info;
    };
    auto noSerial = [&](SerialDeviceInfo info) {
        info.strSerial.clear();
        return info;
    };
    struct Case {
        const char* pszName;
        SerialDeviceInfo lost, found;
        bool bSame;
    };
    const Case cases[] = {
        {"the adapter in another socket, with another number", ftdi,
         with(ftdi, [](auto& i) { i.strNode = "/dev/ttyUSB3"; }), true},
        {"another adapter of the same model", ftdi, with(ftdi, [](auto& i) { i.strSerial = "A9XYZ"; }),
         false},
        {"an adapter of another maker on the number", ftdi,
         with(ftdi, [](auto& i) { i.strVendorId = "1a86"; }), false},
        {"another model of the maker", ftdi, with(ftdi, [](auto& i) { i.strProductId = "6015"; }), false},
        {"another product text", ftdi, with(ftdi, [](auto& i) { i.strProduct = "Other"; }), false},
        {"the adapter's other port", ftdi, with(ftdi, [](auto& i) { i.strInterface = "01"; }), false},
        {"the serial number no longer read", ftdi, noSerial(ftdi), false},
        {"an adapter without a serial number, by its model", noSerial(ftdi),
         with(noSerial(ftdi), [](auto& i) { i.strNode = "/dev/ttyUSB1"; }), true},
        {"a USB device that told no ids", with(ftdi, [](auto& i) { i.strVendorId.clear(); }),
         with(ftdi, [](auto& i) { i.strVendorId.clear(); }), false},
        {"the built-in port", uart, uart, true},
        {"another built-in port", uart, with(uart, [](auto& i) { i.strNode = "/dev/ttyS1"; }), false},
        {"a USB adapter where the built-in port was", uart,
         with(ftdi, [](auto& i) { i.strNode = "/dev/ttyS0"; }), false},
        {"a pseudo-terminal on the same number", pts, pts, false},
        {"a pseudo-terminal where the adapter was", ftdi,
         with(pts, [](auto& i) { i.strNode = "/dev/ttyUSB0"; }), false},
        {"nothing there", ftdi, SerialDeviceInfo{}, false},
        {"a terminal of unknown kind", with(uart, [](auto& i) { i.kind = SerialDeviceInfo::kUnknown; }),
         with(uart, [](auto& i) { i.kind = SerialDeviceInfo::kUnknown; }), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSameReader(c.lost, c.found), c.bSame) << c.pszName;
}

// The numbers of the Port page over a made-up system: a built-in UART, two USB adapters (one with a
// serial number and a by-id link, assigned to COM3), a Bluetooth port, a Raspberry Pi's UART and an
// assigned adapter that is not plugged in.
TEST(CommPortNames, EachNumberSaysWhatItIsAssignedAndStandsForNow) {
    CScopedHive hive;
    const CFakeSerialSystem system(hive.Dir() / "system");
    const std::string strLink = system.ById(CFakeSerialSystem::kFtdiLink).string();
    const std::string strGone = system.ById("usb-Gone_Reader_X1-if00-port0").string();
    {
        CRegistry ports(kSkarnPortsKey);
        ports.WriteString("COM3", strLink);
        ports.WriteString("COM7", strGone);
    }
    const std::vector<CommPortEntry> entries = ListCommPorts(8, system.Dirs());
    ASSERT_EQ(entries.size(), 8u);
    struct Expected {
        std::string strAssigned, strName, strLink, strProduct, strSerial;
    };
    const Expected expected[] = {
        {"", "ttyS0", "", "", ""},
        {"", "ttyUSB1", "", "USB2.0-Serial", ""},  // ttyUSB0 is COM3's
        {strLink, "ttyUSB0", strLink, "FT232R USB UART", "A50285BI"},
        {"", "rfcomm0", "", "", ""},
        {"", "ttyAMA0", "", "", ""},
        {},
        {strGone, "", "", "", ""},
        {},
    };
    for (unsigned i = 0; i < 8; ++i) {
        SCOPED_TRACE("COM" + std::to_string(i + 1));
        EXPECT_EQ(entries[i].nPort, i + 1);
        EXPECT_EQ(entries[i].strAssigned, expected[i].strAssigned);
        EXPECT_EQ(entries[i].device.strName, expected[i].strName);
        EXPECT_EQ(entries[i].device.strNode.empty(), expected[i].strName.empty());
        EXPECT_EQ(entries[i].device.strLink, expected[i].strLink);
        EXPECT_EQ(entries[i].device.strProduct, expected[i].strProduct);
        EXPECT_EQ(entries[i].device.strSerial, expected[i].strSerial);
    }
    // A detected device that has a by-id link names it, so that its number can be assigned it; the
    // numbering stays as it was.
    const std::string strCh340 = system.ById("usb-1a86_USB2.0-Serial-if00-port0").string();
    std::filesystem::create_symlink(system.Dev("ttyUSB1"), strCh340);
    EXPECT_EQ(DescribeSerialDevice(system.Dev("ttyUSB1").string(), system.Dirs()).strLink, strCh340);
    ASSERT_TRUE(AssignCommPort(2, strCh340));
    const std::vector<CommPortEntry> after = ListCommPorts(2, system.Dirs());
    EXPECT_EQ(after[1].strAssigned, strCh340);
    EXPECT_EQ(after[1].device.strName, "ttyUSB1");
    EXPECT_EQ(after[0].device.strName, "ttyS0");
}

// Every tty that a device stands behind is a serial port, whatever its driver calls it, and so are the
// RFCOMM and USB gadget ports that their drivers register without one; not a ttyS* whose UART driver
// found no UART, a virtual terminal, or a tty whose node is not in /dev. The detected devices come in
// series: the built-in UARTs, the USB adapters, the CDC ACM devices, then every other kind by its name.
TEST(CommPortNames, EveryTtyWithADeviceIsDetectedInSeriesSortedByNumber) {
    const auto dir = MakeTempDir();
    struct Tty {
        const char* pszName;
        bool bDevice;
        const char* pszType;  // sysfs' type of a UART driver's port, empty where there is none
        bool bNode;
    };
    const Tty ttys[] = {
        {"ttyS0", true, "4", true},    {"ttyS1", true, "0", true},     {"ttyS10", true, "4", true},
        {"ttyUSB10", true, "", true},  {"ttyUSB2", true, "", true},    {"ttyUSB3", true, "", false},
        {"ttyACM0", true, "", true},   {"rfcomm0", true, "", true},    {"rfcomm1", false, "", true},
        {"ttyAMA0", true, "32", true}, {"ttyXRUSB0", true, "", true},  {"ttymxc0", true, "62", true},
        {"ttyGS0", false, "", true},   {"ttyTHS0", true, "119", true}, {"ttySC0", true, "122", true},
        {"tty0", false, "", true},     {"tty12", false, "", true},     {"console", false, "", true},
        {"ptmx", false, "", true},     {"ttyprintk", false, "", true}, {"ttyS2", false, "0", true},
    };
    std::filesystem::create_directories(dir / "devices/parent");
    for (const Tty& tty : ttys) {
        std::filesystem::create_directories(dir / "sys" / tty.pszName);
        if (tty.bDevice)
            std::filesystem::create_symlink(dir / "devices/parent", dir / "sys" / tty.pszName / "device");
        if (*tty.pszType)
            WriteFile(dir / "sys" / tty.pszName / "type", std::string(tty.pszType) + "\n");
        if (tty.bNode)
            WriteFile(dir / "dev" / tty.pszName, "");
    }
    // A kernel name with a '!' has its node in a folder, as its uevent says.
    std::filesystem::create_directories(dir / "sys/ttyX!0");
    std::filesystem::create_symlink(dir / "devices/parent", dir / "sys/ttyX!0/device");
    WriteFile(dir / "sys/ttyX!0/uevent", "MAJOR=240\nMINOR=0\nDEVNAME=ttyX/0\n");
    WriteFile(dir / "dev/ttyX/0", "");
    const auto p = (dir / "dev").string() + "/";
    EXPECT_EQ(
        DetectedSerialDevices((dir / "dev").string(), (dir / "sys").string()),
        (std::vector<std::string>{p + "ttyS0", p + "ttyS10", p + "ttyUSB2", p + "ttyUSB10", p + "ttyACM0",
                                  p + "rfcomm0", p + "rfcomm1", p + "ttyAMA0", p + "ttyGS0", p + "ttySC0",
                                  p + "ttyTHS0", p + "ttyX/0", p + "ttyXRUSB0", p + "ttymxc0"}));
    std::filesystem::remove_all(dir);
}

TEST(CommPortNames, AssignedNumbersComeFirstAndTheRestGoToTheDetectedDevicesInOrder) {
    CScopedHive hive;
    {
        CRegistry ports(kSkarnPortsKey);
        ports.WriteString("COM2", "/dev/ttyUSB0");
        ports.WriteString("COM12", "/dev/serial/by-id/usb-Reader");
    }
    const std::vector<std::string> detected = {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"};
    struct Case {
        const char* pszName;
        const char* pszDevice;
    };
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM2", "/dev/ttyUSB0"},
        {"COM3", "/dev/ttyUSB1"},  // 2 is assigned, and ttyUSB0 is taken by it
        {"COM4", "/dev/ttyACM0"},
        {"COM5", ""},
        {"\\\\.\\COM12", "/dev/serial/by-id/usb-Reader"},
        {"com3", "/dev/ttyUSB1"},
        {"COM0", ""},
        {"LPT1", ""},
        {"COM", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveCommPortName(c.pszName, detected), c.pszDevice) << c.pszName;
}

}  // namespace
