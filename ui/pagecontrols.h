#pragma once
// The controls of a settings page, reached by the ids of the page's template: all that the pages'
// behaviour (ui/sheetpages.h) asks of a toolkit. Each toolkit's page implements it over its widgets.
// Lists count their entries from 0; -1 is "no entry". Texts are UTF-8.

#include <optional>
#include <string>

// What happened to a control: a button or box clicked, or an edit field's text changed.
enum class ControlEvent { Clicked, Changed };

// The log file chosen in the toolkit's save dialog, and the filter it was chosen under.
struct LogFileChoice {
    std::string strPath;
    unsigned nFilter = 1;  // 1 "Textdateien (*.txt)", 2 "Alle Dateien (*)"
};

class CPageControls {
public:
    virtual int GetCurSel(unsigned nID) const = 0;
    virtual void SetCurSel(unsigned nID, int nEntry) = 0;
    virtual int GetCount(unsigned nID) const = 0;
    virtual std::string GetLBText(unsigned nID, int nEntry) const = 0;
    // Replaces an entry's text; the open list is made wide enough for every entry whole.
    virtual void SetLBText(unsigned nID, int nEntry, const std::string& str) = 0;
    virtual std::string GetItemText(unsigned nID) const = 0;
    virtual void SetItemText(unsigned nID, const std::string& str) = 0;
    // A check box, or a radio button without touching the others of its group.
    virtual bool GetCheck(unsigned nID) const = 0;
    virtual void SetCheck(unsigned nID, bool bChecked) = 0;
    virtual void EnableItem(unsigned nID, bool bEnable) = 0;
    // The number field nEditID and its arrows nSpinID take whole numbers from nMin to nMax.
    virtual void SetRange(unsigned nEditID, unsigned nSpinID, int nMin, int nMax) = 0;
    // A box with an OK button over the page, waited for.
    virtual void ShowBox(const std::string& strText, const std::string& strCaption) = 0;
    // The toolkit's save dialog for the log file, opened on strStored under filter nFilter; nothing
    // when the user cancels it.
    virtual std::optional<LogFileChoice> ChooseLogFile(const std::string& strStored, unsigned nFilter) = 0;

protected:
    ~CPageControls() = default;
};
