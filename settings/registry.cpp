#include "settings/registry.h"

#include <algorithm>

#include "platform/diagnostics.h"
#include "platform/registryhive.h"

CRegistry::CRegistry(const std::string& strKey) : m_hKey(CRegistryHive::Machine()->CreateKey(strKey)) {}

CRegistry::~CRegistry() = default;

bool CRegistry::WriteString(const char* pszName, std::string strValue) {
    SKARN_ASSERT(m_hKey);
    if (!m_hKey)
        return false;
    std::vector<uint8_t> data(strValue.begin(), strValue.end());
    data.push_back(0);
    return m_hKey->SetValue(pszName, kRegSz, data);
}

bool CRegistry::WriteDWord(const char* pszName, uint32_t dwValue) {
    SKARN_ASSERT(m_hKey);
    if (!m_hKey)
        return false;
    const uint8_t data[4] = {static_cast<uint8_t>(dwValue), static_cast<uint8_t>(dwValue >> 8),
                             static_cast<uint8_t>(dwValue >> 16), static_cast<uint8_t>(dwValue >> 24)};
    return m_hKey->SetValue(pszName, kRegDWord, data);
}

bool CRegistry::ReadString(const char* pszName, std::string& strValue) {
    strValue.clear();
    SKARN_ASSERT(m_hKey);
    if (!m_hKey)
        return false;
    const auto value = m_hKey->QueryValue(pszName);
    if (!value)
        return false;
    // A value of another type still reads as text (a number 13 reads as one carriage return).
    SKARN_ASSERT(value->dwType == kRegSz);
    const auto end = std::find(value->data.begin(), value->data.end(), uint8_t{0});
    strValue.assign(value->data.begin(), end);
    return true;
}

bool CRegistry::ReadDWord(const char* pszName, uint32_t& dwValue) {
    if (!m_hKey)
        return false;
    const auto value = m_hKey->QueryValue(pszName);
    // A value of any other size is unreadable as a number, so the next store object replaces it.
    if (!value || value->dwType != kRegDWord || value->data.size() != 4)
        return false;
    const auto& d = value->data;
    dwValue = d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24);
    return true;
}
