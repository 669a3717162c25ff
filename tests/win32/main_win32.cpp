// The Windows tests' main. Started with "--child ACTION ..." the program does one thing that a test
// needs done by a second process, and its exit code is the result.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/singleinstance.h"
#include "settings/regskarn.h"
#include "tests/win32/winsupport.h"

namespace {

//   store-set HIVE NAME NUMBER   writes a number value through a store object of the scoped hive HIVE
//   store-get HIVE NAME          reads a number value through a store object; it is the exit code
//   write-file FILE TEXT         writes TEXT to FILE (a link handler that tells what it was given)
//   instance NAME FILE           claims the single instance NAME as the program does at its start, and
//                                adds to FILE a line for how it started ("first", "signalled", "no
//                                answer"); the first then serves its messages until it is ended, adding
//                                "shown" each time a later start asks it to show its window
int RunInstanceChild(const std::string& strName, const std::string& strFile) {
    auto addLine = [strFile](const char* pszLine) {
        std::ofstream(strFile, std::ios::binary | std::ios::app) << pszLine << '\n';
    };
    CSingleInstance instance(strName);
    const InstanceStart start = instance.Claim([addLine] { addLine("shown"); });
    addLine(start == InstanceStart::First       ? "first"
            : start == InstanceStart::Signalled ? "signalled"
                                                : "no answer");
    if (start != InstanceStart::First)
        return start == InstanceStart::Signalled ? 0 : 1;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&msg);
    return 0;
}

int RunChildAction(const std::vector<std::string>& args) {
    const std::string& strAction = args[0];
    if (strAction == "store-set" && args.size() == 4) {
        AttachScopedHive(args[1]);
        CRegSkarn reg;
        return reg.WriteDWord(args[2].c_str(), static_cast<uint32_t>(std::stoul(args[3]))) ? 0 : 1;
    }
    if (strAction == "store-get" && args.size() == 3) {
        AttachScopedHive(args[1]);
        CRegSkarn reg;
        uint32_t dwValue = 0;
        return reg.ReadDWord(args[2].c_str(), dwValue) ? static_cast<int>(dwValue) : -1;
    }
    if (strAction == "write-file" && args.size() == 3) {
        std::ofstream(args[1], std::ios::binary) << args[2];
        return 0;
    }
    if (strAction == "instance" && args.size() == 3)
        return RunInstanceChild(args[1], args[2]);
    return 100;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> child = ChildArguments(argc, argv);
    if (!child.empty())
        return RunChildAction(child);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
