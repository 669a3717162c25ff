// The settings store on Wine's registry. Each test has its own pair of keys standing in for
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER (a scoped hive), and reads and writes the registry through
// the Win32 calls as any other program would; one test uses the real roots.

#include <gtest/gtest.h>

#include "resources/winapi_win32.h"

#include <sddl.h>

#include <cstring>
#include <functional>
#include <optional>

#include "settings/registryhive.h"
#include "settings/regskarn.h"
#include "tests/testsupport.h"
#include "tests/win32/winsupport.h"

namespace {

const std::wstring kKey = L"Software\\Fennrake\\Skarn";

struct RawValue {
    DWORD dwType = REG_NONE;
    std::vector<BYTE> data;
};

// A text as the registry stores it: its UTF-16 characters and one terminating zero.
std::wstring Stored(const std::wstring& str) {
    return str + L'\0';
}

// The value's type and bytes exactly as stored.
std::optional<RawValue> Query(HKEY hRoot, const std::wstring& strName) {
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(hRoot, kKey.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return std::nullopt;
    RawValue value;
    DWORD cbData = 0;
    LSTATUS rc = ::RegQueryValueExW(hKey, strName.c_str(), nullptr, &value.dwType, nullptr, &cbData);
    if (rc == ERROR_SUCCESS) {
        value.data.resize(cbData);
        rc = ::RegQueryValueExW(hKey, strName.c_str(), nullptr, &value.dwType, value.data.data(), &cbData);
        value.data.resize(cbData);
    }
    ::RegCloseKey(hKey);
    if (rc != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<DWORD> QueryDWord(HKEY hRoot, const std::wstring& strName) {
    const auto value = Query(hRoot, strName);
    if (!value || value->dwType != REG_DWORD || value->data.size() != 4)
        return std::nullopt;
    DWORD dw = 0;
    std::memcpy(&dw, value->data.data(), 4);
    return dw;
}

std::optional<std::wstring> QueryText(HKEY hRoot, const std::wstring& strName) {
    const auto value = Query(hRoot, strName);
    if (!value || value->dwType != REG_SZ)
        return std::nullopt;
    std::wstring str(value->data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(str.data(), value->data.data(), str.size() * sizeof(wchar_t));
    return str;
}

void Set(HKEY hRoot, const std::wstring& strName, DWORD dwType, const void* pData, DWORD cbData) {
    HKEY hKey = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(hRoot, kKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(hKey, strName.c_str(), 0, dwType, static_cast<const BYTE*>(pData), cbData),
              ERROR_SUCCESS);
    ::RegCloseKey(hKey);
}

void SetDWord(HKEY hRoot, const std::wstring& strName, DWORD dw) {
    Set(hRoot, strName, REG_DWORD, &dw, sizeof dw);
}

void SetText(HKEY hRoot, const std::wstring& strName, const std::wstring& str) {
    Set(hRoot, strName, REG_SZ, str.c_str(), static_cast<DWORD>((str.size() + 1) * sizeof(wchar_t)));
}

// Undoes MakeReadOnly: everyone may do everything with the key.
void MakeWritable(HKEY hRoot, const std::wstring& strPath) {
    HKEY hKey = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(hRoot, strPath.c_str(), 0, WRITE_DAC, &hKey), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR pSd = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KA;;;WD)", SDDL_REVISION_1,
                                                                       &pSd, nullptr));
    EXPECT_EQ(::RegSetKeySecurity(hKey, DACL_SECURITY_INFORMATION, pSd), ERROR_SUCCESS);
    ::LocalFree(pSd);
    ::RegCloseKey(hKey);
}

bool KeyExists(HKEY hRoot) {
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(hRoot, kKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(hKey);
    return true;
}

DWORD ValueCount(HKEY hRoot) {
    HKEY hKey = nullptr;
    DWORD nValues = 0;
    if (::RegOpenKeyExW(hRoot, kKey.c_str(), 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
        ::RegQueryInfoKeyW(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nValues, nullptr,
                           nullptr, nullptr, nullptr);
        ::RegCloseKey(hKey);
    }
    return nValues;
}

const wchar_t* const kTextValues[] = {L"ToFilename", L"TermChar"};
const wchar_t* const kNumberValues[] = {
    L"BaudRate", L"StopBits",  L"Parity", L"DatenBits", L"Port",           L"RtsCts",      L"DtrDsr",
    L"XonXoff",  L"ToFile",    L"ToThis", L"ToWindow",  L"FileOverwrite",  L"ForwardChar", L"MaxChar",
    L"MinChar",  L"Redundanz", L"Doppel", L"RedGenau",  L"FilterDoppelte", L"AutoConnect"};

TEST(Store, TheFirstStoreWritesEveryDefaultWithItsTypeAndTheNextWritesNothing) {
    CScopedHive hive;
    CRegSkarn reg;
    EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE), 22u);
    for (const wchar_t* pszName : kNumberValues)
        EXPECT_TRUE(QueryDWord(HKEY_LOCAL_MACHINE, pszName)) << pszName;
    EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"BaudRate"), 9600u);
    EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"ToThis"), 1u);
    EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"ForwardChar"), 13u);
    EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, L"ToFilename"), Stored(L"SkarnLog.txt"));
    EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, L"TermChar"), Stored(L"\r"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER))
        << "the machine could be written: nothing goes to the user's key";

    SetDWord(HKEY_LOCAL_MACHINE, L"MaxChar", 20);
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey.c_str(), L"Doppel");
    CRegSkarn second;
    EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"MaxChar"), 20u) << "a value that can be read stays";
    EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"Doppel"), 0u) << "a missing one is written again";
}

// A standard user may not write HKEY_LOCAL_MACHINE: its values are the administrator's presets, and
// the user's own values go to HKEY_CURRENT_USER, where they win.
TEST(Store, AStandardUserReadsThePresetsAndKeepsOwnValuesBelowTheUsersKey) {
    CScopedHive hive;
    SetDWord(HKEY_LOCAL_MACHINE, L"BaudRate", 19200);
    SetDWord(HKEY_LOCAL_MACHINE, L"AutoConnect", 1);
    SetDWord(HKEY_LOCAL_MACHINE, L"Port", 3);
    MakeReadOnly(HKEY_LOCAL_MACHINE, kKey);
    const unsigned nFailuresBefore = CRegistryHive::Machine()->Trouble().nWriteFailures;

    CRegSkarn reg;
    uint32_t dwBaudRate = 0, dwAutoConnect = 0, dwPort = 0;
    EXPECT_TRUE(reg.GetBaudRate(dwBaudRate));
    EXPECT_TRUE(reg.GetAutoConnect(dwAutoConnect));
    EXPECT_TRUE(reg.GetPort(dwPort));
    EXPECT_EQ(dwBaudRate, 19200u);
    EXPECT_EQ(dwAutoConnect, 1u);
    EXPECT_EQ(dwPort, 3u);
    EXPECT_EQ(ValueCount(HKEY_CURRENT_USER), 19u) << "the defaults of the values without a preset";
    EXPECT_FALSE(QueryDWord(HKEY_CURRENT_USER, L"BaudRate"));

    EXPECT_TRUE(reg.SetBaudRate(38400));
    EXPECT_EQ(QueryDWord(HKEY_CURRENT_USER, L"BaudRate"), 38400u);
    EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"BaudRate"), 19200u) << "the preset stays";
    EXPECT_TRUE(CRegSkarn().GetBaudRate(dwBaudRate));
    EXPECT_EQ(dwBaudRate, 38400u) << "the user's value wins";
    EXPECT_EQ(CRegistryHive::Machine()->Trouble().nWriteFailures, nFailuresBefore);
}

// The settings sheet's OK sets every value it read: for a standard user only what differs from the
// value in force reaches HKEY_CURRENT_USER, so the administrator's later change of a preset still
// reaches the user.
TEST(Store, ASetOfTheValueInForceLeavesAPresetToItsAdministrator) {
    CScopedHive hive;
    SetDWord(HKEY_LOCAL_MACHINE, L"Port", 5);
    MakeReadOnly(HKEY_LOCAL_MACHINE, kKey);
    {
        CRegSkarn reg;
        uint32_t dwPort = 0;
        std::string strTermChar;
        EXPECT_TRUE(reg.GetPort(dwPort));
        EXPECT_TRUE(reg.GetTermChar(strTermChar));
        EXPECT_TRUE(reg.SetPort(dwPort));
        EXPECT_TRUE(reg.SetTermChar(strTermChar));
    }
    EXPECT_FALSE(QueryDWord(HKEY_CURRENT_USER, L"Port"));

    MakeWritable(HKEY_LOCAL_MACHINE, kKey);  // the administrator changes the preset
    SetDWord(HKEY_LOCAL_MACHINE, L"Port", 7);
    MakeReadOnly(HKEY_LOCAL_MACHINE, kKey);
    uint32_t dwPort = 0;
    EXPECT_TRUE(CRegSkarn().GetPort(dwPort));
    EXPECT_EQ(dwPort, 7u);

    EXPECT_TRUE(CRegSkarn().SetPort(9));
    EXPECT_EQ(QueryDWord(HKEY_CURRENT_USER, L"Port"), 9u);
    EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"Port"), 7u);
}

// An administrator's run writes the machine's values, except those the user has of their own: a
// value is written where it is read from.
TEST(Store, AValueIsWrittenWhereItIsReadFrom) {
    CScopedHive hive;
    SetDWord(HKEY_CURRENT_USER, L"BaudRate", 4800);
    CRegSkarn reg;
    uint32_t dwBaudRate = 0;
    EXPECT_TRUE(reg.GetBaudRate(dwBaudRate));
    EXPECT_EQ(dwBaudRate, 4800u);
    EXPECT_TRUE(reg.SetBaudRate(2400));
    EXPECT_TRUE(reg.SetParity(2));
    EXPECT_EQ(QueryDWord(HKEY_CURRENT_USER, L"BaudRate"), 2400u);
    EXPECT_FALSE(QueryDWord(HKEY_LOCAL_MACHINE, L"BaudRate"));
    EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"Parity"), 2u);
    EXPECT_FALSE(QueryDWord(HKEY_CURRENT_USER, L"Parity"));
}

TEST(Store, AValueOfTheWrongTypeIsReplacedByItsDefault) {
    struct Case {
        const char* pszName;
        bool bStandardUser;
        std::function<void()> write;  // puts the odd value in place
        std::function<void()> check;  // what a store object makes of it
    };
    const DWORD64 qwPort = 7;
    const Case cases[] = {
        {"BaudRate as the text 9600", false, [] { SetText(HKEY_LOCAL_MACHINE, L"BaudRate", L"9600"); },
         [] { EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"BaudRate"), 9600u); }},
        {"Port with 8 bytes", false,
         [&] { Set(HKEY_LOCAL_MACHINE, L"Port", REG_QWORD, &qwPort, sizeof qwPort); },
         [] { EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"Port"), 1u); }},
        {"TermChar as the number 13 stays and reads as a carriage return", false,
         [] { SetDWord(HKEY_LOCAL_MACHINE, L"TermChar", 13); },
         [] {
             std::string strTermChar;
             EXPECT_TRUE(CRegSkarn().GetTermChar(strTermChar));
             EXPECT_EQ(strTermChar, "\r");
             EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, L"TermChar")->dwType, DWORD{REG_DWORD});
         }},
        {"an empty text stays", false, [] { SetText(HKEY_LOCAL_MACHINE, L"ToFilename", L""); },
         [] {
             std::string strName = "x";
             EXPECT_TRUE(CRegSkarn().GetToFilename(strName));
             EXPECT_EQ(strName, "");
         }},
        {"a preset of the wrong type, for a standard user", true,
         [] { SetText(HKEY_LOCAL_MACHINE, L"BaudRate", L"9600"); },
         [] {
             EXPECT_EQ(QueryDWord(HKEY_CURRENT_USER, L"BaudRate"), 9600u);
             EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, L"BaudRate"), Stored(L"9600"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScopedHive hive;
        c.write();
        if (c.bStandardUser)
            MakeReadOnly(HKEY_LOCAL_MACHINE, kKey);
        CRegSkarn reg;
        c.check();
    }
}

// The registry keeps texts in UTF-16; the program has them in UTF-8.
TEST(Store, TextsAreUtf16InTheRegistry) {
    CScopedHive hive;
    CRegSkarn reg;
    EXPECT_TRUE(reg.SetToFilename("C:\\Zähler\\Log € 1.txt"));
    EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, L"ToFilename"), Stored(L"C:\\Z\u00e4hler\\Log \u20ac 1.txt"));
    SetText(HKEY_LOCAL_MACHINE, L"ToFilename", L"D:\\Daten\\St\u00f6rung.txt");
    std::string strName;
    EXPECT_TRUE(reg.GetToFilename(strName));
    EXPECT_EQ(strName, "D:\\Daten\\Störung.txt");
}

TEST(Store, AnotherProcessSeesAWriteAtOnce) {
    CScopedHive hive;
    CRegSkarn reg;  // made before the other process writes, as the main window's store is
    ASSERT_EQ(RunChild({"store-set", ScopedHiveName(hive), "BaudRate", "57600"}), 0);
    uint32_t dwBaudRate = 0;
    EXPECT_TRUE(reg.GetBaudRate(dwBaudRate));
    EXPECT_EQ(dwBaudRate, 57600u);
    EXPECT_TRUE(reg.SetBaudRate(1200));
    EXPECT_EQ(RunChild({"store-get", ScopedHiveName(hive), "BaudRate"}), 1200);
}

// Where nothing can be written, the presets are still read, and the failure is noted for the user.
TEST(Store, WhenNeitherKeyCanBeWrittenThePresetsAreReadAndTheFailureNoted) {
    CScopedHive hive;
    SetDWord(HKEY_LOCAL_MACHINE, L"AutoConnect", 1);
    MakeReadOnly(HKEY_LOCAL_MACHINE, kKey);
    MakeReadOnly(HKEY_CURRENT_USER, kKey);
    const HiveTrouble before = CRegistryHive::Machine()->Trouble();
    CRegSkarn reg;
    uint32_t dwAutoConnect = 0;
    EXPECT_TRUE(reg.GetAutoConnect(dwAutoConnect));
    EXPECT_EQ(dwAutoConnect, 1u);
    uint32_t dwMaxChar = 0;
    EXPECT_TRUE(CRegSkarn().GetMaxChar(dwMaxChar)) << "a default that could not be written is in force";
    EXPECT_EQ(dwMaxChar, 100u);
    EXPECT_FALSE(reg.SetBaudRate(19200));
    const HiveTrouble after = CRegistryHive::Machine()->Trouble();
    EXPECT_GT(after.nWriteFailures, before.nWriteFailures);
    EXPECT_EQ(after.failedFile.wstring(), L"HKEY_CURRENT_USER\\Software\\Fennrake\\Skarn");
    EXPECT_EQ(after.nErrno, ERROR_ACCESS_DENIED);
}

// Without a scoped hive: the values land in the real HKEY_LOCAL_MACHINE\Software\Fennrake\Skarn, which
// Wine lets every program write. Only under Wine, in the test run's own prefix.
TEST(Store, TheRealKeyIsBelowHkeyLocalMachine) {
    if (!UnderWine())
        GTEST_SKIP() << "would change this machine's settings";
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey.c_str());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey.c_str());
    {
        CRegSkarn reg;
        EXPECT_TRUE(reg.SetPort(4));
    }
    EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE), 22u);
    EXPECT_EQ(QueryDWord(HKEY_LOCAL_MACHINE, L"Port"), 4u);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER));
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey.c_str());
}

}  // namespace
