#pragma once
// What the display benchmark runs around the program: child processes with their processor time and
// memory read from /proc, and a desktop of its own (Xvfb, openbox as the window manager, trayer as
// the notification area) whose windows it finds, focuses and iconifies as a user's tools would.

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// A child process, ended (SIGTERM, then SIGKILL) when the object goes.
class CChild {
public:
    struct Io {
        std::string strStdin;   // a file to read from; empty: /dev/null
        std::string strStdout;  // a file to write to; empty: /dev/null
        int stdinFd = -1;       // or these ends of pipes (the child's end; closed in the parent)
        int stdoutFd = -1;
    };
    CChild(const std::vector<std::string>& args, const Io& io);
    ~CChild();
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Running();
    // Sends the signal and waits for the end; SIGKILL after the time is up. True if it ended by itself.
    bool End(int nSignal = SIGTERM, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    pid_t m_pid = -1;
    bool m_bEnded = false;
};

// Processor time of a process, all its threads, living and ended, in seconds (user and system).
double ProcessCpuSeconds(pid_t pid);
// The same to the nanosecond, from the scheduler, for the threads alive now.
double ThreadsCpuSeconds(pid_t pid);
// One thread of a process (the window's thread of a Qt program is the one whose id is the process's):
// its processor time in seconds, from the scheduler, and how often it went to sleep and woke again.
double ThreadCpuSeconds(pid_t pid, pid_t tid);
long ThreadWakes(pid_t pid, pid_t tid);
// Resident memory in KiB.
long ResidentKiB(pid_t pid);
// The machine's load average over the last minute.
double LoadAverage();

// An X server with a window manager and a notification area, for the life of the object. Sets DISPLAY.
class CDesktop {
public:
    CDesktop();
    ~CDesktop();
    bool Ready() const { return m_bReady; }
    const std::string& Display() const { return m_strDisplay; }
    pid_t ServerPid() const { return m_serverPid; }

private:
    pid_t m_serverPid = -1;
    std::string m_strDisplay;
    std::optional<CChild> m_wm, m_tray;
    bool m_bReady = false;
};

struct ScreenWindow {
    uint32_t id = 0;
    bool bViewable = false;
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
};
// The client window whose title (WM_NAME) is the given one, or begins with it and " - " (the main
// window names its connection there).
std::optional<ScreenWindow> WindowTitled(const std::string& strTitle);
// Asks the window manager to iconify a client window, as the title bar's button does.
void Iconify(uint32_t window);
// Gives a window the keyboard focus.
void Focus(uint32_t window);
// The X server's word that a window's pixels changed (the DAMAGE extension): the first drawing into the
// window after each Clear, at the moment its event arrives, for the life of the object.
class CDamageWatch {
public:
    explicit CDamageWatch(uint32_t window);
    ~CDamageWatch();
    CDamageWatch(const CDamageWatch&) = delete;
    CDamageWatch& operator=(const CDamageWatch&) = delete;
    bool Ok() const { return m_damage != 0; }
    // Forgets what was drawn so far: the next drawing is told again.
    void Clear();
    // When the window was next drawn into, at the latest after the timeout; nothing if it was not.
    std::optional<std::chrono::steady_clock::time_point> Next(std::chrono::milliseconds timeout);

private:
    struct Connection;
    std::unique_ptr<Connection> m_pConn;
    uint32_t m_damage = 0;
    uint8_t m_nFirstEvent = 0;
};

// Runs the check every few milliseconds until it holds or the time is up.
template <typename F>
bool WaitFor(F check, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The code points of a UTF-8 text, a line feed taken as a carriage return (see WrongCharacters).
std::u32string CodePoints(const std::string& strUtf8);
// How many characters of a typed text were typed wrong, left out or added against the text asked for
// (the edit distance of their code points). A line end counts as right whether it arrived as CR or LF:
// a program typing Enter may reach a terminal as either.
size_t WrongCharacters(const std::string& strExpected, const std::string& strGot);

}  // namespace bench
