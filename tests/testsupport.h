#pragma once
// Helpers shared by the tests: a private settings hive per test and pseudo-terminal pairs.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/skarnowner.h"
#include "platform/commportnames.h"
#include "resources/resourceids.h"
#include "settings/regskarn.h"

#include "platform/clock.h"

// Points the settings hive at fresh folders for the life of the object: the user's hive in
// <dir>/config, presets in <dir>/preset, and the user's state folder (where records the log file could
// not take are saved at the end) in <dir>/state. Restores the environment afterwards.
class CScopedHive {
public:
    CScopedHive();
    ~CScopedHive();
    const std::filesystem::path& Dir() const { return m_dir; }
    std::filesystem::path UserFile() const { return m_dir / "config/fennrake/registry.reg"; }
    std::filesystem::path PresetFile() const { return m_dir / "preset/fennrake/registry.reg"; }
    std::filesystem::path StateFolder() const { return m_dir / "state/skarn"; }
    std::string ReadUserFile() const;
    void WriteUserFile(const std::string& strText) const;
    void WritePresetFile(const std::string& strText) const;

private:
    std::filesystem::path m_dir;
    std::string m_strOldHome, m_strOldDirs, m_strOldState;
    bool m_bHadHome, m_bHadDirs, m_bHadState;
};

// From now on the settings of the scoped hive cannot be saved, as on a locked-down kiosk: the user's
// settings file loses its write permission (such a file is never replaced, not even by root); on Windows
// the settings key of both roots becomes read-only.
void MakeSettingsUnwritable(const CScopedHive& hive);

// Makes a folder refuse new files for the life of the object, root included: the immutable attribute
// where the file system and our rights allow it, else, for a user other than root, its permission
// bits. Works() is false when neither is possible (root on a file system without the attribute).
class CUnwritableFolder {
public:
    explicit CUnwritableFolder(std::filesystem::path dir);
    ~CUnwritableFolder();
    CUnwritableFolder(const CUnwritableFolder&) = delete;
    CUnwritableFolder& operator=(const CUnwritableFolder&) = delete;
    bool Works() const { return m_bImmutable || m_bModeChanged; }
    // What the system says when a file is to be made there.
    int Errno() const { return m_bImmutable ? EPERM : EACCES; }

private:
    std::filesystem::path m_dir;
    bool m_bImmutable = false;
    bool m_bModeChanged = false;
};

// A pseudo-terminal: the master end stands for the reader, the slave path for the port.
class CPtyPair {
public:
    CPtyPair();
    ~CPtyPair();
    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_strSlave; }
    void Write(const std::string& str) const;
    void CloseMaster();

private:
    int m_master = -1;
    std::string m_strSlave;
};

// The main window's services without a window: it remembers the menu states, the message boxes and
// the lines the text area would show. Its store is made when it is, so make it after a CScopedHive.
class CHeadlessOwner : public CSkarnOwner {
public:
    struct Box {
        std::string strText, strCaption;
        BoxIcon icon;
        bool bNotice = false;  // shown without waiting and without the keyboard focus
    };

    std::string LoadString(unsigned nID) override;
    CRegSkarn& GetReg() override { return m_Reg; }
    void EnableMenuItem(unsigned nID, bool bEnable) override { m_menu[nID] = bEnable; }
    void DrawMenuBar() override { ++m_nMenuDraws; }
    void MessageBox(const std::string& strText, const std::string& strCaption, BoxIcon icon) override;
    // Noted among the boxes, marked as a notice.
    void Notice(const std::string& strText, const std::string& strCaption, BoxIcon icon) override;
    void AppendRecordLine(const std::string& strRecord) override;
    void ReaderStateChanged(bool bLost) override;

    bool ConnectedMenu() const;
    bool DisconnectedMenu() const;
    std::vector<Box> Boxes();
    std::vector<std::string> Lines();
    // What the engine said of the reader, in order: true lost, false back.
    std::vector<bool> ReaderStates();

    CRegSkarn m_Reg;
    std::function<void()> m_fnOnBox;  // runs while a box is shown, before it is closed
    // The main menu's items that the engine switches, in their state at program start.
    std::map<unsigned, bool> m_menu = {
        {ID_ACTION_CONNECT, true}, {ID_ACTION_DISCONNECT, false}, {ID_SETTINGS, true}};
    int m_nMenuDraws = 0;

private:
    std::mutex m_mutex;
    std::vector<Box> m_boxes;
    std::vector<std::string> m_lines;
    std::vector<bool> m_readerStates;
};

// A link to a pseudo-terminal in a folder of the test's own, as udev makes one in /dev/serial/by-id
// for a USB adapter: the test unplugs the reader by closing the terminal and removing the link, and
// plugs it in again as a new terminal behind the same link.
class CPluggedReader {
public:
    // The folder is made when missing.
    CPluggedReader(std::filesystem::path link);
    ~CPluggedReader();
    const std::filesystem::path& Link() const { return m_link; }
    CPtyPair& Pty() { return *m_pPty; }
    // Hangs up the terminal and removes the link (and, as udev does, the link's folder when it is
    // left empty).
    void Unplug();
    // A new terminal behind the link, made in one step (a rename), as udev does.
    void PlugIn();
    // A second handle on the terminal, opened before the program takes it: it shows when the
    // program has read everything that was sent. -1 while unplugged.
    int Watch() const { return m_watch; }
    // Sends bytes and waits until they were read from the terminal.
    bool SendAndWaitUntilRead(const std::string& str);

private:
    std::filesystem::path m_link;
    std::unique_ptr<CPtyPair> m_pPty;
    int m_watch = -1;
};

// A made-up machine's serial devices in a folder: a built-in UART ttyS0, a USB adapter ttyUSB0 ("FT232R
// USB UART", serial number A50285BI, with its by-id link), one ttyUSB1 ("USB2.0-Serial", no serial
// number, no link), a Bluetooth port rfcomm0 on a USB Bluetooth adapter and a Raspberry Pi's UART
// ttyAMA0; besides them a legacy ttyS1 with no UART behind it and the virtual tty0, console and ptmx;
// as /dev, /sys/class/tty and /dev/serial/by-id show them.
class CFakeSerialSystem {
public:
    explicit CFakeSerialSystem(const std::filesystem::path& dir);
    const SerialDeviceDirs& Dirs() const { return m_dirs; }
    std::filesystem::path Dev(const char* pszName) const { return m_dir / "dev" / pszName; }
    std::filesystem::path ById(const char* pszName) const { return m_dir / "by-id" / pszName; }
    static constexpr const char* kFtdiLink = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

private:
    std::filesystem::path m_dir;
    SerialDeviceDirs m_dirs;
};

// A fake clock for record handling: the time stands where the test puts it.
class CManualClock : public CClock {
public:
    int64_t Steady100ns() const override { return m_nSteady; }
    int64_t UnixTime() const override { return m_nUnix; }
    void SetSeconds(double dSeconds) { m_nSteady = static_cast<int64_t>(dSeconds * 1e7 + 0.5); }
    void SetUnixTime(int64_t nUnix) { m_nUnix = nUnix; }

private:
    int64_t m_nSteady = 0;
    int64_t m_nUnix = 0;
};

std::filesystem::path MakeTempDir();
// Waits until a second handle on a port has nothing left to read: the program holding the port has
// read everything sent so far (a poll hands pending input to the line discipline first). False when
// the time is up.
bool WaitUntilPortRead(int watch, std::chrono::milliseconds timeout);
// A file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}
// Writes the bytes as the whole file, making its folder first.
inline void WriteFile(const std::filesystem::path& path, const std::string& strText) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << strText;
}
