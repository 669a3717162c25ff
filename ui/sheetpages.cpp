/*
 * Moves the settings between the store and the sheet's controls. LoadSheet has each page fill its
 * controls from one CRegSkarn, OnCommand then adjusts which controls are enabled as the user
 * works, and each OnApply writes its page back through a CRegSkarn of its own. Check boxes travel
 * by way of the pages' members: UpdateData(false) shows the members, and UpdateData(true) must run
 * before the members are stored, since a click alone does not have to change them.
 */
#include "ui/sheetpages.h"

#include <cstdlib>

#include "resources/resourceids.h"
#include "settings/regskarn.h"
#include "settings/settingstable.h"
#include "ui/portdevicetext.h"
#include "ui/rangecheck.h"
#include "ui/sheetentries.h"

namespace {

// Selects the entry whose text equals strText (nothing selected when none does), or, with bPrefix, the
// first entry that starts with it.
void SelectText(CPageControls& controls, unsigned nID, const std::string& strText, bool bPrefix) {
    // The first match ends the search. A prefix that matches nothing leaves the list's selection
    // alone, while a failed exact search passes -1 on to clear it.
    int nFound = -1;
    for (int i = 0; i < controls.GetCount(nID) && nFound < 0; ++i) {
        const std::string strEntry = controls.GetLBText(nID, i);
        if (bPrefix ? strEntry.starts_with(strText) : strEntry == strText)
            nFound = i;
    }
    if (nFound >= 0 || !bPrefix)
        controls.SetCurSel(nID, nFound);
}

// The number a list's selected entry shows ("9600"), if one is selected.
std::optional<uint32_t> SelectedNumber(const CPageControls& controls, unsigned nID) {
    const int nEntry = controls.GetCurSel(nID);
    if (nEntry < 0)
        return std::nullopt;
    // atol reads the leading digits and stops at the first other character; a text without a
    // number gives 0.
    return static_cast<uint32_t>(std::atol(controls.GetLBText(nID, nEntry).c_str()));
}

// Keeps the low 32 bits of the number: an empty field gives 0, and "-1" would give 4294967295.
uint32_t FieldNumber(const CPageControls& controls, unsigned nID) {
    return static_cast<uint32_t>(static_cast<int32_t>(TextToInt64(controls.GetItemText(nID))));
}

// Any non-zero value shows as checked, but saving gives exactly 1 or 0, so a stored 5 comes back
// as 1.
void DDX_Check(CPageControls& controls, unsigned nID, uint32_t& dwValue, bool bSaveAndValidate) {
    if (bSaveAndValidate)
        dwValue = controls.GetCheck(nID) ? 1 : 0;
    else
        controls.SetCheck(nID, dwValue != 0);
}

// Where CRangeCheck keeps the field, SetRange also makes the minimum its fallback: with a range of
// 1 to 10, a stored 50 is shown as 1.
void LoadNumber(CPageControls& controls, unsigned nEditID, unsigned nSpinID, const SettingEntry& setting,
                uint32_t dwValue) {
    controls.SetRange(nEditID, nSpinID, setting.nMin, setting.nMax);
    controls.SetItemText(nEditID, std::to_string(dwValue));
}

}  // namespace

void CAllgPageLogic::Load(CRegSkarn& reg) {
    std::string str;
    uint32_t dw = 0;
    reg.GetToFile(m_bToFile);
    reg.GetToWindow(m_bToWindow);
    reg.GetToThis(m_bToThis);
    reg.GetToFilename(str);
    m_controls.SetItemText(IDC_FILENAME, str);
    // Has to come before EnableFileControls, which reads the boxes back into the members and would
    // otherwise replace the loaded values with the boxes' earlier state.
    UpdateData(false);
    reg.GetFileOverwrite(dw);
    // The two buttons are set as opposites from one value; OnApply therefore needs to read only
    // the first.
    m_controls.SetCheck(IDC_OVERWRITE, dw != 0);
    m_controls.SetCheck(IDC_APPEND, dw == 0);
    EnableFileControls();
}

void CAllgPageLogic::OnCommand(unsigned nID, ControlEvent event) {
    if (event != ControlEvent::Clicked)
        return;
    if (nID == IDC_BROWSE)
        OnBrowse();
    else if (nID == IDC_TOFILE)
        EnableFileControls();
}

void CAllgPageLogic::UpdateData(bool bSaveAndValidate) {
    DDX_Check(m_controls, IDC_TOTHIS, m_bToThis, bSaveAndValidate);
    DDX_Check(m_controls, IDC_TOFILE, m_bToFile, bSaveAndValidate);
    DDX_Check(m_controls, IDC_TOWINDOW, m_bToWindow, bSaveAndValidate);
}

// Takes the state from the boxes rather than from the store, so a click counts at once. All three
// output members are refreshed by this, not just the log file's.
void CAllgPageLogic::EnableFileControls() {
    UpdateData(true);
    for (unsigned nID : {IDC_BROWSE, IDC_OVERWRITE, IDC_APPEND})
        m_controls.EnableItem(nID, m_bToFile != 0);
}

void CAllgPageLogic::OnBrowse() {
    CRegSkarn reg;
    std::string strToFilename;
    reg.GetToFilename(strToFilename);  // the chooser starts from the stored name, not from the field
    const auto choice = m_controls.ChooseLogFile(strToFilename, InitialLogFileFilter(strToFilename));
    if (!choice || choice->strPath.empty())
        return;
    const std::string strPath = ChosenLogFile(choice->strPath, choice->nFilter);
    // The name is stored here already, without waiting for OK, so the next Browse starts from it.
    // OnApply later stores whatever the field holds then.
    reg.SetToFilename(strPath);
    m_controls.SetItemText(IDC_FILENAME, strPath);
}

bool CAllgPageLogic::OnApply() {
    CRegSkarn reg;
    UpdateData(true);
    reg.SetToFile(m_bToFile);
    reg.SetToWindow(m_bToWindow);
    reg.SetToThis(m_bToThis);
    reg.SetToFilename(m_controls.GetItemText(IDC_FILENAME));
    reg.SetFileOverwrite(m_controls.GetCheck(IDC_OVERWRITE) ? 1 : 0);
    return true;
}

void CComPageLogic::Load(CRegSkarn& reg) {
    uint32_t dw = 0;
    reg.GetPort(dw);
    m_controls.SetCurSel(IDC_PORT, PortEntry(dw));
    reg.GetBaudRate(dw);
    // A stored rate that the list lacks leaves nothing selected, and OnApply then skips the
    // setting, so the unusual rate survives an OK.
    SelectText(m_controls, IDC_BAUDRATE, std::to_string(dw), false);
    reg.GetDatenBits(dw);
    SelectText(m_controls, IDC_DATENBITS, std::to_string(dw), false);
    reg.GetParity(dw);
    // An unknown code must not reach SetCurSel as -1, which would clear the list instead of
    // leaving its selection.
    if (const int nParity = ParityEntry(dw); nParity >= 0)
        m_controls.SetCurSel(IDC_PARITY, nParity);
    reg.GetStopBits(dw);
    if (const int nStopBits = StopBitsEntry(dw); nStopBits >= 0)
        m_controls.SetCurSel(IDC_STOPBITS, nStopBits);
    reg.GetRtsCts(m_bRtsCts);
    reg.GetDtrDsr(m_bDtrDsr);
    reg.GetXonXoff(m_bXonXoff);
    reg.GetAutoConnect(m_bAutoConnect);
    UpdateData(false);
}

void CComPageLogic::UpdateData(bool bSaveAndValidate) {
    DDX_Check(m_controls, IDC_DTRDSR, m_bDtrDsr, bSaveAndValidate);
    DDX_Check(m_controls, IDC_RTSCTS, m_bRtsCts, bSaveAndValidate);
    DDX_Check(m_controls, IDC_XONXOFF, m_bXonXoff, bSaveAndValidate);
    DDX_Check(m_controls, IDC_AUTOCONNECT, m_bAutoConnect, bSaveAndValidate);
}

// Only relabels entries the list already has; surplus ones on either side are ignored. The order
// matters beyond the labels, because OnApply uses the selected position as the index into
// m_portEntries.
void CComPageLogic::SetPortEntries(std::vector<CommPortEntry> entries, Language language) {
    m_portEntries = std::move(entries);
    const int nCount = m_controls.GetCount(IDC_PORT);
    for (size_t i = 0; i < m_portEntries.size() && static_cast<int>(i) < nCount; ++i)
        m_controls.SetLBText(IDC_PORT, static_cast<int>(i), PortEntryText(m_portEntries[i], language));
}

bool CComPageLogic::OnApply() {
    CRegSkarn reg;
    const int nPort = m_controls.GetCurSel(IDC_PORT);
    reg.SetPort(PortValue(nPort));
    if (nPort >= 0 && static_cast<size_t>(nPort) < m_portEntries.size()) {
        const CommPortEntry& entry = m_portEntries[static_cast<size_t>(nPort)];
        // A number that already has an assignment keeps it, and a device without a link gets none.
        // While SetPortEntries has not been called, m_portEntries is empty and this is not
        // reached.
        if (entry.strAssigned.empty() && !entry.device.strLink.empty())
            AssignCommPort(entry.nPort, entry.device.strLink);
    }
    if (const auto dwBaudRate = SelectedNumber(m_controls, IDC_BAUDRATE))
        reg.SetBaudRate(*dwBaudRate);
    if (const auto dwDatenBits = SelectedNumber(m_controls, IDC_DATENBITS))
        reg.SetDatenBits(*dwDatenBits);
    if (const auto dwParity = ParityValue(m_controls.GetCurSel(IDC_PARITY)))
        reg.SetParity(*dwParity);
    if (const auto dwStopBits = StopBitsValue(m_controls.GetCurSel(IDC_STOPBITS)))
        reg.SetStopBits(*dwStopBits);
    UpdateData(true);
    reg.SetDtrDsr(m_bDtrDsr);
    reg.SetRtsCts(m_bRtsCts);
    reg.SetXonXoff(m_bXonXoff);
    reg.SetAutoConnect(m_bAutoConnect);
    return true;
}

void CForwardPageLogic::Load(CRegSkarn& reg) {
    uint32_t dw = 0;
    reg.GetForwardChar(dw);
    // A value outside the table, such as 65, gives null, and the list is left as it is.
    if (const char* pszEntry = ForwardCharEntryText(dw))
        SelectText(m_controls, IDC_FORWARDCHAR, pszEntry, true);
}

bool CForwardPageLogic::OnApply() {
    const int nEntry = m_controls.GetCurSel(IDC_FORWARDCHAR);
    if (nEntry < 0)
        return true;
    // The entry's whole text must match the table here, unlike the prefix search on loading; any
    // other text leaves the setting unwritten.
    if (const auto dwValue = ForwardCharValue(m_controls.GetLBText(IDC_FORWARDCHAR, nEntry)))
        CRegSkarn().SetForwardChar(*dwValue);
    return true;
}

void CLesenPageLogic::Load(CRegSkarn& reg) {
    std::string str;
    uint32_t dw = 0;
    reg.GetTermChar(str);
    if (const int nTermChar = TermCharEntry(str); nTermChar >= 0)
        m_controls.SetCurSel(IDC_TERMCHAR, nTermChar);
    reg.GetMaxChar(dw);
    LoadNumber(m_controls, IDC_MAXCHAR, IDC_SPIN_MAXCHAR, Setting("MaxChar"), dw);
    reg.GetMinChar(dw);
    LoadNumber(m_controls, IDC_MINCHAR, IDC_SPIN_MINCHAR, Setting("MinChar"), dw);
    reg.GetRedundanz(dw);
    LoadNumber(m_controls, IDC_REDUNDANZ, IDC_SPIN_REDUNDANZ, Setting("Redundanz"), dw);
    reg.GetDoppel(dw);
    LoadNumber(m_controls, IDC_DOPPEL, IDC_SPIN_DOPPEL, Setting("Doppel"), dw);
    reg.GetFilterDoppelte(m_bFilterDoppelte);
    reg.GetRedGenau(dw);
    // The cast brings back the -1 that OnApply stores as 4294967295 when neither button was
    // chosen.
    m_nRedGenau = static_cast<int32_t>(dw);
    UpdateData(false);
    EnableGenauRadios();
    // Must come last: while equal records are filtered it disables the radio buttons, which the
    // call before may just have enabled.
    EnableFilterControls();
}

void CLesenPageLogic::OnCommand(unsigned nID, ControlEvent event) {
    if (nID == IDC_REDUNDANZ && event == ControlEvent::Changed)
        EnableGenauRadios();
    else if (nID == IDC_FILTERDOPPELTE && event == ControlEvent::Clicked)
        EnableFilterControls();
}

void CLesenPageLogic::UpdateData(bool bSaveAndValidate) {
    DDX_Check(m_controls, IDC_FILTERDOPPELTE, m_bFilterDoppelte, bSaveAndValidate);
    if (bSaveAndValidate) {
        // -1 stands for neither button checked; UpdateData(false) then shows both unchecked again.
        m_nRedGenau = m_controls.GetCheck(IDC_GENAU) ? 0 : m_controls.GetCheck(IDC_MINDESTENS) ? 1 : -1;
    } else {
        m_controls.SetCheck(IDC_GENAU, m_nRedGenau == 0);
        m_controls.SetCheck(IDC_MINDESTENS, m_nRedGenau == 1);
    }
}

void CLesenPageLogic::EnableGenauRadios() {
    // Compares the text, not the number, so an empty field enables the buttons too.
    const bool bEnable = m_controls.GetItemText(IDC_REDUNDANZ) != "1";
    m_controls.EnableItem(IDC_GENAU, bEnable);
    m_controls.EnableItem(IDC_MINDESTENS, bEnable);
}

void CLesenPageLogic::EnableFilterControls() {
    UpdateData(true);
    const bool bEnable = m_bFilterDoppelte == 0;
    for (unsigned nID : {IDC_REDUNDANZ, IDC_DOPPEL, IDC_GENAU, IDC_MINDESTENS})
        m_controls.EnableItem(nID, bEnable);
    // The loop has enabled both radio buttons whatever the count says, so the rule for the count
    // is applied after it: with filtering off and a count of 1 they end up disabled.
    if (bEnable)
        EnableGenauRadios();
}

bool CLesenPageLogic::OnApply() {
    CRegSkarn reg;
    const int64_t nMax = TextToInt64(m_controls.GetItemText(IDC_MAXCHAR));
    const int64_t nMin = TextToInt64(m_controls.GetItemText(IDC_MINCHAR));
    // Checked before the first write, so a refusal leaves every setting of this page as it was.
    // False tells the caller that OK was refused.
    if (LengthsContradict(nMin, nMax)) {
        m_controls.ShowBox(kLengthRefusal, kSheetTitle);
        return false;
    }
    reg.SetMaxChar(static_cast<uint32_t>(nMax));
    reg.SetMinChar(static_cast<uint32_t>(nMin));
    if (const auto strTermChar = TermCharValue(m_controls.GetCurSel(IDC_TERMCHAR)))
        reg.SetTermChar(*strTermChar);
    reg.SetRedundanz(FieldNumber(m_controls, IDC_REDUNDANZ));
    reg.SetDoppel(FieldNumber(m_controls, IDC_DOPPEL));
    // Brings both the filter box and the radio buttons into the members that the next two lines
    // store.
    UpdateData(true);
    reg.SetFilterDoppelte(m_bFilterDoppelte);
    reg.SetRedGenau(static_cast<uint32_t>(m_nRedGenau));
    return true;
}

void LoadSheet(const SheetPages& pages, const std::function<void(SheetPage)>& fnShowPage) {
    CRegSkarn reg;
    fnShowPage(kComPage);
    pages.com.Load(reg);
    fnShowPage(kAllgPage);
    pages.allg.Load(reg);
    fnShowPage(kForwardPage);
    pages.forward.Load(reg);
    fnShowPage(kLesenPage);
    pages.lesen.Load(reg);
    fnShowPage(kAllgPage);
}

std::string ChosenLogFile(const std::string& strPath, unsigned nFilter) {
    // Only the part after the last separator is searched for a dot: under filter 1, "logs.d/scan"
    // becomes "logs.d/scan.txt", while "logs/scan.csv" stays. Both kinds of slash count as
    // separators.
    const size_t nNameStart = strPath.find_last_of("\\/");
    const std::string strName = nNameStart == std::string::npos ? strPath : strPath.substr(nNameStart + 1);
    if (nFilter == 1 && strName.find('.') == std::string::npos)
        return strPath + ".txt";
    return strPath;
}

// The ending is compared without regard to ASCII case: "A.TXT" gives 1 and "a.csv" gives 2. A name
// shorter than four characters cannot end in .txt and gives 2, but an empty one gives 1.
unsigned InitialLogFileFilter(const std::string& strStored) {
    std::string strEnd = strStored.size() >= 4 ? strStored.substr(strStored.size() - 4) : std::string();
    for (char& c : strEnd)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return !strStored.empty() && strEnd != ".txt" ? 2 : 1;
}
