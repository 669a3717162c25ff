/*
 * Builds the status line, testing disconnected first, then lost, so the device is named only while
 * the reader is there.
 */
#include "ui/statustext.h"

#include <cstdio>

#include "resources/resourceids.h"

std::string StatusPortName(uint32_t dwPort) {
    char szPort[16];
    // The width pads but never cuts: 3 gives COM03, 120 gives COM120.
    std::snprintf(szPort, sizeof szPort, "COM%02u", static_cast<unsigned>(dwPort));
    return szPort;
}

std::string StatusText(const ConnectionStatus& status, Language language) {
    if (!status.bConnected)
        return "Disconnected";
    const std::string strPort = StatusPortName(status.dwPort);
    if (status.bLost) {
        // A text without %s is returned unchanged, without the port.
        std::string strText = LoadString(IDS_READER_LOST, language);
        if (const size_t nPos = strText.find("%s"); nPos != std::string::npos)
            strText.replace(nPos, 2, strPort);
        return strText;
    }
    std::string strText = "Connected: " + strPort;
    if (!status.strDevice.empty())
        strText += " - " + status.strDevice;
    return strText;
}
