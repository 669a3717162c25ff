// What the hive's two platforms share: the key a store object holds, and the full path of a key.

#include "platform/registryhive.h"

std::string MachineKeyPath(std::string_view strKey) {
    return "HKEY_LOCAL_MACHINE\\" + std::string(strKey);
}

CHiveKey::CHiveKey(std::shared_ptr<CRegistryHive> pHive, std::string strPath)
    : m_pHive(std::move(pHive)), m_strPath(std::move(strPath)) {}

bool CHiveKey::SetValue(std::string_view strName, uint32_t dwType, std::span<const uint8_t> data) {
    return m_pHive->SetValue(m_strPath, strName, RegValue{dwType, {data.begin(), data.end()}});
}

std::optional<RegValue> CHiveKey::QueryValue(std::string_view strName) const {
    return m_pHive->QueryValue(m_strPath, strName);
}
