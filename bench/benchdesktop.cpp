/*
 * Starts and ends child processes, samples their cost from /proc, runs a private X desktop, and
 * scores typed text. CDesktop starts the X server first and puts its name in DISPLAY, because the
 * window manager and tray, started after it as CChild objects, find the server through the
 * inherited environment. The /proc readers return running totals or momentary values and give 0
 * when the process or thread cannot be read, so a caller takes two samples and subtracts.
 * CDamageWatch holds an X connection of its own and works in a cycle: Clear arms it, Next waits
 * for the drawing that follows.
 */
#include "bench/benchdesktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/xscreen.h"

extern char** environ;

namespace bench {

namespace {

std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string strLine;
    std::getline(file, strLine);
    std::vector<std::string> fields;
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // split starts after the last one. From "42 (a) b) S 1" this leaves "S" and "1".
    const size_t nEnd = strLine.rfind(')');
    if (nEnd == std::string::npos)
        return fields;
    std::istringstream rest(strLine.substr(nEnd + 2));
    for (std::string str; rest >> str;)
        fields.push_back(str);
    return fields;  // fields[0] is the state, the third field of the line
}

}  // namespace

// A failed start leaves m_pid at -1, which Running reports as not running and End as already
// ended. The pipe ends in io belong to this constructor: they are closed in either case, so the
// caller must not use them afterwards.
CChild::CChild(const std::vector<std::string>& args, const Io& io) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (io.stdinFd >= 0) {
        // The copy made by dup2 does not inherit close-on-exec, so a pipe end opened with
        // O_CLOEXEC still reaches the child as its standard input.
        posix_spawn_file_actions_adddup2(&actions, io.stdinFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, io.strStdin.empty() ? "/dev/null" : io.strStdin.c_str(),
                                         O_RDONLY | O_NOCTTY, 0);
    }
    if (io.stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, io.stdoutFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1,
                                         io.strStdout.empty() ? "/dev/null" : io.strStdout.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent kept a copy of the child's writing end, a read from that pipe would not see
    // end of file when the child exits.
    if (io.stdinFd >= 0)
        ::close(io.stdinFd);
    if (io.stdoutFd >= 0)
        ::close(io.stdoutFd);
}

CChild::~CChild() {
    End(SIGTERM, std::chrono::seconds(5));
}

// Also reaps the child once it has ended. After that its id may go to another process, so m_bEnded
// keeps later calls from waiting for or signalling that id.
bool CChild::Running() {
    if (m_pid <= 0 || m_bEnded)
        return false;
    if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
        m_bEnded = true;
    return !m_bEnded;
}

bool CChild::End(int nSignal, std::chrono::milliseconds timeout) {
    if (!Running())
        return true;
    ::kill(m_pid, nSignal);
    if (WaitFor([&] { return !Running(); }, timeout))
        return true;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_bEnded = true;
    return false;
}

double ProcessCpuSeconds(pid_t pid) {
    const std::vector<std::string> fields = StatFields(pid);
    // Field n of the line is fields[n - 3], so the 14th and 15th are at 11 and 12 and at least 13
    // entries are needed.
    if (fields.size() < 13)
        return 0;
    // utime and stime, the 14th and 15th fields of the line.
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double ThreadCpuSeconds(pid_t pid, pid_t tid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    double dNanoseconds = 0;
    // The first number in schedstat is the time spent running, in nanoseconds.
    return file >> dNanoseconds ? dNanoseconds / 1e9 : 0;
}

long ThreadWakes(pid_t pid, pid_t tid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    for (std::string strLine; std::getline(file, strLine);) {
        // Matching at position 0 passes over the "nonvoluntary_ctxt_switches:" line, which
        // contains the same text further in.
        if (strLine.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atol(strLine.c_str() + std::strlen("voluntary_ctxt_switches:"));
    }
    return 0;
}

double ThreadsCpuSeconds(pid_t pid) {
    const std::string strTasks = "/proc/" + std::to_string(pid) + "/task";
    double dSeconds = 0;
    if (DIR* pDir = ::opendir(strTasks.c_str())) {
        while (dirent* pEntry = ::readdir(pDir)) {
            if (pEntry->d_name[0] == '.')
                continue;
            std::ifstream file(strTasks + "/" + pEntry->d_name + "/schedstat");
            double dNanoseconds = 0;
            // A thread may end between the listing and this read; it then adds nothing to the sum.
            if (file >> dNanoseconds)
                dSeconds += dNanoseconds / 1e9;
        }
        ::closedir(pDir);
    }
    return dSeconds;
}

long ResidentKiB(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string strLine; std::getline(file, strLine);) {
        if (strLine.rfind("VmRSS:", 0) == 0)
            return std::atol(strLine.c_str() + 6);
    }
    return 0;
}

double LoadAverage() {
    std::ifstream file("/proc/loadavg");
    double dLoad = 0;
    file >> dLoad;
    return dLoad;
}

CDesktop::CDesktop() {
    m_strDisplay = xscreen::StartXServer(m_serverPid);
    if (m_strDisplay.empty())
        return;
    ::setenv("DISPLAY", m_strDisplay.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    m_wm.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, CChild::Io{});
    m_tray.emplace(std::vector<std::string>{"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                            "pixel", "--width", "100", "--height", "24"},
                   CChild::Io{});
    // A started process is not yet a serving one. The desktop counts as ready once the window
    // manager has published its check window, a single 4-byte id, and the tray owns its selection;
    // if the wait runs out, m_bReady stays false.
    m_bReady = WaitFor([] {
        const xscreen::CXConnection conn;
        return conn.Ok() && conn.Property(conn.Root(), conn.Atom("_NET_SUPPORTING_WM_CHECK")).size() == 4 &&
               conn.SelectionOwned("_NET_SYSTEM_TRAY_S0");
    });
}

// The clients go before the server they are connected to, so they end by their own SIGTERM and not
// by losing the display.
CDesktop::~CDesktop() {
    m_tray.reset();
    m_wm.reset();
    if (m_serverPid > 0) {
        ::kill(m_serverPid, SIGTERM);
        ::waitpid(m_serverPid, nullptr, 0);
    }
}

std::optional<ScreenWindow> WindowTitled(const std::string& strTitle) {
    for (const xscreen::Window& w : xscreen::Windows()) {
        // "Skarn" matches "Skarn" and "Skarn - COM1", but not "Skarned".
        if (w.strName == strTitle || w.strName.starts_with(strTitle + " - "))
            return ScreenWindow{w.id, w.bViewable, w.x, w.y, w.width, w.height};
    }
    return std::nullopt;
}

void Iconify(uint32_t window) {
    xscreen::Iconify(window);
}

void Focus(uint32_t window) {
    xscreen::Focus(window);
}

struct CDamageWatch::Connection {
    xscreen::CXConnection conn;
};

CDamageWatch::CDamageWatch(uint32_t window) : m_pConn(std::make_unique<Connection>()) {
    xcb_connection_t* pConn = m_pConn->conn.get();
    const xcb_query_extension_reply_t* pExtension = xcb_get_extension_data(pConn, &xcb_damage_id);
    if (!m_pConn->conn.Ok() || !pExtension || !pExtension->present)
        return;
    // The server assigns extension event numbers at run time, so Next has to add this base to
    // recognize a damage event.
    m_nFirstEvent = pExtension->first_event;
    std::free(xcb_damage_query_version_reply(pConn, xcb_damage_query_version(pConn, 1, 1), nullptr));
    m_damage = xcb_generate_id(pConn);
    // One event when the damaged region stops being empty; Clear empties it again.
    xcb_damage_create(pConn, m_damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    m_pConn->conn.Sync();
}

CDamageWatch::~CDamageWatch() {
    if (m_damage)
        xcb_damage_destroy(m_pConn->conn.get(), m_damage);
}

void CDamageWatch::Clear() {
    xcb_connection_t* pConn = m_pConn->conn.get();
    // Emptying the region rearms the report: at the NON_EMPTY level the server sends nothing more
    // while the region still holds earlier damage. Events already queued are then dropped, so that
    // Next does not return for an old drawing.
    xcb_damage_subtract(pConn, m_damage, XCB_NONE, XCB_NONE);
    m_pConn->conn.Sync();
    while (xcb_generic_event_t* pEvent = xcb_poll_for_event(pConn))
        std::free(pEvent);
}

std::optional<std::chrono::steady_clock::time_point> CDamageWatch::Next(std::chrono::milliseconds timeout) {
    xcb_connection_t* pConn = m_pConn->conn.get();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The queue is emptied before the socket is polled, because xcb may already have read an
        // event into memory, and poll would not wake for that one. It also means a zero timeout
        // still finds a queued event.
        while (xcb_generic_event_t* pEvent = xcb_poll_for_event(pConn)) {
            // The top bit marks events sent by another client and is masked off before the
            // comparison.
            const bool bDamage = (pEvent->response_type & 0x7F) == m_nFirstEvent + XCB_DAMAGE_NOTIFY;
            std::free(pEvent);
            if (bDamage)
                return std::chrono::steady_clock::now();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        // The time left was cut to whole milliseconds, so one is added: with 2.7 ms left, poll
        // waits up to 3 and does not wake just short of the deadline.
        pollfd pfd{xcb_get_file_descriptor(pConn), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(left.count()) + 1);
    }
}

std::u32string CodePoints(const std::string& strUtf8) {
    std::u32string str;
    for (size_t i = 0; i < strUtf8.size();) {
        const auto c = static_cast<unsigned char>(strUtf8[i]);
        const int nLength = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The lead byte keeps its payload bits and each following byte adds six. For E2 82 AC the
        // length is 3 and the mask 0x0F, giving 0x2, then 0x82, then 0x20AC, the euro sign. A
        // sequence cut off by the end of the text yields the bits read so far.
        char32_t cp = nLength == 1 ? c : c & (0x3F >> (nLength - 1));
        for (int k = 1; k < nLength && i + k < strUtf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(strUtf8[i + k]) & 0x3F);
        str += cp == U'\n' ? U'\r' : cp;
        i += static_cast<size_t>(nLength);
    }
    return str;
}

size_t WrongCharacters(const std::string& strExpected, const std::string& strGot) {
    const std::u32string a = CodePoints(strExpected), b = CodePoints(strGot);
    // One row of the edit distance table is enough: row[j] is the distance from the part of a
    // handled so far to the first j characters of b. It starts as 0, 1, 2 and so on, the cost of
    // adding j characters to nothing.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1, which the loop has already overwritten in row.
        // For "ab" against "b" the row goes from 0 1 to 1 1 to 2 1, so the result is 1: one
        // character left out.
        size_t nDiagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t nAbove = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, nDiagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            nDiagonal = nAbove;
        }
    }
    return row[b.size()];
}

}  // namespace bench
