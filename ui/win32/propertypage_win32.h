#pragma once
// A page of the settings sheet on Win32: a dialog made from its template (in the user's language)
// through CDialogTemplate, given to PropertySheetW as an in-memory page. The tab shows the template's
// caption. A page exists once the sheet has shown it; from then on its controls are reached by their
// ids. A page that writes settings overrides OnApply, which the sheet's OK reaches as PSN_APPLY;
// returning false refuses OK and keeps the sheet open on the tab that was showing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/win32/dialogtemplate_win32.h"
#include "resources/winapi_win32.h"
#include "resources/resourcedata.h"

#include <prsht.h>

class CSpinButtonCtrl;

class CPropertyPage {
public:
    CPropertyPage(unsigned nTemplate, Language language);
    virtual ~CPropertyPage() = default;
    CPropertyPage(const CPropertyPage&) = delete;
    CPropertyPage& operator=(const CPropertyPage&) = delete;

    // The page's description for PropertySheetW (PSP_DLGINDIRECT, no help button).
    PROPSHEETPAGEW& GetPSP() { return m_psp; }
    // The page's dialog, null until the sheet has shown the page.
    HWND GetSafeHwnd() const { return m_hWnd; }
    HWND GetDlgItem(unsigned nID) const;

    // A list's selected entry (-1: none), selecting one (-1: none), an entry's text.
    int GetCurSel(unsigned nID) const;
    void SetCurSel(unsigned nID, int nEntry);
    std::string GetLBText(unsigned nID, int nEntry) const;
    std::string GetItemText(unsigned nID) const;
    void SetItemText(unsigned nID, const std::string& str);
    bool GetCheck(unsigned nID) const;
    void SetCheck(unsigned nID, bool bChecked);
    void EnableItem(unsigned nID, bool bEnable);

    // A check box into its member (bSaveAndValidate) or the member into the check box.
    void DDX_Check(unsigned nID, uint32_t& dwValue, bool bSaveAndValidate);

    // Applies the page when the sheet's OK is pressed; false refuses OK and keeps the sheet open.
    virtual bool OnApply() { return true; }
    // fn runs once the page has applied itself; its false refuses OK as OnApply's does.
    void SetAfterApply(std::function<bool()> fn) { m_fnAfterApply = std::move(fn); }

protected:
    // The page's dialog exists, its lists are filled: bind the controls.
    virtual void OnInitDialog() {}
    virtual void OnCommand(unsigned /*nID*/, unsigned /*nCode*/) {}
    // Arrows whose steps the page passes on (see CSpinButtonCtrl).
    void AddSpin(CSpinButtonCtrl& spin, unsigned nID);

    const Language m_language;
    const DialogData& m_data;

private:
    static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT nMsg, WPARAM wParam, LPARAM lParam);
    bool OnNotify(const NMHDR& header, LRESULT& lResult);

    CDialogTemplate m_template;
    PROPSHEETPAGEW m_psp{};
    HWND m_hWnd = nullptr;
    std::vector<CSpinButtonCtrl*> m_spins;
    std::function<bool()> m_fnAfterApply;
};
