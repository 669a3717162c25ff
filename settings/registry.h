#pragma once
// One key of the machine-wide settings hive, opened (or created) at construction, with typed reads and
// writes of its values. When the hive cannot be written the key is opened for reading: the user's
// file and the administrator's presets are read, and every write fails. The store reports nothing
// itself; the hive notes what went wrong (CRegistryHive::Trouble) for the user interface to tell.
// A read of a missing value fails (a number read leaves its variable unchanged, a text read gives an
// empty text). A write of the value in force writes nothing and succeeds. Store objects are small and
// short-lived; all of them see each other's writes at once.

#include <cstdint>
#include <memory>
#include <string>

class CHiveKey;

class CRegistry {
public:
    explicit CRegistry(const std::string& strKey);
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Stores the text with one terminating zero byte as a text value.
    bool WriteString(const char* pszName, std::string strValue);
    // Stores the number as a 4-byte little-endian number value.
    bool WriteDWord(const char* pszName, uint32_t dwValue);
    // True when the value exists; the text is its bytes up to the first zero byte, else empty.
    bool ReadString(const char* pszName, std::string& strValue);
    // True only when the value exists, is a number value and has 4 bytes; else dwValue is unchanged.
    bool ReadDWord(const char* pszName, uint32_t& dwValue);

protected:
    // Writes the default of a value that the hive does not hold in a readable form (a number: 4 bytes
    // of the number type; a text: any value). A default that cannot be written is kept in memory, in
    // force for every store object of this process, and written by the next store object that can.
    void RestoreDWord(const char* pszName, uint32_t dwDefault);
    void RestoreString(const char* pszName, const std::string& strDefault);

    std::unique_ptr<CHiveKey> m_hKey;  // the open key; a hive that cannot be written still serves reads
};
