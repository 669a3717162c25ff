// What typing characters the layout lacks costs the rest of the desktop. On an X server of its own
// (Xvfb, us layout) with a window manager (openbox, and xfwm4 in a D-Bus session of its own, as its
// settings need one, where it is installed), 100 records of
// 20 characters, 4 of each outside the layout (400 in all), are typed into an xterm, each with Enter:
// once by Skarn's delivery code (CRecordDelivery with its 10 ms after each key, on the XTEST
// keyboard), once by `xdotool type --delay 10` given the same records with a line feed after each.
// For each: the window manager's processor time while the keys arrive and in the 5 s after them, the
// time a new window takes to be mapped before and after the typing, and the characters wrong (edit
// distance; a line end counts as right whether the Enter arrived as CR or LF). Prints a table;
// asserts nothing.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchdesktop.h"
#include "engine/receptionsettings.h"
#include "engine/recorddelivery.h"
#include "platform/keyboard.h"
#include "tests/xscreen.h"

namespace {

using namespace std::literals;
using namespace bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100;
constexpr auto kAfter = 5s;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Windows-1252 bytes as UTF-8.
std::string Utf8(const std::string& str) {
    std::string strOut;
    for (char c : str) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x80) {
            strOut += "\xe2\x82\xac";
        } else if (b >= 0x80) {
            strOut += static_cast<char>(0xC0 | (b >> 6));
            strOut += static_cast<char>(0x80 | (b & 0x3F));
        } else {
            strOut += c;
        }
    }
    return strOut;
}

// 20 characters: 16 letters, digits and dashes, and 4 of é ü ß ñ € ç å ö æ ø, none on the us layout.
std::vector<std::string> Records() {
    const char kMissing[] = "\xe9\xfc\xdf\xf1\x80\xe7\xe5\xf6\xe6\xf8";
    std::vector<std::string> records;
    for (int i = 0; i < kRecords; ++i) {
        char szAscii[32];
        std::snprintf(szAscii, sizeof szAscii, "T%05d-Lot%03d-AB", i * 37 % 100000, i % 1000);
        std::string str(szAscii, 16);
        for (int k = 0; k < 4; ++k)
            str.insert(static_cast<size_t>(2 + 5 * k), 1, kMissing[(i + 3 * k) % 10]);
        records.push_back(str);
    }
    return records;
}

// Milliseconds from starting an xterm to its window being mapped (viewable), -1 after 30 s.
double MapTime(const char* pszTitle) {
    const auto start = Clock::now();
    CChild xterm({"xterm", "-T", pszTitle, "-e", "sleep", "60"}, CChild::Io{});
    if (!WaitFor(
            [&] {
                const auto window = WindowTitled(pszTitle);
                return window && window->bViewable;
            },
            30s))
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Result {
    double dTyping = 0;     // seconds from the start to the last key's arrival
    double dDuring = 0;     // the window manager's processor seconds meanwhile
    double dAfter = 0;      // ... and in the kAfter after it
    double dMapBefore = 0;  // ms
    double dMapAfter = 0;
    size_t nWrong = 0;
    size_t nKeys = 0;
};

// Runs the typist (which returns once it has sent everything) into a focused xterm and watches.
template <typename F>
Result Measure(pid_t wm, const fs::path& dir, const std::string& strName, const std::string& strExpected,
               F fnType) {
    Result result;
    result.dMapBefore = MapTime(("before-" + strName).c_str());
    const fs::path out = dir / ("typed-" + strName + ".txt");
    const fs::path idFile = dir / ("window-" + strName);
    CChild target({"env", "LC_ALL=C.UTF-8", "xterm", "-u8", "-T", "target-" + strName, "-e", "sh", "-c",
                   "echo $WINDOWID > " + idFile.string() + "; stty raw -echo; exec cat > " + out.string()},
                  CChild::Io{});
    unsigned long window = 0;
    WaitFor([&] { return (window = std::strtoul(ReadFile(idFile).c_str(), nullptr, 10)) != 0; });
    std::this_thread::sleep_for(500ms);
    Focus(static_cast<uint32_t>(window));
    std::this_thread::sleep_for(500ms);
    const size_t nExpected = strExpected.size();
    const double dCpu0 = ProcessCpuSeconds(wm);
    const auto start = Clock::now();
    fnType();
    WaitFor([&] { return fs::file_size(out) >= nExpected; }, 60s);
    // The last key has arrived when the file stops growing.
    for (auto size = fs::file_size(out);;) {
        std::this_thread::sleep_for(200ms);
        if (fs::file_size(out) == size)
            break;
        size = fs::file_size(out);
    }
    result.dTyping = std::chrono::duration<double>(Clock::now() - start).count();
    const double dCpu1 = ProcessCpuSeconds(wm);
    std::this_thread::sleep_for(kAfter);
    const double dCpu2 = ProcessCpuSeconds(wm);
    result.dDuring = dCpu1 - dCpu0;
    result.dAfter = dCpu2 - dCpu1;
    result.dMapAfter = MapTime(("after-" + strName).c_str());
    result.nWrong = WrongCharacters(strExpected, ReadFile(out));
    result.nKeys = CodePoints(strExpected).size();
    return result;
}

void Print(const char* pszWm, const char* pszTypist, const Result& r) {
    std::printf("%-8s %-28s %8.1f s %8.2f s %6.1f %% %8.2f s %9.0f ms %9.0f ms %5zu of %zu\n", pszWm,
                pszTypist, r.dTyping, r.dDuring, r.dTyping > 0 ? 100 * r.dDuring / r.dTyping : 0.0, r.dAfter,
                r.dMapBefore, r.dMapAfter, r.nWrong, r.nKeys);
}

// The process of that name among pid and its descendants (a manager started inside a D-Bus session).
pid_t FindProcess(pid_t pid, const std::string& strName) {
    std::string strComm = ReadFile("/proc/" + std::to_string(pid) + "/comm");
    if (strComm.substr(0, strComm.find('\n')) == strName)
        return pid;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; children >> child;) {
        if (const pid_t found = FindProcess(child, strName); found > 0)
            return found;
    }
    return -1;
}

void RunUnder(const char* pszWm, const std::vector<std::string>& wmArgs, const fs::path& dir) {
    pid_t server = -1;
    const std::string strDisplay = xscreen::StartXServer(server);
    if (strDisplay.empty()) {
        std::printf("%-8s the X server did not start\n", pszWm);
        return;
    }
    ::setenv("DISPLAY", strDisplay.c_str(), 1);
    if (std::system("setxkbmap -layout us") != 0)
        std::printf("setxkbmap failed: the server's own layout is used\n");
    {
        CChild wm(wmArgs, CChild::Io{});
        const bool bUp = WaitFor(
            [] {
                const xscreen::CXConnection conn;
                return conn.Ok() &&
                       conn.Property(conn.Root(), conn.Atom("_NET_SUPPORTING_WM_CHECK")).size() == 4;
            },
            20s);
        if (!bUp) {
            std::printf("%-8s did not come up\n", pszWm);
        } else {
            std::this_thread::sleep_for(2s);
            const pid_t manager = FindProcess(wm.Pid(), pszWm);
            const std::vector<std::string> records = Records();
            std::string strExpected, strXdotool;
            for (const std::string& record : records) {
                strExpected += Utf8(record) + "\r";
                strXdotool += Utf8(record) + "\n";
            }
            Print(pszWm, "Skarn (10 ms after each key)", Measure(manager, dir, "skarn", strExpected, [&] {
                      auto pKeyboard = CKeyboard::Open();
                      if (!pKeyboard)
                          return;
                      CReceptionSettings settings;
                      settings.strForwardChar = "\r";
                      for (const std::string& record : records)
                          CRecordDelivery(settings, nullptr, pKeyboard.get(), nullptr).Deliver(record);
                  }));
            Print(pszWm, "xdotool type --delay 10", Measure(manager, dir, "xdotool", strExpected, [&] {
                      CChild xdotool({"xdotool", "type", "--delay", "10", "--", strXdotool}, CChild::Io{});
                      WaitFor([&] { return !xdotool.Running(); }, 120s);
                  }));
        }
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}

bool HaveProgram(const char* pszName) {
    return std::system(("command -v " + std::string(pszName) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char szDir[] = "/tmp/skarn-keymap-bench-XXXXXX";
    if (!::mkdtemp(szDir))
        return 1;
    const fs::path dir = szDir;
    ::unsetenv("WAYLAND_DISPLAY");
    std::printf(
        "Typing %d records of 20 characters, 4 of each outside the us layout, each with Enter, into an xterm "
        "on Xvfb. Load average before: %.2f on %ld cores.\n",
        kRecords, LoadAverage(), ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-8s %-28s %10s %10s %8s %10s %12s %12s %s\n", "manager", "typed by", "typing", "manager",
                "of it", "after 5 s", "map before", "map after", "wrong");
    RunUnder("openbox", {"openbox", "--sm-disable"}, dir);
    if (HaveProgram("xfwm4"))
        RunUnder("xfwm4", {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"},
                 dir);
    else
        std::printf("xfwm4    not installed\n");
    std::printf("Load average after: %.2f\n", LoadAverage());
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
