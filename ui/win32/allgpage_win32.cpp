#include "ui/win32/allgpage_win32.h"

#include <commdlg.h>

#include <vector>

#include "resources/widetext_win32.h"
#include "resources/resourceids.h"
#include "settings/regskarn.h"

namespace {

bool EndsWithTxt(const std::wstring& str) {
    if (str.size() < 4)
        return false;
    std::wstring strEnd = str.substr(str.size() - 4);
    for (wchar_t& c : strEnd)
        c = static_cast<wchar_t>(::towlower(c));
    return strEnd == L".txt";
}

}  // namespace

std::wstring ChosenLogFile(const std::wstring& strPath, unsigned nFilter) {
    const size_t nNameStart = strPath.find_last_of(L"\\/");
    const std::wstring strName = nNameStart == std::wstring::npos ? strPath : strPath.substr(nNameStart + 1);
    if (nFilter == 1 && strName.find(L'.') == std::wstring::npos)
        return strPath + L".txt";
    return strPath;
}

unsigned InitialLogFileFilter(const std::wstring& strStored) {
    return !strStored.empty() && !EndsWithTxt(strStored) ? 2 : 1;
}

CAllgPage::CAllgPage(Language language) : CPropertyPage(IDD_ALLG_PAGE, language) {}

void CAllgPage::OnCommand(unsigned nID, unsigned nCode) {
    if (nCode != BN_CLICKED)
        return;
    if (nID == IDC_BROWSE)
        OnBrowse();
    else if (nID == IDC_TOFILE)
        EnableFileControls();
}

void CAllgPage::UpdateData(bool bSaveAndValidate) {
    DDX_Check(IDC_TOTHIS, m_bToThis, bSaveAndValidate);
    DDX_Check(IDC_TOFILE, m_bToFile, bSaveAndValidate);
    DDX_Check(IDC_TOWINDOW, m_bToWindow, bSaveAndValidate);
}

void CAllgPage::EnableFileControls() {
    UpdateData(true);
    for (unsigned nID : {IDC_BROWSE, IDC_OVERWRITE, IDC_APPEND})
        EnableItem(nID, m_bToFile != 0);
}

void CAllgPage::OnBrowse() {
    CRegSkarn reg;
    std::string strToFilename;
    reg.GetToFilename(strToFilename);  // the chooser starts from the stored name, not from the field
    const std::wstring strStored = WidenUtf8(strToFilename);
    std::vector<wchar_t> file(32768, L'\0');
    strStored.copy(file.data(), file.size() - 1);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetSafeHwnd();
    ofn.lpstrFilter = kLogFileFilters;
    ofn.nFilterIndex = InitialLogFileFilter(strStored);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // No question before an existing file is chosen: the log is appended to or overwritten by choice.
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_ENABLESIZING | OFN_EXPLORER;
    if (!::GetSaveFileNameW(&ofn))
        return;
    const std::string strPath = NarrowToUtf8(ChosenLogFile(file.data(), ofn.nFilterIndex));
    reg.SetToFilename(strPath);
    SetItemText(IDC_FILENAME, strPath);
}

bool CAllgPage::OnApply() {
    CRegSkarn reg;
    UpdateData(true);
    reg.SetToFile(m_bToFile);
    reg.SetToWindow(m_bToWindow);
    reg.SetToThis(m_bToThis);
    reg.SetToFilename(GetItemText(IDC_FILENAME));
    reg.SetFileOverwrite(GetCheck(IDC_OVERWRITE) ? 1 : 0);
    return true;
}
