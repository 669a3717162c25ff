#include "settings/registry.h"

#include <algorithm>

#include "resources/diagnostics.h"
#include "settings/registryhive.h"

namespace {

// A number value as a read takes it: 4 bytes of the number type.
std::optional<uint32_t> AsDWord(const std::optional<RegValue>& value) {
    if (!value || value->dwType != kRegDWord || value->data.size() != 4)
        return std::nullopt;
    const auto& d = value->data;
    return d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24);
}

RegValue DWordValue(uint32_t dwValue) {
    return RegValue{kRegDWord,
                    {static_cast<uint8_t>(dwValue), static_cast<uint8_t>(dwValue >> 8),
                     static_cast<uint8_t>(dwValue >> 16), static_cast<uint8_t>(dwValue >> 24)}};
}

RegValue TextValue(const std::string& strValue) {
    RegValue value{kRegSz, {strValue.begin(), strValue.end()}};
    value.data.push_back(0);
    return value;
}

}  // namespace

CRegistry::CRegistry(const std::string& strKey) : m_hKey(CRegistryHive::Machine()->CreateKey(strKey)) {}

CRegistry::~CRegistry() = default;

bool CRegistry::WriteString(const char* pszName, std::string strValue) {
    SKARN_ASSERT(m_hKey);
    if (!m_hKey)
        return false;
    const RegValue value = TextValue(strValue);
    return m_hKey->SetValue(pszName, value.dwType, value.data);
}

bool CRegistry::WriteDWord(const char* pszName, uint32_t dwValue) {
    SKARN_ASSERT(m_hKey);
    if (!m_hKey)
        return false;
    const RegValue value = DWordValue(dwValue);
    return m_hKey->SetValue(pszName, value.dwType, value.data);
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
    // A value of any other size or type is unreadable as a number, so a new store object replaces
    // it; where that could not be written, its default kept in memory is in force instead.
    auto dw = AsDWord(m_hKey->QueryValue(pszName));
    if (!dw)
        dw = AsDWord(m_hKey->KeptDefault(pszName));
    if (!dw)
        return false;
    dwValue = *dw;
    return true;
}

void CRegistry::RestoreDWord(const char* pszName, uint32_t dwDefault) {
    if (m_hKey && !AsDWord(m_hKey->StoredValue(pszName)))
        m_hKey->RestoreDefault(pszName, DWordValue(dwDefault));
}

void CRegistry::RestoreString(const char* pszName, const std::string& strDefault) {
    if (m_hKey && !m_hKey->StoredValue(pszName))
        m_hKey->RestoreDefault(pszName, TextValue(strDefault));
}
