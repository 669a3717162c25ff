#pragma once
// The About box (template 100): the program's icon, name and version, the maker's line, and two link
// labels, the maker's web address and an e-mail link, which open with the desktop when clicked.

#include <QDialog>

#include "ui/qt/label.h"

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* pParent = nullptr);

    CLabel m_WebLabel;
    CLabel m_MailLabel;

private:
    void OnInitDialog();
};
