// The settings sheet and its pages, driven through their widgets.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QToolButton>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/beep.h"
#include "platform/commportnames.h"
#include "platform/uilanguage.h"
#include "resources/resourceids.h"
#include "tests/ptyspeed.h"
#include "tests/rangeeditcases.h"
#include "tests/sheetcases.h"
#include "tests/testsupport.h"
#include "tests/uisupport.h"
#include "ui/qt/dialogunits.h"
#include "ui/qt/optionensheet.h"
#include "ui/qt/rangeedit.h"
#include "ui/qt/skarndlg.h"
#include "ui/qt/spinbuttonctrl.h"
#include "ui/settingsnotice.h"

namespace {

using namespace uitest;

// The steps of a shared case, done with Qt's own field, keys and clipboard.
void DoStep(CRangeEdit& edit, const RangeEditStep& step) {
    switch (step.kind) {
        case RangeEditStep::Type:
            QTest::keyClicks(&edit, QString::fromUtf8(step.psz));
            break;
        case RangeEditStep::Backspace:
            QTest::keyClick(&edit, Qt::Key_Backspace);
            break;
        case RangeEditStep::SetText:
            edit.setText(QString::fromUtf8(step.psz));
            break;
        case RangeEditStep::Caret:
            edit.setCursorPosition(step.n);
            break;
        case RangeEditStep::SelectAll:
            edit.selectAll();
            break;
        case RangeEditStep::Clear:
            edit.del();
            break;
        case RangeEditStep::Insert:
            edit.insert(QString::fromUtf8(step.psz));
            break;
        case RangeEditStep::Paste:
            QGuiApplication::clipboard()->setText(QString::fromUtf8(step.psz));
            edit.paste();
            break;
    }
}

TEST(RangeEdit, KeepsItsTextWithinTheRange) {
    for (const RangeEditCase& c : RangeEditCases()) {
        SCOPED_TRACE(c.pszName);
        CRangeEdit edit;
        edit.SetRange(c.nMin, c.nMax);
        if (c.pszStart)
            edit.setText(c.pszStart);
        const unsigned long nBeepsBefore = BeepCount();
        for (const RangeEditStep& step : c.steps)
            DoStep(edit, step);
        EXPECT_EQ(edit.text(), c.pszText);
        if (c.nCaret >= 0) {
            EXPECT_EQ(edit.cursorPosition(), c.nCaret);
        }
        EXPECT_EQ(BeepCount() - nBeepsBefore, c.nBeeps);
        EXPECT_EQ(edit.Last(), c.nLast);
    }
}

// The width a text control needs to show its text whole, or -1 for a control that shows no text.
int NeededWidth(QWidget* pWidget) {
    if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
        return pLabel->text().isEmpty() ? -1 : pLabel->sizeHint().width();
    if (qobject_cast<QCheckBox*>(pWidget) || qobject_cast<QRadioButton*>(pWidget))
        return pWidget->sizeHint().width();
    if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget))
        return pGroup->title().isEmpty() ? -1 : pGroup->minimumSizeHint().width();  // its title, no layout
    if (auto* pButton = qobject_cast<QPushButton*>(pWidget)) {
        // A push button's size hint has a minimum width of its own: what counts is its text.
        QStyleOptionButton option;
        option.initFrom(pButton);
        option.text = pButton->text();
        const QRect contents =
            pButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, pButton);
        return pButton->width() - contents.width() +
               pButton->fontMetrics().size(Qt::TextShowMnemonic, pButton->text()).width();
    }
    return -1;
}

// Every text on the four pages is shown whole, in both languages: no text control is narrower than its
// text, lower than a line of it, past the page's edge, or under another control. The scale is that of
// the font the pages are laid out with; under QT_FONT_DPI with Qt's own scaling off the font grows.
TEST(SettingsPages, EveryTextIsShownWhole) {
    const QFont font = CDialogUnits::DialogFont();
    if (const int nDpi = qEnvironmentVariableIntValue("QT_FONT_DPI")) {
        // Laid out larger, not merely drawn larger.
        ASSERT_EQ(QFontInfo(font).pixelSize(), qRound(8.0 * nDpi / 72))
            << "the font DPI does not reach the font";
    }
    SCOPED_TRACE("dialog font of " + std::to_string(QFontInfo(font).pixelSize()) + " pixels");
    for (const Language language : {Language::English, Language::German}) {
        std::vector<std::unique_ptr<CPropertyPage>> pages;
        pages.push_back(std::make_unique<CAllgPage>(language));
        pages.push_back(std::make_unique<CComPage>(language));
        pages.push_back(std::make_unique<CForwardPage>(language));
        pages.push_back(std::make_unique<CLesenPage>(language));
        const unsigned templates[] = {IDD_ALLG_PAGE, IDD_COM_PAGE, IDD_FORWARD_PAGE, IDD_LESEN_PAGE};
        for (size_t i = 0; i < pages.size(); ++i) {
            CPropertyPage& page = *pages[i];
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
            const DialogData& dialog = GetDialogData(templates[i]);
            const CDialogUnits units(page.font());
            const QRect pageRect(0, 0, units.X(dialog.cx), units.Y(dialog.cy));
            const QList<QWidget*> controls = page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (QWidget* pControl : controls) {
                const int nNeeded = NeededWidth(pControl);
                if (nNeeded < 0)
                    continue;
                const QString text =
                    pControl->property(qobject_cast<QGroupBox*>(pControl) ? "title" : "text").toString();
                SCOPED_TRACE(page.Caption().toStdString() + ": " + text.toStdString());
                EXPECT_LE(nNeeded, pControl->width());
                if (!qobject_cast<QGroupBox*>(pControl)) {
                    EXPECT_LE(pControl->fontMetrics().height(), pControl->height());
                }
                EXPECT_TRUE(pageRect.contains(pControl->geometry())) << "runs past the page";
                if (!pControl->isVisibleTo(&page) || qobject_cast<QGroupBox*>(pControl))
                    continue;
                const QRect textRect(pControl->pos(), QSize(nNeeded, pControl->height()));
                for (QWidget* pOther : controls) {
                    if (pOther != pControl && pOther->isVisibleTo(&page) &&
                        !qobject_cast<QGroupBox*>(pOther)) {
                        EXPECT_FALSE(textRect.intersects(pOther->geometry()))
                            << "under " << pOther->metaObject()->className() << " at " << pOther->x() << ","
                            << pOther->y();
                    }
                }
            }
        }
    }
}

// "&Terminating character for saved data:" has the list after it as its buddy, so that its "&" marks
// the mnemonic instead of being shown: Alt+T takes the focus to the list.
TEST(SettingsPages, ALabelsMnemonicFocusesTheControlAfterIt) {
    CForwardPage page(Language::English);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QComboBox* pList = page.Combo(IDC_FORWARDCHAR);
    auto* pLabel = page.findChild<QLabel*>();
    ASSERT_TRUE(pLabel);
    EXPECT_EQ(pLabel->buddy(), pList);
    pList->clearFocus();  // it is the page's only stop
    ASSERT_FALSE(pList->hasFocus());
    QTest::keyClick(&page, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(WaitUntil([&] { return pList->hasFocus(); }));
}

// What assistive technology reads as a field's label: the text that labels it, else its own name (a
// list's own name is its value, so only a label counts there).
QString SpokenLabel(QWidget* pField) {
    QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pField);
    const auto labels = pInterface->relations(QAccessible::Label);
    if (!labels.isEmpty())
        return labels.first().first->text(QAccessible::Name);
    return qobject_cast<QComboBox*>(pField) ? QString() : pInterface->text(QAccessible::Name);
}

// Every field of the four pages is labelled by its caption, whether the caption has a mnemonic or not,
// stands to the left or above; and the arrows are named after their field, each in its own way.
TEST(SettingsPages, EveryFieldIsLabelledByItsCaptionAndItsArrowsAfterIt) {
    const std::map<Language, std::vector<QString>> expected = {
        {Language::English,
         {"Save to file", "Port:", "Baud:", "Parity:", "Data Bits:", "Stop Bits:",
          "Terminating character for saved data:", "Terminating Character:", "Minimum Character-Count:",
          "Maximum Character-Count:", "Redundancy:", "Double-Read-Lock (1/10 sec):"}},
        {Language::German,
         {"in Datei speichern", "Anschluß:", "Baudrate:", "Parität:", "Datenbits:", "Stopbits:",
          "Abschlußzeichen für gespeicherte Daten:", "Abschlußzeichen:", "Minimale Zeichenanzahl:",
          "Maximale Zeichenanzahl:", "Redundanz:", "Doppellesesperre (1/10 sek):"}},
    };
    for (const auto& [language, captions] : expected) {
        std::vector<std::unique_ptr<CPropertyPage>> pages;
        pages.push_back(std::make_unique<CAllgPage>(language));
        pages.push_back(std::make_unique<CComPage>(language));
        pages.push_back(std::make_unique<CForwardPage>(language));
        pages.push_back(std::make_unique<CLesenPage>(language));
        std::vector<QString> labels;
        for (const auto& pPage : pages) {
            for (QWidget* pControl : pPage->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (qobject_cast<QComboBox*>(pControl) || qobject_cast<QLineEdit*>(pControl))
                    labels.push_back(SpokenLabel(pControl));
            }
            for (auto* pSpin : pPage->findChildren<CSpinButtonCtrl*>()) {
                const QString field = SpokenLabel(pSpin->Buddy());
                const QString up = pSpin->UpButton()->accessibleName();
                const QString down = pSpin->DownButton()->accessibleName();
                EXPECT_TRUE(up.startsWith(field + ' ') && down.startsWith(field + ' ')) << up.toStdString();
                EXPECT_NE(up, down);
            }
        }
        EXPECT_EQ(labels, captions);
    }
}

class SettingsSheet : public testing::Test {
protected:
    // A value of every page, changed behind the sheet's back: OK writes the sheet's values again.
    void ChangeBehindTheSheet() {
        CRegSkarn reg;
        reg.SetToThis(0);       // tab 0 shows 1
        reg.SetBaudRate(300);   // tab 1 shows 9600
        reg.SetForwardChar(9);  // tab 2 shows RETURN
        reg.SetMaxChar(42);     // tab 3 shows 100
    }
    std::vector<uint32_t> TheFourValues() {
        CRegSkarn reg;
        uint32_t a = 0, b = 0, c = 0, d = 0;
        reg.GetToThis(a);
        reg.GetBaudRate(b);
        reg.GetForwardChar(c);
        reg.GetMaxChar(d);
        return {a, b, c, d};
    }

    CScopedHive m_hive;
    std::string m_strWhat;  // what a store check found
};

TEST_F(SettingsSheet, OkWithoutVisitingTheOtherTabsWritesAllFourPages) {
    COptionenSheet sheet;
    EXPECT_EQ(sheet.windowTitle(), "Einstellungen");
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    ChangeBehindTheSheet();
    sheet.OnOK();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(TheFourValues(), (std::vector<uint32_t>{1, 9600, 13, 100}));
}

CPropertyPage& Page(COptionenSheet& sheet, SheetPage page) {
    CPropertyPage* pages[] = {&sheet.m_AllgPage, &sheet.m_ComPage, &sheet.m_ForwardPage, &sheet.m_LesenPage};
    return *pages[page];
}

// The steps of a shared case, done with the Qt sheet's own widgets.
void DoStep(COptionenSheet& sheet, const SheetStep& step) {
    CPropertyPage& page = Page(sheet, step.page);
    QWidget* pControl = page.GetDlgItem(step.nID);
    switch (step.kind) {
        case SheetStep::Select:
            page.Combo(step.nID)->setCurrentIndex(step.n);
            break;
        case SheetStep::Click:
            qobject_cast<QAbstractButton*>(pControl)->click();
            break;
        case SheetStep::SetText:
            if (QComboBox* pList = page.Combo(step.nID))
                pList->setEditText(QString::fromUtf8(step.psz));
            else
                page.Field(step.nID)->setText(QString::fromUtf8(step.psz));
            break;
        case SheetStep::CheckRadio:
            SetRadioCheck(page.Radio(step.nID), true);
            break;
        case SheetStep::ArrowUp:
            qobject_cast<CSpinButtonCtrl*>(pControl)->UpButton()->click();
            break;
        case SheetStep::KeyUp:
            QTest::keyClick(pControl, Qt::Key_Up);
            break;
    }
}

TEST_F(SettingsSheet, StoredValuesThatNoEntryShowsLeaveTheirListsEmpty) {
    for (const SheetNoEntryCase& c : SheetNoEntryCases()) {
        SCOPED_TRACE(c.pszName);
        StoreNumber(c.pszValue, c.dwStored);
        COptionenSheet sheet;
        EXPECT_EQ(Page(sheet, c.page).GetCurSel(c.nList), -1);
        DoStep(sheet, {SheetStep::SetText, c.page, c.nList, 0, "77"});
        sheet.OnOK();
        EXPECT_TRUE(HoldsStored({c.pszValue, c.dwAfterOk}, m_strWhat)) << m_strWhat;
    }
    for (const SheetTermCharCase& c : SheetTermCharCases()) {
        CRegSkarn().SetTermChar(c.pszStored);
        EXPECT_EQ(COptionenSheet().m_LesenPage.GetCurSel(IDC_TERMCHAR), c.nEntry) << c.nEntry;
    }
}

TEST_F(SettingsSheet, NumbersOutsideTheirFieldsOpenAsTheMinimumWithABeep) {
    for (const SheetOutOfRangeCase& c : SheetOutOfRangeCases()) {
        SCOPED_TRACE(c.pszName);
        CRegSkarn reg;
        reg.SetMaxChar(100);
        reg.SetRedundanz(1);
        reg.SetDoppel(0);
        StoreNumber(c.pszValue, c.dwStored);
        const unsigned long nBeeps = BeepCount();
        COptionenSheet sheet;
        EXPECT_EQ(sheet.m_LesenPage.GetItemText(c.nField), c.pszShown);
        EXPECT_EQ(BeepCount() - nBeeps, 1u);
    }
}

TEST_F(SettingsSheet, EntriesAreStoredInTheirEncodings) {
    for (const SheetStoreCase& c : SheetStoreCases()) {
        SCOPED_TRACE(c.pszName);
        SetSheetBaseline();
        COptionenSheet sheet;
        for (const SheetStep& step : c.steps)
            DoStep(sheet, step);
        sheet.OnOK();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        for (const StoredValue& value : c.stored)
            EXPECT_TRUE(HoldsStored(value, m_strWhat)) << m_strWhat;
    }
}

TEST_F(SettingsSheet, CancelWritesNothing) {
    COptionenSheet sheet;
    DoStep(sheet, {SheetStep::Click, kAllgPage, IDC_TOTHIS});
    DoStep(sheet, {SheetStep::Select, kComPage, IDC_BAUDRATE, 0});
    DoStep(sheet, {SheetStep::Select, kForwardPage, IDC_FORWARDCHAR, 1});
    DoStep(sheet, {SheetStep::SetText, kLesenPage, IDC_MAXCHAR, 0, "7"});
    ChangeBehindTheSheet();
    sheet.reject();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(TheFourValues(), (std::vector<uint32_t>{0, 300, 9, 42}));
}

TEST_F(SettingsSheet, AMinimumAboveTheMaximumRefusesOkAndTheReadPageWritesNothing) {
    COptionenSheet sheet;
    sheet.show();
    sheet.m_LesenPage.m_editMinChar->setText("5");
    sheet.m_LesenPage.m_editMaxChar->setText("3");
    sheet.m_LesenPage.m_editRedundanz->setText("4");
    sheet.Tabs()->setCurrentIndex(1);  // OK pressed on the Port tab
    ChangeBehindTheSheet();
    CModalWatcher watcher(&sheet);
    sheet.OnOK();
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(watcher.Seen()->title, "Einstellungen");
    EXPECT_EQ(watcher.Seen()->text.toStdString(),
              "Die \"Minimale Anzahl zu lesender Zeichen\" muß kleiner oder gleich\n"
              "der \"Maximalen Anzahl zu lesender Zeichen\" sein.");
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
    EXPECT_EQ(TheFourValues(), (std::vector<uint32_t>{1, 9600, 13, 42}));  // tabs 0 to 2 written, not 3
    uint32_t dwRedundanz = 0;
    CRegSkarn().GetRedundanz(dwRedundanz);
    EXPECT_EQ(dwRedundanz, 1u);
    sheet.reject();  // Cancel afterwards keeps what tabs 0 to 2 wrote
    EXPECT_EQ(TheFourValues(), (std::vector<uint32_t>{1, 9600, 13, 42}));

    for (const auto& [pszMin, pszMax] :
         std::vector<std::pair<const char*, const char*>>{{"5", "0"}, {"5", "5"}, {"", ""}}) {
        COptionenSheet again;
        again.m_LesenPage.m_editMinChar->setText(pszMin);
        again.m_LesenPage.m_editMaxChar->setText(pszMax);
        again.OnOK();
        EXPECT_EQ(again.result(), QDialog::Accepted) << pszMin << "/" << pszMax;
    }
}

TEST_F(SettingsSheet, AFileChosenWithBrowseStaysStoredAfterCancel) {
    CRegSkarn().SetToFilename("/srv/start.txt");
    const QString chosen = QString::fromStdString((m_hive.Dir() / "gate.txt").string());
    COptionenSheet sheet;
    sheet.show();
    CModalWatcher watcher(&sheet);
    watcher.ChooseFile(chosen);
    sheet.m_AllgPage.Check(IDC_TOFILE)->click();
    qobject_cast<QPushButton*>(sheet.m_AllgPage.GetDlgItem(IDC_BROWSE))->click();
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(watcher.Seen()->initialFile, "/srv/start.txt");
    EXPECT_EQ(watcher.Seen()->filters, (QStringList{"Textdateien (*.txt)", "Alle Dateien (*)"}));
    EXPECT_EQ(sheet.m_AllgPage.Field(IDC_FILENAME)->text(), chosen);
    sheet.reject();
    std::string strName;
    CRegSkarn().GetToFilename(strName);
    EXPECT_EQ(strName, chosen.toStdString());
}

// The chooser, driven as a user would: "all files" lists every file, and a name is stored as the user
// meant it: as typed, or with ".txt" when typed without a dot under the text filter.
TEST_F(SettingsSheet, TheFileChooserListsEveryFileAndStoresTheNameAsMeant) {
    const std::filesystem::path dir = m_hive.Dir() / "logs";
    std::filesystem::create_directories(dir);
    for (const char* pszFile : {"noext", "scan.txt", "scan.csv"})
        std::ofstream(dir / pszFile) << "x";
    const QString folder = QString::fromStdString(dir.string()) + '/';
    const QStringList all{"noext", "scan.csv", "scan.txt"};
    struct Case {
        const char* pszName;
        const char* pszStored;  // in the folder
        const char* pszTyped;   // into the name field, with the folder; empty: nothing typed
        const char* pszFilter;  // chosen after typing; empty: the one the chooser opened with
        const char* pszResult;
        QStringList listed;
    };
    const Case cases[] = {
        {"no dot, text filter", "scan.txt", "a", "", "a.txt", {"scan.txt"}},
        {"no dot, all files", "scan.txt", "a", "Alle Dateien (*)", "a", all},
        {"a .txt name, then all files", "a.txt", "", "Alle Dateien (*)", "a.txt", all},
        {"another extension, text filter", "scan.txt", "b.log", "Textdateien (*.txt)", "b.log", {"scan.txt"}},
        {"stored without a dot, kept", "noext", "", "", "noext", all},  // opens under all files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CRegSkarn().SetToFilename((folder + c.pszStored).toStdString());
        COptionenSheet sheet;
        sheet.show();
        CModalWatcher watcher(&sheet);
        watcher.ChooseFile(*c.pszTyped ? folder + c.pszTyped : QString(), c.pszFilter);
        sheet.m_AllgPage.Check(IDC_TOFILE)->click();
        qobject_cast<QPushButton*>(sheet.m_AllgPage.GetDlgItem(IDC_BROWSE))->click();
        ASSERT_TRUE(watcher.Seen());
        QStringList listed = watcher.Seen()->listed;
        listed.sort();
        EXPECT_EQ(listed, c.listed);
        std::string strName;
        CRegSkarn().GetToFilename(strName);
        EXPECT_EQ(strName, (folder + c.pszResult).toStdString());
        EXPECT_EQ(sheet.m_AllgPage.Field(IDC_FILENAME)->text(), folder + c.pszResult);
    }
}

TEST_F(SettingsSheet, EnablingRulesOfTheFileControlsAndOfDropEqualData) {
    CRegSkarn().SetFileOverwrite(1);
    COptionenSheet sheet;
    sheet.show();
    CAllgPage& allg = sheet.m_AllgPage;
    auto fileControlsEnabled = [&] {
        return allg.GetDlgItem(IDC_BROWSE)->isEnabled() && allg.GetDlgItem(IDC_OVERWRITE)->isEnabled() &&
               allg.GetDlgItem(IDC_APPEND)->isEnabled();
    };
    EXPECT_FALSE(fileControlsEnabled());  // ToFile 0
    EXPECT_TRUE(allg.Radio(IDC_OVERWRITE)->isChecked());
    EXPECT_FALSE(allg.Radio(IDC_APPEND)->isChecked());
    allg.Check(IDC_TOFILE)->click();
    EXPECT_TRUE(fileControlsEnabled());
    EXPECT_FALSE(allg.Field(IDC_FILENAME)->isEnabled());
    allg.Check(IDC_TOFILE)->click();
    EXPECT_FALSE(fileControlsEnabled());
    EXPECT_FALSE(allg.Field(IDC_FILENAME)->isEnabled());

    CLesenPage& lesen = sheet.m_LesenPage;
    lesen.m_editRedundanz->setText("2");
    EXPECT_TRUE(lesen.Radio(IDC_GENAU)->isEnabled());
    lesen.Check(IDC_FILTERDOPPELTE)->click();
    EXPECT_FALSE(lesen.m_editRedundanz->isEnabled());
    EXPECT_FALSE(lesen.m_editDoppel->isEnabled());
    EXPECT_FALSE(lesen.Radio(IDC_GENAU)->isEnabled());
    lesen.m_spinDoppel->UpButton()->click();  // the arrows still work on the disabled field
    EXPECT_EQ(lesen.m_editDoppel->text(), "1");
    lesen.m_editRedundanz->setText("1");  // the redundancy rule does not look at the check box
    EXPECT_FALSE(lesen.Radio(IDC_GENAU)->isEnabled());
    lesen.m_editRedundanz->setText("3");
    EXPECT_TRUE(lesen.Radio(IDC_GENAU)->isEnabled());
    lesen.Check(IDC_FILTERDOPPELTE)->click();
    EXPECT_TRUE(lesen.m_editRedundanz->isEnabled());
    EXPECT_TRUE(lesen.m_editDoppel->isEnabled());
    sheet.OnOK();
    uint32_t dwRedundanz = 0, dwDoppel = 0, dwOverwrite = 9;
    CRegSkarn reg;
    reg.GetRedundanz(dwRedundanz);
    reg.GetDoppel(dwDoppel);
    reg.GetFileOverwrite(dwOverwrite);
    EXPECT_EQ(dwRedundanz, 3u);
    EXPECT_EQ(dwDoppel, 1u);
    EXPECT_EQ(dwOverwrite, 1u);
}

// The Tab key follows the template order, which is not always the order on the screen.
TEST_F(SettingsSheet, TheTabKeyMovesThroughThePagesInTemplateOrder) {
    CRegSkarn().SetToFile(1);  // so that "..." is enabled and takes part
    COptionenSheet sheet;
    sheet.show();
    struct Case {
        CPropertyPage* pPage;
        std::vector<unsigned> order;
    };
    const Case cases[] = {
        {&sheet.m_ComPage,
         {IDC_PORT, IDC_BAUDRATE, IDC_PARITY, IDC_DATENBITS, IDC_STOPBITS, IDC_DTRDSR, IDC_RTSCTS,
          IDC_XONXOFF, IDC_AUTOCONNECT}},
        {&sheet.m_LesenPage,
         {IDC_TERMCHAR, IDC_MINCHAR, IDC_MAXCHAR, IDC_REDUNDANZ, IDC_DOPPEL, IDC_FILTERDOPPELTE}},
        {&sheet.m_AllgPage,
         {IDC_TOFILE, IDC_BROWSE, IDC_TOWINDOW, IDC_TOTHIS}},  // the field and radios: no stops
    };
    for (const Case& c : cases) {
        std::map<QWidget*, unsigned> ids;
        for (unsigned nID : c.order)
            ids[c.pPage->GetDlgItem(nID)] = nID;
        for (unsigned nID : {IDC_FILENAME, IDC_OVERWRITE, IDC_APPEND, IDC_GENAU, IDC_MINDESTENS}) {
            if (QWidget* pWidget = c.pPage->GetDlgItem(nID))
                ids[pWidget] = nID;
        }
        // Once round the whole focus chain, as the Tab key goes: a stop takes Tab focus, is enabled
        // and is not hidden on its page.
        std::vector<unsigned> order;
        QWidget* pStart = c.pPage->GetDlgItem(c.order.front());
        QWidget* pWidget = pStart;
        do {
            QWidget* pControl = pWidget;
            while (pControl && !ids.count(pControl))
                pControl = pControl->parentWidget();  // a combo's edit field
            const bool bTabStop = (pWidget->focusPolicy() & Qt::TabFocus) != 0;
            if (pControl && bTabStop && pWidget->isEnabled() && pWidget->isVisibleTo(c.pPage) &&
                (order.empty() || order.back() != ids[pControl]))
                order.push_back(ids[pControl]);
            pWidget = pWidget->nextInFocusChain();
        } while (pWidget != pStart);
        EXPECT_EQ(order, c.order);
    }
}

// OK that cannot save (the folder was locked while the sheet was open) says why and keeps the sheet
// open with what the user entered; once the cause is mended, OK again saves and closes.
TEST_F(SettingsSheet, OkThatCannotSaveSaysWhyAndKeepsTheSheetOpen) {
    COptionenSheet sheet;
    sheet.show();
    QComboBox* pBaud = sheet.m_ComPage.Combo(IDC_BAUDRATE);
    pBaud->setCurrentIndex(pBaud->findText("19200"));
    const std::filesystem::path folder = m_hive.UserFile().parent_path();
    std::filesystem::remove(m_hive.UserFile().string() + ".lock");
    auto pLocked = std::make_unique<CUnwritableFolder>(folder);
    if (!pLocked->Works())
        GTEST_SKIP() << "no way here to make a folder that root cannot write";
    {
        CBoxCollector boxes(&sheet);
        sheet.OnOK();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text.toStdString(),
                  SaveFailedNotice(CurrentUiLanguage(), folder, pLocked->Errno()));
        EXPECT_EQ(boxes.Seen()[0].title, "Skarn");
        EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Warning);
    }
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(pBaud->currentText(), "19200");
    EXPECT_EQ(TheFourValues()[1], 9600u);

    pLocked.reset();
    CBoxCollector boxes(&sheet);
    sheet.OnOK();
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(TheFourValues()[1], 19200u);

    // Both languages name the file and what the system said.
    for (Language language : {Language::English, Language::German}) {
        const std::string strText = SaveFailedNotice(language, "/etc/x.reg", EACCES);
        EXPECT_NE(strText.find(std::string("/etc/x.reg: ") + std::strerror(EACCES)), std::string::npos);
        EXPECT_NE(DamagedCopyNotice(language, "/etc/x.reg.bad").find("\n/etc/x.reg.bad"), std::string::npos);
    }
}

// A damaged file whose values all read is repaired at the first save, here the sheet's OK: the OK
// tells where the damaged file went, and closes the sheet as the settings were saved.
TEST_F(SettingsSheet, ADamagedFileRepairedByOkIsToldNamingItsCopy) {
    { CRegSkarn reg; }
    const std::string strDamaged = m_hive.ReadUserFile() + "\"Port\"=dwo\x01\n";
    m_hive.WriteUserFile(strDamaged);
    COptionenSheet sheet;
    sheet.show();
    CBoxCollector boxes(&sheet);
    sheet.OnOK();
    const std::filesystem::path copy = m_hive.UserFile().string() + ".bad";
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text.toStdString(), DamagedCopyNotice(CurrentUiLanguage(), copy));
    EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(ReadFile(copy), strDamaged);
}

// Each number of the port list says what it stands for now, or that nothing is behind it; the stored
// value is still the number. Choosing a detected adapter that has a by-id link assigns the number that
// link, so that it keeps naming that reader in any USB socket; a device without one is not assigned.
TEST_F(SettingsSheet, ThePortListNamesTheDevicesAndAChosenAdapterIsPinnedByItsLink) {
    const CFakeSerialSystem system(m_hive.Dir() / "system");
    const std::string strLink = system.ById(CFakeSerialSystem::kFtdiLink).string();
    CRegistry(kSkarnPortsKey).WriteString("COM7", system.ById("usb-Gone_Reader_X1-if00-port0").string());
    const bool bGerman = CurrentUiLanguage() == Language::German;
    const std::string strNoDevice = bGerman ? "kein Gerät" : "no device";
    struct Case {
        int nIndex;
        std::string strText;
    };
    const Case cases[] = {
        {0, "COM1 - ttyS0"},
        {1, "COM2 - ttyUSB0, FT232R USB UART (A50285BI)"},
        {2, "COM3 - ttyUSB1, USB2.0-Serial"},
        {3, "COM4 - rfcomm0"},
        {4, "COM5 - ttyAMA0"},
        {5, "COM6 - " + strNoDevice},
        {6, std::string("COM7 - usb-Gone_Reader_X1-if00-port0 ") +
                (bGerman ? "(nicht angesteckt)" : "(not plugged in)")},
        {39, "COM40 - " + strNoDevice},
    };
    auto choose = [&](int nIndex) {
        COptionenSheet sheet;
        sheet.m_ComPage.SetPortEntries(ListCommPorts(40, system.Dirs()));
        QComboBox* pPort = sheet.m_ComPage.Combo(IDC_PORT);
        EXPECT_EQ(pPort->count(), 40);
        for (const Case& c : cases)
            EXPECT_EQ(pPort->itemText(c.nIndex).toStdString(), c.strText) << c.nIndex;
        pPort->setCurrentIndex(nIndex);
        sheet.OnOK();
    };
    auto assigned = [](const char* pszPort) {
        std::string str;
        CRegistry(kSkarnPortsKey).ReadString(pszPort, str);
        return str;
    };
    uint32_t dwPort = 0;
    choose(0);  // the built-in port has no link: nothing to pin
    EXPECT_EQ(assigned("COM1"), "");
    EXPECT_TRUE(CRegSkarn().GetPort(dwPort) && dwPort == 1);
    choose(1);  // the adapter: pinned by its link, and listed as before
    EXPECT_EQ(assigned("COM2"), strLink);
    EXPECT_TRUE(CRegSkarn().GetPort(dwPort) && dwPort == 2);
    EXPECT_EQ(ResolveCommPortName("COM2",
                                  DetectedSerialDevices(system.Dirs().strDevDir, system.Dirs().strSysTtyDir)),
              strLink);
    choose(1);
    EXPECT_EQ(assigned("COM2"), strLink);
}

// The port field is narrower than an entry that names a long device: it shows the entry's start, the
// port's number, whether the entry was loaded, chosen with the keys or given a new text.
TEST_F(SettingsSheet, ThePortFieldShowsTheStartOfALongEntry) {
    CRegistry(kSkarnPortsKey)
        .WriteString("COM7", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    CRegSkarn().SetPort(7);
    COptionenSheet sheet;
    sheet.show();
    sheet.SetActivePage(&sheet.m_ComPage);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QComboBox* pPort = sheet.m_ComPage.Combo(IDC_PORT);
    QLineEdit* pField = pPort->lineEdit();
    // The characters the field shows now, from its left edge to its right edge.
    auto shown = [&] {
        pField->repaint();  // the field scrolls as it paints
        const int nY = pField->height() / 2;
        const int nFirst = pField->cursorPositionAt(QPoint(1, nY));
        const int nLast = pField->cursorPositionAt(QPoint(pField->width() - 1, nY));
        return std::pair(nFirst, nLast);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"loaded", [] {}},
        {"chosen with the arrow keys",
         [&] {
             pPort->setFocus();
             QTest::keyClick(pPort, Qt::Key_Down);
             QTest::keyClick(pPort, Qt::Key_Up);
             pField->clearFocus();
         }},
        {"its text renewed", [&] { sheet.m_ComPage.SetPortEntries(ListCommPorts(40)); }},
    };
    for (const auto& [pszStep, step] : steps) {
        SCOPED_TRACE(pszStep);
        step();
        ASSERT_EQ(pPort->currentIndex(), 6);
        const QString text = pField->text();
        ASSERT_TRUE(text.startsWith("COM7 - ") && text.contains("A50285BI")) << text.toStdString();
        const auto [nFirst, nLast] = shown();
        EXPECT_EQ(nFirst, 0) << "the field shows \"..." << text.mid(nFirst, nLast - nFirst).toStdString()
                             << "\"";
        EXPECT_GE(nLast, 4) << "COM7 is shown whole";
        EXPECT_LT(nLast, text.size()) << "the entry is longer than the field";
    }
}

// The Settings command opens the sheet; the next connect uses what it stored.
TEST_F(SettingsSheet, AChangedSettingIsUsedByTheNextConnect) {
    CPtyPair pty;
    CRegistry(kSkarnPortsKey).WriteString("COM2", pty.SlavePath());
    CRegSkarn().SetPort(2);
    CSkarnDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* pSheet = qobject_cast<COptionenSheet*>(QApplication::activeModalWidget());
        if (!pSheet)
            return;
        timer.stop();
        pSheet->m_ComPage.Combo(IDC_BAUDRATE)
            ->setCurrentIndex(pSheet->m_ComPage.Combo(IDC_BAUDRATE)->findText("19200"));
        pSheet->OnOK();
    });
    timer.start(20);
    dlg.Action(ID_SETTINGS)->trigger();
    dlg.OnConnect();
    ASSERT_TRUE(dlg.IsConnected());
    EXPECT_EQ(PtySlaveSpeed(pty.Master()), 19200u);
    EXPECT_FALSE(dlg.Action(ID_SETTINGS)->isEnabled()) << "greyed while connected";
    dlg.OnDisconnect();
}

}  // namespace
