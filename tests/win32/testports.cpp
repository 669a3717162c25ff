/*
 * Writes what a test wants the system to say about serial ports, by two separate routes: plain
 * values in the registry list that serial drivers fill, and Ports-class devices made through
 * SetupAPI. The two don't know of each other, so a port meant to appear in both needs a call for
 * each. A device object keeps its instance id and finds the device again by it, since no SetupAPI
 * handle outlives a call. Failures come back as false, and a device left plugged is removed by the
 * destructor.
 */
#include "tests/win32/testports.h"

#include "resources/winapi_win32.h"

// clang-format off: setupapi.h needs the GUID definitions first.
#include <devguid.h>
#include <initguid.h>
#include <setupapi.h>
// clang-format on

namespace {

constexpr const wchar_t* kSerialComm = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// An empty string counts as success and leaves the property unset, so a test can have a device
// without a maker or friendly name. The size is in bytes and includes the terminating null: "COM7"
// would be 5 characters, 10 bytes.
bool SetText(HDEVINFO hSet, SP_DEVINFO_DATA& device, DWORD dwProperty, const std::wstring& str) {
    return str.empty() || ::SetupDiSetDeviceRegistryPropertyW(
                              hSet, &device, dwProperty, reinterpret_cast<const BYTE*>(str.c_str()),
                              static_cast<DWORD>((str.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

// Creates the key when it is missing. The device is the value's name and the port its data, so
// "Serial0" with 3 gives \Device\Serial0 = COM3, and listing the same device again replaces its
// port.
bool ListDriverPort(const std::wstring& strDevice, unsigned nPort) {
    HKEY hKey = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                          nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring strName = L"\\Device\\" + strDevice;
    const std::wstring strPort = L"COM" + std::to_wstring(nPort);
    const LONG nResult =
        ::RegSetValueExW(hKey, strName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(strPort.c_str()),
                         static_cast<DWORD>((strPort.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS;
}

void UnlistDriverPort(const std::wstring& strDevice) {
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kSerialComm, (L"\\Device\\" + strDevice).c_str());
}

CTestPortDevice::CTestPortDevice(std::wstring strInstance, std::wstring strFriendlyName,
                                 std::wstring strMaker)
    : m_strInstance(std::move(strInstance)),
      m_strFriendlyName(std::move(strFriendlyName)),
      m_strMaker(std::move(strMaker)) {}

// Plug sets the flag even when one of its later steps failed, so a half-made device is removed
// here too.
CTestPortDevice::~CTestPortDevice() {
    if (m_bPlugged)
        Unplug();
}

bool CTestPortDevice::Plug(unsigned nPort) {
    const HDEVINFO hSet = ::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
    if (hSet == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // The chain stops at the first failure. Registering comes before the device's registry key is
    // made below, because SetupAPI creates that key only for a registered device. With creation
    // flags of 0 the instance id is taken as given, not generated.
    bool bOk = ::SetupDiCreateDeviceInfoW(hSet, m_strInstance.c_str(), &GUID_DEVCLASS_PORTS, nullptr, nullptr,
                                          0, &device) &&
               ::SetupDiRegisterDeviceInfo(hSet, &device, 0, nullptr, nullptr, nullptr) &&
               SetText(hSet, device, SPDRP_FRIENDLYNAME, m_strFriendlyName) &&
               SetText(hSet, device, SPDRP_MFG, m_strMaker);
    if (bOk) {
        const HKEY hKey =
            ::SetupDiCreateDevRegKeyW(hSet, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        const std::wstring strPort = L"COM" + std::to_wstring(nPort);
        // SetupDiCreateDevRegKeyW reports failure as INVALID_HANDLE_VALUE, not as null, so both
        // tests here compare with that.
        bOk = hKey != INVALID_HANDLE_VALUE &&
              ::RegSetValueExW(hKey, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(strPort.c_str()),
                               static_cast<DWORD>((strPort.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        if (hKey != INVALID_HANDLE_VALUE)
            ::RegCloseKey(hKey);
    }
    m_bPlugged = true;  // whatever was made goes again
    ::SetupDiDestroyDeviceInfoList(hSet);
    return bOk;
}

bool CTestPortDevice::Unplug() {
    const HDEVINFO hSet = ::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
    if (hSet == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // Plug has already destroyed its device set, so the device is opened anew by its instance id.
    const bool bOk = ::SetupDiOpenDeviceInfoW(hSet, m_strInstance.c_str(), nullptr, 0, &device) &&
                     ::SetupDiRemoveDevice(hSet, &device);
    ::SetupDiDestroyDeviceInfoList(hSet);
    // Cleared even when the removal failed, so the destructor does not try a second time.
    m_bPlugged = false;
    return bOk;
}
