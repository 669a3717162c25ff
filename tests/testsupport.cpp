#include "tests/testsupport.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <tuple>

#include "resources/resourcedata.h"

namespace fs = std::filesystem;

// mkdtemp fills in the X's in place, hence the writable string. Each call makes a new folder,
// which the caller has to remove.
fs::path MakeTempDir() {
    std::string strTemplate = (fs::temp_directory_path() / "skarn-test-XXXXXX").string();
    const char* pszDir = ::mkdtemp(strTemplate.data());
    if (!pszDir)
        throw std::runtime_error("mkdtemp failed");
    return pszDir;
}

namespace {

// Returns whether the variable existed, so that one that was unset can later be told from one that
// was set but empty. strOld is left alone when it was unset.
bool SaveEnv(const char* pszName, std::string& strOld) {
    const char* pszValue = std::getenv(pszName);
    if (pszValue)
        strOld = pszValue;
    return pszValue != nullptr;
}

void RestoreEnv(const char* pszName, bool bHad, const std::string& strOld) {
    if (bHad) {
        ::setenv(pszName, strOld.c_str(), 1);
    } else {
        ::unsetenv(pszName);
    }
}

}  // namespace

// The environment is shared by the whole process, so hives that overlap must be destroyed in
// reverse order for the first values to come back.
CScopedHive::CScopedHive() : m_dir(MakeTempDir()) {
    m_bHadHome = SaveEnv("XDG_CONFIG_HOME", m_strOldHome);
    m_bHadDirs = SaveEnv("XDG_CONFIG_DIRS", m_strOldDirs);
    ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (m_dir / "preset").c_str(), 1);
    m_bHadState = SaveEnv("XDG_STATE_HOME", m_strOldState);
    ::setenv("XDG_STATE_HOME", (m_dir / "state").c_str(), 1);
}

CScopedHive::~CScopedHive() {
    RestoreEnv("XDG_CONFIG_HOME", m_bHadHome, m_strOldHome);
    RestoreEnv("XDG_CONFIG_DIRS", m_bHadDirs, m_strOldDirs);
    RestoreEnv("XDG_STATE_HOME", m_bHadState, m_strOldState);
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

void MakeSettingsUnwritable(const CScopedHive& hive) {
    fs::permissions(hive.UserFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

std::string CScopedHive::ReadUserFile() const {
    return ReadFile(UserFile());
}

void CScopedHive::WriteUserFile(const std::string& strText) const {
    WriteFile(UserFile(), strText);
}

void CScopedHive::WritePresetFile(const std::string& strText) const {
    WriteFile(PresetFile(), strText);
}

namespace {

// Reads the flags first and changes one bit, so the folder's other flags stay. Returns false when
// the folder cannot be opened or the file system or missing rights refuse the change.
bool SetImmutable(const fs::path& dir, bool bOn) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int nFlags = 0;
    bool bOk = ::ioctl(fd, FS_IOC_GETFLAGS, &nFlags) == 0;
    if (bOk) {
        nFlags = bOn ? (nFlags | FS_IMMUTABLE_FL) : (nFlags & ~FS_IMMUTABLE_FL);
        bOk = ::ioctl(fd, FS_IOC_SETFLAGS, &nFlags) == 0;
    }
    ::close(fd);
    return bOk;
}

}  // namespace

// The immutable flag is tried first because it holds back root too. Mode bits do not, so the
// fallback to 0555 is for ordinary users only.
CUnwritableFolder::CUnwritableFolder(fs::path dir) : m_dir(std::move(dir)) {
    m_bImmutable = SetImmutable(m_dir, true);
    if (!m_bImmutable && ::geteuid() != 0)
        m_bModeChanged = ::chmod(m_dir.c_str(), 0555) == 0;
}

// Undoes just what the constructor achieved. It must run before the folder is cleaned up, since an
// immutable folder can be neither emptied nor removed.
CUnwritableFolder::~CUnwritableFolder() {
    if (m_bImmutable)
        SetImmutable(m_dir, false);
    if (m_bModeChanged)
        ::chmod(m_dir.c_str(), 0755);
}

CPtyPair::CPtyPair() {
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test program.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave side can be opened only after both grantpt and unlockpt.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        throw std::runtime_error("no pty");
    m_strSlave = ::ptsname(m_master);
}

CPtyPair::~CPtyPair() {
    CloseMaster();
}

// A write may take only part of the bytes, so the loop goes on from nDone until the whole string
// is in.
void CPtyPair::Write(const std::string& str) const {
    size_t nDone = 0;
    while (nDone < str.size()) {
        const ssize_t n = ::write(m_master, str.data() + nDone, str.size() - nDone);
        if (n <= 0)
            throw std::runtime_error("pty write failed");
        nDone += static_cast<size_t>(n);
    }
}

// Closing the master hangs up the slave, which is how a program holding the port notices the loss.
// The -1 makes a second call, such as the destructor's after an unplug, do nothing.
void CPtyPair::CloseMaster() {
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

CPluggedReader::CPluggedReader(fs::path link) : m_link(std::move(link)) {
    PlugIn();
}

CPluggedReader::~CPluggedReader() {
    if (m_watch >= 0)
        ::close(m_watch);
}

// The port is hung up before its link goes away. A second call is harmless, since both descriptors
// are then -1 and the removals ignore a missing name.
void CPluggedReader::Unplug() {
    if (m_watch >= 0)
        ::close(m_watch);
    m_watch = -1;
    if (m_pPty)
        m_pPty->CloseMaster();
    std::error_code ec;
    fs::remove(m_link, ec);
    fs::remove(m_link.parent_path(), ec);  // only when empty
}

void CPluggedReader::PlugIn() {
    if (m_watch >= 0)
        ::close(m_watch);
    // The new pair exists before the assignment destroys the old one and closes its master.
    m_pPty = std::make_unique<CPtyPair>();
    // Only polled and never read from. It shares the slave's input queue with the program under
    // test, so bytes that program has not yet taken show up here as readable.
    m_watch = ::open(m_pPty->SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    fs::create_directories(m_link.parent_path());
    // The link is made under a temporary name and renamed, so it replaces an old one in a single
    // step. A leftover temporary goes first, because create_symlink fails on an existing name.
    const fs::path temporary = m_link.string() + ".new";
    fs::remove(temporary);
    fs::create_symlink(m_pPty->SlavePath(), temporary);
    fs::rename(temporary, m_link);
}

bool CPluggedReader::SendAndWaitUntilRead(const std::string& str) {
    m_pPty->Write(str);
    return WaitUntilPortRead(m_watch, std::chrono::seconds(10));
}

// With a timeout of 0, poll returns 0 when nothing waits, which means the input has been read.
// Pending bytes, a hangup or an error give another value, so the loop tries again each millisecond
// until the deadline and then returns false.
bool WaitUntilPortRead(int watch, std::chrono::milliseconds timeout) {
    for (auto deadline = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < deadline;) {
        pollfd pfd{watch, POLLIN, 0};
        if (::poll(&pfd, 1, 0) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

CFakeSerialSystem::CFakeSerialSystem(const fs::path& dir)
    : m_dir(dir), m_dirs{(dir / "dev").string(), (dir / "sys").string(), (dir / "by-id").string()} {
    for (const char* pszName : {"ttyS0", "ttyUSB0", "ttyUSB1"})
        WriteFile(Dev(pszName), "");
    WriteFile(dir / "sys/ttyS0/type", "4\n");
    fs::create_directories(dir / "devices/platform/serial8250/tty/ttyS0");
    fs::create_symlink(dir / "devices/platform/serial8250", dir / "sys/ttyS0/device");
    // Each USB tty's device is an interface below its USB device, which has the attributes.
    for (const auto& [pszTty, pszUsb] :
         {std::pair{"ttyUSB0", "usb1/1-1"}, std::pair{"ttyUSB1", "usb1/1-2"}}) {
        // For ttyUSB0 the device link leads to devices/usb1/1-1/1-x:1.0/ttyUSB0. One folder up is
        // bInterfaceNumber, two up are idVendor and idProduct.
        const fs::path usb = dir / "devices" / pszUsb;
        fs::create_directories(usb / "1-x:1.0" / pszTty);
        fs::create_directories(dir / "sys" / pszTty);
        fs::create_symlink(usb / "1-x:1.0" / pszTty, dir / "sys" / pszTty / "device");
        WriteFile(usb / "idVendor", "0403\n");
        WriteFile(usb / "idProduct", "6001\n");
        WriteFile(usb / "1-x:1.0/bInterfaceNumber", "00\n");
    }
    WriteFile(dir / "devices/usb1/1-1/product", "FT232R USB UART\n");
    WriteFile(dir / "devices/usb1/1-1/serial", "A50285BI\n");
    // This second device gets neither a serial number nor a by-id link, unlike the first.
    WriteFile(dir / "devices/usb1/1-2/product", "USB2.0-Serial\n");
    fs::create_directories(dir / "by-id");
    fs::create_symlink(Dev("ttyUSB0"), ById(kFtdiLink));
    // A device says which subsystem it belongs to through a link to that subsystem's folder.
    auto inSubsystem = [&](const fs::path& device, const char* pszSubsystem) {
        fs::create_directories(dir / "subsystems" / pszSubsystem);
        fs::create_symlink(dir / "subsystems" / pszSubsystem, device / "subsystem");
    };
    for (const char* pszUsb : {"usb1/1-1", "usb1/1-1/1-x:1.0", "usb1/1-2", "usb1/1-2/1-x:1.0"})
        inSubsystem(dir / "devices" / pszUsb, "usb");
    // The RFCOMM port sits on a connection of a USB Bluetooth adapter, which has ids of its own.
    const fs::path bluetooth = dir / "devices/usb1/1-3";
    // Going up from here reaches the adapter's idVendor and idProduct, so a search for ids alone
    // would take the port for a USB serial one. The bluetooth subsystem links on the way tell them
    // apart.
    const fs::path connection = bluetooth / "1-3:1.0/bluetooth/hci0/hci0:12";
    fs::create_directories(connection);
    WriteFile(bluetooth / "idVendor", "8087\n");
    WriteFile(bluetooth / "idProduct", "0a2b\n");
    WriteFile(bluetooth / "1-3:1.0/bInterfaceNumber", "00\n");
    inSubsystem(bluetooth, "usb");
    inSubsystem(bluetooth / "1-3:1.0", "usb");
    inSubsystem(bluetooth / "1-3:1.0/bluetooth/hci0", "bluetooth");
    inSubsystem(connection, "bluetooth");
    const fs::path amba = dir / "devices/platform/fe201000.serial";
    fs::create_directories(amba);
    inSubsystem(amba, "amba");
    // ttyS1 shares its device folder with ttyS0 and differs in its type. An empty type, as for
    // rfcomm0, means that no type file is written.
    for (const auto& [pszTty, device, pszType] :
         {std::tuple{"ttyS1", dir / "devices/platform/serial8250", "0"},
          std::tuple{"rfcomm0", connection, ""}, std::tuple{"ttyAMA0", amba, "32"}}) {
        WriteFile(Dev(pszTty), "");
        fs::create_directories(dir / "sys" / pszTty);
        fs::create_symlink(device, dir / "sys" / pszTty / "device");
        if (*pszType)
            WriteFile(dir / "sys" / pszTty / "type", std::string(pszType) + "\n");
    }
    // These names get a sys folder but no device link and no type, so nothing ties them to
    // hardware.
    for (const char* pszTty : {"tty0", "console", "ptmx"}) {
        WriteFile(Dev(pszTty), "");
        fs::create_directories(dir / "sys" / pszTty);
    }
}
