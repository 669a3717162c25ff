#pragma once
// A page of the settings sheet, its controls made from its template (in the user's language) and
// reached by their ids, for the page's behaviour (ui/sheetpages.h) through CPageControls: a page passes
// its controls' clicks and text changes to OnCommand, and the sheet's OK to OnApply, whose false
// refuses OK.
// Labels, check boxes and radio buttons stand where the template puts them but are as wide as their
// texts need in the dialog font; a label's mnemonic focuses the control after it; radio buttons are
// no Tab stops. For assistive technology every field is labelled by its caption, the text on its row
// to its left or else the text just above it, and its arrows are named after it.

#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

#include "resources/resourcedata.h"
#include "ui/pagecontrols.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class CPropertyPage : public QWidget, public CPageControls {
    Q_OBJECT
public:
    CPropertyPage(unsigned nTemplate, Language language, QWidget* pParent = nullptr);

    // The caption of the page's tab.
    QString Caption() const { return m_caption; }
    QWidget* GetDlgItem(unsigned nID) const;
    QComboBox* Combo(unsigned nID) const;
    QCheckBox* Check(unsigned nID) const;
    QRadioButton* Radio(unsigned nID) const;
    QLineEdit* Field(unsigned nID) const;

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

    // A control was clicked or its text changed.
    virtual void OnCommand(unsigned /*nID*/, ControlEvent /*event*/) {}
    // Applies the page when the sheet's OK is pressed; false refuses OK and keeps the sheet open.
    virtual bool OnApply() { return true; }

protected:
    Language m_language;

private:
    void PassOnEvents(unsigned nID, QWidget* pWidget);
    void LabelFields(const std::vector<QWidget*>& fields, const std::vector<QWidget*>& captions);

    QString m_caption;
    std::map<unsigned, QWidget*> m_controls;
};

// Checks or clears a radio button, leaving the others of its group alone (so that none may be checked).
void SetRadioCheck(QRadioButton* pRadio, bool bChecked);
