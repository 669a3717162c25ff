// Port names and devices on Windows. The ports are "COMn" themselves: the system gives each adapter
// its number and keeps it for that adapter. What stands behind a number comes from two places:
// HARDWARE\DEVICEMAP\SERIALCOMM, where each serial driver enters the ports it has now (its device
// name, "\Device\VCP0", with the port's name, "COM3"), and the plug-and-play devices of the Ports
// class or with the COM port interface, whose device key names their port (PortName) and whose
// properties name the device (friendly name, maker). A USB device's instance id carries its vendor
// and product ids and, where the device has one, its serial number ("USB\VID_0403&PID_6001\A50285BI");
// a port of a composite device has the interface's number in its own id ("&MI_00"), below its USB
// device.
//
// SerialDeviceInfo on Windows: strNode is the port's name ("COM3") while something is behind it,
// strName the driver's device name ("VCP0", "Serial0"), strProduct the device's name with its maker.
// The folders of SerialDeviceDirs do not apply.

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>

#include "platform/commportnames.h"
#include "resources/widetext_win32.h"
#include "resources/winapi_win32.h"

// clang-format off: setupapi.h needs the GUID definitions first.
#include <cfgmgr32.h>
#include <devguid.h>
#include <initguid.h>
#include <setupapi.h>
#include <winioctl.h>
// clang-format on

namespace {

// The n of "COMn" or "\\.\COMn" (case ignored), or 0.
unsigned long ComNumber(std::string_view strName) {
    if (strName.starts_with("\\\\.\\"))
        strName.remove_prefix(4);
    if (strName.size() < 4 || strName.size() > 12)
        return 0;
    for (size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(strName[i])) != "COM"[i])
            return 0;
    }
    strName.remove_prefix(3);
    if (!std::all_of(strName.begin(), strName.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::strtoul(std::string(strName).c_str(), nullptr, 10);
}

std::string ComName(unsigned long n) {
    return "COM" + std::to_string(n);
}

// SERIALCOMM: the ports that the serial drivers have now, with the driver's name of each device.
std::map<unsigned long, std::string> DriverPorts() {
    std::map<unsigned long, std::string> ports;
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &hKey) !=
        ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t szName[256];
        wchar_t szData[64] = {};
        DWORD cchName = 256, cbData = sizeof szData - sizeof(wchar_t), dwType = 0;
        const LONG nResult = ::RegEnumValueW(hKey, i, szName, &cchName, nullptr, &dwType,
                                             reinterpret_cast<BYTE*>(szData), &cbData);
        if (nResult == ERROR_NO_MORE_ITEMS)
            break;
        if (nResult != ERROR_SUCCESS || dwType != REG_SZ)
            continue;
        const unsigned long n = ComNumber(NarrowToUtf8(szData));
        std::wstring strDevice = szName;
        if (const size_t nSlash = strDevice.rfind(L'\\'); nSlash != std::wstring::npos)
            strDevice.erase(0, nSlash + 1);
        if (n != 0)
            ports.emplace(n, NarrowToUtf8(strDevice));
    }
    ::RegCloseKey(hKey);
    return ports;
}

std::string Property(HDEVINFO hSet, SP_DEVINFO_DATA& device, DWORD dwProperty) {
    wchar_t szValue[512] = {};
    DWORD dwType = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(hSet, &device, dwProperty, &dwType,
                                             reinterpret_cast<BYTE*>(szValue),
                                             sizeof szValue - sizeof(wchar_t), nullptr) ||
        dwType != REG_SZ)
        return {};
    return NarrowToUtf8(szValue);
}

// The port that a device's key names, or 0.
unsigned long DevicePortNumber(HDEVINFO hSet, SP_DEVINFO_DATA& device) {
    const HKEY hKey = ::SetupDiOpenDevRegKey(hSet, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (hKey == INVALID_HANDLE_VALUE)
        return 0;
    wchar_t szPort[32] = {};
    DWORD cbPort = sizeof szPort - sizeof(wchar_t), dwType = 0;
    const LONG nResult =
        ::RegQueryValueExW(hKey, L"PortName", nullptr, &dwType, reinterpret_cast<BYTE*>(szPort), &cbPort);
    ::RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS && dwType == REG_SZ ? ComNumber(NarrowToUtf8(szPort)) : 0;
}

// The part of an instance id after "key_" up to the next '&', '+' or '\' ("VID_0403&..." gives "0403").
std::string IdPart(const std::string& strId, const std::string& strKey) {
    const size_t nPos = strId.find(strKey);
    if (nPos == std::string::npos)
        return {};
    const size_t nStart = nPos + strKey.size();
    return strId.substr(nStart, strId.find_first_of("&+\\", nStart) - nStart);
}

// What a device's instance id and those of the devices above it say of its USB device: vendor and
// product ids, serial number (the last part of the USB device's own id, unless the system made
// that part up, which it marks with '&'), and the interface of a composite device's port, whose
// own id ("USB\VID_2341&PID_0043&MI_00\...") has the ids but not the serial number.
void ReadUsbIds(DEVINST devInst, std::string strId, SerialDeviceInfo& info) {
    for (int nLevel = 0; nLevel < 8; ++nLevel) {
        std::transform(strId.begin(), strId.end(), strId.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        const bool bInterface = strId.find("&MI_") != std::string::npos;
        if (bInterface && info.strInterface.empty())
            info.strInterface = IdPart(strId, "&MI_");
        if (strId.starts_with("USB\\") && !IdPart(strId, "VID_").empty()) {
            info.kind = SerialDeviceInfo::kUsb;
            info.strVendorId = IdPart(strId, "VID_");
            info.strProductId = IdPart(strId, "PID_");
            if (!bInterface) {
                const std::string strLast = strId.substr(strId.rfind('\\') + 1);
                if (strLast.find('&') == std::string::npos)
                    info.strSerial = strLast;
                return;
            }
        }
        DEVINST parent = 0;
        wchar_t szParent[MAX_DEVICE_ID_LEN + 1] = {};
        if (::CM_Get_Parent(&parent, devInst, 0) != CR_SUCCESS ||
            ::CM_Get_Device_IDW(parent, szParent, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
            return;
        devInst = parent;
        strId = NarrowToUtf8(szParent);
    }
}

// A device's name for the user: its friendly name without the port's number ("(COM3)"), which the
// system adds and changes with the number, led by its maker unless the name has it already or the
// maker is a placeholder in parentheses.
std::string ProductText(const std::string& strFriendly, const std::string& strDescription,
                        const std::string& strMaker) {
    std::string strName = strFriendly;
    if (const size_t nOpen = strName.rfind(" (");
        nOpen != std::string::npos && strName.ends_with(")") &&
        ComNumber(strName.substr(nOpen + 2, strName.size() - nOpen - 3)))
        strName.erase(nOpen);
    if (strName.empty())
        strName = strDescription;
    if (strMaker.empty() || strMaker.starts_with("(") || strName.find(strMaker) != std::string::npos)
        return strName;
    return strName.empty() ? strMaker : strMaker + " " + strName;
}

// What the system knows now of every port, by number.
std::map<unsigned long, SerialDeviceInfo> SystemPorts() {
    std::map<unsigned long, SerialDeviceInfo> ports;
    for (const auto& [n, strDevice] : DriverPorts()) {
        SerialDeviceInfo& info = ports[n];
        info.strNode = ComName(n);
        info.strName = strDevice;
        info.kind = SerialDeviceInfo::kBuiltIn;
    }
    // Ports of the Ports class, and ports of other classes (modems) with the COM port interface.
    const HDEVINFO sets[] = {
        ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT),
        ::SetupDiGetClassDevsW(&GUID_DEVINTERFACE_COMPORT, nullptr, nullptr,
                               DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
    };
    std::set<std::string> seen;
    for (const HDEVINFO hSet : sets) {
        if (hSet == INVALID_HANDLE_VALUE)
            continue;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        for (DWORD i = 0; ::SetupDiEnumDeviceInfo(hSet, i, &device); ++i) {
            wchar_t szId[MAX_DEVICE_ID_LEN + 1] = {};
            if (!::SetupDiGetDeviceInstanceIdW(hSet, &device, szId, MAX_DEVICE_ID_LEN, nullptr))
                continue;
            const std::string strId = NarrowToUtf8(szId);
            const unsigned long n = DevicePortNumber(hSet, device);
            if (n == 0 || !seen.insert(strId).second)
                continue;
            SerialDeviceInfo& info = ports[n];
            info.strNode = ComName(n);
            if (info.strName.empty())
                info.strName = info.strNode;
            info.kind = SerialDeviceInfo::kBuiltIn;
            info.strProduct =
                ProductText(Property(hSet, device, SPDRP_FRIENDLYNAME),
                            Property(hSet, device, SPDRP_DEVICEDESC), Property(hSet, device, SPDRP_MFG));
            ReadUsbIds(device.DevInst, strId, info);
        }
        ::SetupDiDestroyDeviceInfoList(hSet);
    }
    return ports;
}

}  // namespace

std::string ResolveCommPortName(const std::string& strName) {
    const unsigned long n = ComNumber(strName);
    return n == 0 ? std::string() : ComName(n);
}

std::string ResolveCommPortName(const std::string& strName, const std::vector<std::string>& /*detected*/) {
    return ResolveCommPortName(strName);
}

std::vector<std::string> DetectedSerialDevices(const std::string& /*strDevDir*/,
                                               const std::string& /*strSysTtyDir*/) {
    std::vector<std::string> devices;
    for (const auto& [n, info] : SystemPorts())
        devices.push_back(info.strNode);
    return devices;
}

SerialDeviceInfo DescribeSerialDevice(const std::string& strPath, const SerialDeviceDirs& /*dirs*/) {
    const unsigned long n = ComNumber(strPath);
    if (n == 0)
        return {};
    auto ports = SystemPorts();
    const auto it = ports.find(n);
    return it == ports.end() ? SerialDeviceInfo{} : it->second;
}

std::vector<CommPortEntry> ListCommPorts(unsigned nCount, const SerialDeviceDirs& /*dirs*/) {
    auto ports = SystemPorts();
    std::vector<CommPortEntry> entries;
    for (unsigned n = 1; n <= nCount; ++n) {
        CommPortEntry entry;
        entry.nPort = n;
        if (const auto it = ports.find(n); it != ports.end())
            entry.device = it->second;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Windows numbers its ports itself.
bool AssignCommPort(unsigned /*nPort*/, const std::string& /*strPath*/) {
    return false;
}

// The number stays the adapter's: the port's own name ("COM3").
std::string FollowedDeviceName(const std::string& strPath, const std::string& /*strByIdDir*/) {
    return ResolveCommPortName(strPath);
}
