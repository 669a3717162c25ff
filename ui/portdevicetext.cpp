/*
 * Builds the texts that name serial ports to the user. PortEntryText chooses the ending: a present
 * device is described by SerialDeviceText, an assigned but absent one by its shortened path put
 * into a message through FormatString, and otherwise a fixed text follows.
 */
#include "ui/portdevicetext.h"

#include <filesystem>

#include "resources/resourceids.h"

namespace {

// An assigned path as the user knows it: a link of a by-id or by-path folder by its own name (the
// adapter), a node below /dev without that prefix.
std::string PathText(const std::string& strPath) {
    const std::filesystem::path path(strPath);
    // A link /dev/serial/by-id/usb-X becomes usb-X, while /dev/ttyS0 becomes ttyS0; a path outside
    // /dev stays whole.
    if (path.parent_path().filename().string().starts_with("by-"))
        return path.filename().string();
    return strPath.starts_with("/dev/") ? strPath.substr(5) : strPath;
}

}  // namespace

std::string SerialDeviceText(const SerialDeviceInfo& device) {
    std::string strText = device.strName;
    if (!device.strProduct.empty()) {
        strText += ", " + device.strProduct;
        // The serial number appears only beside a product name; without one, the link's file name
        // identifies the device.
        if (!device.strSerial.empty())
            strText += " (" + device.strSerial + ")";
    } else if (!device.strLink.empty()) {
        strText += ", " + std::filesystem::path(device.strLink).filename().string();
    }
    return strText;
}

std::string PortEntryText(const CommPortEntry& entry, Language language) {
    std::string strText = "COM" + std::to_string(entry.nPort) + " - ";
    if (!entry.device.strNode.empty())
        return strText + SerialDeviceText(entry.device);
    if (!entry.strAssigned.empty())
        return strText + FormatString(IDS_NOT_PLUGGED_IN, language, PathText(entry.strAssigned));
    return strText + LoadString(IDS_NO_DEVICE, language);
}

std::string FormatString(unsigned nID, Language language, const std::string& strArgument) {
    std::string strText = LoadString(nID, language);
    // Only the first %s is replaced, and percent signs inside the argument stay as they are.
    if (const size_t nPos = strText.find("%s"); nPos != std::string::npos)
        strText.replace(nPos, 2, strArgument);
    return strText;
}
