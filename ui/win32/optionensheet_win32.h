#pragma once
// The modal settings sheet "Einstellungen" on Win32 (PropertySheetW, no Apply or Help button) with its
// four pages, in tab order: Received data, Port, Save, Read. Opening it shows every page once, which
// creates it, and loads every setting into the pages; the user then sees tab 0. OK applies the pages in
// tab order and stops at the first that refuses (the sheet stays open, with the tab that was showing,
// and what the earlier pages wrote stays written); Cancel writes nothing. Settings that OK could not
// save are told in a box, and the sheet stays open, as after a refusal.

#include <atomic>

#include "settings/registryhive.h"

#include "ui/win32/allgpage_win32.h"
#include "ui/win32/compage_win32.h"
#include "ui/win32/forwardpage_win32.h"
#include "ui/win32/lesenpage_win32.h"

class COptionenSheet {
public:
    COptionenSheet(HWND hParent, Language language);
    COptionenSheet(const COptionenSheet&) = delete;
    COptionenSheet& operator=(const COptionenSheet&) = delete;

    // Runs the sheet modally: IDOK when every page accepted OK, IDCANCEL otherwise.
    INT_PTR DoModal();
    // The sheet's window while it runs, else null (any thread may ask).
    HWND GetSafeHwnd() const { return m_hWnd; }

    CAllgPage m_AllgPage;
    CComPage m_ComPage;
    CForwardPage m_ForwardPage;
    CLesenPage m_LesenPage;

private:
    static int CALLBACK SheetCallback(HWND hWnd, UINT nMsg, LPARAM lParam);
    void OnInitDialog();
    void SetActivePage(const CPropertyPage& page);

    // After the last page has applied itself: tells what could not be saved; false keeps the sheet open.
    bool ShowSaveTrouble();

    HWND m_hParent;
    std::atomic<HWND> m_hWnd{nullptr};
    HiveTrouble m_troubleBefore;  // what the store had met before this OK
};
