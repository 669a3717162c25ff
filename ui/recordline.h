#pragma once
// A delivered record as the text area shows it, in both front ends: Windows-1252 read as characters,
// each control character (C0 and DEL) as its own symbol, so that a reader's stray line end, escape
// or backspace is seen and told apart, and a record longer than kMaxLineCharacters cut there with a
// mark after it, so that what the text area keeps stays bounded whatever length the records have.
//
// A symbol is the control character's Unicode picture (U+2400 to U+241F, U+2421 for DEL); the cut
// mark is kCutMark. Windows-1252 has none of these characters, so a line holds one only where this
// put it. The pictures are missing from most fonts: a view draws each symbol itself, as its short
// name in a frame (SymbolName), or writes the name out where it cannot draw.

#include <string>
#include <string_view>

// The characters of a record that its line shows whole; records longer than that are cut.
inline constexpr size_t kMaxLineCharacters = 1000;
// After a line that was cut (a midline ellipsis).
inline constexpr char16_t kCutMark = u'\u22EF';

// The record's line: at most kMaxLineCharacters characters, then kCutMark if it was longer.
std::u16string RecordLine(std::string_view strRecord);
// The short name a symbol stands for ("CR", "LF", "ESC", "DEL", "..." for the cut mark), or nullptr
// when c is no symbol.
const char* SymbolName(char16_t c);
