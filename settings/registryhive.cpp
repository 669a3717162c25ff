// What the hive's two platforms share: the key a store object holds, the full path of a key, and the
// defaults kept in memory.

#include "settings/registryhive.h"

// Store objects reach the hive through a key object that holds only a shared hive and a path, so
// each call passes that path on. Reads try the stored value first and then the defaults kept in
// memory. A default enters that map when writing it fails and leaves it once a write of the same
// value name succeeds.
std::string MachineKeyPath(std::string_view strKey) {
    return "HKEY_LOCAL_MACHINE\\" + std::string(strKey);
}

CHiveKey::CHiveKey(std::shared_ptr<CRegistryHive> pHive, std::string strPath)
    : m_pHive(std::move(pHive)), m_strPath(std::move(strPath)) {}

bool CHiveKey::SetValue(std::string_view strName, uint32_t dwType, std::span<const uint8_t> data) {
    return m_pHive->SetValue(m_strPath, strName, RegValue{dwType, {data.begin(), data.end()}});
}

std::optional<RegValue> CHiveKey::QueryValue(std::string_view strName) const {
    if (auto value = m_pHive->QueryValue(m_strPath, strName))
        return value;
    return m_pHive->KeptDefault(m_strPath, strName);
}

std::optional<RegValue> CHiveKey::StoredValue(std::string_view strName) const {
    return m_pHive->QueryValue(m_strPath, strName);
}

std::optional<RegValue> CHiveKey::KeptDefault(std::string_view strName) const {
    return m_pHive->KeptDefault(m_strPath, strName);
}

bool CHiveKey::RestoreDefault(std::string_view strName, RegValue value) {
    // Passing true forces the write: otherwise an equal default already kept in memory would count
    // as in force, and the call would succeed without storing anything. The value is copied here
    // because a failure still needs it below.
    if (m_pHive->SetValue(m_strPath, strName, value, true))
        return true;
    m_pHive->KeepDefault(m_strPath, strName, std::move(value));
    return false;
}

namespace {

std::string KeptName(std::string_view strKey, std::string_view strName) {
    // Both parts are folded, so key "Fenn" with name "Port" and key "FENN" with name "port" share
    // one entry.
    return RegNameKey(strKey) + '\\' + RegNameKey(strName);
}

}  // namespace

void CRegistryHive::KeepDefault(std::string_view strKey, std::string_view strName, RegValue value) {
    std::lock_guard lock(m_keptMutex);
    m_keptDefaults[KeptName(strKey, strName)] = std::move(value);
}

std::optional<RegValue> CRegistryHive::KeptDefault(std::string_view strKey, std::string_view strName) {
    // This mutex is separate from m_mutex because the Linux SetValue calls in here while holding
    // that one.
    std::lock_guard lock(m_keptMutex);
    const auto it = m_keptDefaults.find(KeptName(strKey, strName));
    if (it == m_keptDefaults.end())
        return std::nullopt;
    return it->second;
}

void CRegistryHive::DropKeptDefault(std::string_view strKey, std::string_view strName) {
    std::lock_guard lock(m_keptMutex);
    // Erasing an absent entry does nothing, so callers need not check first.
    m_keptDefaults.erase(KeptName(strKey, strName));
}
