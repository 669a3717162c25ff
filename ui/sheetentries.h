#pragma once
// How the settings sheet shows stored values in its lists, and what a chosen entry stores: the same
// for both front ends and both languages (entries are found by index, or by texts that no language
// changes). An entry of -1 means "no entry": on loading, the list is left as it is (or, for the port
// and the numbers matched by text, left without a selection); on OK, the setting is not written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kSheetTitle = "Einstellungen";
// The Read page's refusal of a minimum above a non-zero maximum: its text; the caption is the sheet's.
inline constexpr const char* kLengthRefusal =
    "Die \"Minimale Anzahl zu lesender Zeichen\" muß kleiner oder gleich\n"
    "der \"Maximalen Anzahl zu lesender Zeichen\" sein.";

// The port list holds COM1 to COM40: Port n is entry n - 1. Without a selection OK stores 0.
inline constexpr unsigned kPortEntries = 40;
int PortEntry(uint32_t dwPort);
uint32_t PortValue(int nEntry);

// The parity list runs "even", "odd", "none": opposite to the codes 2, 1, 0.
int ParityEntry(uint32_t dwParity);
std::optional<uint32_t> ParityValue(int nEntry);

// The stop-bits list runs "1", "1.5", "2": codes 0, 1, 2.
int StopBitsEntry(uint32_t dwStopBits);
std::optional<uint32_t> StopBitsValue(int nEntry);

// The text by which the terminating-character list's entry is found for a stored ForwardChar
// ("RETURN" 13, "TAB" 9, "<keines>" 0), null for any other value; and the value an entry's text stores.
const char* ForwardCharEntryText(uint32_t dwForwardChar);
std::optional<uint32_t> ForwardCharValue(std::string_view strEntry);

// The terminator list runs "CR", "LF", "CR/LF". A stored text that is exactly CR LF is entry 2; else
// one that starts with CR entry 0, with LF entry 1; anything else (empty too) no entry.
int TermCharEntry(const std::string& strTermChar);
std::optional<std::string> TermCharValue(int nEntry);

// The Read page's check of its character counts (as the fields' texts read as numbers): a minimum
// above a maximum that is not 0 ("no maximum") contradicts it.
bool LengthsContradict(int64_t nMin, int64_t nMax);
