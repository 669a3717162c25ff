/*
 * Goes through the settings table in row order and restores each value as text or number by its
 * flag.
 */
#include "settings/regskarn.h"

#include "settings/settingstable.h"

CRegSkarn::CRegSkarn() : CRegistry(kSkarnKey) {
    for (const SettingEntry& setting : kSettings) {
        if (setting.bText)
            RestoreString(setting.pszName, setting.pszDefault);
        else
            RestoreDWord(setting.pszName, setting.dwDefault);
    }
}

CRegSkarn::~CRegSkarn() = default;
