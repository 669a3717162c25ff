// The program itself at full line rate, next to `cat` reading the same feed: a reader simulator on a
// pseudo-terminal sends 20-character records at the pace of a 256000-baud line (1,219 a second), and
// the processor time of the whole Skarn process in each output configuration is set beside that of
// `cat` copying the port into a file, measured in the same run, repetition after repetition, on a
// desktop of the benchmark's own (Xvfb, openbox, trayer). Two feeds: each record in one write once the
// line has carried it (a reader that sends whole records, as USB CDC scanners do), and the bytes as the
// line carries them (about 2.5 writes a record). Each Skarn run has a twin: `cat` reading a
// second feed like it at the same time ("x twin"; the machine's load changes from one run to the
// next, and both see the same); "x cat" sets it beside the `cat` run of its own. Beside them the X
// server's share, and the share and wakes of Skarn's window thread alone. Then the resident memory after
// 100,000 and 500,000 records, the time from a record's terminator to its delivery (the log write) and on
// to the window's drawing (the X server's DAMAGE events), the processor time while idle, and the typing
// speed and wrong characters next to `xdotool type` on the same records. Prints its tables; asserts
// nothing.
//
//   skarn_display_bench [--seconds N] [--repetitions N] [--latency-records N] [--skip-typing]
//                       [--skarn PATH] [--only TEXT] [--feed records|bytes]
//
// --only measures, beside `cat`, only the configurations whose name contains TEXT, and nothing after
// the table: for comparing builds and for attaching a profiler to the program while it runs.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchdesktop.h"
#include "resources/resourcedata.h"
#include "resources/resourceids.h"
#include "settings/regskarn.h"

namespace {

using namespace std::literals;
using namespace bench;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kBaud = 256000;
constexpr int kRecordBytes = 21;  // 20 characters and the terminator
constexpr auto kStartDelay = 4000ms;

fs::path g_dir;          // the benchmark's own folder: settings hive, logs, captured output
pid_t g_serverPid = -1;  // the X server
std::string g_strSkarn = SKARN_EXECUTABLE;  // another build can be measured with --skarn PATH
std::string g_strOnly;                      // --only: the configurations measured

// How the simulator writes the feed.
struct Feed {
    const char* pszName;
    const char* pszOption;  // for --feed
    bool bWhole;            // each record in one write
};
const Feed kFeeds[] = {
    {"each record in one write", "records", true},
    {"the bytes as the line carries them", "bytes", false},
};
std::string g_strFeed;  // --feed: the one feed measured

// The processor that each measured reader and its twin `cat` run on, together: both then see the same
// core, its clock and whatever else the machine runs on it.
const long g_nCore = ::sysconf(_SC_NPROCESSORS_ONLN) - 1;

std::vector<std::string> OnMeasuredCore(std::vector<std::string> args) {
    args.insert(args.begin(), {"taskset", "-c", std::to_string(g_nCore)});
    return args;
}

std::string MainTitle() {
    return GetDialogData(IDD_SKARN_DIALOG).caption.Get(Language::English);
}

long FileSize(const fs::path& path) {
    std::error_code ec;
    const auto nSize = fs::file_size(path, ec);
    return ec ? 0 : static_cast<long>(nSize);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The reader: skarn-readersim on a new pseudo-terminal. Its standard input stays open (a pipe) so that
// the line stays up after the last record; lines written to it are sent when it was given no records.
class CReader {
public:
    explicit CReader(const std::vector<std::string>& options) {
        int toSim[2], fromSim[2];
        if (::pipe2(toSim, O_CLOEXEC) != 0 || ::pipe2(fromSim, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> args{SKARN_READERSIM};
        args.insert(args.end(), options.begin(), options.end());
        m_started = Clock::now();
        m_child.emplace(args, CChild::Io{{}, {}, toSim[0], fromSim[1]});
        m_toSim = toSim[1];
        char szDevice[256] = {};
        for (size_t n = 0;
             n + 1 < sizeof szDevice && ::read(fromSim[0], szDevice + n, 1) == 1 && szDevice[n] != '\n';)
            ++n;
        ::close(fromSim[0]);
        m_strDevice.assign(szDevice, std::strcspn(szDevice, "\n"));
    }
    ~CReader() {
        if (m_toSim >= 0)
            ::close(m_toSim);
        if (m_child)
            m_child->End(SIGTERM, 2s);
    }
    const std::string& Device() const { return m_strDevice; }
    Clock::time_point Started() const { return m_started; }
    int Input() const { return m_toSim; }

private:
    std::optional<CChild> m_child;
    std::string m_strDevice;
    Clock::time_point m_started;
    int m_toSim = -1;
};

struct Outputs {
    bool bLog = false, bDisplay = false, bKeys = false;
};

// Writes the settings that the program reads at its start: auto-connect to COM1 on the device.
void WriteSettings(const std::string& strDevice, const Outputs& outputs, const fs::path& log) {
    CRegistry(kSkarnPortsKey).WriteString("COM1", strDevice);
    CRegSkarn reg;
    reg.SetPort(1);
    reg.SetBaudRate(static_cast<uint32_t>(kBaud));
    reg.SetAutoConnect(1);
    reg.SetToFile(outputs.bLog);
    reg.SetToFilename(log.string());
    reg.SetToThis(outputs.bDisplay);
    reg.SetToWindow(outputs.bKeys);
    reg.SetForwardChar('\r');
}

fs::path LockFile(const std::string& strDevice) {
    std::error_code ec;
    std::string strName = fs::canonical(strDevice, ec).string().substr(5);  // "pts/4"
    std::replace(strName.begin(), strName.end(), '/', '_');
    return "/run/lock/LCK.." + strName;
}

// The program with its window up and connected to the device, or nothing.
std::unique_ptr<CChild> StartSkarn(const std::string& strDevice, const Outputs& outputs, const fs::path& log,
                                   bool bHidden, bool bMeasured = false) {
    WriteSettings(strDevice, outputs, log);
    std::vector<std::string> args{g_strSkarn};
    auto skarn = std::make_unique<CChild>(bMeasured ? OnMeasuredCore(args) : args, CChild::Io{});
    std::optional<ScreenWindow> window;
    const bool bUp = WaitFor([&] {
        window = WindowTitled(MainTitle());
        return window && window->bViewable && fs::exists(LockFile(strDevice));
    });
    if (!bUp) {
        std::fprintf(stderr, "skarn did not come up connected to %s\n", strDevice.c_str());
        return nullptr;
    }
    if (bHidden) {
        Iconify(window->id);
        if (!WaitFor([&] { return !WindowTitled(MainTitle())->bViewable; }))
            std::fprintf(stderr, "the window did not go into the tray\n");
    }
    return skarn;
}

// An xterm whose shell copies what it receives, raw, into a file; it has the keyboard focus.
class CTargetWindow {
public:
    explicit CTargetWindow(const fs::path& out) : m_out(out) {
        const fs::path idFile = out.string() + ".window";
        fs::remove(idFile);
        m_child.emplace(
            std::vector<std::string>{
                "env", "LC_ALL=C.UTF-8", "xterm", "-u8", "-geometry", "80x10+0+0", "-e", "sh", "-c",
                "echo $WINDOWID > " + idFile.string() + "; stty raw -echo; exec cat > " + out.string()},
            CChild::Io{});
        WaitFor([&] { return (m_window = std::strtoul(ReadFile(idFile).c_str(), nullptr, 10)) != 0; });
        std::this_thread::sleep_for(300ms);  // the shell has set the terminal raw
        if (m_window)
            Focus(static_cast<uint32_t>(m_window));
    }
    bool Ready() const { return m_window != 0; }

private:
    fs::path m_out;
    std::optional<CChild> m_child;
    unsigned long m_window = 0;
};

// ---- Processor time at full line rate ------------------------------------------------------------

struct Config {
    const char* pszName;
    bool bSkarn;
    Outputs outputs;
    bool bHidden;
    bool bCountable;  // its output file tells how many records arrived
};

const Config kConfigs[] = {
    {"cat from the port into a file", false, {}, false, true},
    {"Skarn, no output", true, {}, false, false},
    {"Skarn, log only", true, {true, false, false}, false, true},
    // Typing paces it: 10 ms a key, a few records a second (its "records arrived" are those typed).
    {"Skarn, keystrokes into an xterm", true, {false, false, true}, false, false},
    {"Skarn, display only", true, {false, true, false}, false, false},
    {"Skarn, display and log", true, {true, true, false}, false, true},
    {"Skarn, display and log, window in the tray", true, {true, true, false}, true, true},
};

struct Share {
    double dProcess = -1;  // share of one core
    double dTwin = -1;     // the share of a `cat` reading a second feed like it, at the same time
    double dServer = 0;    // the X server's share meanwhile
    double dWindow = 0;    // Skarn's window thread's share
    double dWakes = 0;     // how often a second that thread went to sleep and woke again
    long nArrived = -1;    // records in the output file, where there is one, or typed into the xterm
};

// The simulator's options for a feed of so many records, starting after the delay.
std::vector<std::string> FeedOptions(const Feed& feed, long nRecords, long nDelayMs) {
    std::vector<std::string> options{
        "--generate",    std::to_string(nRecords), "--baud", std::to_string(kBaud),
        "--start-delay", std::to_string(nDelayMs), "--term", "cr"};
    if (feed.bWhole)
        options.push_back("--whole");
    return options;
}

Share MeasureShare(const Config& config, const Feed& feed, int nSeconds, int nRun) {
    const long nRecords = nSeconds * kBaud / 10 / kRecordBytes;
    CReader reader(FeedOptions(feed, nRecords, kStartDelay.count()));
    Share share;
    if (reader.Device().empty())
        return share;
    const fs::path out = g_dir / ("out" + std::to_string(nRun) + ".txt");
    fs::remove(out);
    std::unique_ptr<CChild> consumer;
    std::optional<CTargetWindow> target;
    const fs::path typed = g_dir / ("typed" + std::to_string(nRun) + ".txt");
    if (config.bSkarn) {
        consumer = StartSkarn(reader.Device(), config.outputs, out, config.bHidden, true);
        if (config.outputs.bKeys)
            target.emplace(typed);
    } else {
        consumer =
            std::make_unique<CChild>(OnMeasuredCore({"cat", reader.Device()}), CChild::Io{{}, out.string()});
    }
    if (!consumer)
        return share;
    // The twin: `cat` on a feed of its own, started with the reader's, measured over the same time on the
    // same core. `cat` has a twin too: how far apart two `cat`s come shows what the pairing leaves of the
    // machine's noise.
    const auto remaining = reader.Started() + kStartDelay - Clock::now();
    const long nDelay =
        std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count());
    CReader twinReader(FeedOptions(feed, nRecords, nDelay));
    CChild twin(OnMeasuredCore({"cat", twinReader.Device()}), CChild::Io{{}, (g_dir / "twin.txt").string()});
    // The scheduler's time of each thread, to the nanosecond: a reader takes 1 to 3 % of a core, which
    // the clock ticks of /proc/PID/stat would count in steps of 4 to 5 % of the figure. No thread of these
    // processes starts or ends while they stream.
    const auto feedStart = reader.Started() + kStartDelay;
    const auto from = feedStart + 300ms, to = feedStart + std::chrono::seconds(nSeconds) - 300ms;
    if (Clock::now() > from)
        std::fprintf(stderr, "%s: the set-up took longer than the start delay\n", config.pszName);
    std::this_thread::sleep_until(from);
    const double dCpu0 = ThreadsCpuSeconds(consumer->Pid());
    const double dTwin0 = ThreadsCpuSeconds(twin.Pid());
    const double dServer0 = ThreadsCpuSeconds(g_serverPid);
    const pid_t pid = consumer->Pid();
    const double dWindow0 = ThreadCpuSeconds(pid, pid);
    const long nWakes0 = ThreadWakes(pid, pid);
    const auto measured0 = Clock::now();
    std::this_thread::sleep_until(to);
    const double dCpu1 = ThreadsCpuSeconds(consumer->Pid());
    const double dTwin1 = ThreadsCpuSeconds(twin.Pid());
    const double dServer1 = ThreadsCpuSeconds(g_serverPid);
    const double dWindow1 = ThreadCpuSeconds(pid, pid);
    const long nWakes1 = ThreadWakes(pid, pid);
    const double dWall = std::chrono::duration<double>(Clock::now() - measured0).count();
    share.dProcess = (dCpu1 - dCpu0) / dWall;
    share.dTwin = (dTwin1 - dTwin0) / dWall;
    share.dServer = (dServer1 - dServer0) / dWall;
    if (config.bSkarn) {
        share.dWindow = (dWindow1 - dWindow0) / dWall;
        share.dWakes = static_cast<double>(nWakes1 - nWakes0) / dWall;
    }
    if (config.outputs.bKeys)
        share.nArrived = FileSize(typed) / kRecordBytes;  // 20 characters and the Enter, as CR
    if (config.bCountable) {
        WaitFor([&] { return FileSize(out) >= nRecords * kRecordBytes; }, 5s);
        share.nArrived = FileSize(out) / kRecordBytes;
    }
    consumer->End();
    return share;
}

void PrintShares(const Feed& feed, int nSeconds, int nRepetitions) {
    std::printf("Feed: %s.\n", feed.pszName);
    std::map<const Config*, std::vector<Share>> shares;
    for (int nRep = 0; nRep < nRepetitions; ++nRep) {
        for (const Config& config : kConfigs) {
            if (&config == &kConfigs[0] || std::strstr(config.pszName, g_strOnly.c_str()))
                shares[&config].push_back(MeasureShare(config, feed, nSeconds, nRep));
        }
    }
    auto median = [&](const Config& config, auto fnValue) {
        std::vector<double> values;
        for (const Share& share : shares[&config])
            values.push_back(fnValue(share));
        return Median(values);
    };
    auto ratio = [](const Share& share) { return share.dTwin > 0 ? share.dProcess / share.dTwin : 0.0; };
    const double dCat = median(kConfigs[0], [](const Share& share) { return share.dProcess; });
    std::printf("%-44s %9s %9s %7s %7s  %-17s %8s %8s %7s  %s\n", "feed read by", "of a core", "twin cat",
                "x twin", "x cat", "x twin, each", "X server", "window", "wakes/s", "records arrived");
    for (const Config& config : kConfigs) {
        if (shares[&config].empty())
            continue;
        const double dShare = median(config, [](const Share& share) { return share.dProcess; });
        std::string strEach, strArrived;
        long nLeast = -1;
        for (const Share& share : shares[&config]) {
            char sz[16];
            std::snprintf(sz, sizeof sz, "%s%.2f", strEach.empty() ? "" : " ", ratio(share));
            strEach += sz;
            if (share.nArrived >= 0 && (nLeast < 0 || share.nArrived < nLeast))
                nLeast = share.nArrived;
        }
        const long nSent = nSeconds * kBaud / 10 / kRecordBytes;
        strArrived = nLeast < 0 ? "-" : std::to_string(nLeast) + " of " + std::to_string(nSent);
        // The window thread's columns are Skarn's only.
        char szWindow[32] = "       -       -";
        if (config.bSkarn)
            std::snprintf(szWindow, sizeof szWindow, "%6.1f %% %7.0f",
                          100 * median(config, [](const Share& share) { return share.dWindow; }),
                          median(config, [](const Share& share) { return share.dWakes; }));
        std::printf("%-44s %7.1f %% %7.1f %% %7.2f %7.2f  %-17s %6.1f %% %s  %s\n", config.pszName,
                    100 * dShare, 100 * median(config, [](const Share& share) { return share.dTwin; }),
                    median(config, ratio), dCat > 0 ? dShare / dCat : 0.0, strEach.c_str(),
                    100 * median(config, [](const Share& share) { return share.dServer; }), szWindow,
                    strArrived.c_str());
    }
}

// ---- Memory and idle -----------------------------------------------------------------------------

// Waits until the process has used less than 2 ms of processor time in 200 ms (it has shown all).
void WaitUntilQuiet(pid_t pid) {
    WaitFor(
        [&] {
            const double d0 = ProcessCpuSeconds(pid);
            std::this_thread::sleep_for(200ms);
            return ProcessCpuSeconds(pid) - d0 < 0.002;
        },
        60s);
}

void PrintMemoryAndIdle() {
    CReader reader({"--term", "cr"});  // sends the lines written to its input
    const fs::path log = g_dir / "memory.txt";
    fs::remove(log);
    std::unique_ptr<CChild> skarn = StartSkarn(reader.Device(), {true, true, false}, log, false);
    if (!skarn)
        return;
    std::this_thread::sleep_for(2s);
    const double dIdle0 = ThreadsCpuSeconds(skarn->Pid());
    std::this_thread::sleep_for(10s);
    const double dIdle = ThreadsCpuSeconds(skarn->Pid()) - dIdle0;
    const long nStartKiB = ResidentKiB(skarn->Pid());
    std::printf("idle while connected, display and log on, window shown: %.3f ms of processor time in 10 s\n",
                dIdle * 1e3);

    long nSent = 0;
    std::printf("resident memory, display and log on, window shown: %ld MiB connected", nStartKiB / 1024);
    for (long nUpTo : {100000L, 500000L}) {
        std::string strLines;
        for (; nSent < nUpTo; ++nSent) {
            char szLine[32];
            std::snprintf(szLine, sizeof szLine, "E200%016ld\n", nSent);
            strLines += szLine;
        }
        for (size_t nDone = 0; nDone < strLines.size();) {
            const ssize_t n = ::write(reader.Input(), strLines.data() + nDone, strLines.size() - nDone);
            if (n <= 0)
                break;
            nDone += static_cast<size_t>(n);
        }
        WaitFor([&] { return FileSize(log) >= nUpTo * kRecordBytes; }, 120s);
        WaitUntilQuiet(skarn->Pid());
        std::printf(", %ld MiB after %ld records", ResidentKiB(skarn->Pid()) / 1024, nUpTo);
    }
    std::printf(" (%ld in the log)\n", FileSize(log) / kRecordBytes);
}

// ---- Latency ------------------------------------------------------------------------------------

struct Spread {
    std::vector<double> values;  // microseconds
    std::string Text() const {
        if (values.empty())
            return "none measured";
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        char sz[128];
        std::snprintf(sz, sizeof sz, "median %.0f us, 99th percentile %.0f us, max %.0f us (%zu measured)",
                      sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], sorted.back(),
                      sorted.size());
        return sz;
    }
};

// Writes all of the text to the pseudo-terminal's master side.
bool WriteAll(int fd, const std::string& str) {
    for (size_t nDone = 0; nDone < str.size();) {
        const ssize_t n = ::write(fd, str.data() + nDone, str.size() - nDone);
        if (n <= 0)
            return false;
        nDone += static_cast<size_t>(n);
    }
    return true;
}

std::string LatencyRecord(int n) {
    char szRecord[32];
    std::snprintf(szRecord, sizeof szRecord, "E200%016d\r", n);
    return szRecord;
}

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Records one at a time, 60 ms apart, on a pseudo-terminal of the benchmark's own: the time from writing
// the terminator to the log write (the first output a record goes to), seen through inotify; with the
// display on, also to the first drawing into the window after it, as the X server tells it (DAMAGE). Then,
// with the display on, streams of records at the line's pace: from the log write of a stream's last
// record to the last drawing into the window (the frame that shows it).
void PrintLatency(const Outputs& outputs, int nRecords) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return;
    const std::string strDevice = ::ptsname(master);
    const fs::path log = g_dir / "latency.txt";
    fs::remove(log);
    std::unique_ptr<CChild> skarn = StartSkarn(strDevice, outputs, log, false);
    const int notify = ::inotify_init1(IN_CLOEXEC);
    if (!skarn || !WaitFor([&] { return fs::exists(log); }) ||
        ::inotify_add_watch(notify, log.c_str(), IN_MODIFY) < 0) {
        ::close(master);
        return;
    }
    std::optional<CDamageWatch> damage;
    if (outputs.bDisplay) {
        damage.emplace(WindowTitled(MainTitle())->id);
        if (!damage->Ok()) {
            std::printf("the X server has no DAMAGE extension: the screen latency is not measured\n");
            damage.reset();
        }
    }
    std::this_thread::sleep_for(1s);
    // Waits for the next log write; when it was seen.
    auto logWritten = [&]() -> std::optional<Clock::time_point> {
        pollfd pfd{notify, POLLIN, 0};
        if (::poll(&pfd, 1, 2000) != 1)
            return std::nullopt;
        const auto logged = Clock::now();
        char buffer[4096];
        (void)!::read(notify, buffer, sizeof buffer);
        return logged;
    };
    Spread toLog, toScreen;
    int nSent = 0;
    for (int i = 0; i < nRecords; ++i) {
        if (damage)
            damage->Clear();
        const auto sent = Clock::now();
        if (!WriteAll(master, LatencyRecord(nSent++)))
            break;
        const auto logged = logWritten();
        if (!logged)
            break;
        toLog.values.push_back(Microseconds(*logged - sent));
        if (damage) {
            if (const auto drawn = damage->Next(2s))
                toScreen.values.push_back(Microseconds(*drawn - *logged));
        }
        std::this_thread::sleep_for(60ms);
    }
    // The first record of a stream is drawn at once and the frames follow every 40 ms, so a stream's
    // length sets where in a frame its last record falls: 200 to 249 records, 0.82 ms apart, spread the
    // streams' ends over more than a frame.
    Spread afterStream;
    constexpr int kStreams = 20;
    for (int nStream = 0; damage && nStream < kStreams; ++nStream) {
        const long nBefore = FileSize(log);
        const int nLength = 200 + nStream * 50 / kStreams;
        for (int i = 0; i < nLength; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(kRecordBytes * 10'000'000L / kBaud));
            WriteAll(master, LatencyRecord(nSent++));
        }
        // The last record's log write, then the drawings until the window has been still for half a second.
        while (FileSize(log) < nBefore + nLength * kRecordBytes && logWritten()) {
        }
        const auto logged = Clock::now();
        damage->Clear();
        std::optional<Clock::time_point> last;
        while (const auto drawn = damage->Next(500ms)) {
            last = drawn;
            damage->Clear();
        }
        if (last)
            afterStream.values.push_back(Microseconds(*last - logged));
    }
    skarn->End();
    ::close(notify);
    ::close(master);
    std::printf("terminator to delivery (the log write), records 60 ms apart, %s: %s\n",
                outputs.bDisplay ? "display and log, window shown" : "log only", toLog.Text().c_str());
    if (damage) {
        std::printf("delivery to the first drawing into the window after it, single records: %s\n",
                    toScreen.Text().c_str());
        std::printf(
            "a stream's last delivery to the window's last drawing, 200 to 249 records at the line's pace: "
            "%s\n",
            afterStream.Text().c_str());
    }
}

// ---- Typing ---------------------------------------------------------------------------------------

struct Typed {
    double dKeysPerSecond = 0;
    size_t nWrong = 0;
};

// Watches the file until it has stopped growing for a second: keys a second from its first byte to
// its last, and the characters that differ from those expected.
Typed WatchTyping(const fs::path& out, const std::string& strExpected, size_t nKeys) {
    Typed typed;
    if (!WaitFor([&] { return FileSize(out) > 0; }, 20s))
        return typed;
    const auto first = Clock::now();
    auto last = first;
    long nSize = FileSize(out);
    while (Clock::now() - last < 1s) {
        std::this_thread::sleep_for(1ms);
        if (const long n = FileSize(out); n != nSize) {
            nSize = n;
            last = Clock::now();
        }
    }
    typed.dKeysPerSecond = (nKeys - 1) / std::chrono::duration<double>(last - first).count();
    typed.nWrong = WrongCharacters(strExpected, ReadFile(out));
    return typed;
}

void PrintTyping() {
    // 100 characters, 10 of them outside the us layout, in five records of 20.
    const char* kRecords[] = {
        "Gate7-\xe9"
        "A1-\xfc-20391-xy",
        "Bin-12/\xdf-K4-\xf1-e33-99",
        "Tag:\x80-9981-\xe7"
        "ab-Q7-xy",
        "Lot-\xf6-22a-\xe5"
        "CD-zz8-12",
        "Box\xf8-1-\xe6-mnop-4455-6"};
    std::vector<std::string> records, options{"--term", "cr", "--start-delay", "6000"};
    std::string strExpected, strXdotool;
    for (const char* pszRecord : kRecords) {
        records.push_back(pszRecord);
        options.push_back(pszRecord);
        std::string strUtf8;
        for (const char* p = pszRecord; *p; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == 0x80) {
                strUtf8 += "\xe2\x82\xac";  // the euro sign of Windows-1252
            } else if (c >= 0x80) {
                strUtf8 += static_cast<char>(0xC0 | (c >> 6));
                strUtf8 += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                strUtf8 += static_cast<char>(c);
            }
        }
        strExpected += strUtf8 + "\r";
        strXdotool += strUtf8 + "\n";
    }
    size_t nCharacters = 0;
    for (const std::string& str : records)
        nCharacters += str.size();
    const size_t nKeys = nCharacters + records.size();  // and an Enter after each record

    Typed skarnTyped, xdotoolTyped;
    {
        CReader reader(options);
        std::unique_ptr<CChild> skarn = StartSkarn(reader.Device(), {false, false, true}, {}, false);
        const fs::path out = g_dir / "typed-skarn.txt";
        CTargetWindow target(out);
        if (skarn && target.Ready())
            skarnTyped = WatchTyping(out, strExpected, nKeys);
    }
    {
        const fs::path out = g_dir / "typed-xdotool.txt";
        CTargetWindow target(out);
        if (target.Ready()) {
            CChild xdotool({"xdotool", "type", "--delay", "10", "--", strXdotool}, CChild::Io{});
            xdotoolTyped = WatchTyping(out, strExpected, nKeys);
        }
    }
    std::printf(
        "typing %zu characters (10 outside the us layout) in %zu records, each with Enter, into an xterm:\n"
        "  Skarn (10 ms after each key)   %5.0f keys/s, %zu of %zu characters wrong\n"
        "  xdotool type --delay 10        %5.0f keys/s, %zu of %zu characters wrong\n",
        nCharacters, records.size(), skarnTyped.dKeysPerSecond, skarnTyped.nWrong,
        nCharacters + records.size(), xdotoolTyped.dKeysPerSecond, xdotoolTyped.nWrong,
        nCharacters + records.size());
}

}  // namespace

int main(int argc, char** argv) {
    int nSeconds = 12, nRepetitions = 3, nLatencyRecords = 300;
    bool bTyping = true;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        const char* pszValue = i + 1 < argc ? argv[i + 1] : "0";
        if (strArg == "--seconds") {
            nSeconds = std::atoi(pszValue);
            ++i;
        } else if (strArg == "--repetitions") {
            nRepetitions = std::atoi(pszValue);
            ++i;
        } else if (strArg == "--latency-records") {
            nLatencyRecords = std::atoi(pszValue);
            ++i;
        } else if (strArg == "--skarn") {
            g_strSkarn = pszValue;
            ++i;
        } else if (strArg == "--only") {
            g_strOnly = pszValue;
            ++i;
        } else if (strArg == "--feed") {
            g_strFeed = pszValue;
            ++i;
        } else if (strArg == "--skip-typing") {
            bTyping = false;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured
    char szDir[] = "/tmp/skarn-display-bench-XXXXXX";
    if (!::mkdtemp(szDir))
        return 1;
    g_dir = szDir;
    ::setenv("XDG_CONFIG_HOME", (g_dir / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (g_dir / "preset").c_str(), 1);
    ::setenv("LANGUAGE", "en_US", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    {
        CDesktop desktop;
        if (!desktop.Ready()) {
            std::fprintf(stderr, "the desktop (Xvfb, openbox, trayer) did not come up\n");
            return 1;
        }
        g_serverPid = desktop.ServerPid();
        const double dLoadBefore = LoadAverage();
        std::printf(
            "Skarn's display at full line rate: a pseudo-terminal fed at the pace of %ld baud, %ld records "
            "of 20 characters a second, %d s, %d repetitions, medians; processor time of the whole process "
            "(all threads, the scheduler's), Skarn and its twin cat side by side on core %ld, on Xvfb with "
            "openbox and trayer. Load average before: %.2f on %ld cores.\n",
            kBaud, kBaud / 10 / kRecordBytes, nSeconds, nRepetitions, g_nCore, dLoadBefore,
            ::sysconf(_SC_NPROCESSORS_ONLN));
        for (const Feed& feed : kFeeds) {
            if (g_strFeed.empty() || g_strFeed == feed.pszOption)
                PrintShares(feed, nSeconds, nRepetitions);
        }
        if (g_strOnly.empty()) {
            PrintMemoryAndIdle();
            PrintLatency({true, false, false}, nLatencyRecords);
            PrintLatency({true, true, false}, nLatencyRecords);
            if (bTyping)
                PrintTyping();
        }
        std::printf("Load average after: %.2f\n", LoadAverage());
    }
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
