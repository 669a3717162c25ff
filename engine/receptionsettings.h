#pragma once
// The settings that the reception thread reads once, at its start, through the main window's store.
// Settings changed later apply at the next connect.

#include <cstdint>
#include <string>

class CRegSkarn;

struct CReceptionSettings {
    // Outputs, read first.
    std::string strToFile;  // ToFilename when ToFile is set, else empty
    uint32_t dwToWindow = 0;
    uint32_t dwToThis = 0;
    // The rest, read after the event mask is set.
    std::string strForwardChar;  // the low byte of ForwardChar, empty when it is 0
    std::string strTermChar;
    int32_t iMaxChar = 0;
    int32_t iMinChar = 0;
    uint32_t iRedundanz = 0;
    bool bDoppelteFiltern = false;
    uint32_t iDoppel = 0;

    void ReadOutputs(CRegSkarn& reg);
    void ReadRecordRules(CRegSkarn& reg);
};
