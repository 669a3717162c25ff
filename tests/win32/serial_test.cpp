// The serial port and the engine on a real pseudo-terminal, through Wine's serial driver: COM1 is the
// port, COM2 the reader's end (see serialline.h). Runs with the pty shim preloaded (ptyshim.c).

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/skarnserial.h"
#include "platform/commport.h"
#include "resources/resourceids.h"
#include "resources/widetext_win32.h"
#include "settings/regskarn.h"
#include "tests/framingcases.h"
#include "tests/recordlog.h"
#include "tests/testsupport.h"
#include "tests/win32/serialline.h"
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

}  // namespace
