#pragma once
// The system's data about serial ports, as a test sets it up in its scoped hive (which stands in
// for HKEY_LOCAL_MACHINE, where Windows keeps it): the ports that the serial drivers list in
// HARDWARE\DEVICEMAP\SERIALCOMM, and plug-and-play devices of the Ports class made through SetupAPI
// with their port's name, friendly name and maker, as a driver's installation leaves them.

#include <string>

// Lists COMn as a port of the driver's device strDevice ("Serial0", "VCP0").
bool ListDriverPort(const std::wstring& strDevice, unsigned nPort);
// Takes the port out of the list again.
void UnlistDriverPort(const std::wstring& strDevice);

// A device of the Ports class with the instance id given ("USB\VID_0403&PID_6001\A50285BI"),
// there from Plug until Unplug or its end.
class CTestPortDevice {
public:
    CTestPortDevice(std::wstring strInstance, std::wstring strFriendlyName, std::wstring strMaker);
    ~CTestPortDevice();
    CTestPortDevice(const CTestPortDevice&) = delete;
    CTestPortDevice& operator=(const CTestPortDevice&) = delete;

    // Makes the device, naming COMn as its port.
    bool Plug(unsigned nPort);
    // Removes the device.
    bool Unplug();

private:
    std::wstring m_strInstance, m_strFriendlyName, m_strMaker;
    bool m_bPlugged = false;
};
