// The engine: framing, connection and disconnection on pseudo-terminal pairs, the log file's open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "engine/receptionsettings.h"
#include "engine/skarnowner.h"
#include "engine/skarnserial.h"
#include "platform/commport.h"
#include "resources/resourceids.h"
#include "settings/regskarn.h"
#include "tests/framingcases.h"
#include "tests/recordlog.h"
#include "tests/testsupport.h"

namespace {

using namespace std::literals;

// A private hive with COM3 assigned to a fresh pseudo-terminal and Port 3 chosen.
class EngineTest : public testing::Test {
protected:
    EngineTest() {
        // A second handle on the port, opened before the engine makes the port exclusive: through it
        // the test sees when the engine has read everything that was sent.
        m_watch = ::open(m_pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        CRegistry(kSkarnPortsKey).WriteString("COM3", m_pty.SlavePath());
        m_owner.m_Reg.SetPort(3);
        m_serial.Init(&m_owner);
        m_serial.SetRecordStep(m_log.Factory());
    }

    ~EngineTest() override { ::close(m_watch); }

    // Sends bytes as one read of the engine: returns once the engine has taken them off the port.
    // A poll of the port hands pending input to the line discipline first, so nothing is missed.
    bool SendAsOneRead(const std::string& str) {
        m_pty.Write(str);
        return WaitUntilPortRead(m_watch, 5s);
    }

    CScopedHive m_hive;
    CPtyPair m_pty;
    int m_watch = -1;
    CHeadlessOwner m_owner;
    CRecordLog m_log;
    CSkarnSerial m_serial;
};

// The framing of received characters into records, through the port and the reception thread.
TEST_F(EngineTest, ReadsAreCutIntoRecordsAtTheTerminator) {
    for (const FramingCase& c : FramingCases()) {
        m_log.Clear();
        m_owner.m_Reg.SetTermChar(c.strTermChar);
        ASSERT_TRUE(m_serial.Connect()) << c.pszName;
        std::vector<std::string> expected;
        for (size_t i = 0; i < c.reads.size(); ++i) {
            ASSERT_TRUE(SendAsOneRead(c.reads[i])) << c.pszName;
            expected.insert(expected.end(), c.records[i].begin(), c.records[i].end());
            m_log.WaitFor(expected.size());
            std::this_thread::sleep_for(30ms);  // time for a record too many to show up
            EXPECT_EQ(m_log.Records(), expected) << c.pszName << ", after read " << i;
        }
        m_serial.Disconnect();  // the thread has handled all it read once it has ended
        EXPECT_EQ(m_log.Records(), expected) << c.pszName;
    }
}

// While the user reads why the log file cannot be opened, the connection is already going down:
// nothing that arrives then is delivered.
TEST_F(EngineTest, NothingIsDeliveredWhileTheLogFileWarningIsShown) {
    m_owner.m_Reg.SetToFile(1);
    m_owner.m_Reg.SetToFilename((m_hive.Dir() / "missing" / "log.txt").string());
    m_owner.m_fnOnBox = [this] {
        m_pty.Write("R1\r");
        std::this_thread::sleep_for(200ms);  // ample time for a thread that still ran to deliver it
    };
    EXPECT_TRUE(m_serial.Connect());
    EXPECT_EQ(m_owner.Boxes().size(), 1u);
    EXPECT_FALSE(m_serial.IsConnected());
    EXPECT_TRUE(m_log.Records().empty());
}

TEST_F(EngineTest, ConnectReceivesRecordsAndDisconnectEndsTheConnection) {
    ASSERT_TRUE(m_serial.Connect());
    EXPECT_TRUE(m_serial.IsConnected());
    EXPECT_TRUE(m_owner.ConnectedMenu());

    m_pty.Write("I0123456789ABCDEF\rAB");
    std::this_thread::sleep_for(50ms);
    m_pty.Write("C\r" + std::string(2500, 'x') + "\r");
    ASSERT_TRUE(m_log.WaitFor(3));
    EXPECT_EQ(m_log.Records(),
              (std::vector<std::string>{"I0123456789ABCDEF", "ABC", std::string(2500, 'x')}));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_serial.Disconnect());  // the thread is waiting for characters now
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(m_serial.IsConnected());
    EXPECT_TRUE(m_owner.DisconnectedMenu());
    EXPECT_TRUE(m_owner.Boxes().empty());

    // The port is free again, and the next connect works as the first did.
    ASSERT_TRUE(m_serial.Connect());
    m_pty.Write("again\r");
    ASSERT_TRUE(m_log.WaitFor(4));
    EXPECT_EQ(m_log.Records().back(), "again");
    m_serial.Disconnect();
}

TEST_F(EngineTest, TheThreadTakesItsSettingsAtItsStart) {
    m_owner.m_Reg.SetToFile(1);
    m_owner.m_Reg.SetToFilename((m_hive.Dir() / "log.txt").string());
    m_owner.m_Reg.SetToWindow(1);
    m_owner.m_Reg.SetForwardChar(0x109);  // only the low byte counts
    m_owner.m_Reg.SetTermChar("\r\n");
    m_owner.m_Reg.SetMaxChar(50);
    m_owner.m_Reg.SetFilterDoppelte(1);
    ASSERT_TRUE(m_serial.Connect());
    m_pty.Write("a\rb\r\n");
    ASSERT_TRUE(m_log.WaitFor(1));
    EXPECT_EQ(m_log.Records(), std::vector<std::string>{"a\rb"});
    const CReceptionSettings settings = m_log.Settings();
    EXPECT_EQ(settings.strToFile, (m_hive.Dir() / "log.txt").string());
    EXPECT_EQ(settings.dwToWindow, 1u);
    EXPECT_EQ(settings.dwToThis, 1u);
    EXPECT_EQ(settings.strForwardChar, "\t");
    EXPECT_EQ(settings.iMaxChar, 50);
    EXPECT_EQ(settings.iRedundanz, 1u);
    EXPECT_TRUE(settings.bDoppelteFiltern);
    m_serial.Disconnect();
}

TEST_F(EngineTest, ConnectFailsAndChangesNothingWhenThePortCannotBeUsed) {
    struct Case {
        const char* pszName;
        std::function<void(CRegSkarn&)> setUp;
    };
    const Case cases[] = {
        {"unassigned port", [](CRegSkarn& reg) { reg.SetPort(40); }},
        {"speed 0", [](CRegSkarn& reg) { reg.SetBaudRate(0); }},
        {"1.5 stop bits", [](CRegSkarn& reg) { reg.SetStopBits(1); }},
    };
    for (const Case& c : cases) {
        CRegSkarn reg;
        reg.SetPort(3);
        reg.SetBaudRate(9600);
        reg.SetStopBits(0);
        reg.SetToFile(1);
        reg.SetToFilename((m_hive.Dir() / "never.txt").string());
        c.setUp(reg);
        EXPECT_FALSE(m_serial.Connect()) << c.pszName;
        EXPECT_FALSE(m_serial.IsConnected()) << c.pszName;
        EXPECT_EQ(m_owner.m_nMenuDraws, 0) << c.pszName;
        EXPECT_FALSE(std::filesystem::exists(m_hive.Dir() / "never.txt")) << c.pszName;
    }
    // The port was closed again each time: it still opens.
    CRegSkarn().SetStopBits(0);
    EXPECT_TRUE(CCommPort::OpenDevice(m_pty.SlavePath()));
}

// Ports up to 9 are opened as COMn, from 10 on as \\.\COMn; both name the assigned device.
TEST_F(EngineTest, PortNumbersOnBothSidesOfTenReachTheirDevice) {
    for (uint32_t dwPort : {9u, 10u, 40u}) {
        CRegistry(kSkarnPortsKey).WriteString(("COM" + std::to_string(dwPort)).c_str(), m_pty.SlavePath());
        m_owner.m_Reg.SetPort(dwPort);
        EXPECT_TRUE(m_serial.Connect()) << dwPort;
        m_serial.Disconnect();
    }
}

// Without an X display the connection still comes up; the user is told once, and records still reach
// the other outputs.
TEST_F(EngineTest, WithoutAKeyboardRecordsStillReachTheOtherOutputs) {
    const char* pszDisplay = std::getenv("DISPLAY");
    const std::string strDisplay = pszDisplay ? pszDisplay : "";
    ::unsetenv("DISPLAY");
    m_owner.m_Reg.SetToWindow(1);
    m_owner.m_Reg.SetToThis(1);
    CSkarnSerial serial;  // with the real record handling
    serial.Init(&m_owner);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(serial.Connect());
        EXPECT_TRUE(serial.IsConnected());
        m_pty.Write("V1\r");
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             m_owner.Lines().size() < static_cast<size_t>(i + 1) &&
             std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(5ms);
        serial.Disconnect();
    }
    if (pszDisplay)
        ::setenv("DISPLAY", strDisplay.c_str(), 1);
    EXPECT_EQ(m_owner.Lines(), (std::vector<std::string>{"C01", "C01"}));
    const auto boxes = m_owner.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << "told once, not at every connect";
    EXPECT_EQ(boxes[0].strCaption, "Skarn");
    EXPECT_EQ(boxes[0].icon, CSkarnOwner::kIconWarning);
}

TEST_F(EngineTest, ConnectIsRefusedWithoutAnOwner) {
    CSkarnSerial serial;
    EXPECT_FALSE(serial.Init(nullptr));
    EXPECT_FALSE(serial.Connect());
}

TEST_F(EngineTest, APortHeldElsewhereFailsToOpen) {
    auto holder = CCommPort::OpenDevice(m_pty.SlavePath());
    ASSERT_TRUE(holder);
    EXPECT_FALSE(m_serial.Connect());
    EXPECT_EQ(m_owner.m_nMenuDraws, 0);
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
        {"overwrite", 1, true, ""},
        {"append", 0, true, "earlier\r"},
        {"overwrite, missing", 1, false, ""},
        {"append, missing", 0, false, ""},
    };
    m_owner.m_Reg.SetToFile(1);
    m_owner.m_Reg.SetToFilename(logPath.string());
    for (const Case& c : cases) {
        std::filesystem::remove(logPath);
        if (c.bExisting)
            WriteFile(logPath, "earlier\r");
        m_owner.m_Reg.SetFileOverwrite(c.dwFileOverwrite);
        ASSERT_TRUE(m_serial.Connect()) << c.pszName;
        EXPECT_TRUE(m_serial.IsConnected()) << c.pszName;
        EXPECT_TRUE(m_serial.m_LogFile.IsOpen()) << c.pszName;
        EXPECT_TRUE(std::filesystem::exists(logPath)) << c.pszName;
        EXPECT_EQ(ReadFile(logPath), c.strAfter) << c.pszName;
        m_serial.Disconnect();
        EXPECT_FALSE(m_serial.m_LogFile.IsOpen()) << c.pszName;
    }
}

TEST_F(EngineTest, ALogFileThatCannotBeOpenedIsReportedAndTheConnectionTakenDown) {
    m_owner.m_Reg.SetToFile(1);
    const std::string strPath = (m_hive.Dir() / "no such folder" / "log.txt").string();
    m_owner.m_Reg.SetToFilename(strPath);
    EXPECT_TRUE(m_serial.Connect());
    EXPECT_FALSE(m_serial.IsConnected());
    EXPECT_TRUE(m_owner.DisconnectedMenu());
    const auto boxes = m_owner.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText, "Fehler beim Speichern in die Datei\n" + strPath + "\n\nUngültiger Pfad.");
    EXPECT_EQ(boxes[0].strCaption, "Skarn");
    EXPECT_EQ(boxes[0].icon, CSkarnOwner::kIconWarning);
    EXPECT_TRUE(CCommPort::OpenDevice(m_pty.SlavePath())) << "the port was closed";
}

// A name without a folder is a file in the working folder, which the user does not see: the box names
// the file by its full path.
TEST_F(EngineTest, ALogFileNamedWithoutAFolderIsReportedByItsFullPath) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_hive.Dir());
    const std::string strFolder = std::filesystem::current_path().string();
    m_owner.m_Reg.SetToFile(1);
    m_owner.m_Reg.SetToFilename("no such folder/log.txt");
    EXPECT_TRUE(m_serial.Connect());
    std::filesystem::current_path(before);
    EXPECT_FALSE(m_serial.IsConnected());
    const auto boxes = m_owner.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText, "Fehler beim Speichern in die Datei\n" + strFolder +
                                    "/no such folder/log.txt\n\nUngültiger Pfad.");
}

// A log file that cannot be written is told once per connection, as a notice that takes no keystrokes;
// reception and the display go on.
TEST_F(EngineTest, ALogWriteThatFailsIsToldOncePerConnection) {
    m_serial.SetRecordStep(nullptr);  // the real record step, with the log file
    m_owner.m_Reg.SetToFile(1);
    m_owner.m_Reg.SetToFilename("/dev/full");
    for (int nConnection = 0; nConnection < 2; ++nConnection) {
        ASSERT_TRUE(m_serial.Connect());
        ASSERT_TRUE(m_serial.IsConnected());
        ASSERT_TRUE(SendAsOneRead("R1\rR2\r"));
        m_serial.Disconnect();
    }
    EXPECT_EQ(m_owner.Lines(), (std::vector<std::string>{"R1", "R2", "R1", "R2"}));
    const auto boxes = m_owner.Boxes();
    ASSERT_EQ(boxes.size(), 2u) << "once per connection";
    for (const auto& box : boxes) {
        EXPECT_TRUE(box.bNotice);
        EXPECT_EQ(box.icon, CSkarnOwner::kIconWarning);
        EXPECT_TRUE(
            box.strText.starts_with("Fehler beim Speichern in die Datei\n/dev/full\n\nKein Speicherplatz auf "
                                    "dem Laufwerk mehr frei."))
            << box.strText;
    }
}

// Records a full disk kept are not dropped at Disconnect: the next connection writes them first, and
// what is left at the end goes to a dated file in the user's state folder, and the user is told where.
TEST_F(EngineTest, RecordsTheLogCouldNotTakeAreKeptAcrossConnectionsAndSavedAtTheEnd) {
    const std::filesystem::path logPath = m_hive.Dir() / "log.txt";
    m_serial.SetRecordStep(nullptr);  // the real record step, with the log file
    m_owner.m_Reg.SetToFile(1);
    m_owner.m_Reg.SetFileOverwrite(0);
    auto connection = [&](const std::string& strLog, const std::string& strSent) {
        m_owner.m_Reg.SetToFilename(strLog);
        ASSERT_TRUE(m_serial.Connect());
        ASSERT_TRUE(m_serial.IsConnected());
        ASSERT_TRUE(SendAsOneRead(strSent));
        m_serial.Disconnect();
    };
    connection("/dev/full", "R1\rR2\r");
    connection(logPath.string(), "R3\r");
    EXPECT_EQ(ReadFile(logPath), "R1\rR2\rR3\r") << "kept through Disconnect, written first";

    connection("/dev/full", "R4\rR5\r");
    char szDate[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(szDate, sizeof szDate, "%Y-%m-%d", std::localtime(&now));
    const std::string strName = std::string("SkarnLog-") + szDate + ".txt";
    const std::filesystem::path saveFile = m_hive.StateFolder() / strName;
    EXPECT_EQ(m_serial.SaveKeptRecords(),
              "Fehler beim Speichern in die Datei\n/dev/full\n\nDie Datensätze, die nicht gespeichert werden "
              "konnten (2), stehen jetzt in\n" +
                  saveFile.string());
    EXPECT_EQ(ReadFile(saveFile), "R4\rR5\r");
    EXPECT_EQ(m_serial.SaveKeptRecords(), "") << "saved once";

    // The state folder cannot be made either: the user learns how many were lost, and the records
    // stay kept for a later try.
    connection("/dev/full", "R6\r");
    const char* pszState = std::getenv("XDG_STATE_HOME");
    const std::string strState = pszState ? pszState : "";
    ::setenv("XDG_STATE_HOME", "/dev/null/state", 1);
    EXPECT_EQ(m_serial.SaveKeptRecords(),
              "Fehler beim Speichern in die Datei\n/dev/full\n\nVerlorene Datensätze: 1.\nAuch in die Datei\n"
              "/dev/null/state/skarn/" +
                  strName + "\nkann nicht gespeichert werden: Ungültiger Pfad.");
    ::setenv("XDG_STATE_HOME", strState.c_str(), 1);
    m_serial.SaveKeptRecords();
    EXPECT_EQ(ReadFile(saveFile), "R4\rR5\rR6\r") << "appended";
}

TEST_F(EngineTest, FileErrorTextNamesTheCauseAndTheStoredFileName) {
    m_owner.m_Reg.SetToFilename("/srv/gate/log.txt");
    struct Case {
        int cause;
        const char* pszText;
    };
    const Case cases[] = {
        {CFileException::badPath,
         "Fehler beim Speichern in die Datei\n/srv/gate/log.txt\n\nUngültiger Pfad."},
        {CFileException::accessDenied,
         "Fehler beim Speichern in die Datei\n/srv/gate/log.txt\n\nZugriff verweigert."},
        {CFileException::diskFull,
         "Fehler beim Speichern in die Datei\n/srv/gate/log.txt\n\nKein Speicherplatz auf dem Laufwerk mehr "
         "frei."},
        {CFileException::endOfFile,
         "Fehler beim Speichern in die Datei\n/srv/gate/log.txt\n\nEnde der Datei erreicht."},
        {CFileException::none, ""},
        {15, ""},
        {-1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_serial.FileErrorText(CFileException(c.cause)), c.pszText) << c.cause;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    for (const auto deadline = std::chrono::steady_clock::now() + timeout; !done();) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A pseudo-terminal is not followed once its other end has closed: its number, freed, would name
// some other terminal. The connection stays up, lost, idle until Disconnect.
TEST_F(EngineTest, AVanishedDeviceLeavesTheThreadIdleAndDisconnectStillWorks) {
    ASSERT_TRUE(m_serial.Connect());
    m_pty.Write("before\r");
    ASSERT_TRUE(m_log.WaitFor(1));
    m_pty.CloseMaster();  // the reader is unplugged
    ASSERT_TRUE(WaitUntil([&] { return m_serial.IsLost(); }));
    // A thread that spun on the failing wait would burn a whole second here; an idle one next to nothing.
    const double dStart = ProcessCpuSeconds();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(ProcessCpuSeconds() - dStart, 0.2);
    EXPECT_TRUE(m_serial.IsConnected());
    EXPECT_TRUE(m_serial.Disconnect());
    EXPECT_TRUE(m_owner.DisconnectedMenu());
    EXPECT_FALSE(m_serial.IsLost());
    EXPECT_EQ(m_log.Records(), std::vector<std::string>{"before"});
    EXPECT_EQ(m_owner.ReaderStates(), std::vector<bool>{true});
}

// A reader on a pseudo-terminal behind a link is pulled out in the middle of a record, and a new
// terminal then appears behind the link: what was read before the hang-up is delivered, the record
// it cut is dropped, and the connection stays lost, never taking the new terminal nor what is written
// there, until Disconnect. The next Connect takes it, and the cut record is not joined to what comes.
TEST_F(EngineTest, AReaderOnAPseudoTerminalPulledOutStaysLostUntilDisconnect) {
    CPluggedReader reader(m_hive.Dir() / "serial/by-id/usb-Test_Reader_R1-if00-port0");
    CRegistry(kSkarnPortsKey).WriteString("COM3", reader.Link().string());
    ASSERT_TRUE(m_serial.Connect());
    EXPECT_EQ(m_serial.DevicePath(), reader.Link().string());
    ASSERT_TRUE(reader.SendAndWaitUntilRead("A0\rB0\rCUT"));
    reader.Unplug();
    ASSERT_TRUE(WaitUntil([&] { return m_serial.IsLost(); }));
    EXPECT_TRUE(m_serial.IsConnected());
    EXPECT_TRUE(m_owner.ConnectedMenu()) << "Disconnect stays offered";
    reader.PlugIn();
    reader.Pty().Write("TYPED\r");
    std::this_thread::sleep_for(1500ms);  // past the second after which a name is tried again
    EXPECT_TRUE(m_serial.IsLost()) << "the terminal behind the link was taken";
    pollfd pfd{reader.Watch(), POLLIN, 0};
    EXPECT_EQ(::poll(&pfd, 1, 0), 1) << "what was written there was read";
    EXPECT_TRUE(m_serial.Disconnect());
    EXPECT_TRUE(m_owner.DisconnectedMenu());

    ASSERT_TRUE(m_serial.Connect());
    ASSERT_TRUE(reader.SendAndWaitUntilRead("TAIL\r"));
    ASSERT_TRUE(m_log.WaitFor(3));
    m_serial.Disconnect();
    EXPECT_EQ(m_log.Records(), (std::vector<std::string>{"A0", "B0", "TAIL"}));
    EXPECT_EQ(m_owner.ReaderStates(), std::vector<bool>{true});
    EXPECT_TRUE(m_owner.Boxes().empty()) << "no box at an unattended gate";
}

// Disconnect is prompt while the reader is away, the wait for it uses no processor, and a reader
// plugged in after the disconnect is left alone.
TEST_F(EngineTest, DisconnectWhileTheReaderIsLost) {
    CPluggedReader reader(m_hive.Dir() / "serial/by-id/usb-Test_Reader_R2-if00-port0");
    CRegistry(kSkarnPortsKey).WriteString("COM3", reader.Link().string());
    ASSERT_TRUE(m_serial.Connect());
    reader.Unplug();
    ASSERT_TRUE(WaitUntil([&] { return m_serial.IsLost(); }));
    const double dStart = ProcessCpuSeconds();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(ProcessCpuSeconds() - dStart, 0.2);
    EXPECT_TRUE(m_serial.Disconnect());
    EXPECT_FALSE(m_serial.IsConnected());
    EXPECT_FALSE(m_serial.IsLost());
    EXPECT_TRUE(m_owner.DisconnectedMenu());
    reader.PlugIn();
    auto port = CCommPort::OpenDevice(reader.Link());
    EXPECT_TRUE(port) << "nothing holds the reader after the disconnect";
    port.reset();
    EXPECT_EQ(m_owner.ReaderStates(), std::vector<bool>{true});
    ASSERT_TRUE(m_serial.Connect()) << "and the next connect takes it";
    ASSERT_TRUE(reader.SendAndWaitUntilRead("again\r"));
    ASSERT_TRUE(m_log.WaitFor(1));
    m_serial.Disconnect();
    EXPECT_EQ(m_log.Records(), std::vector<std::string>{"again"});
}

}  // namespace
