#pragma once
// What a number field does with what is typed, pasted or set into it: one table of cases that the Qt
// and the Win32 field's tests both run, each through a driver of its own that does the steps with its
// toolkit's real field (keys, the clipboard, the program setting the text).

#include <cstdint>
#include <vector>

struct RangeEditStep {
    enum Kind {
        Type,       // keys typed at the caret, one character each
        Backspace,  // the Backspace key
        SetText,    // the program sets the text
        Caret,      // the caret before character n
        SelectAll,
        Clear,   // the selection deleted
        Insert,  // the selection replaced by a text in one change, as a paste does
        Paste,   // the text put on the clipboard, then pasted over the selection
    } kind;
    const char* psz = "";
    int n = 0;
};

struct RangeEditCase {
    const char* pszName;
    int64_t nMin, nMax;
    const char* pszStart;  // the text set before the steps (after the range), null for none
    std::vector<RangeEditStep> steps;
    const char* pszText;  // the field's text after them
    int nCaret;           // the caret after them, -1: not checked
    unsigned long nBeeps;
    int64_t nLast;  // the last value inside the range, -1 for none
};

inline const std::vector<RangeEditCase>& RangeEditCases() {
    using S = RangeEditStep;
    static const std::vector<RangeEditCase> cases = {
        {"typed 0 then 7", 0, 999, "", {{S::Type, "07"}}, "7", 0, 0, 7},
        {"then 5 before the 7", 0, 999, "", {{S::Type, "075"}}, "57", 1, 0, 57},
        {"00", 0, 999, "", {{S::SetText, "00"}}, "0", 0, 0, 0},
        {"a fourth digit", 0, 999, "150", {{S::Caret, "", 3}, {S::Type, "0"}}, "150", 3, 1, 150},
        {"a backspace that leaves a leading zero",
         0,
         999,
         "105",
         {{S::Caret, "", 1}, {S::Backspace}},
         "5",
         0,
         0,
         5},
        {"emptied", 0, 999, "150", {{S::SelectAll}, {S::Clear}}, "", -1, 0, -1},
        {"pasted out of range when emptied",
         0,
         999,
         "150",
         {{S::SelectAll}, {S::Clear}, {S::Insert, "5000"}},
         "",
         -1,
         1,
         -1},
        {"pasted abc", 1, 999, "5", {{S::SelectAll}, {S::Insert, "abc"}}, "5", 0, 1, 5},
        {"abc through the clipboard", 1, 999, "5", {{S::SelectAll}, {S::Paste, "abc"}}, "5", 0, 1, 5},
        {"pasted -5", 0, 999, "", {{S::SelectAll}, {S::Insert, "-5"}}, "5", -1, 0, 5},
        {"pasted 12a", 0, 999, "", {{S::SelectAll}, {S::Insert, "12a"}}, "12a", -1, 0, 12},
        {"text set after the range", 0, 999, nullptr, {{S::SetText, "1500"}}, "0", 1, 1, 0},
        {"a single a", 0, 999, "", {{S::SetText, "a"}}, "a", -1, 0, 0},
        {"letters, space and minus typed are refused", 0, 999, "4", {{S::Type, "x -"}}, "4", -1, 0, 4},
    };
    return cases;
}
