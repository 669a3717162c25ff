#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/commportnames.h"
#include "settings/registryhive.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPortsKey = "Software\\Fennrake\\Skarn\\Ports";

// The n of "COMn" (case ignored), or 0.
unsigned long ComNumber(std::string_view strName) {
    if (strName.size() < 4 || !RegNamesEqual(strName.substr(0, 3), "COM"))
        return 0;
    strName.remove_prefix(3);
    if (strName.size() > 9 ||
        !std::all_of(strName.begin(), strName.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::strtoul(std::string(strName).c_str(), nullptr, 10);
}

std::string Canonical(const std::string& strPath) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(strPath, ec);
    return ec ? strPath : canonical.string();
}

// Whether the tty is a serial port, judged as udev's tools judge it: a tty that a device stands
// behind (a virtual console, the console and ptmx have none), or of the kinds that their drivers may
// register without one (an RFCOMM binding made before its Bluetooth adapter was there, a USB gadget's
// serial function). A port of a UART driver that found no UART there (its type 0, as the legacy ttyS*
// are) is none.
bool IsSerialPort(const fs::path& ttyDir) {
    std::error_code ec;
    const std::string strName = ttyDir.filename().string();
    if (!fs::exists(ttyDir / "device", ec) && !strName.starts_with("rfcomm") && !strName.starts_with("ttyGS"))
        return false;
    std::ifstream typeFile(ttyDir / "type");
    int nType = 0;
    return !(typeFile >> nType) || nType != 0;
}

// The tty's node below the device folder, as udev names it: the DEVNAME of its uevent, else its name
// with a '!' standing for a '/'.
std::string NodeName(const fs::path& ttyDir) {
    std::ifstream uevent(ttyDir / "uevent");
    for (std::string strLine; std::getline(uevent, strLine);) {
        if (strLine.starts_with("DEVNAME=") && strLine.size() > 8)
            return strLine.substr(8);
    }
    std::string strName = ttyDir.filename().string();
    std::replace(strName.begin(), strName.end(), '!', '/');
    return strName;
}

// Where a device comes among the detected ones: the built-in UARTs, the USB adapters and the CDC ACM
// devices first, as Wine numbers them, then every other kind by its name; each series by number.
struct DetectionOrder {
    int nSeries;
    std::string strPrefix;
    unsigned long nNumber;
    std::string strName;
    auto operator<=>(const DetectionOrder&) const = default;
};

DetectionOrder OrderOf(const std::string& strName) {
    size_t nDigits = strName.size();
    while (nDigits > 0 && strName[nDigits - 1] >= '0' && strName[nDigits - 1] <= '9')
        --nDigits;
    DetectionOrder order{3, strName.substr(0, nDigits), 0, strName};
    if (nDigits < strName.size() && strName.size() - nDigits <= 9)
        order.nNumber = std::strtoul(strName.c_str() + nDigits, nullptr, 10);
    const char* const series[] = {"ttyS", "ttyUSB", "ttyACM"};
    for (int i = 0; i < 3; ++i) {
        if (order.strPrefix == series[i])
            order.nSeries = i;
    }
    return order;
}

// The assignments of the Ports key, by number.
std::map<unsigned long, std::string> ReadAssignments() {
    auto hive = CRegistryHive::Machine();
    std::map<unsigned long, std::string> assigned;
    for (const std::string& strValue : hive->ValueNames(kPortsKey)) {
        const unsigned long n = ComNumber(strValue);
        const auto value = hive->QueryValue(kPortsKey, strValue);
        if (n == 0 || !value || value->dwType != kRegSz)
            continue;
        assigned.emplace(n, std::string(value->data.begin(),
                                        std::find(value->data.begin(), value->data.end(), uint8_t{0})));
    }
    return assigned;
}

// Every number that stands for a device: the assigned ones, then the detected devices that no
// assignment names, in order, on the numbers left free.
std::map<unsigned long, std::string> PortMap(const std::vector<std::string>& detected) {
    std::map<unsigned long, std::string> ports = ReadAssignments();
    std::set<std::string> assignedDevices;
    for (const auto& [n, strPath] : ports)
        assignedDevices.insert(Canonical(strPath));
    unsigned long n = 0;
    for (const std::string& strDevice : detected) {
        if (assignedDevices.count(Canonical(strDevice)))
            continue;
        do {
            ++n;
        } while (ports.count(n));
        ports.emplace(n, strDevice);
    }
    return ports;
}

std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string str;
    std::getline(in, str);
    while (!str.empty() && (str.back() == ' ' || str.back() == '\r'))
        str.pop_back();
    return str;
}

// The subsystem a device in sysfs belongs to ("usb", "pnp", "bluetooth"), empty when it says none.
std::string SubsystemOf(const fs::path& dir) {
    std::error_code ec;
    const fs::path subsystem = fs::read_symlink(dir / "subsystem", ec);
    return ec ? std::string() : subsystem.filename().string();
}

// The kind of the tty in sysfs and, for a port of a USB device, what that device says of itself:
// the device above the tty with a vendor id, and the interface on the way up to it. The way up
// passes only through USB devices and the ports of USB serial adapters: an RFCOMM port on a USB
// Bluetooth adapter is not a port of that adapter.
void ReadHardware(const SerialDeviceDirs& dirs, const std::string& strName, SerialDeviceInfo& info) {
    std::error_code ec;
    const fs::path ttyDir = fs::path(dirs.strSysTtyDir) / strName;
    fs::path dir = fs::canonical(ttyDir / "device", ec);
    if (ec) {
        // No device behind it: a console, no tty at all, or a port registered without its device.
        if (fs::exists(ttyDir, ec) && IsSerialPort(ttyDir))
            info.kind = SerialDeviceInfo::kBuiltIn;
        return;
    }
    info.kind = SerialDeviceInfo::kBuiltIn;
    std::string strInterface;
    for (; dir.has_relative_path(); dir = dir.parent_path()) {
        if (const std::string strSubsystem = SubsystemOf(dir);
            !strSubsystem.empty() && strSubsystem != "usb" && strSubsystem != "usb-serial")
            return;
        if (strInterface.empty() && fs::exists(dir / "bInterfaceNumber", ec))
            strInterface = ReadAttribute(dir / "bInterfaceNumber");
        if (fs::exists(dir / "idVendor", ec)) {
            info.kind = SerialDeviceInfo::kUsb;
            info.strInterface = strInterface;
            info.strVendorId = ReadAttribute(dir / "idVendor");
            info.strProductId = ReadAttribute(dir / "idProduct");
            info.strProduct = ReadAttribute(dir / "product");
            info.strSerial = ReadAttribute(dir / "serial");
            return;
        }
    }
}

// Pseudo-terminal slaves: the Unix 98 majors, and the old BSD ones.
bool IsPseudoTerminal(const std::string& strNode) {
    struct stat st {};
    if (strNode.starts_with("/dev/pts/"))
        return true;
    if (::stat(strNode.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned nMajor = major(st.st_rdev);
    return (nMajor >= 136 && nMajor <= 143) || nMajor == 2 || nMajor == 3;
}

// The link in the folder that leads to the node, or empty.
std::string LinkTo(const std::string& strNode, const std::string& strByIdDir) {
    std::error_code ec;
    std::vector<std::string> links;
    for (const auto& entry : fs::directory_iterator(strByIdDir, ec)) {
        if (entry.is_symlink(ec) && Canonical(entry.path().string()) == strNode)
            links.push_back(entry.path().string());
    }
    std::sort(links.begin(), links.end());  // the same one every time
    return links.empty() ? std::string() : links.front();
}

bool IsLink(const std::string& strPath) {
    struct stat st {};
    return ::lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::vector<std::string> DetectedSerialDevices(const std::string& strDevDir,
                                               const std::string& strSysTtyDir) {
    std::vector<std::pair<DetectionOrder, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(strSysTtyDir, ec)) {
        if (!IsSerialPort(entry.path()))
            continue;
        const std::string strNode = strDevDir + "/" + NodeName(entry.path());
        if (fs::exists(strNode, ec))
            found.emplace_back(OrderOf(entry.path().filename().string()), strNode);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> devices;
    for (auto& [order, strNode] : found)
        devices.push_back(std::move(strNode));
    return devices;
}

std::string ResolveCommPortName(const std::string& strName) {
    return ResolveCommPortName(strName, DetectedSerialDevices());
}

std::string ResolveCommPortName(const std::string& strName, const std::vector<std::string>& detected) {
    std::string_view name = strName;
    if (name.starts_with("\\\\.\\"))
        name.remove_prefix(4);
    const unsigned long nPort = ComNumber(name);
    if (nPort == 0)
        return {};
    const auto ports = PortMap(detected);
    const auto it = ports.find(nPort);
    return it == ports.end() ? std::string() : it->second;
}

SerialDeviceInfo DescribeSerialDevice(const std::string& strPath, const SerialDeviceDirs& dirs) {
    SerialDeviceInfo info;
    std::error_code ec;
    if (!fs::exists(strPath, ec))
        return info;
    info.strNode = Canonical(strPath);
    const std::string strDevDir = Canonical(dirs.strDevDir) + "/";
    info.strName = info.strNode.starts_with(strDevDir) ? info.strNode.substr(strDevDir.size()) : info.strNode;
    info.strLink = IsLink(strPath) ? strPath : LinkTo(info.strNode, dirs.strByIdDir);
    if (IsPseudoTerminal(info.strNode))
        info.kind = SerialDeviceInfo::kPseudoTerminal;
    else
        ReadHardware(dirs, info.strName, info);
    return info;
}

std::vector<CommPortEntry> ListCommPorts(unsigned nCount, const SerialDeviceDirs& dirs) {
    const auto ports = PortMap(DetectedSerialDevices(dirs.strDevDir, dirs.strSysTtyDir));
    const auto assigned = ReadAssignments();
    std::vector<CommPortEntry> entries;
    for (unsigned n = 1; n <= nCount; ++n) {
        CommPortEntry entry;
        entry.nPort = n;
        if (const auto it = assigned.find(n); it != assigned.end())
            entry.strAssigned = it->second;
        if (const auto it = ports.find(n); it != ports.end())
            entry.device = DescribeSerialDevice(it->second, dirs);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool AssignCommPort(unsigned nPort, const std::string& strPath) {
    const std::string strName = "COM" + std::to_string(nPort);
    RegValue value{kRegSz, std::vector<uint8_t>(strPath.begin(), strPath.end())};
    value.data.push_back(0);
    return CRegistryHive::Machine()->SetValue(kPortsKey, strName, std::move(value));
}

std::string FollowedDeviceName(const std::string& strPath, const std::string& strByIdDir) {
    const std::string strNode = Canonical(strPath);
    if (IsPseudoTerminal(strNode))
        return {};
    if (IsLink(strPath))
        return strPath;
    const std::string strLink = LinkTo(strNode, strByIdDir);
    return strLink.empty() ? strPath : strLink;
}
