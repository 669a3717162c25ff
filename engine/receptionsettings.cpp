/*
 * Fills the settings of one connection from the store in two steps, turning stored numbers into
 * the strings, signed limits and flags that the record code uses.
 */
#include "engine/receptionsettings.h"

#include "settings/regskarn.h"

// A failed read leaves its variable as it was: the store's constructor has put every value in place.
void CReceptionSettings::ReadOutputs(CRegSkarn& reg) {
    uint32_t dwToFile = 0;
    reg.GetToFile(dwToFile);
    strToFile.clear();
    if (dwToFile)
        reg.GetToFilename(strToFile);
    reg.GetToWindow(dwToWindow);
    reg.GetToThis(dwToThis);
}

void CReceptionSettings::ReadRecordRules(CRegSkarn& reg) {
    uint32_t dwForwardChar = 0;
    reg.GetForwardChar(dwForwardChar);
    // Only the low byte counts: 269 (0x10D) gives a carriage return, while 256 gives 0 and so an
    // empty string.
    const char cForward = static_cast<char>(dwForwardChar & 0xff);
    strForwardChar = cForward ? std::string(1, cForward) : std::string();
    reg.GetTermChar(strTermChar);

    uint32_t dwValue = 0;
    // dwValue is shared, so after a failed read it may still hold another setting's number.
    if (reg.GetMaxChar(dwValue))
        iMaxChar = static_cast<int32_t>(dwValue);
    if (reg.GetMinChar(dwValue))
        iMinChar = static_cast<int32_t>(dwValue);
    reg.GetRedundanz(iRedundanz);
    if (reg.GetFilterDoppelte(dwValue))
        bDoppelteFiltern = dwValue != 0;
    reg.GetDoppel(iDoppel);
}
