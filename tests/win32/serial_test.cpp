// The serial port and the engine on a real pseudo-terminal, through Wine's serial driver: COM1 is the
// port, COM2 the reader's end (see serialline.h). Runs with the pty shim preloaded (ptyshim.c).

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/skarnserial.h"
#include "platform/commport.h"
#include "platform/commportnames.h"
#include "resources/resourceids.h"
#include "resources/widetext_win32.h"
#include "settings/regskarn.h"
#include "tests/framingcases.h"
#include "tests/recordlog.h"
#include "tests/testsupport.h"
#include "tests/win32/serialline.h"
#include "tests/win32/testports.h"
#include "tests/win32/winsupport.h"

namespace {

using namespace std::chrono_literals;

// A private hive with Port 1, and the engine with a record step that notes what it is handed.
class EngineTest : public testing::Test {
protected:
    EngineTest() {
        m_owner.m_Reg.SetPort(1);
        m_serial.Init(&m_owner);
        m_serial.SetRecordStep(m_log.Factory());
    }

    CSerialLine& Line() { return CSerialLine::Get(); }
    // Why the last Connect failed, for a failure message.
    std::string OpenError() const {
        const CommOpenError& error = m_serial.GetOpenError();
        return "port " + error.strDevice + ", cause " + std::to_string(error.cause) + ", error " +
               std::to_string(error.nErrno);
    }

    CScopedHive m_hive;
    CHeadlessOwner m_owner;
    CRecordLog m_log;
    CSkarnSerial m_serial;
};

TEST_F(EngineTest, ReadsAreCutIntoRecordsAtTheTerminator) {
    for (const FramingCase& c : FramingCases()) {
        m_log.Clear();
        m_owner.m_Reg.SetTermChar(c.strTermChar);
        ASSERT_TRUE(m_serial.Connect()) << c.pszName << ": " << OpenError();
        std::vector<std::string> expected;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            ASSERT_TRUE(Line().Write(c.reads[i])) << c.pszName;
            expected.insert(expected.end(), c.records[i].begin(), c.records[i].end());
            m_log.WaitFor(expected.size());
            std::this_thread::sleep_for(100ms);  // time for a record too many to show up
            EXPECT_EQ(m_log.Records(), expected) << c.pszName << ", after read " << i;
        }
        m_serial.Disconnect();
        EXPECT_EQ(m_log.Records(), expected) << c.pszName;
    }
}

TEST_F(EngineTest, ConnectReceivesRecordsAndDisconnectWakesTheWaitAtOnce) {
    ASSERT_TRUE(m_serial.Connect()) << OpenError();
    EXPECT_TRUE(m_serial.IsConnected());
    EXPECT_TRUE(m_owner.ConnectedMenu());
    Line().Write("I0123456789ABCDEF\rAB");
    std::this_thread::sleep_for(50ms);
    Line().Write("C\r" + std::string(2500, 'x') + "\r");
    ASSERT_TRUE(m_log.WaitFor(3));
    EXPECT_EQ(m_log.Records(),
              (std::vector<std::string>{"I0123456789ABCDEF", "ABC", std::string(2500, 'x')}));

    std::this_thread::sleep_for(100ms);  // the thread waits for characters again
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_serial.Disconnect());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the wait was not woken";
    EXPECT_FALSE(m_serial.IsConnected());
    EXPECT_TRUE(m_owner.DisconnectedMenu());
    EXPECT_TRUE(m_owner.Boxes().empty());

    // The port is free again, and the next connect works as the first did.
    ASSERT_TRUE(m_serial.Connect());
    Line().Write("again\r");
    ASSERT_TRUE(m_log.WaitFor(4));
    EXPECT_EQ(m_log.Records().back(), "again");
    m_serial.Disconnect();
}

// Ports up to 9 are opened as COMn, from 10 on as \\.\COMn: both reach the line.
TEST_F(EngineTest, PortNumbersOnBothSidesOfTenReachTheirDevice) {
    for (uint32_t dwPort : {9u, 10u}) {
        m_log.Clear();
        m_owner.m_Reg.SetPort(dwPort);
        ASSERT_TRUE(m_serial.Connect()) << dwPort;
        Line().Write("P" + std::to_string(dwPort) + "\r");
        EXPECT_TRUE(m_log.WaitFor(1)) << dwPort;
        m_serial.Disconnect();
        EXPECT_EQ(m_log.Records(), std::vector<std::string>{"P" + std::to_string(dwPort)});
    }
}

TEST_F(EngineTest, ConnectFailsAndChangesNothingWhenThePortCannotBeUsed) {
    struct Case {
        const char* pszName;
        std::function<void(CRegSkarn&)> setUp;
        CommOpenError::Cause cause;
    };
    const Case cases[] = {
        {"a port Wine does not have", [](CRegSkarn& reg) { reg.SetPort(40); }, CommOpenError::kMissing},
        {"speed 0", [](CRegSkarn& reg) { reg.SetBaudRate(0); }, CommOpenError::kSettings},
        {"1.5 stop bits with 8 data bits", [](CRegSkarn& reg) { reg.SetStopBits(1); },
         CommOpenError::kSettings},
        {"9 data bits", [](CRegSkarn& reg) { reg.SetDatenBits(9); }, CommOpenError::kSettings},
    };
    const std::string strLog = (m_hive.Dir() / "never.txt").string();
    for (const Case& c : cases) {
        CRegSkarn reg;
        reg.SetPort(1);
        reg.SetBaudRate(9600);
        reg.SetStopBits(0);
        reg.SetDatenBits(8);
        reg.SetToFile(1);
        reg.SetToFilename(strLog);
        c.setUp(reg);
        EXPECT_FALSE(m_serial.Connect()) << c.pszName;
        EXPECT_EQ(m_serial.GetOpenError().cause, c.cause) << c.pszName;
        EXPECT_FALSE(m_serial.IsConnected()) << c.pszName;
        EXPECT_EQ(m_owner.m_nMenuDraws, 0) << c.pszName;
        EXPECT_FALSE(std::filesystem::exists(strLog)) << c.pszName;
    }
    EXPECT_TRUE(CCommPort::Open("COM1")) << "the port was closed again each time";
}

TEST_F(EngineTest, APortHeldElsewhereFailsToOpen) {
    auto holder = CCommPort::Open("COM1");
    ASSERT_TRUE(holder);
    EXPECT_FALSE(m_serial.Connect());
    EXPECT_EQ(m_serial.GetOpenError().cause, CommOpenError::kHeld);
    EXPECT_EQ(m_serial.GetOpenError().strDevice, "COM1");
    EXPECT_EQ(m_owner.m_nMenuDraws, 0);
    holder.reset();
    EXPECT_TRUE(m_serial.Connect()) << "free once the other has closed it";
    m_serial.Disconnect();
}

TEST_F(EngineTest, TheLogFileIsEmptiedOrAppendedToAndCreatedWhenMissing) {
    const auto logPath = m_hive.Dir() / "log.txt";
    struct Case {
        const char* pszName;
        uint32_t dwFileOverwrite;
        bool bExisting;
        std::string strAfter;
    };
    const Case cases[] = {
        {"overwrite", 1, true, "R\r"},
        {"append", 0, true, "earlier\rR\r"},
        {"overwrite, missing", 1, false, "R\r"},
        {"append, missing", 0, false, "R\r"},
    };
    m_owner.m_Reg.SetToFile(1);
    m_owner.m_Reg.SetToFilename(logPath.string());
    CSkarnSerial serial;  // with the real record handling, so that records reach the file
    serial.Init(&m_owner);
    for (const Case& c : cases) {
        std::filesystem::remove(logPath);
        if (c.bExisting)
            WriteFile(logPath, "earlier\r");
        m_owner.m_Reg.SetFileOverwrite(c.dwFileOverwrite);
        ASSERT_TRUE(serial.Connect()) << c.pszName;
        EXPECT_TRUE(serial.IsConnected()) << c.pszName;
        Line().Write("R\r");
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(logPath) == c.strAfter; })) << c.pszName;
        serial.Disconnect();
        EXPECT_EQ(ReadFile(logPath), c.strAfter) << c.pszName;
    }
}

TEST_F(EngineTest, ALogFileThatCannotBeOpenedIsReportedAndTheConnectionTakenDown) {
    m_owner.m_Reg.SetToFile(1);
    const std::string strPath = m_hive.Dir().string() + "\\no such folder\\log.txt";
    m_owner.m_Reg.SetToFilename(strPath);
    EXPECT_TRUE(m_serial.Connect());
    EXPECT_FALSE(m_serial.IsConnected());
    EXPECT_TRUE(m_owner.DisconnectedMenu());
    const auto boxes = m_owner.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText, "Fehler beim Speichern in die Datei\n" + strPath + "\n\nUngültiger Pfad.");
    EXPECT_EQ(boxes[0].strCaption, "Skarn");
    EXPECT_TRUE(CCommPort::Open("COM1")) << "the port was closed";
}

// A name without a folder is a file in the working folder (Documents, started from the Start menu),
// which the user does not see: the box names the file by its full path.
TEST_F(EngineTest, ALogFileNamedWithoutAFolderIsReportedByItsFullPath) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_hive.Dir());
    wchar_t szFolder[MAX_PATH] = L"";
    ::GetCurrentDirectoryW(MAX_PATH, szFolder);
    m_owner.m_Reg.SetToFile(1);
    m_owner.m_Reg.SetToFilename("no such folder\\log.txt");
    EXPECT_TRUE(m_serial.Connect());
    std::filesystem::current_path(before);
    EXPECT_FALSE(m_serial.IsConnected());
    const auto boxes = m_owner.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    std::string strFolder = NarrowToUtf8(szFolder);
    if (!strFolder.ends_with('\\'))
        strFolder += '\\';
    EXPECT_EQ(boxes[0].strText, "Fehler beim Speichern in die Datei\n" + strFolder +
                                    "no such folder\\log.txt\n\nUngültiger Pfad.");
}

// Line settings as the port reports them back after setting them, through Wine's serial driver. (A
// pseudo-terminal keeps 8 data bits, no parity and one stop bit whatever it is told, and Wine sets
// only the standard speeds on it, so those are left out.)
TEST(CommPort, LineSettingsReadBackAsSet) {
    CSerialLine::Get();
    auto port = CCommPort::Open("COM1");
    ASSERT_TRUE(port);
    struct Case {
        uint32_t dwBaudRate;
        bool bRtsCts, bXonXoff;
    };
    const Case cases[] = {
        {9600, false, false}, {19200, false, true},  {115200, true, false},
        {110, true, true},    {57600, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwBaudRate);
        CommState state;
        ASSERT_TRUE(port->GetState(state));
        state.BaudRate = c.dwBaudRate;
        state.fOutxCtsFlow = c.bRtsCts;
        state.fRtsControl = c.bRtsCts ? kLineControlHandshake : kLineControlEnable;
        state.fOutX = state.fInX = c.bXonXoff;
        ASSERT_TRUE(port->SetState(state));
        CommState back;
        ASSERT_TRUE(port->GetState(back));
        EXPECT_EQ(back.BaudRate, c.dwBaudRate);
        EXPECT_EQ(back.fOutxCtsFlow, c.bRtsCts);
        EXPECT_EQ(back.fOutX, c.bXonXoff);
        EXPECT_EQ(back.fInX, c.bXonXoff);
        EXPECT_EQ(back.XonChar, 17);
        EXPECT_EQ(back.XoffChar, 19);
    }
}

// The read time-outs: a read takes what is waiting without waiting for more, and with nothing
// waiting it gives up after a second.
TEST(CommPort, AReadTakesWhatIsWaitingAndWaitsASecondAtMost) {
    CSerialLine& line = CSerialLine::Get();
    auto port = CCommPort::Open("COM1");
    ASSERT_TRUE(port);
    port->Purge();
    ASSERT_TRUE(line.Write("12345"));
    uint32_t dwErrors = 0, cbInQue = 0;
    ASSERT_TRUE(WaitUntil([&] { return port->ClearError(dwErrors, cbInQue) && cbInQue == 5; }));
    char szBlock[16] = {};
    uint32_t nRead = 0;
    EXPECT_TRUE(port->Read(szBlock, 10, nRead));
    EXPECT_EQ(std::string(szBlock, nRead), "12345");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->Read(szBlock, 10, nRead));
    EXPECT_EQ(nRead, 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
}

// The reader is unplugged while the thread waits: the thread must not spin on the failing wait, and
// Disconnect must still work. (The line's next user waits for a new pair.)
TEST_F(EngineTest, AVanishedDeviceLeavesTheThreadIdleAndDisconnectStillWorks) {
    ASSERT_TRUE(m_serial.Connect());
    Line().Write("before\r");
    ASSERT_TRUE(m_log.WaitFor(1));
    ASSERT_TRUE(Line().HangUp());
    std::this_thread::sleep_for(300ms);
    // A thread that spun on the failing wait would burn most of a second here; an idle one next to nothing.
    const double dStart = ProcessCpuSeconds();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(ProcessCpuSeconds() - dStart, 0.2);
    EXPECT_TRUE(m_serial.IsConnected());
    EXPECT_TRUE(m_serial.Disconnect());
    EXPECT_TRUE(m_owner.DisconnectedMenu());
    EXPECT_EQ(m_log.Records(), std::vector<std::string>{"before"});
}

// A line that hangs up in the middle of a record, on a port that the serial driver lists: what was
// read before the hang-up is delivered, the record it cut is dropped, and once the number opens
// again reception goes on by itself, nothing doubled and nothing joined to the cut record.
TEST_F(EngineTest, AHungUpLineIsLostAndReceivesAgainWhenItsNumberComesBack) {
    ASSERT_TRUE(ListDriverPort(L"Serial0", 1));
    ASSERT_TRUE(m_serial.Connect()) << OpenError();
    ASSERT_TRUE(Line().Write("A0\rB0\rCUT"));
    ASSERT_TRUE(m_log.WaitFor(2));
    std::this_thread::sleep_for(200ms);  // the cut record's start has been read
    ASSERT_TRUE(Line().HangUp());
    ASSERT_TRUE(WaitUntil([&] { return m_serial.IsLost(); }));
    EXPECT_TRUE(m_serial.IsConnected());
    EXPECT_TRUE(m_owner.ConnectedMenu()) << "Disconnect stays offered";

    Line();  // the line is back
    ASSERT_TRUE(WaitUntil([&] { return !m_serial.IsLost(); }, 10s)) << "the port was not opened again";
    ASSERT_TRUE(Line().Write("TAIL\r"));
    ASSERT_TRUE(m_log.WaitFor(3));
    std::this_thread::sleep_for(100ms);  // time for a record too many to show up
    EXPECT_TRUE(m_serial.Disconnect());
    EXPECT_EQ(m_log.Records(), (std::vector<std::string>{"A0", "B0", "TAIL"}));
    EXPECT_EQ(m_owner.ReaderStates(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(m_owner.Boxes().empty()) << "no box at an unattended gate";
    EXPECT_TRUE(CCommPort::Open("COM1")) << "the port opened again was closed";
}

// A USB adapter is followed by its device, not by its number: pulled out, its number coming back
// with no device or with another adapter behind it is left alone, and the adapter is taken again
// under the number that the system gives it when it returns.
TEST_F(EngineTest, AnAdapterPulledOutIsFollowedByItsDeviceToTheNumberItComesBackUnder) {
    CTestPortDevice reader(L"USB\\VID_0403&PID_6001\\SKARNTEST1", L"USB Serial Port (COM1)", L"FTDI");
    CTestPortDevice other(L"USB\\VID_0403&PID_6001\\SKARNTEST2", L"USB Serial Port (COM1)", L"FTDI");
    ASSERT_TRUE(reader.Plug(1));
    ASSERT_TRUE(m_serial.Connect()) << OpenError();
    ASSERT_TRUE(Line().Write("A1\r"));
    ASSERT_TRUE(m_log.WaitFor(1));
    ASSERT_TRUE(reader.Unplug());
    ASSERT_TRUE(Line().HangUp());
    ASSERT_TRUE(WaitUntil([&] { return m_serial.IsLost(); }));

    Line();  // COM1 opens again, with no device behind it, then with another adapter
    std::this_thread::sleep_for(1500ms);  // past the second after which the port looks again
    EXPECT_TRUE(m_serial.IsLost()) << "a number without the device was taken";
    ASSERT_TRUE(other.Plug(1));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(m_serial.IsLost()) << "another adapter was taken";
    ASSERT_TRUE(other.Unplug());

    ASSERT_TRUE(reader.Plug(9));  // COM9 reaches the same line
    ASSERT_TRUE(WaitUntil([&] { return !m_serial.IsLost(); }, 10s)) << "the adapter was not found again";
    ASSERT_TRUE(Line().Write("B1\r"));
    ASSERT_TRUE(m_log.WaitFor(2));
    EXPECT_TRUE(m_serial.Disconnect());
    EXPECT_EQ(m_log.Records(), (std::vector<std::string>{"A1", "B1"}));
    EXPECT_EQ(m_owner.ReaderStates(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(CCommPort::Open("COM9")) << "the port opened again was closed";
}

// Disconnect is prompt while the port looks for its device, and leaves nothing open.
TEST_F(EngineTest, DisconnectWhileTheReaderIsLost) {
    ASSERT_TRUE(ListDriverPort(L"Serial0", 1));
    ASSERT_TRUE(m_serial.Connect()) << OpenError();
    ASSERT_TRUE(Line().HangUp());
    ASSERT_TRUE(WaitUntil([&] { return m_serial.IsLost(); }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_serial.Disconnect());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the wait was not woken";
    EXPECT_FALSE(m_serial.IsConnected());
    EXPECT_FALSE(m_serial.IsLost());
    EXPECT_TRUE(m_owner.DisconnectedMenu());
    Line();
    EXPECT_TRUE(CCommPort::Open("COM1")) << "nothing holds the port after the disconnect";
    EXPECT_EQ(m_owner.ReaderStates(), std::vector<bool>{true});
}

// What the system says of the device behind each number: the serial driver's list and the
// plug-and-play device that names the port, with the ids and serial number of its USB device.
TEST(PortNames, EachNumberIsDescribedByTheSystemsDataOnIt) {
    CScopedHive hive;
    ASSERT_TRUE(ListDriverPort(L"VCP0", 3));
    ASSERT_TRUE(ListDriverPort(L"Serial0", 1));
    ASSERT_TRUE(ListDriverPort(L"Serial1", 2));
    CTestPortDevice ftdi(L"USB\\VID_0403&PID_6001\\A50285BI", L"USB Serial Port (COM3)", L"FTDI");
    CTestPortDevice uno(L"USB\\VID_2341&PID_0043&MI_00\\6&3A757EEC&0&0000", L"Arduino Uno (COM4)",
                        L"Arduino");
    CTestPortDevice ch340(L"USB\\VID_1A86&PID_7523\\5&1D5C3B8&0&2", L"USB-SERIAL CH340 (COM5)", L"wch.cn");
    CTestPortDevice board(L"ACPI\\PNP0501\\1", L"Communications Port (COM1)", L"(Standard port types)");
    ASSERT_TRUE(ftdi.Plug(3));
    ASSERT_TRUE(uno.Plug(4));
    ASSERT_TRUE(ch340.Plug(5));
    ASSERT_TRUE(board.Plug(1));
    struct Case {
        const char* pszPort;
        const char* pszName;
        const char* pszProduct;
        SerialDeviceInfo::Kind kind;
        const char *pszVendor, *pszProductId, *pszSerial, *pszInterface;
    };
    const Case cases[] = {
        {"COM1", "Serial0", "Communications Port", SerialDeviceInfo::kBuiltIn, "", "", "", ""},
        {"COM2", "Serial1", "", SerialDeviceInfo::kBuiltIn, "", "", "", ""},
        {"\\\\.\\COM3", "VCP0", "FTDI USB Serial Port", SerialDeviceInfo::kUsb, "0403", "6001", "A50285BI",
         ""},
        {"com4", "COM4", "Arduino Uno", SerialDeviceInfo::kUsb, "2341", "0043", "", "00"},
        {"COM5", "COM5", "wch.cn USB-SERIAL CH340", SerialDeviceInfo::kUsb, "1A86", "7523", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszPort);
        const SerialDeviceInfo info = DescribeSerialDevice(c.pszPort);
        EXPECT_EQ(info.strNode, ResolveCommPortName(c.pszPort));
        EXPECT_EQ(info.strName, c.pszName);
        EXPECT_EQ(info.strProduct, c.pszProduct);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.strVendorId, c.pszVendor);
        EXPECT_EQ(info.strProductId, c.pszProductId);
        EXPECT_EQ(info.strSerial, c.pszSerial);
        EXPECT_EQ(info.strInterface, c.pszInterface);
    }
    EXPECT_EQ(DescribeSerialDevice("COM6").strNode, "") << "nothing behind it";
    const std::vector<CommPortEntry> entries = ListCommPorts(6);
    ASSERT_EQ(entries.size(), 6u);
    std::vector<std::string> nodes;
    for (const CommPortEntry& entry : entries)
        nodes.push_back(entry.device.strNode);
    EXPECT_EQ(nodes, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", ""}));
    EXPECT_EQ(DetectedSerialDevices(), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5"}));
    ASSERT_TRUE(ftdi.Unplug());
    UnlistDriverPort(L"VCP0");
    EXPECT_EQ(DescribeSerialDevice("COM3").strNode, "") << "pulled out";
}

}  // namespace
