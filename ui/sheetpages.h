#pragma once
// What the settings sheet "Einstellungen" does above its controls, written once for both toolkits:
// loading the store into the four pages, the enabling rules, and OK, with the Read page's refusal.
// Each page's behaviour works on its controls through CPageControls; the toolkit's page passes on its
// controls' events (OnCommand) and the sheet's OK (OnApply).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/commportnames.h"
#include "resources/resourcedata.h"
#include "ui/pagecontrols.h"

class CRegSkarn;

// Tab "Allgemein": the three outputs and the log file.
class CAllgPageLogic {
public:
    explicit CAllgPageLogic(CPageControls& controls) : m_controls(controls) {}
    void Load(CRegSkarn& reg);
    void OnCommand(unsigned nID, ControlEvent event);
    bool OnApply();
    // Check boxes into the members (bSaveAndValidate) or the members into the check boxes.
    void UpdateData(bool bSaveAndValidate);
    // The log file's controls are usable only while the log file is an output.
    void EnableFileControls();
    void OnBrowse();

    uint32_t m_bToThis = 0;
    uint32_t m_bToFile = 0;
    uint32_t m_bToWindow = 0;

private:
    CPageControls& m_controls;
};

// Tab "Port": the port, the line settings, the three flow controls and auto-connect. Never refuses.
// Each number of the port list shows the device it stands for now ("COM2 - ttyUSB0, FT232R USB UART
// (A50285BI)"), or that there is none; the stored value is still the number. A number chosen for a
// detected device that has a by-id link is assigned that link in the Ports key on OK, so that it keeps
// naming that reader in any USB socket (Windows keeps its numbers per adapter itself).
class CComPageLogic {
public:
    explicit CComPageLogic(CPageControls& controls) : m_controls(controls) {}
    void Load(CRegSkarn& reg);
    bool OnApply();
    void UpdateData(bool bSaveAndValidate);
    // The port list's entries, COM1 first: what each number stands for (the system's now, unless set).
    void SetPortEntries(std::vector<CommPortEntry> entries, Language language);
    const std::vector<CommPortEntry>& PortEntries() const { return m_portEntries; }

    uint32_t m_bDtrDsr = 0;
    uint32_t m_bRtsCts = 0;
    uint32_t m_bXonXoff = 0;
    uint32_t m_bAutoConnect = 0;

private:
    CPageControls& m_controls;
    std::vector<CommPortEntry> m_portEntries;
};

// Tab "Weiterleiten": the character typed after each record.
class CForwardPageLogic {
public:
    explicit CForwardPageLogic(CPageControls& controls) : m_controls(controls) {}
    void Load(CRegSkarn& reg);
    bool OnApply();

private:
    CPageControls& m_controls;
};

// Tab "Lesen": the terminator, the record lengths, equal-record filtering. OK is refused while the
// minimum length exceeds a maximum that is not 0.
class CLesenPageLogic {
public:
    explicit CLesenPageLogic(CPageControls& controls) : m_controls(controls) {}
    // The ranges first, then the numbers, so that a stored number outside its range is replaced
    // (with a beep) as it is loaded.
    void Load(CRegSkarn& reg);
    void OnCommand(unsigned nID, ControlEvent event);
    bool OnApply();
    void UpdateData(bool bSaveAndValidate);
    // "genau" and "mindestens" mean something only for a repetition count other than 1.
    void EnableGenauRadios();
    // Filtering equal records makes the repetition controls meaningless.
    void EnableFilterControls();

    uint32_t m_bFilterDoppelte = 0;
    int32_t m_nRedGenau = 0;

private:
    CPageControls& m_controls;
};

// The log file the user chose in the save dialog: under the text filter a name without a dot becomes
// a text file; under "all files" it stays as typed. And the filter the dialog opens with: a stored
// name that is no text file opens under "all files", so that it is listed and kept.
std::string ChosenLogFile(const std::string& strPath, unsigned nFilter);
unsigned InitialLogFileFilter(const std::string& strStored);

// The sheet's pages in their tab order.
struct SheetPages {
    CAllgPageLogic& allg;
    CComPageLogic& com;
    CForwardPageLogic& forward;
    CLesenPageLogic& lesen;
};
enum SheetPage { kAllgPage, kComPage, kForwardPage, kLesenPage };

// Loads the store into the pages: Port, Allgemein, Weiterleiten, Lesen, each made the active tab
// first (fnShowPage), since on Windows showing a page creates it; the sheet then opens on Allgemein.
void LoadSheet(const SheetPages& pages, const std::function<void(SheetPage)>& fnShowPage);
