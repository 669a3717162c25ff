// The settings hive on Windows is the registry itself.
//
// The values belong in HKEY_LOCAL_MACHINE. A standard user may not write there on current Windows:
// then HKLM holds the administrator's presets, only read, and the user's own values go to the same
// path below HKEY_CURRENT_USER. A read takes the user's value first, then the machine's. A write goes
// where the value is read from: to HKCU when the user has the value there already, else to HKLM when
// that can be written, else to HKCU. So a store object reads back at once what any other wrote, in
// this process and in every other, and an administrator's own run still writes the machine's values.
//
// The registry keeps texts (REG_SZ, REG_EXPAND_SZ) in UTF-16; the program has them as UTF-8 with one
// terminating zero. Every other type keeps its bytes. Nothing is cached but the defaults that could
// not be written: the hive holds no key open between two calls.

#include "resources/winapi_win32.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <unordered_set>

#include "settings/registryhive.h"
#include "resources/widetext_win32.h"

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kUserRootName = L"HKEY_CURRENT_USER\\";

// An open registry key that closes itself.
class CRegKey {
public:
    CRegKey() = default;
    ~CRegKey() {
        if (m_hKey)
            ::RegCloseKey(m_hKey);
    }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    LSTATUS Open(HKEY hRoot, const std::wstring& strPath, REGSAM access) {
        return ::RegOpenKeyExW(hRoot, strPath.c_str(), 0, access, &m_hKey);
    }
    LSTATUS Create(HKEY hRoot, const std::wstring& strPath, REGSAM access) {
        return ::RegCreateKeyExW(hRoot, strPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                 &m_hKey, nullptr);
    }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

bool IsText(DWORD dwType) {
    return dwType == REG_SZ || dwType == REG_EXPAND_SZ;
}

// The program's form of a value read from the registry.
RegValue FromRegistry(DWORD dwType, const std::vector<uint8_t>& data) {
    if (!IsText(dwType))
        return RegValue{dwType, data};
    std::wstring strWide(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(strWide.data(), data.data(), strWide.size() * sizeof(wchar_t));
    strWide.resize(std::wcslen(strWide.c_str()));  // the text ends at its first zero, or with the data
    const std::string strText = NarrowToUtf8(strWide);
    RegValue value{dwType, {strText.begin(), strText.end()}};
    value.data.push_back(0);
    return value;
}

// The registry's form of a value the program writes.
std::vector<uint8_t> ToRegistry(const RegValue& value) {
    if (!IsText(value.dwType))
        return value.data;
    const auto itEnd = std::find(value.data.begin(), value.data.end(), uint8_t{0});
    std::wstring strWide = WidenUtf8(std::string(value.data.begin(), itEnd));
    strWide.push_back(L'\0');
    const auto* pBytes = reinterpret_cast<const uint8_t*>(strWide.data());
    return std::vector<uint8_t>(pBytes, pBytes + strWide.size() * sizeof(wchar_t));
}

std::optional<RegValue> QueryIn(HKEY hRoot, const std::wstring& strKey, const std::wstring& strName) {
    CRegKey key;
    if (key.Open(hRoot, strKey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return std::nullopt;
    // The value may grow between asking for its size and reading it: then ask again.
    for (int nAttempt = 0; nAttempt < 4; ++nAttempt) {
        DWORD dwType = 0, cbData = 0;
        if (::RegQueryValueExW(key.Get(), strName.c_str(), nullptr, &dwType, nullptr, &cbData) !=
            ERROR_SUCCESS)
            return std::nullopt;
        std::vector<uint8_t> data(cbData);
        const LSTATUS rc =
            ::RegQueryValueExW(key.Get(), strName.c_str(), nullptr, &dwType, data.data(), &cbData);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS)
            return std::nullopt;
        data.resize(cbData);
        return FromRegistry(dwType, data);
    }
    return std::nullopt;
}

bool HasValueIn(HKEY hRoot, const std::wstring& strKey, const std::wstring& strName) {
    CRegKey key;
    return key.Open(hRoot, strKey, KEY_QUERY_VALUE) == ERROR_SUCCESS &&
           ::RegQueryValueExW(key.Get(), strName.c_str(), nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
}

LSTATUS WriteIn(HKEY hRoot, const std::wstring& strKey, const std::wstring& strName, DWORD dwType,
                const std::vector<uint8_t>& data) {
    CRegKey key;
    const LSTATUS rc = key.Create(hRoot, strKey, KEY_SET_VALUE);
    if (rc != ERROR_SUCCESS)
        return rc;
    return ::RegSetValueExW(key.Get(), strName.c_str(), 0, dwType, data.data(),
                            static_cast<DWORD>(data.size()));
}

void CollectNames(HKEY hRoot, const std::wstring& strKey, std::vector<std::string>& names,
                  std::unordered_set<std::string>& known) {
    CRegKey key;
    if (key.Open(hRoot, strKey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        wchar_t szName[16384];  // the longest value name the registry allows, and its zero
        DWORD cchName = sizeof szName / sizeof szName[0];
        if (::RegEnumValueW(key.Get(), dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            return;
        std::string strName = NarrowToUtf8(std::wstring_view(szName, cchName));
        if (known.insert(RegNameKey(strName)).second)
            names.push_back(std::move(strName));
    }
}

}  // namespace

std::shared_ptr<CRegistryHive> CRegistryHive::Machine() {
    static const auto pHive =
        std::make_shared<CRegistryHive>(fs::path(kUserRootName), std::vector<fs::path>{});
    return pHive;
}

// There are no files: userFile names the root of the user's values, for what is told about a failed
// write; the presets are in HKEY_LOCAL_MACHINE.
CRegistryHive::CRegistryHive(fs::path userFile, std::vector<fs::path> /*presetFiles*/)
    : m_userFile(std::move(userFile)) {}

HiveTrouble CRegistryHive::Trouble() {
    std::lock_guard lock(m_mutex);
    return m_trouble;
}

bool CRegistryHive::WriteFailed(const fs::path& file, int nErrno) {
    std::lock_guard lock(m_mutex);
    ++m_trouble.nWriteFailures;
    m_trouble.failedFile = file;
    m_trouble.nErrno = nErrno;
    return false;
}

std::unique_ptr<CHiveKey> CRegistryHive::CreateKey(std::string_view strPath) {
    const std::wstring strKey = WidenUtf8(strPath);
    CRegKey machine, user;
    if (machine.Create(HKEY_LOCAL_MACHINE, strKey, KEY_SET_VALUE) != ERROR_SUCCESS) {
        // A standard user: the key serves reads all the same when the user's cannot be made.
        if (const LSTATUS rc = user.Create(HKEY_CURRENT_USER, strKey, KEY_SET_VALUE))
            WriteFailed(m_userFile.wstring() + strKey, rc);
    }
    return std::make_unique<CHiveKey>(shared_from_this(), std::string(strPath));
}

bool CRegistryHive::SetValue(std::string_view strKey, std::string_view strName, RegValue value,
                             bool bEvenIfInForce) {
    if (!bEvenIfInForce) {
        // The value in force already is not written again: a preset the user never changed stays in
        // HKLM alone, for the administrator to change.
        std::optional<RegValue> inForce = QueryValue(strKey, strName);
        if (!inForce)
            inForce = KeptDefault(strKey, strName);
        if (inForce == value)
            return true;
    }
    const std::wstring strWideKey = WidenUtf8(strKey), strWideName = WidenUtf8(strName);
    const std::vector<uint8_t> data = ToRegistry(value);
    if (!HasValueIn(HKEY_CURRENT_USER, strWideKey, strWideName) &&
        WriteIn(HKEY_LOCAL_MACHINE, strWideKey, strWideName, value.dwType, data) == ERROR_SUCCESS) {
        DropKeptDefault(strKey, strName);
        return true;
    }
    if (const LSTATUS rc = WriteIn(HKEY_CURRENT_USER, strWideKey, strWideName, value.dwType, data))
        return WriteFailed(m_userFile.wstring() + strWideKey, rc);
    DropKeptDefault(strKey, strName);
    return true;
}

std::optional<RegValue> CRegistryHive::QueryValue(std::string_view strKey, std::string_view strName) {
    const std::wstring strWideKey = WidenUtf8(strKey), strWideName = WidenUtf8(strName);
    if (auto value = QueryIn(HKEY_CURRENT_USER, strWideKey, strWideName))
        return value;
    return QueryIn(HKEY_LOCAL_MACHINE, strWideKey, strWideName);
}

std::vector<std::string> CRegistryHive::ValueNames(std::string_view strKey) {
    const std::wstring strWideKey = WidenUtf8(strKey);
    std::vector<std::string> names;
    std::unordered_set<std::string> known;
    CollectNames(HKEY_CURRENT_USER, strWideKey, names, known);
    CollectNames(HKEY_LOCAL_MACHINE, strWideKey, names, known);
    return names;
}

std::string HiveErrorText(int nError) {
    return SystemErrorText(static_cast<unsigned long>(nError));
}
