/*
 * Stores registry-like keys and values in a text file in the user's configuration folder, with
 * read-only preset files behind it. Reads refresh the cached files whose stamps changed, then look
 * in the user's file first and in the presets in order. Writes go through Modify(), which locks,
 * rereads the user's file, edits a copy and replaces the file whole. A CHiveKey holds just a path
 * and its shared hive, and passes its calls on to it.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>

#include "platform/registryhive.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRelativeHive = "fennrake/registry.reg";

// A file descriptor that closes itself.
class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Two owners of one number would close it twice, and the second close could hit an unrelated
    // file.
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A relative XDG_CONFIG_HOME is ignored. The fallbacks are HOME, then the password database, then
// "/".
fs::path UserConfigHome() {
    const char* pszXdg = std::getenv("XDG_CONFIG_HOME");
    if (pszXdg && pszXdg[0] == '/')
        return pszXdg;
    const char* pszHome = std::getenv("HOME");
    if (!pszHome || !*pszHome) {
        const passwd* pw = ::getpwuid(::getuid());
        pszHome = pw ? pw->pw_dir : "/";
    }
    return fs::path(pszHome) / ".config";
}

// The order of the folders is kept, as it decides which preset wins in QueryValue(). Relative and
// empty entries are dropped: "/a:b::/c" gives files under /a and /c.
std::vector<fs::path> PresetFiles() {
    const char* pszDirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string strDirs = (pszDirs && *pszDirs) ? pszDirs : "/etc/xdg";
    std::vector<fs::path> files;
    size_t pos = 0;
    while (pos <= strDirs.size()) {
        size_t end = strDirs.find(':', pos);
        if (end == std::string::npos)
            end = strDirs.size();
        const std::string strDir = strDirs.substr(pos, end - pos);
        if (!strDir.empty() && strDir.front() == '/')
            files.push_back(fs::path(strDir) / kRelativeHive);
        pos = end + 1;
    }
    return files;
}

// write() may take less than it was given: if 4 of 10 bytes go out, the loop continues with the
// other 6. A result of 0 counts as failure, which avoids spinning forever.
bool WriteAll(int fd, std::string_view str) {
    while (!str.empty()) {
        const ssize_t n = ::write(fd, str.data(), str.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        str.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Writes a whole file under a temporary name, syncs it and renames it over path.
bool ReplaceFile(const fs::path& path, std::string_view strContent) {
    const fs::path tmp = path.string() + ".tmp";
    {
        CFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            return false;
        // The sync must precede the rename, or a power cut could leave the final name on
        // incomplete content. On failure the file at path is still untouched.
        if (!WriteAll(fd.get(), strContent) || ::fsync(fd.get()) != 0) {
            ::unlink(tmp.c_str());
            return false;
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable. Its result is ignored because the new
    // file is already in place.
    CFd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return true;
}

// On a read error strOut may hold part of the file, so a caller must discard it when this returns
// false.
bool ReadWholeFile(const fs::path& path, std::string& strOut) {
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    strOut.clear();
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        strOut.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

std::string MachineKeyPath(std::string_view strKey) {
    return "HKEY_LOCAL_MACHINE\\" + std::string(strKey);
}

CHiveKey::CHiveKey(std::shared_ptr<CRegistryHive> pHive, std::string strPath)
    : m_pHive(std::move(pHive)), m_strPath(std::move(strPath)) {}

bool CHiveKey::SetValue(std::string_view strName, uint32_t dwType, std::span<const uint8_t> data) {
    return m_pHive->SetValue(m_strPath, strName, RegValue{dwType, {data.begin(), data.end()}});
}

std::optional<RegValue> CHiveKey::QueryValue(std::string_view strName) const {
    return m_pHive->QueryValue(m_strPath, strName);
}

// The environment is read at each call, so changed folders lead to another hive. Equal path lists
// share one object, and with it one mutex and one cache.
std::shared_ptr<CRegistryHive> CRegistryHive::Machine() {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<CRegistryHive>> hives;
    const fs::path userFile = UserConfigHome() / kRelativeHive;
    std::vector<fs::path> presets = PresetFiles();
    std::string strId = userFile.string();
    for (const auto& preset : presets)
        strId += '\n' + preset.string();
    std::lock_guard lock(mutex);
    auto& pHive = hives[strId];
    if (!pHive)
        pHive = std::make_shared<CRegistryHive>(userFile, std::move(presets));
    return pHive;
}

CRegistryHive::CRegistryHive(fs::path userFile, std::vector<fs::path> presetFiles)
    : m_userFile(std::move(userFile)) {
    m_user.file = m_userFile;
    for (auto& file : presetFiles) {
        // The user's file is skipped among the presets, so it is not loaded a second time as a
        // fallback for itself.
        if (file != m_userFile)
            m_presets.push_back(Loaded{std::move(file), {}, false, {}, {}});
    }
}

// Brings one cached file up to date; the caller holds m_mutex. A missing file counts as
// successfully read and empty, while one that exists but cannot be read returns false and leaves
// data and stamp as they were.
bool CRegistryHive::Refresh(Loaded& loaded) {
    Stamp stamp;
    struct stat st {};
    if (::stat(loaded.file.c_str(), &st) == 0) {
        stamp = Stamp{true, st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size),
                      st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    // A file replaced within the clock's last tick may carry the stamp of the one before it (inode
    // numbers are reused, coarse clocks tick every few milliseconds): a young file is always read.
    const bool bYoung = stamp.bExists && std::time(nullptr) - st.st_mtim.tv_sec < 2;
    // With a file modified at second 100, a refresh at 101 reads it again despite an equal stamp;
    // from 102 on the stamp is enough.
    if (loaded.bRead && stamp == loaded.stamp && !bYoung)
        return true;
    std::string strRaw;
    if (stamp.bExists && !ReadWholeFile(loaded.file, strRaw))
        return false;  // keep what was read before: an unreadable file is not an empty one
    // This stamp was taken before the read, so a file replaced in between differs from it at the
    // next refresh and is read again.
    loaded.stamp = stamp;
    loaded.bRead = true;
    if (strRaw != loaded.strRaw || !stamp.bExists) {
        loaded.strRaw = std::move(strRaw);
        loaded.data = ParseRegFile(loaded.strRaw);
    }
    return true;
}

// Results are ignored on purpose of reading: a file that cannot be read now goes on serving its
// earlier data.
void CRegistryHive::RefreshAll() {
    Refresh(m_user);
    for (auto& preset : m_presets)
        Refresh(preset);
}

// change edits a copy of the user's data and returns whether to write it, so a failed write leaves
// the cache unchanged. m_mutex covers this object's threads, flock other processes; both are held
// from the reread to the write, so no other writer's values are lost.
template <typename Change>
bool CRegistryHive::Modify(Change change) {
    std::lock_guard lock(m_mutex);
    std::error_code ec;
    fs::create_directories(m_userFile.parent_path(), ec);
    // The lock file both serialises writers of all processes and proves that the folder is writable.
    const fs::path lockFile = m_userFile.string() + ".lock";
    // The lock needs a file of its own: the hive is replaced by rename, and a lock on it would
    // stay with the old inode. Closing lockFd on return releases it.
    CFd lockFd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lockFd.get() < 0)
        return false;
    while (::flock(lockFd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    // Writing from what could not be read would replace every value the file holds.
    if (!Refresh(m_user))
        return false;
    RegFileData data = m_user.data;
    if (!change(data))
        return true;  // nothing to write
    return WriteUserFile(data);
}

// Call with Modify()'s locks held. A damaged file is first copied to ".bad", and if that fails it
// is not overwritten.
bool CRegistryHive::WriteUserFile(const RegFileData& data) {
    if (m_user.data.bDamaged && m_user.stamp.bExists) {
        if (!ReplaceFile(m_userFile.string() + ".bad", m_user.strRaw))
            return false;
    }
    const std::string strText = FormatRegFile(data);
    if (!ReplaceFile(m_userFile, strText))
        return false;
    m_user.strRaw = strText;
    // Parsing the written text again makes the cache equal what a later read of the file would
    // give, and drops the damaged mark of the old content.
    m_user.data = ParseRegFile(strText);
    m_user.bRead = false;  // take the new file's stamp at the next refresh
    return true;
}

std::unique_ptr<CHiveKey> CRegistryHive::CreateKey(std::string_view strPath) {
    const std::string strFull = MachineKeyPath(strPath);
    // An existing key returns false here, which Modify() reports as success without writing. A key
    // found just in a preset is still added to the user's file.
    const bool bOk = Modify([&](RegFileData& data) {
        if (data.FindKey(strFull))
            return false;
        data.AddKey(strFull);
        return true;
    });
    if (!bOk)
        return nullptr;
    // The key gets the short path, because SetValue() and QueryValue() add the root themselves.
    // shared_from_this() requires a hive owned by a shared_ptr, as Machine() makes it.
    return std::make_unique<CHiveKey>(shared_from_this(), std::string(strPath));
}

bool CRegistryHive::SetValue(std::string_view strKey, std::string_view strName, RegValue value) {
    const std::string strFull = MachineKeyPath(strKey);
    return Modify([&](RegFileData& data) {
        data.AddKey(strFull).Set(strName, std::move(value));
        return true;
    });
}

// Fallback works per value, not per key: if the user's file has the key but not this name, the
// presets are still searched. The result is a copy, since a later refresh may replace the data.
std::optional<RegValue> CRegistryHive::QueryValue(std::string_view strKey, std::string_view strName) {
    const std::string strFull = MachineKeyPath(strKey);
    std::lock_guard lock(m_mutex);
    RefreshAll();
    if (const RegKeyData* pKey = m_user.data.FindKey(strFull)) {
        if (const RegValue* pValue = pKey->Find(strName))
            return *pValue;
    }
    for (const auto& preset : m_presets) {
        if (const RegKeyData* pKey = preset.data.FindKey(strFull)) {
            if (const RegValue* pValue = pKey->Find(strName))
                return *pValue;
        }
    }
    return std::nullopt;
}

// Merges the names in lookup order. Of names that RegNamesEqual() holds equal the first spelling
// stays, so the user's file wins; an unknown key gives an empty list.
std::vector<std::string> CRegistryHive::ValueNames(std::string_view strKey) {
    const std::string strFull = MachineKeyPath(strKey);
    std::lock_guard lock(m_mutex);
    RefreshAll();
    std::vector<std::string> names;
    auto collect = [&](const Loaded& loaded) {
        const RegKeyData* pKey = loaded.data.FindKey(strFull);
        if (!pKey)
            return;
        for (const auto& [name, value] : pKey->values) {
            bool bKnown = false;
            for (const auto& known : names)
                bKnown = bKnown || RegNamesEqual(known, name);
            if (!bKnown)
                names.push_back(name);
        }
    };
    collect(m_user);
    for (const auto& preset : m_presets)
        collect(preset);
    return names;
}
