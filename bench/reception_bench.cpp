// Reception on a real pseudo-terminal: processor time while idle, while a reader sends at the pace
// of a 256000-baud line, and the time from a terminator's arrival to the start of delivery.
// Prints its figures.
//
//   skarn_reception_bench [--idle-seconds N] [--feed-seconds N] [--baud N] [--latency-records N]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/receptionsettings.h"
#include "engine/skarnowner.h"
#include "engine/skarnserial.h"
#include "settings/regskarn.h"

// posix_spawn passes this on, so the simulator inherits the private XDG directories that main
// sets.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Takes the window's place: the menu calls do nothing and messages go to stderr, so no measurement
// waits for a user.
class CBenchOwner : public CSkarnOwner {
public:
    std::string LoadString(unsigned) override { return {}; }
    CRegSkarn& GetReg() override { return m_Reg; }
    void EnableMenuItem(unsigned, bool) override {}
    void DrawMenuBar() override {}
    void MessageBox(const std::string& strText, const std::string&, BoxIcon) override {
        std::fprintf(stderr, "message: %s\n", strText.c_str());
    }
    void Notice(const std::string& strText, const std::string& strCaption, BoxIcon icon) override {
        MessageBox(strText, strCaption, icon);
    }
    void AppendRecordLine(const std::string&) override {
        if (m_pfnLine)
            m_pfnLine();
    }
    CRegSkarn m_Reg;
    std::function<void()> m_pfnLine;  // called when a record reaches the display
};

// Counts the records that reach the record step.
struct CCountingStep : CRecordStep {
    explicit CCountingStep(std::atomic<long>& nCount) : m_nCount(nCount) {}
    void Handle(const std::string& strData) override {
        // A record cut short or run together with the next has another length and is not counted;
        // MeasureFeed then misses its target and runs to its deadline.
        if (strData.size() == 20)
            ++m_nCount;
    }
    std::atomic<long>& m_nCount;
};

// The processor time of the engine's threads alive now (the reception thread and the log writer's
// timer): every thread of this process but the benchmark's own main thread, from the scheduler.
double CpuSeconds() {
    double dSeconds = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == std::to_string(::getpid()))
            continue;
        std::ifstream file(task.path() / "schedstat");
        double dNanoseconds = 0;
        if (file >> dNanoseconds)
            dSeconds += dNanoseconds / 1e9;
    }
    return dSeconds;
}

// The device path, port number and rate are stored first, because serial.Connect takes no
// arguments. The rate stays 256000 whatever --baud says; that option sets the simulator's pace and
// the record count.
bool Connect(CSkarnSerial& serial, const std::string& strDevice) {
    CRegistry(kSkarnPortsKey).WriteString("COM1", strDevice);
    CRegSkarn reg;
    reg.SetPort(1);
    reg.SetBaudRate(256000);
    return serial.Connect();
}

void MeasureIdle(int nSeconds) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    CBenchOwner owner;
    CSkarnSerial serial;
    serial.Init(&owner);
    if (!Connect(serial, ::ptsname(master))) {
        std::printf("idle: cannot connect\n");
        return;
    }
    // Lets the work of connecting settle before the first reading of processor time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double dStart = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(nSeconds));
    const double dUsed = CpuSeconds() - dStart;
    serial.Disconnect();
    ::close(master);
    std::printf("idle while connected: %.3f ms of processor time over %d s of silence\n", dUsed * 1e3,
                nSeconds);
}

// With strLog empty, records are only counted; otherwise they go through the whole record step to
// the log file (its only output), and are counted there, with or without the log's data sync.
void MeasureFeed(int nSeconds, long nBaud, const std::string& strLog, bool bSync = true) {
    const long nRecords = nSeconds * nBaud / 10 / 21;  // 20 characters and a CR
    int toSim[2], fromSim[2];
    if (::pipe(toSim) != 0 || ::pipe(fromSim) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toSim[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromSim[1], 1);
    posix_spawn_file_actions_addclose(&actions, toSim[1]);
    posix_spawn_file_actions_addclose(&actions, fromSim[0]);
    const std::string strCount = std::to_string(nRecords), strBaud = std::to_string(nBaud);
    const char* argv[] = {SKARN_READERSIM, "--generate", strCount.c_str(), "--baud", strBaud.c_str(),
                          "--start-delay", "1000",       "--term",         "cr",     nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, SKARN_READERSIM, &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::printf("feed: cannot start %s\n", SKARN_READERSIM);
        return;
    }
    ::close(toSim[0]);
    ::close(fromSim[1]);
    char szDevice[256] = {};
    for (size_t n = 0;
         n + 1 < sizeof szDevice && ::read(fromSim[0], szDevice + n, 1) == 1 && szDevice[n] != '\n';)
        ++n;
    szDevice[std::strcspn(szDevice, "\n")] = 0;

    std::atomic<long> nFramed{0};
    CBenchOwner owner;
    CSkarnSerial serial;
    serial.Init(&owner);
    serial.SetLogSync(bSync);
    if (strLog.empty()) {
        serial.SetRecordStep(
            [&](const CReceptionSettings&) { return std::make_unique<CCountingStep>(nFramed); });
    }
    owner.m_Reg.SetToFile(strLog.empty() ? 0 : 1);
    owner.m_Reg.SetToFilename(strLog);
    owner.m_Reg.SetToThis(0);
    owner.m_Reg.SetToWindow(0);
    owner.m_Reg.SetMaxChar(0);
    auto countLogged = [&] {
        std::error_code ec;
        const auto nSize = std::filesystem::file_size(strLog, ec);
        nFramed = ec ? 0 : static_cast<long>(nSize / 21);
    };
    if (!Connect(serial, szDevice)) {
        std::printf("feed: cannot connect to %s\n", szDevice);
        return;
    }
    const double dStart = CpuSeconds();
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(nSeconds + 30);
    while (nFramed < nRecords && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!strLog.empty())
            countLogged();
    }
    const double dWall =
        std::chrono::duration<double>(Clock::now() - start).count() - 1.0;  // less the start delay
    const double dUsed = CpuSeconds() - dStart;
    serial.Disconnect();
    ::close(toSim[1]);
    ::waitpid(pid, nullptr, 0);
    std::printf(
        "fed at %ld baud for %.1f s, %s: %ld records sent, %ld %s; the engine's threads (reception, log "
        "timer) %.3f s of processor time, %.2f %% of one core\n",
        nBaud, dWall,
        strLog.empty() ? "records counted"
        : bSync        ? "one log write per record, data sync once a second"
                       : "one log write per record, no data sync",
        nRecords, nFramed.load(), strLog.empty() ? "framed" : "in the log file", dUsed,
        100.0 * dUsed / dWall);
}

// Records go one at a time, each after the previous one reached the display; with the display as the
// only output, delivery starts when the record reaches it.
void MeasureLatency(int nRecords) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    CBenchOwner owner;
    std::mutex mutex;
    std::condition_variable cv;
    Clock::time_point delivered{};
    // Takes the mutex that the sending loop holds from the reset to the wait, so a stamp can
    // neither land before the reset nor be missed by the wait.
    owner.m_pfnLine = [&] {
        std::lock_guard lock(mutex);
        delivered = Clock::now();
        cv.notify_one();
    };
    owner.m_Reg.SetToThis(1);  // the display is the only output
    owner.m_Reg.SetToFile(0);
    owner.m_Reg.SetToWindow(0);
    CSkarnSerial serial;
    serial.Init(&owner);
    if (!Connect(serial, ::ptsname(master))) {
        std::printf("latency: cannot connect\n");
        return;
    }
    std::vector<double> latencies;
    for (int i = 0; i < nRecords; ++i) {
        char szRecord[32];
        // Four characters and sixteen digits make 20, then the CR: record 7 is
        // E2000000000000000007.
        const int n = std::snprintf(szRecord, sizeof szRecord, "E200%016d\r", i);
        std::unique_lock lock(mutex);
        // The epoch value means not delivered yet; the wait tests for it, so neither a spurious
        // wake-up nor the previous record's stamp ends it.
        delivered = {};
        const auto sent = Clock::now();
        if (::write(master, szRecord, static_cast<size_t>(n)) != n)
            break;
        if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return delivered != Clock::time_point{}; }))
            break;
        latencies.push_back(std::chrono::duration<double, std::micro>(delivered - sent).count());
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    serial.Disconnect();
    ::close(master);
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    // With 1,000 samples the sorted indexes are 500 and 990; n * 99 / 100 stays below n, so even a
    // single sample is in range.
    std::printf(
        "terminator written to delivery start, %zu records: median %.0f us, 99th percentile %.0f us, "
        "max %.0f us\n",
        latencies.size(), latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100],
        latencies.back());
}

}  // namespace

int main(int argc, char** argv) {
    int nIdleSeconds = 10, nFeedSeconds = 60, nLatencyRecords = 1000;
    long nBaud = 256000;
    // Options come as pairs of name and value; a last name without a value is ignored. atoi gives
    // 0 for text that is no number, and 0 seconds or records skips that measurement.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--idle-seconds"))
            nIdleSeconds = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--feed-seconds"))
            nFeedSeconds = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--baud"))
            nBaud = std::atol(argv[i + 1]);
        if (!std::strcmp(argv[i], "--latency-records"))
            nLatencyRecords = std::atoi(argv[i + 1]);
    }
    // A private settings hive, so the benchmark leaves the user's settings alone.
    char szDir[] = "/tmp/skarn-bench-XXXXXX";
    // mkdtemp fills in the X's in szDir itself. The variables must be set before the measurements
    // below create their CRegSkarn objects.
    if (!::mkdtemp(szDir))
        return 1;
    ::setenv("XDG_CONFIG_HOME", szDir, 1);
    ::setenv("XDG_CONFIG_DIRS", szDir, 1);
    if (nIdleSeconds > 0)
        MeasureIdle(nIdleSeconds);
    if (nFeedSeconds > 0) {
        MeasureFeed(nFeedSeconds, nBaud, {});
        // The log is removed after this run, because countLogged goes by the file's size and
        // leftover records could count towards the next one.
        MeasureFeed(nFeedSeconds, nBaud, std::string(szDir) + "/log.txt", false);
        std::filesystem::remove(std::string(szDir) + "/log.txt");
        MeasureFeed(nFeedSeconds, nBaud, std::string(szDir) + "/log.txt", true);
    }
    if (nLatencyRecords > 0)
        MeasureLatency(nLatencyRecords);
    std::filesystem::remove_all(szDir);
    return 0;
}
