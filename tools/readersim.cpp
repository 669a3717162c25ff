// skarn-readersim: stands in for a reader on a serial line.
//
// It opens a pseudo-terminal (or a given device), prints the device path that Skarn should open on
// its first line, and sends records with a chosen terminator and pace: from its arguments, from a
// file, generated, or typed line by line on standard input. See --help.

#include <fcntl.h>
#include <getopt.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Set by the handler and polled by the loops in CPacedWriter::Write and main, which then wind down
// in the normal way. This type is what the language lets a signal handler store to, so the handler
// does nothing more than set it.
volatile std::sig_atomic_t g_bStop = 0;

void OnSignal(int) {
    g_bStop = 1;
}

// The defaults stand for an option that is not given: an empty strDevice means a new
// pseudo-terminal, nBaud 0 means no pacing, and nRepeat 0 means repeating for ever. Usage states
// the same defaults, so change both together.
struct Options {
    std::string strDevice;
    std::string strTerm = "\r";
    std::string strFile;
    long nIntervalMs = 0;
    long nStartDelayMs = 0;
    long nBaud = 0;
    long nRepeat = 1;
    long nGenerate = 0;
    bool bWhole = false;
    std::vector<std::string> records;
};

void Usage(const char* pszProgram) {
    std::printf(
        "Usage: %s [options] [RECORD...]\n"
        "Sends records as a serial reader would. Prints the device to connect to on its first line.\n\n"
        "  --device PATH      write to this device instead of a new pseudo-terminal\n"
        "  --term cr|lf|crlf  terminator after each record (default cr)\n"
        "  --file FILE        send the lines of FILE as records\n"
        "  --generate N       send N numbered records of 20 characters\n"
        "  --repeat N         send the records N times, 0 for ever (default 1)\n"
        "  --interval MS      pause between records (default 0)\n"
        "  --baud N           pace the bytes as a line of N baud would (10 bits a byte)\n"
        "  --whole            write each record in one piece once the line would have carried it all,\n"
        "                     as USB scanners send theirs (with --baud; default: as the bytes come)\n"
        "  --start-delay MS   wait before the first record, time to connect (default 0)\n\n"
        "Without records, file or --generate, each line typed on standard input is sent as it comes.\n"
        "After sending, a pseudo-terminal stays open until standard input ends or a signal comes.\n",
        pszProgram);
}

// False, for an unknown option or terminator name and for --help, makes main print the usage and
// exit with 2.
bool ParseOptions(int argc, char** argv, Options& options) {
    static const option kLong[] = {
        {"device", required_argument, nullptr, 'd'},
        {"term", required_argument, nullptr, 't'},
        {"file", required_argument, nullptr, 'f'},
        {"generate", required_argument, nullptr, 'g'},
        {"repeat", required_argument, nullptr, 'r'},
        {"interval", required_argument, nullptr, 'i'},
        {"baud", required_argument, nullptr, 'b'},
        {"start-delay", required_argument, nullptr, 's'},
        {"whole", no_argument, nullptr, 'w'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    while ((c = getopt_long(argc, argv, "d:t:f:g:r:i:b:s:wh", kLong, nullptr)) != -1) {
        switch (c) {
            case 'd':
                options.strDevice = optarg;
                break;
            case 't':
                if (std::strcmp(optarg, "cr") == 0) {
                    options.strTerm = "\r";
                } else if (std::strcmp(optarg, "lf") == 0) {
                    options.strTerm = "\n";
                } else if (std::strcmp(optarg, "crlf") == 0) {
                    options.strTerm = "\r\n";
                } else {
                    return false;
                }
                break;
            case 'f':
                options.strFile = optarg;
                break;
            case 'g':
                options.nGenerate = std::atol(optarg);
                break;
            case 'r':
                options.nRepeat = std::atol(optarg);
                break;
            case 'i':
                options.nIntervalMs = std::atol(optarg);
                break;
            case 'b':
                options.nBaud = std::atol(optarg);
                break;
            case 's':
                options.nStartDelayMs = std::atol(optarg);
                break;
            case 'w':
                options.bWhole = true;
                break;
            default:
                return false;
        }
    }
    // GNU getopt_long moves arguments that are not options to the end, so records may also stand
    // between options; optind is the first of them.
    for (int i = optind; i < argc; ++i)
        options.records.push_back(argv[i]);
    return true;
}

// Writes bytes, paced to a line speed when one is given: as the line carries them, or each string in one
// write once the line would have carried all of it.
class CPacedWriter {
public:
    CPacedWriter(int fd, long nBaud, bool bWhole)
        : m_fd(fd), m_nBaud(nBaud), m_bWhole(bWhole), m_start(Clock::now()) {}

    // False when a write fails and also when a signal asked to stop, so main looks at g_bStop to
    // tell the two apart. The loop carries on after a partial write from the first byte not yet
    // taken.
    bool Write(const std::string& str) {
        size_t nDone = 0;
        while (nDone < str.size() && !g_bStop) {
            size_t nNow = str.size() - nDone;
            if (m_nBaud > 0) {
                const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
                // What the line would have carried since m_start, less what has gone out. At 9600
                // baud, 0.5 s allow 480 bytes; with 470 sent, 10 may go now.
                const auto nAllowed = static_cast<long long>(seconds * m_nBaud / 10.0) - m_nSent;
                if (m_bWhole && nAllowed < static_cast<long long>(nNow)) {
                    // Until the line has carried the string's last byte.
                    const auto nBytes = m_nSent + static_cast<long long>(nNow);
                    // For a first string of 21 bytes at 9600 baud this is 21 * 10,000,000 / 9600 =
                    // 21,875 microseconds after m_start. The allowance is then worked out afresh,
                    // and the loop condition sees a stop that came during the sleep.
                    std::this_thread::sleep_until(m_start +
                                                  std::chrono::microseconds(nBytes * 10'000'000 / m_nBaud));
                    continue;
                }
                if (nAllowed <= 0) {
                    // At 9600 baud a byte takes about 1 ms, so this looks about twice a byte
                    // without keeping the processor busy.
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                    continue;
                }
                nNow = std::min<size_t>(nNow, static_cast<size_t>(nAllowed));
            }
            const ssize_t n = ::write(m_fd, str.data() + nDone, nNow);
            // The stop signals are installed without SA_RESTART, so they can interrupt a blocked
            // write; going round again lets the loop condition see g_bStop.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            nDone += static_cast<size_t>(n);
            m_nSent += n;
        }
        return !g_bStop;
    }

    // The pace restarts after a pause, so a pause is not made up for by a burst.
    void Restart() {
        // Time and count belong together: a new start with the old count would hold back the next
        // bytes until the line had "carried" the earlier ones again.
        m_start = Clock::now();
        m_nSent = 0;
    }

private:
    // Not owned; main opens and closes it.
    int m_fd;
    long m_nBaud;
    bool m_bWhole;
    Clock::time_point m_start;
    long long m_nSent = 0;
};

// Returns the master end, which main writes to, and sets strSlave to the path a reader opens. On
// failure strSlave stays empty, which main's error message relies on.
int OpenPseudoTerminal(std::string& strSlave, int& slaveFd) {
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0)
        return -1;
    const char* pszName = ::ptsname(fd);
    if (!pszName)
        return -1;
    strSlave = pszName;
    // Holding the other end open keeps the line from hanging up between two connections of Skarn.
    slaveFd = ::open(pszName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    // A new terminal starts with line editing, echo and translation of CR to LF. Raw mode turns
    // these off, so a record ending in "\r" arrives unchanged and what is sent does not come back
    // as input to the master.
    if (slaveFd >= 0 && ::tcgetattr(slaveFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slaveFd, TCSANOW, &tio);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage(argv[0]);
        return 2;
    }
    // Without SA_RESTART: a read of standard input that waits for the next line ends at Ctrl+C.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // Writing to a pipe nobody reads then fails with EPIPE, and Write returns false, instead of
    // the signal ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    int slaveFd = -1;
    std::string strPath = options.strDevice;
    const int fd = strPath.empty() ? OpenPseudoTerminal(strPath, slaveFd)
                                   : ::open(strPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "skarn-readersim: cannot open %s: %s\n",
                     strPath.empty() ? "a pseudo-terminal" : strPath.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", strPath.c_str());
    // Standard output into a pipe is fully buffered, so without the flush a program that waits for
    // the path would not get it while this one runs.
    std::fflush(stdout);

    if (!options.strFile.empty()) {
        std::ifstream file(options.strFile);
        for (std::string strLine; std::getline(file, strLine);)
            options.records.push_back(strLine);
    }
    for (long i = 0; i < options.nGenerate; ++i) {
        char szRecord[32];
        // Four characters and 16 digits make 20, well within the buffer: i = 7 gives
        // E2000000000000000007.
        std::snprintf(szRecord, sizeof szRecord, "E200%016ld", i);
        options.records.push_back(szRecord);
    }

    // The wait comes before the writer is built, because its constructor starts the pacing clock;
    // the other way round the delay would count as line time and allow a burst.
    std::this_thread::sleep_for(std::chrono::milliseconds(options.nStartDelayMs));
    CPacedWriter writer(fd, options.nBaud, options.bWhole);
    bool bOk = true;
    // Standard input supplies records only when no other source was named, so an empty file sends
    // nothing rather than waiting for typing. Repeat and interval do not apply here.
    if (options.records.empty() && options.strFile.empty() && options.nGenerate == 0) {
        for (std::string strLine; bOk && !g_bStop && std::getline(std::cin, strLine);)
            bOk = writer.Write(strLine + options.strTerm);
    } else {
        for (long n = 0; bOk && !g_bStop && (options.nRepeat == 0 || n < options.nRepeat); ++n) {
            for (const std::string& strRecord : options.records) {
                if (g_bStop)
                    break;
                // Record and terminator go as one string, so --whole puts both into the same
                // write.
                bOk = writer.Write(strRecord + options.strTerm);
                if (!bOk)
                    break;
                if (options.nIntervalMs > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(options.nIntervalMs));
                    writer.Restart();
                }
            }
        }
        if (slaveFd >= 0) {
            // The lines read here are dropped; the loop only keeps the master open, since closing
            // it would hang up the reader's line. Slave and master are closed once input ends or a
            // signal interrupts the read.
            for (std::string strLine; !g_bStop && std::getline(std::cin, strLine);) {
            }
        }
    }
    if (slaveFd >= 0)
        ::close(slaveFd);
    ::close(fd);
    // Ending by signal counts as success, although Write returned false for it.
    return bOk || g_bStop ? 0 : 1;
}
