#pragma once
// The modal settings sheet "Einstellungen" with its four pages, in tab order: Received data, Port,
// Save, Read. Opening it loads every setting into the pages; OK applies the pages in tab order and
// stops at the first that refuses (the sheet stays open, with the tab that was showing, and what the
// earlier pages wrote stays written); Cancel writes nothing.

#include <QDialog>

#include "ui/qt/allgpage.h"
#include "ui/qt/compage.h"
#include "ui/qt/forwardpage.h"
#include "ui/qt/lesenpage.h"

class QTabWidget;

class COptionenSheet : public QDialog {
    Q_OBJECT
public:
    explicit COptionenSheet(QWidget* pParent = nullptr);

    void SetActivePage(QWidget* pPage);
    QTabWidget* Tabs() const { return m_pTabs; }
    void OnOK();

    CAllgPage m_AllgPage;
    CComPage m_ComPage;
    CForwardPage m_ForwardPage;
    CLesenPage m_LesenPage;

private:
    void OnInitDialog();
    SheetPages Pages();

    QTabWidget* m_pTabs;
};
