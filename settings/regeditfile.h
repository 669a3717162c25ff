#pragma once
// The REGEDIT4 text format in which the settings hive is kept on disk.
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Fennrake\Skarn]
//   "BaudRate"=dword:00002580
//   "ToFilename"="SkarnLog.txt"
//   "TermChar"=hex(1):0d,00
//
// A value keeps its type number and its bytes exactly. Texts of printable ASCII with one terminating
// zero are written in quotes, numbers of four bytes as dword:, everything else as hex(N): bytes.
// Parsing never fails: a line it cannot read is skipped and the result is marked damaged, so the
// readable values of a damaged or truncated file survive.
//
// Comment lines (starting with ';') that an administrator wrote are kept where they stand: each with
// the key or value below it, and those after the last value at the end of the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The value types, numbered as the registry numbers them.
enum RegType : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDWord = 4,
    kRegMultiSz = 7,
    kRegQWord = 11,
};

struct RegValue {
    uint32_t dwType = kRegNone;
    std::vector<uint8_t> data;

    bool operator==(const RegValue&) const = default;
};

using RegComments = std::vector<std::string>;  // whole lines, each starting with ';'

struct RegKeyData {
    std::string strPath;  // full path, root included, as it stands in the section header
    std::vector<std::pair<std::string, RegValue>> values;        // in file order; changed through Set only
    RegComments comments;                                        // the lines above the section header
    std::unordered_map<std::string, RegComments> valueComments;  // the lines above a value, by RegNameKey
    std::unordered_map<std::string, size_t> index;               // where a value is in values, by RegNameKey

    // Key paths and value names compare without regard to ASCII case, as the registry's do. Lookups
    // take constant time, so a key of many values is read and parsed in linear time.
    const RegValue* Find(std::string_view strName) const;
    void Set(std::string_view strName, RegValue value);
    const RegComments* CommentsOf(std::string_view strName) const;
    void AddComments(std::string_view strName, const RegComments& lines);

    bool operator==(const RegKeyData&) const = default;
};

struct RegFileData {
    std::vector<RegKeyData> keys;  // in file order; added through AddKey only
    RegComments endComments;       // the lines after the last key and value
    bool bDamaged = false;         // some line could not be read, or the header is missing
    std::unordered_map<std::string, size_t> keyIndex;  // where a key is in keys, by RegNameKey of its path

    const RegKeyData* FindKey(std::string_view strPath) const;
    RegKeyData& AddKey(std::string_view strPath);  // the existing key, or a new empty one at the end

    bool operator==(const RegFileData&) const = default;
};

// The form in which a name or path is looked up: its ASCII letters in lower case.
std::string RegNameKey(std::string_view str);
bool RegNamesEqual(std::string_view a, std::string_view b);

RegFileData ParseRegFile(std::string_view strText);
std::string FormatRegFile(const RegFileData& file);
