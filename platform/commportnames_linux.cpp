/*
 * Finds the device path behind a COM number by reading the assignments once and then dealing the
 * free numbers to the detected devices. Paths are compared in canonical form, so a link and its
 * node count as one device. The numbering is worked out anew at each call, so an unassigned number
 * can move when devices come or go.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/commportnames.h"
#include "platform/registryhive.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPortsKey = "Software\\Fennrake\\Skarn\\Ports";

// The n of "COMn" (case ignored), or 0.
unsigned long ComNumber(std::string_view strName) {
    if (strName.size() < 4 || !RegNamesEqual(strName.substr(0, 3), "COM"))
        return 0;
    strName.remove_prefix(3);
    // Nine digits at most keep the value within an unsigned long. COM007 gives 7, and COM0 gives
    // 0, which counts as no port.
    if (strName.size() > 9 ||
        !std::all_of(strName.begin(), strName.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::strtoul(std::string(strName).c_str(), nullptr, 10);
}

std::string Canonical(const std::string& strPath) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(strPath, ec);
    // A path that leads nowhere now, such as the link of an unplugged adapter, is compared as
    // written.
    return ec ? strPath : canonical.string();
}

bool HasUart(const std::string& strSysTtyDir, const std::string& strName) {
    std::ifstream typeFile(strSysTtyDir + "/" + strName + "/type");
    int nType = 0;
    // A type file that is missing or unreadable also counts as no UART.
    return typeFile >> nType && nType != 0;  // 0 is a port without a UART behind it
}

}  // namespace

std::vector<std::string> DetectedSerialDevices(const std::string& strDevDir,
                                               const std::string& strSysTtyDir) {
    std::vector<std::string> devices;
    for (const std::string strPrefix : {"ttyS", "ttyUSB", "ttyACM"}) {
        std::vector<std::pair<unsigned long, std::string>> series;
        std::error_code ec;
        // With ec given, a folder that cannot be opened yields an empty series instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(strDevDir, ec)) {
            const std::string strName = entry.path().filename().string();
            if (!strName.starts_with(strPrefix) || strName.size() == strPrefix.size())
                continue;
            const std::string strDigits = strName.substr(strPrefix.size());
            if (!std::all_of(strDigits.begin(), strDigits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            if (strPrefix == "ttyS" && !HasUart(strSysTtyDir, strName))
                continue;
            // The number stands first in the pair, so ttyS2 sorts before ttyS10, which a sort by
            // text would reverse.
            series.emplace_back(std::strtoul(strDigits.c_str(), nullptr, 10), entry.path().string());
        }
        std::sort(series.begin(), series.end());
        for (auto& [n, strPath] : series)
            devices.push_back(std::move(strPath));
    }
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

    auto hive = CRegistryHive::Machine();
    std::set<unsigned long> assignedNumbers;
    std::set<std::string> assignedDevices;
    for (const std::string& strValue : hive->ValueNames(kPortsKey)) {
        const unsigned long n = ComNumber(strValue);
        const auto value = hive->QueryValue(kPortsKey, strValue);
        if (n == 0 || !value || value->dwType != kRegSz)
            continue;
        // The text ends at its first zero byte, or with the data when there is none.
        std::string strPath(value->data.begin(),
                            std::find(value->data.begin(), value->data.end(), uint8_t{0}));
        // Returned without a look at whether the device is present, so an assigned number does not
        // pass to another device while its own is unplugged.
        if (n == nPort)
            return strPath;
        assignedNumbers.insert(n);
        assignedDevices.insert(Canonical(strPath));
    }

    unsigned long n = 0;
    for (const std::string& strDevice : detected) {
        if (assignedDevices.count(Canonical(strDevice)))
            continue;
        // Assigned numbers are stepped over, and a skipped device uses up none. With COM2 assigned
        // to ttyUSB0 and ttyS0, ttyUSB0 and ttyACM0 detected, ttyS0 gets 1 and ttyACM0 gets 3.
        do {
            ++n;
        } while (assignedNumbers.count(n));
        if (n == nPort)
            return strDevice;
    }
    return {};
}
