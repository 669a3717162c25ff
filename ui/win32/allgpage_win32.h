#pragma once
// Tab 0, "&Received Data...", on Win32: the three outputs, the log file's name and whether it is
// overwritten or appended to. The name is chosen only with "...", which stores it at once, even if the
// sheet is then cancelled; the field itself is never enabled. The chooser (GetSaveFileNameW) offers
// text files or all files and starts from the stored name; a name without a dot gets ".txt" under the
// first only. It writes its five settings on OK, whether or not saving to a file is on, and never
// refuses.

#include "ui/win32/propertypage_win32.h"

class CAllgPage : public CPropertyPage {
public:
    explicit CAllgPage(Language language);

    void UpdateData(bool bSaveAndValidate);
    bool OnApply() override;
    // "...", "&Overwrite" and "Ap&pend" are enabled while "... Save to &file" is checked.
    void EnableFileControls();
    void OnBrowse();

    uint32_t m_bToThis = 0;
    uint32_t m_bToFile = 0;
    uint32_t m_bToWindow = 0;

protected:
    void OnCommand(unsigned nID, unsigned nCode) override;
};

// The chooser's filters, and the name a confirmed choice stores: under the text filter (nFilter 1) a
// file name without a dot becomes a text file; under "all files" it stays as typed.
inline constexpr wchar_t kLogFileFilters[] = L"Textdateien (*.txt)\0*.txt\0Alle Dateien (*)\0*\0";
std::wstring ChosenLogFile(const std::wstring& strPath, unsigned nFilter);
// The filter the chooser opens with: "all files" for a stored name that is no text file, so that it
// is listed and kept as it is.
unsigned InitialLogFileFilter(const std::wstring& strStored);
