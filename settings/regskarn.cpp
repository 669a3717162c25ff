#include "settings/regskarn.h"

namespace {

struct SettingDefault {
    const char* pszName;
    bool bText;
    uint32_t dwDefault;
    const char* pszDefault;
};

// Every value with its default, in the order in which a new store object restores missing ones.
constexpr SettingDefault kDefaults[] = {
    {"BaudRate", false, 9600, nullptr},    {"StopBits", false, 0, nullptr},
    {"Parity", false, 0, nullptr},         {"DatenBits", false, 8, nullptr},
    {"Port", false, 1, nullptr},           {"RtsCts", false, 0, nullptr},
    {"DtrDsr", false, 0, nullptr},         {"XonXoff", false, 0, nullptr},
    {"ToFile", false, 0, nullptr},         {"ToThis", false, 1, nullptr},
    {"ToWindow", false, 0, nullptr},       {"ToFilename", true, 0, "SkarnLog.txt"},
    {"FileOverwrite", false, 0, nullptr},  {"ForwardChar", false, 13, nullptr},
    {"TermChar", true, 0, "\r"},           {"MaxChar", false, 100, nullptr},
    {"MinChar", false, 0, nullptr},        {"Redundanz", false, 1, nullptr},
    {"Doppel", false, 0, nullptr},         {"RedGenau", false, 0, nullptr},
    {"FilterDoppelte", false, 0, nullptr}, {"AutoConnect", false, 0, nullptr},
};

}  // namespace

CRegSkarn::CRegSkarn() : CRegistry(kSkarnKey) {
    for (const SettingDefault& setting : kDefaults) {
        if (setting.bText)
            RestoreString(setting.pszName, setting.pszDefault);
        else
            RestoreDWord(setting.pszName, setting.dwDefault);
    }
}

CRegSkarn::~CRegSkarn() = default;
