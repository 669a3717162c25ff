#pragma once
// The connection status as the title and the tray tip show it: "Disconnected", "Connected: COM03",
// with the device behind the port where the platform knows it ("Connected: COM03 - ttyUSB0, FT232R
// USB UART (A50285BI)"), or, while the reader is away, "Reader lost: COM03 (waiting for it)".
// Both front ends build it here.

#include <cstdint>
#include <string>

#include "resources/resourcedata.h"

struct ConnectionStatus {
    bool bConnected = false;
    bool bLost = false;     // connected, and the reader has gone
    uint32_t dwPort = 0;    // the Port setting
    std::string strDevice;  // what stands behind the port; empty when the platform does not say
};

// The port as the status names it: two digits as a rule, a port from 100 on with its whole number.
std::string StatusPortName(uint32_t dwPort);
std::string StatusText(const ConnectionStatus& status, Language language);
