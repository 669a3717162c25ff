#pragma once
// A page of the settings sheet on Win32: a dialog made from its template (in the user's language)
// through CDialogTemplate, given to PropertySheetW as an in-memory page. The tab shows the template's
// caption. A page exists once the sheet has shown it; from then on its controls are reached by their
// ids, for the page's behaviour (ui/sheetpages.h) through CPageControls. A page passes its controls'
// clicks and text changes to OnCommand, and the sheet's OK (PSN_APPLY) to OnApply, whose false refuses
// OK and keeps the sheet open on the tab that was showing.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "resources/resourcedata.h"
#include "resources/winapi_win32.h"
#include "ui/pagecontrols.h"
#include "ui/win32/dialogtemplate_win32.h"

#include <prsht.h>

class CRangeEdit;
class CSpinButtonCtrl;

class CPropertyPage : public CPageControls {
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

    int GetCurSel(unsigned nID) const override;
    void SetCurSel(unsigned nID, int nEntry) override;
    int GetCount(unsigned nID) const override;
    std::string GetLBText(unsigned nID, int nEntry) const override;
    void SetLBText(unsigned nID, int nEntry, const std::string& str) override;
    std::string GetItemText(unsigned nID) const override;
    void SetItemText(unsigned nID, const std::string& str) override;
    bool GetCheck(unsigned nID) const override;
    void SetCheck(unsigned nID, bool bChecked) override;
    void EnableItem(unsigned nID, bool bEnable) override;
    void SetRange(unsigned nEditID, unsigned nSpinID, int nMin, int nMax) override;
    void ShowBox(const std::string& strText, const std::string& strCaption) override;
    std::optional<LogFileChoice> ChooseLogFile(const std::string& strStored, unsigned nFilter) override;

    // Applies the page when the sheet's OK is pressed; false refuses OK and keeps the sheet open.
    virtual bool OnApply() { return true; }
    // fn runs once the page has applied itself; its false refuses OK as OnApply's does.
    void SetAfterApply(std::function<bool()> fn) { m_fnAfterApply = std::move(fn); }

protected:
    // The page's dialog exists, its lists are filled: bind the controls.
    virtual void OnInitDialog() {}
    // A control was clicked or its text changed.
    virtual void OnCommand(unsigned /*nID*/, ControlEvent /*event*/) {}
    // Arrows whose steps the page passes on (see CSpinButtonCtrl), and a number field that keeps its
    // text in its range: both reached by SetRange.
    void AddSpin(CSpinButtonCtrl& spin, unsigned nID);
    void AddRangeEdit(CRangeEdit& edit, unsigned nID);

    const Language m_language;
    const DialogData& m_data;

private:
    static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT nMsg, WPARAM wParam, LPARAM lParam);
    bool OnNotify(const NMHDR& header, LRESULT& lResult);

    CDialogTemplate m_template;
    PROPSHEETPAGEW m_psp{};
    HWND m_hWnd = nullptr;
    std::vector<CSpinButtonCtrl*> m_spins;
    std::map<unsigned, CRangeEdit*> m_rangeEdits;
    std::map<unsigned, CSpinButtonCtrl*> m_spinsById;
    std::function<bool()> m_fnAfterApply;
};
