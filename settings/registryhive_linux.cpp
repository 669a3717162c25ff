#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <system_error>
#include <unordered_set>

#include "settings/registryhive.h"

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
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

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

bool WriteAll(int fd, std::string_view str) {
    while (!str.empty()) {
        const ssize_t n = ::write(fd, str.data(), str.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        str.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Writes a whole file under a temporary name with the given permissions, syncs it and renames it over
// path. The result is 0, or what the system said.
int ReplaceFile(const fs::path& path, std::string_view strContent, mode_t mode) {
    const fs::path tmp = path.string() + ".tmp";
    {
        CFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            return errno;
        if (!WriteAll(fd.get(), strContent) || ::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
            const int nErr = errno;
            ::unlink(tmp.c_str());
            return nErr;
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int nErr = errno;
        ::unlink(tmp.c_str());
        return nErr;
    }
    CFd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return 0;
}

// The file that a write of path replaces: path itself, or the file its symbolic links lead to (which
// need not exist yet). The result is 0, or what the system said.
int FollowLinks(const fs::path& path, fs::path& target) {
    target = path;
    for (int nLinks = 0; nLinks < 40; ++nLinks) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        std::error_code ec;
        const fs::path link = fs::read_symlink(target, ec);
        if (ec)
            return ec.value();
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return ELOOP;
}

// Whether a new file may replace target: 0, or what the system said, with the file or folder that
// refuses in refusing.
int CheckReplaceable(const fs::path& target, fs::path& refusing) {
    refusing = target;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        // A file without any write permission bits was locked by its administrator. Root may write
        // it all the same, so the bits are checked here.
        if ((st.st_mode & 0222) == 0)
            return EACCES;
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return errno;
    }
    // The new file is made in the target's folder (an immutable folder refuses root too).
    refusing = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (::faccessat(AT_FDCWD, refusing.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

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
        if (file != m_userFile)
            m_presets.push_back(Loaded{std::move(file), {}, false, {}, {}});
    }
}

HiveTrouble CRegistryHive::Trouble() {
    std::lock_guard lock(m_mutex);
    return m_trouble;
}

bool CRegistryHive::WriteFailed(const fs::path& file, int nErrno) {
    ++m_trouble.nWriteFailures;
    m_trouble.failedFile = file;
    m_trouble.nErrno = nErrno;
    return false;
}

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
    if (loaded.bRead && stamp == loaded.stamp && !bYoung)
        return true;
    std::string strRaw;
    if (stamp.bExists && !ReadWholeFile(loaded.file, strRaw))
        return false;  // keep what was read before: an unreadable file is not an empty one
    loaded.stamp = stamp;
    loaded.bRead = true;
    if (strRaw != loaded.strRaw || !stamp.bExists) {
        loaded.strRaw = std::move(strRaw);
        loaded.data = ParseRegFile(loaded.strRaw);
    }
    return true;
}

void CRegistryHive::RefreshAll() {
    Refresh(m_user);
    for (auto& preset : m_presets)
        Refresh(preset);
}

template <typename Change>
bool CRegistryHive::Modify(Change change) {
    std::lock_guard lock(m_mutex);
    std::error_code ec;
    const fs::path folder = m_userFile.parent_path();
    fs::create_directories(folder, ec);
    if (ec)
        return WriteFailed(folder, ec.value());
    fs::path target, refusing;
    if (const int nErr = FollowLinks(m_userFile, target))
        return WriteFailed(m_userFile, nErr);
    if (const int nErr = CheckReplaceable(target, refusing))
        return WriteFailed(refusing, nErr);
    // The lock beside the file that is replaced serialises its writers in every process, those that
    // reach it through a link included. Opened for reading, so that it serves every user who may
    // write that file.
    const fs::path lockFile = target.string() + ".lock";
    CFd lockFd(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
    if (lockFd.get() < 0)
        return WriteFailed(lockFile, errno);
    while (::flock(lockFd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return WriteFailed(lockFile, errno);
    }
    // Writing from what could not be read would replace every value the file holds.
    if (!Refresh(m_user))
        return WriteFailed(m_userFile, errno);
    RegFileData data = m_user.data;
    if (!change(data))
        return true;  // nothing to write
    return WriteUserFile(data, target);
}

bool CRegistryHive::WriteUserFile(const RegFileData& data, const fs::path& target) {
    if (m_user.data.bDamaged && m_user.stamp.bExists) {
        const fs::path copy = target.string() + ".bad";
        if (const int nErr = ReplaceFile(copy, m_user.strRaw, 0600))
            return WriteFailed(copy, nErr);
        ++m_trouble.nDamagedCopies;
        m_trouble.damagedCopy = copy;
    }
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;
    const std::string strText = FormatRegFile(data);
    if (const int nErr = ReplaceFile(target, strText, mode))
        return WriteFailed(target, nErr);
    m_user.strRaw = strText;
    m_user.data = ParseRegFile(strText);
    m_user.bRead = false;  // take the new file's stamp at the next refresh
    return true;
}

std::unique_ptr<CHiveKey> CRegistryHive::CreateKey(std::string_view strPath) {
    const std::string strFull = MachineKeyPath(strPath);
    // A hive that cannot be written is still read: the key then serves reads, its writes fail, and
    // the failure is noted.
    Modify([&](RegFileData& data) {
        if (data.FindKey(strFull))
            return false;
        data.AddKey(strFull);
        return true;
    });
    return std::make_unique<CHiveKey>(shared_from_this(), std::string(strPath));
}

bool CRegistryHive::SetValue(std::string_view strKey, std::string_view strName, RegValue value,
                             bool bEvenIfInForce) {
    const std::string strFull = MachineKeyPath(strKey);
    // The value in force, with the user's file as data holds it.
    auto inForce = [&](const RegFileData& user) -> std::optional<RegValue> {
        if (auto value = StoredValue(user, strFull, strName))
            return value;
        return KeptDefault(strKey, strName);
    };
    if (!bEvenIfInForce) {
        // Asked first without the file lock, so that a hive that cannot be written is not tried.
        std::lock_guard lock(m_mutex);
        RefreshAll();
        if (!m_user.data.bDamaged && inForce(m_user.data) == value)
            return true;
    }
    bool bWritten = false;
    const bool bOk = Modify([&](RegFileData& data) {
        for (auto& preset : m_presets)
            Refresh(preset);
        // A damaged file is still rewritten, which repairs it.
        if (!bEvenIfInForce && inForce(data) == value)
            return data.bDamaged;
        data.AddKey(strFull).Set(strName, std::move(value));
        bWritten = true;
        return true;
    });
    if (bOk && bWritten)
        DropKeptDefault(strKey, strName);
    return bOk;
}

std::optional<RegValue> CRegistryHive::QueryValue(std::string_view strKey, std::string_view strName) {
    const std::string strFull = MachineKeyPath(strKey);
    std::lock_guard lock(m_mutex);
    RefreshAll();
    return StoredValue(m_user.data, strFull, strName);
}

std::optional<RegValue> CRegistryHive::StoredValue(const RegFileData& user, const std::string& strFullKey,
                                                   std::string_view strName) const {
    if (const RegKeyData* pKey = user.FindKey(strFullKey)) {
        if (const RegValue* pValue = pKey->Find(strName))
            return *pValue;
    }
    for (const auto& preset : m_presets) {
        if (const RegKeyData* pKey = preset.data.FindKey(strFullKey)) {
            if (const RegValue* pValue = pKey->Find(strName))
                return *pValue;
        }
    }
    return std::nullopt;
}

std::vector<std::string> CRegistryHive::ValueNames(std::string_view strKey) {
    const std::string strFull = MachineKeyPath(strKey);
    std::lock_guard lock(m_mutex);
    RefreshAll();
    std::vector<std::string> names;
    std::unordered_set<std::string> known;
    auto collect = [&](const Loaded& loaded) {
        const RegKeyData* pKey = loaded.data.FindKey(strFull);
        if (!pKey)
            return;
        for (const auto& [name, value] : pKey->values) {
            if (known.insert(RegNameKey(name)).second)
                names.push_back(name);
        }
    };
    collect(m_user);
    for (const auto& preset : m_presets)
        collect(preset);
    return names;
}

std::string HiveErrorText(int nError) {
    return std::error_code(nError, std::generic_category()).message();
}
