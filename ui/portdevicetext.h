#pragma once
// How the program names a serial device to the user: beside each number of the Port page's list
// ("COM2 - ttyUSB0, FT232R USB UART (A50285BI)", "COM5 - no device") and in the connection status.

#include <string>

#include "platform/commportnames.h"
#include "resources/resourcedata.h"

// "ttyUSB0, FT232R USB UART (A50285BI)": the node the device stands for now and what the system
// knows of it (without a product, the name of its link).
std::string SerialDeviceText(const SerialDeviceInfo& device);
// An entry of the Port page's list: the number and the device behind it, or that there is none.
std::string PortEntryText(const CommPortEntry& entry, Language language);
// A string of the string table with its %s replaced.
std::string FormatString(unsigned nID, Language language, const std::string& strArgument);
