#pragma once
// Port names and devices. "COMn" (also written "\\.\COMn") resolves through the text value COMn of
// the key Software\Fennrake\Skarn\Ports (a device path such as /dev/ttyUSB0 or a /dev/serial/by-id/
// link). Numbers not assigned there go, in order, to the detected devices that no assignment names:
// /dev/ttyS* with a UART behind them, then /dev/ttyUSB*, then /dev/ttyACM*, each series by number.

#include <string>
#include <vector>

// The device path for a port name, or empty when there is none.
std::string ResolveCommPortName(const std::string& strName);
std::string ResolveCommPortName(const std::string& strName, const std::vector<std::string>& detected);

// The detected serial devices below devDir, in the order in which unassigned COM numbers take them.
std::vector<std::string> DetectedSerialDevices(const std::string& strDevDir = "/dev",
                                               const std::string& strSysTtyDir = "/sys/class/tty");
