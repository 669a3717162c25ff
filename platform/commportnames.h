#pragma once
// Port names and devices. "COMn" (also written "\\.\COMn") resolves through the text value COMn of
// the key Software\Fennrake\Skarn\Ports (a device path such as /dev/ttyUSB0 or a /dev/serial/by-id/
// link). Numbers not assigned there go, in order, to the detected devices that no assignment names.
// A detected device is a tty that a device stands behind in sysfs, as udev's tools find serial ports
// (Bluetooth rfcomm*, ttyAMA*, ttymxc*, ... besides ttyS*, ttyUSB* and ttyACM*; RFCOMM and USB gadget
// ports also without one), never a ttyS* of a UART driver that found no UART, nor a virtual console.
// They come as /dev/ttyS*, then /dev/ttyUSB*, then /dev/ttyACM*, then every other kind by its name,
// each series by number.
//
// A USB adapter is known by its link in /dev/serial/by-id (vendor, product and serial number), which
// names it in any socket, while its ttyUSBn number may change when it is plugged in again. What the
// system knows of a device (its product and serial number) comes from the USB device in sysfs, the
// same attributes from which udev makes those links.

#include <string>
#include <vector>

// Where the system shows its serial devices; tests point these at folders of their own.
struct SerialDeviceDirs {
    std::string strDevDir = "/dev";
    std::string strSysTtyDir = "/sys/class/tty";
    std::string strByIdDir = "/dev/serial/by-id";
};

// What the system knows of a serial device now.
struct SerialDeviceInfo {
    enum Kind {
        kUnknown,         // nothing there, or a terminal with no hardware behind it (a console)
        kPseudoTerminal,  // its number is handed to whichever program asks next
        kUsb,             // a port of a USB device (an adapter, a CDC ACM reader)
        kBuiltIn,         // a port known by its node: on the board, on a card, an RFCOMM binding
    };
    std::string strNode;     // the device node the path stands for now ("/dev/ttyUSB0"), empty when none
    std::string strName;     // that node below the device folder ("ttyUSB0", "pts/4")
    std::string strLink;     // the link that names it: the path itself when that is a link, else the
                             // adapter's by-id link; empty when it has none
    std::string strProduct;  // the USB device's product ("FT232R USB UART"), empty when unknown
    std::string strSerial;   // the USB device's serial number ("A50285BI"), empty when unknown
    Kind kind = kUnknown;
    std::string strVendorId;  // the USB device's vendor and product ids ("0403", "6001")
    std::string strProductId;
    std::string strInterface;  // the USB interface the port belongs to ("00"), for adapters with several
};

// One number of the Port page's list: what it is assigned and what it stands for now.
struct CommPortEntry {
    unsigned nPort = 0;
    std::string strAssigned;  // the device path that the Ports key assigns it, empty when none
    SerialDeviceInfo device;  // device.strNode is empty when nothing is behind the number now
};

// The device path for a port name, or empty when there is none.
std::string ResolveCommPortName(const std::string& strName);
std::string ResolveCommPortName(const std::string& strName, const std::vector<std::string>& detected);

// The detected serial devices below devDir, in the order in which unassigned COM numbers take them.
std::vector<std::string> DetectedSerialDevices(const std::string& strDevDir = "/dev",
                                               const std::string& strSysTtyDir = "/sys/class/tty");

// What the system knows of a device path (a node or a link to one); an empty strNode when the path
// leads to no device now.
SerialDeviceInfo DescribeSerialDevice(const std::string& strPath, const SerialDeviceDirs& dirs = {});

// COM1 to COMnCount with what each is assigned and stands for now.
std::vector<CommPortEntry> ListCommPorts(unsigned nCount, const SerialDeviceDirs& dirs = {});

// Assigns a number a device path in the Ports key.
bool AssignCommPort(unsigned nPort, const std::string& strPath);

// The name under which a device comes back after it was unplugged: a link as it is (a by-id link, or
// one of the administrator's own); a node by its adapter's by-id link when it has one, else by
// itself. Empty for a pseudo-terminal, whose number, once freed, names some other terminal, also
// when a link leads to it.
std::string FollowedDeviceName(const std::string& strPath,
                               const std::string& strByIdDir = "/dev/serial/by-id");

// Whether the device now found under a followed name is the reader that was lost, judged by what
// the system said of each. Only hardware is followed: a USB port by its device's vendor, product,
// serial number and interface (an adapter without a serial number is known by its model alone, as
// its by-id link is); a built-in port by its node. Never a pseudo-terminal or a terminal of unknown
// kind, whatever name leads to it.
bool IsSameReader(const SerialDeviceInfo& lost, const SerialDeviceInfo& found);
