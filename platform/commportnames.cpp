// What the port names unit says alike on every system: whether a device found again is the reader
// that was lost.

#include "platform/commportnames.h"

bool IsSameReader(const SerialDeviceInfo& lost, const SerialDeviceInfo& found) {
    if (lost.kind != found.kind || lost.strNode.empty() || found.strNode.empty())
        return false;
    switch (lost.kind) {
        case SerialDeviceInfo::kUsb:
            // The ids are what the adapter says of itself, wherever it is plugged in; the serial
            // number tells two adapters of one model apart where they have one.
            return !lost.strVendorId.empty() && lost.strVendorId == found.strVendorId &&
                   lost.strProductId == found.strProductId && lost.strProduct == found.strProduct &&
                   lost.strSerial == found.strSerial && lost.strInterface == found.strInterface;
        case SerialDeviceInfo::kBuiltIn:
            return lost.strNode == found.strNode;
        case SerialDeviceInfo::kPseudoTerminal:
        case SerialDeviceInfo::kUnknown:
            break;
    }
    return false;
}
