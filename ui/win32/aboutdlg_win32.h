#pragma once
// The About box (template 100): the program's icon, name and version, the maker's line, and two link
// labels, the maker's web address and an e-mail link, which open with the shell when clicked. A modal
// dialog over its owner; OK, Enter and Escape close it.

#include "ui/win32/label_win32.h"
#include "resources/resourcedata.h"

class CAboutDlg {
public:
    CAboutDlg(HWND hParent, Language language) : m_hParent(hParent), m_language(language) {}
    INT_PTR DoModal();

    CLabel m_WebLabel;
    CLabel m_MailLabel;

private:
    static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT nMsg, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog(HWND hDlg);

    HWND m_hParent;
    Language m_language;
};
