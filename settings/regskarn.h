#pragma once
// The program's settings: the 22 values of the key Software\Fennrake\Skarn, each with one read and
// one write operation. Constructing a store object writes the default of every value that cannot be
// read, so that afterwards every value exists; a value that can be read is never rewritten. A default
// that cannot be written (a settings folder the user may not write) is in force all the same.
// Users create one as a local object for one operation; the main window keeps one for its whole life.

#include <cstdint>
#include <string>
#include <utility>

#include "settings/registry.h"

inline constexpr const char* kSkarnKey = "Software\\Fennrake\\Skarn";
// Assignments of COM numbers to devices: REG_SZ values named COM1, COM2, ... holding a device path.
inline constexpr const char* kSkarnPortsKey = "Software\\Fennrake\\Skarn\\Ports";

class CRegSkarn : public CRegistry {
public:
    CRegSkarn();
    ~CRegSkarn() override;

    bool GetBaudRate(uint32_t& dwValue) { return ReadDWord("BaudRate", dwValue); }
    bool SetBaudRate(uint32_t dwValue) { return WriteDWord("BaudRate", dwValue); }
    bool GetStopBits(uint32_t& dwValue) { return ReadDWord("StopBits", dwValue); }
    bool SetStopBits(uint32_t dwValue) { return WriteDWord("StopBits", dwValue); }
    bool GetParity(uint32_t& dwValue) { return ReadDWord("Parity", dwValue); }
    bool SetParity(uint32_t dwValue) { return WriteDWord("Parity", dwValue); }
    bool GetDatenBits(uint32_t& dwValue) { return ReadDWord("DatenBits", dwValue); }
    bool SetDatenBits(uint32_t dwValue) { return WriteDWord("DatenBits", dwValue); }
    bool GetPort(uint32_t& dwValue) { return ReadDWord("Port", dwValue); }
    bool SetPort(uint32_t dwValue) { return WriteDWord("Port", dwValue); }
    bool GetRtsCts(uint32_t& dwValue) { return ReadDWord("RtsCts", dwValue); }
    bool SetRtsCts(uint32_t dwValue) { return WriteDWord("RtsCts", dwValue); }
    bool GetDtrDsr(uint32_t& dwValue) { return ReadDWord("DtrDsr", dwValue); }
    bool SetDtrDsr(uint32_t dwValue) { return WriteDWord("DtrDsr", dwValue); }
    bool GetXonXoff(uint32_t& dwValue) { return ReadDWord("XonXoff", dwValue); }
    bool SetXonXoff(uint32_t dwValue) { return WriteDWord("XonXoff", dwValue); }
    bool GetToFile(uint32_t& dwValue) { return ReadDWord("ToFile", dwValue); }
    bool SetToFile(uint32_t dwValue) { return WriteDWord("ToFile", dwValue); }
    bool GetToWindow(uint32_t& dwValue) { return ReadDWord("ToWindow", dwValue); }
    bool SetToWindow(uint32_t dwValue) { return WriteDWord("ToWindow", dwValue); }
    bool GetToThis(uint32_t& dwValue) { return ReadDWord("ToThis", dwValue); }
    bool SetToThis(uint32_t dwValue) { return WriteDWord("ToThis", dwValue); }
    bool GetToFilename(std::string& strValue) { return ReadString("ToFilename", strValue); }
    bool SetToFilename(std::string strValue) { return WriteString("ToFilename", std::move(strValue)); }
    bool GetFileOverwrite(uint32_t& dwValue) { return ReadDWord("FileOverwrite", dwValue); }
    bool SetFileOverwrite(uint32_t dwValue) { return WriteDWord("FileOverwrite", dwValue); }
    bool GetForwardChar(uint32_t& dwValue) { return ReadDWord("ForwardChar", dwValue); }
    bool SetForwardChar(uint32_t dwValue) { return WriteDWord("ForwardChar", dwValue); }
    bool GetTermChar(std::string& strValue) { return ReadString("TermChar", strValue); }
    bool SetTermChar(std::string strValue) { return WriteString("TermChar", std::move(strValue)); }
    bool GetMaxChar(uint32_t& dwValue) { return ReadDWord("MaxChar", dwValue); }
    bool SetMaxChar(uint32_t dwValue) { return WriteDWord("MaxChar", dwValue); }
    bool GetMinChar(uint32_t& dwValue) { return ReadDWord("MinChar", dwValue); }
    bool SetMinChar(uint32_t dwValue) { return WriteDWord("MinChar", dwValue); }
    bool GetRedundanz(uint32_t& dwValue) { return ReadDWord("Redundanz", dwValue); }
    bool SetRedundanz(uint32_t dwValue) { return WriteDWord("Redundanz", dwValue); }
    bool GetDoppel(uint32_t& dwValue) { return ReadDWord("Doppel", dwValue); }
    bool SetDoppel(uint32_t dwValue) { return WriteDWord("Doppel", dwValue); }
    bool GetRedGenau(uint32_t& dwValue) { return ReadDWord("RedGenau", dwValue); }
    bool SetRedGenau(uint32_t dwValue) { return WriteDWord("RedGenau", dwValue); }
    bool GetFilterDoppelte(uint32_t& dwValue) { return ReadDWord("FilterDoppelte", dwValue); }
    bool SetFilterDoppelte(uint32_t dwValue) { return WriteDWord("FilterDoppelte", dwValue); }
    bool GetAutoConnect(uint32_t& dwValue) { return ReadDWord("AutoConnect", dwValue); }
    bool SetAutoConnect(uint32_t dwValue) { return WriteDWord("AutoConnect", dwValue); }
    // The RemoteDesktop portal's token for the user's consent on a Wayland desktop; written only
    // where the portal gives one, so that it asks once.
    bool GetRemoteDesktopToken(std::string& strValue) { return ReadString("RemoteDesktopToken", strValue); }
    bool SetRemoteDesktopToken(std::string strValue) {
        return WriteString("RemoteDesktopToken", std::move(strValue));
    }
};
