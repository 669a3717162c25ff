// Start-up with a large settings file: the time until the main window's store object is made and the
// values read at start are read, for a user's file of 20,000 and of 100,000 values beside the 22
// settings. Once with a file written long before (as at a normal start) and once with a file written
// just now (which every read must look at again, as another process may have replaced it within the
// clock's last tick). Prints its figures.
//
//   skarn_hive_bench [VALUES...]

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/regskarn.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A user's file with the 22 settings (a store object made on it writes nothing) and nValues more.
void WriteHive(const fs::path& file, int nValues) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::trunc);
    out << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Fennrake\\Skarn]\n";
    for (const char* pszName :
         {"BaudRate", "StopBits",  "Parity", "DatenBits", "Port",           "RtsCts",      "DtrDsr",
          "XonXoff",  "ToFile",    "ToThis", "ToWindow",  "FileOverwrite",  "ForwardChar", "MaxChar",
          "MinChar",  "Redundanz", "Doppel", "RedGenau",  "FilterDoppelte", "AutoConnect"})
        out << '"' << pszName << "\"=dword:00000001\n";
    out << "\"ToFilename\"=\"SkarnLog.txt\"\n\"TermChar\"=hex(1):0d,00\n";
    for (int i = 0; i < nValues; ++i)
        out << "\"Extra" << i << "\"=dword:" << std::string(8, '0') << "\n";
}

void Age(const fs::path& file) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// What a start reads: the main window's store (which restores missing defaults), auto-connect, the
// port for the status text, then the reception settings through a second store at connect.
double Start() {
    const auto start = Clock::now();
    CRegSkarn mainStore;
    uint32_t dw = 0;
    std::string str;
    mainStore.GetAutoConnect(dw);
    mainStore.GetPort(dw);
    CRegSkarn connect;
    connect.GetPort(dw);
    connect.GetBaudRate(dw);
    connect.GetToFile(dw);
    connect.GetToFilename(str);
    for (auto get : {&CRegSkarn::GetMaxChar, &CRegSkarn::GetMinChar, &CRegSkarn::GetRedundanz,
                     &CRegSkarn::GetDoppel, &CRegSkarn::GetFilterDoppelte, &CRegSkarn::GetForwardChar})
        (mainStore.*get)(dw);
    mainStore.GetTermChar(str);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {20000, 100000};
    char szDir[] = "/tmp/skarn-hive-bench-XXXXXX";
    if (!::mkdtemp(szDir))
        return 1;
    const fs::path dir = szDir;
    for (int nValues : counts) {
        for (bool bAged : {true, false}) {
            // Each run on folders of its own, so that it starts with a hive it has not read yet.
            const fs::path run = dir / (std::to_string(nValues) + (bAged ? "-aged" : "-young"));
            ::setenv("XDG_CONFIG_HOME", (run / "config").c_str(), 1);
            ::setenv("XDG_CONFIG_DIRS", (run / "preset").c_str(), 1);
            const fs::path file = run / "config/fennrake/registry.reg";
            WriteHive(file, nValues);
            if (bAged)
                Age(file);
            const double dSeconds = Start();
            std::printf("%7d values, file written %-14s start reads it in %8.3f s (%ju bytes)\n", nValues,
                        bAged ? "long before:" : "just now:", dSeconds,
                        static_cast<uintmax_t>(fs::file_size(file)));
        }
    }
    fs::remove_all(dir);
    return 0;
}
