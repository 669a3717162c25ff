#pragma once
// The machine-wide settings hive that the settings store reads and writes.
//
// The user's hive is ${XDG_CONFIG_HOME:-$HOME/.config}/fennrake/registry.reg. Each folder of
// ${XDG_CONFIG_DIRS:-/etc/xdg} may hold a read-only preset hive at the same relative path, where an
// administrator presets ports and auto-connect. A value in the user's hive wins over a preset, an
// earlier preset folder over a later one, and every write goes to the user's hive.
//
// Every write takes an flock, re-reads the file, changes one value and replaces the file atomically
// (temporary file, fsync, rename): neither a crash nor a second process loses a value. One hive
// object serves every store object of a file in this process, so a write is seen by all of them at
// once; a read notices a file that another process has replaced since.
//
// A user's file that is a symbolic link is written through it: the new file is made beside the file
// the link names and renamed over that one, so the link and whoever shares its target stay in step.
// A file without any write permission bits was locked by its administrator and is never replaced,
// not even by root. When the user's file cannot be written (that, or a folder the user may not
// write), it and the presets are still read; every write then fails.
//
// A damaged file keeps its readable values; it is kept beside as registry.reg.bad before the hive
// first rewrites it. Comment lines are kept where they stand.
//
// A write of the value already in force (the user's, else a preset, else a kept default) writes
// nothing, so a preset that the user never changed stays the administrator's to change. A default
// that could not be written (a hive the user may not write) is kept in memory as the lowest layer,
// below every file, and read by every store object of this process until a write of it succeeds.
//
// The files are read and parsed once per change: a read looks its value up in what was parsed, and
// sees a file that another process replaced at the next read.
//
// What went wrong is noted for the user interface to tell: the last write that failed (which file,
// and what the system said) and the copy of a damaged file.
//
// On Windows the hive is the registry itself, with the same roles for HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER (registryhive_win32.cpp).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "settings/regeditfile.h"

class CRegistryHive;

// What the hive met in this run. The counts let a caller see what happened during its own calls.
// The system's words for an error number of the store (errno on Linux, a Win32 error code on Windows).
std::string HiveErrorText(int nError);

struct HiveTrouble {
    unsigned nWriteFailures = 0;        // writes (and key openings) that could not write
    std::filesystem::path failedFile;   // the file or folder of the last of them
    int nErrno = 0;                     // what the system said about it
    unsigned nDamagedCopies = 0;        // damaged files kept aside
    std::filesystem::path damagedCopy;  // the last such copy
};

// An open key of a hive: what a store object holds while it lives. Paths are below the root.
class CHiveKey {
public:
    CHiveKey(std::shared_ptr<CRegistryHive> pHive, std::string strPath);

    bool SetValue(std::string_view strName, uint32_t dwType, std::span<const uint8_t> data);
    // The value in force: the stored one, else the default kept in memory.
    std::optional<RegValue> QueryValue(std::string_view strName) const;
    // The value as the hive's files (or the registry) hold it, without the kept defaults.
    std::optional<RegValue> StoredValue(std::string_view strName) const;
    std::optional<RegValue> KeptDefault(std::string_view strName) const;
    // Writes a default even where it is in force already (kept in memory); one that cannot be written
    // is kept in memory. False when it could not be written.
    bool RestoreDefault(std::string_view strName, RegValue value);

private:
    std::shared_ptr<CRegistryHive> m_pHive;
    std::string m_strPath;
};

class CRegistryHive : public std::enable_shared_from_this<CRegistryHive> {
public:
    // The hive that stands for HKEY_LOCAL_MACHINE, located by the XDG variables as they are now.
    static std::shared_ptr<CRegistryHive> Machine();

    CRegistryHive(std::filesystem::path userFile, std::vector<std::filesystem::path> presetFiles);

    // Opens a key for reading and writing, creating it in the user's hive when it is missing there.
    // When the user's hive cannot be written the key is opened for reading only (and that is noted).
    std::unique_ptr<CHiveKey> CreateKey(std::string_view strPath);

    // Writes the value unless it is the one in force already (then true, and nothing is written);
    // bEvenIfInForce writes it all the same.
    bool SetValue(std::string_view strKey, std::string_view strName, RegValue value,
                  bool bEvenIfInForce = false);
    // The stored value: the user's, else the first preset's that has it. Kept defaults are not included.
    std::optional<RegValue> QueryValue(std::string_view strKey, std::string_view strName);
    // The lowest layer: defaults kept in memory because they could not be written.
    void KeepDefault(std::string_view strKey, std::string_view strName, RegValue value);
    std::optional<RegValue> KeptDefault(std::string_view strKey, std::string_view strName);
    // Names of the values of a key, the user's hive first, each name once.
    std::vector<std::string> ValueNames(std::string_view strKey);

    const std::filesystem::path& UserFile() const { return m_userFile; }
    HiveTrouble Trouble();

private:
    struct Stamp {
        bool bExists = false;
        uint64_t dev = 0, ino = 0, size = 0;
        int64_t mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Loaded {
        std::filesystem::path file;
        Stamp stamp;
        bool bRead = false;
        std::string strRaw;
        RegFileData data;
    };

    // False (and what was read before kept) when the file exists but cannot be read.
    static bool Refresh(Loaded& loaded);
    void RefreshAll();
    // Applies change to the user's hive under the file lock and writes it back if it changed. False,
    // with the reason noted, when the user's hive cannot be written.
    template <typename Change>
    bool Modify(Change change);
    bool WriteUserFile(const RegFileData& data, const std::filesystem::path& target);
    // Notes a write that failed; returns false.
    bool WriteFailed(const std::filesystem::path& file, int nErrno);
    // The value in the user's file as user holds it, else in the first preset that has it.
    std::optional<RegValue> StoredValue(const RegFileData& user, const std::string& strFullKey,
                                        std::string_view strName) const;
    // A value written to the hive is no longer kept in memory.
    void DropKeptDefault(std::string_view strKey, std::string_view strName);

    std::mutex m_mutex;
    std::filesystem::path m_userFile;
    Loaded m_user;
    std::vector<Loaded> m_presets;
    HiveTrouble m_trouble;
    std::mutex m_keptMutex;
    std::unordered_map<std::string, RegValue> m_keptDefaults;  // by lower-cased key path and name
};

// The full path of a key below the machine root, as the hive file names it.
std::string MachineKeyPath(std::string_view strKey);
