#pragma once
// The About box (template 100): the program's icon, name and version, the maker's line, and two link
// labels, the maker's web address and an e-mail link, which open with the desktop when clicked or, once
// reached with the Tab key, with Enter or Space. The links are blue where the colour scheme is light;
// where it is dark, they take the scheme's link colour, lightened where it would not stand out.

#include <QDialog>
#include <cstdint>

#include "ui/qt/label.h"

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* pParent = nullptr);

    CLabel m_WebLabel;
    CLabel m_MailLabel;

    // The links' colour (0x00BBGGRR) under a colour scheme.
    static uint32_t LinkColor(const QPalette& palette);

private:
    void OnInitDialog();
};
