/*
 * Turns a dialog template into live Qt controls and lets the page's behaviour reach them by id.
 * The constructor goes through the template once, in order, because some controls depend on their
 * neighbour: a spin takes the field before it, a label's mnemonic the control after it. Captions
 * are then matched to fields by position, and texts are widened last. From then on clicks and text
 * changes leave through OnCommand with the control's id, while the accessors look ids up in one
 * map.
 */
#include "ui/qt/propertypage.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/messagebox.h"
#include "ui/qt/dialogunits.h"
#include "ui/qt/rangeedit.h"
#include "ui/qt/spinbuttonctrl.h"

namespace {

// Makes the bare control as a child of pParent, which owns it; place, style and id are the
// constructor's work. An unhandled kind gives null. For a combo, text is the list of entries:
// "A|B" gives entries 0 and 1, and an empty text gives one blank entry.
QWidget* CreateControl(const ControlData& control, const QString& text, QWidget* pParent,
                       QWidget* pPrevious) {
    switch (control.kind) {
        case ControlKind::Text: {
            auto* pLabel = new QLabel(text, pParent);
            // Otherwise QLabel would guess the format and might render a text with tags as rich
            // text.
            pLabel->setTextFormat(Qt::PlainText);
            return pLabel;
        }
        case ControlKind::Check:
            return new QCheckBox(text, pParent);
        case ControlKind::Radio: {
            // No Tab stop: the Tab key passes radio buttons; a click or their mnemonic still reaches them.
            auto* pRadio = new QRadioButton(text, pParent);
            pRadio->setFocusPolicy(Qt::ClickFocus);
            return pRadio;
        }
        case ControlKind::Group:
            return new QGroupBox(text, pParent);
        case ControlKind::Button:
            return new QPushButton(text, pParent);
        case ControlKind::Field:
            return new QLineEdit(pParent);
        case ControlKind::NumberField:
            return new CRangeEdit(pParent);
        case ControlKind::Combo: {
            auto* pCombo = new QComboBox(pParent);
            pCombo->setEditable(true);
            // Enter on a typed text must not add an entry, or the entry numbers used by GetCurSel
            // and SetLBText would no longer match the template.
            pCombo->setInsertPolicy(QComboBox::NoInsert);
            pCombo->addItems(text.split('|'));
            // Adding to an empty combo selects its first entry; -1 takes that back, so nothing is
            // chosen until the page sets it.
            pCombo->setCurrentIndex(-1);
            return pCombo;
        }
        case ControlKind::Spin: {
            auto* pSpin = new CSpinButtonCtrl(pParent);
            // A spin finds its field only if the template lists it directly after that field. A
            // CRangeEdit passes this cast too.
            if (auto* pBuddy = qobject_cast<QLineEdit*>(pPrevious))
                pSpin->SetBuddy(pBuddy);
            return pSpin;
        }
        case ControlKind::HLine: {
            auto* pLine = new QFrame(pParent);
            pLine->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            return pLine;
        }
        default:
            return nullptr;
    }
}

bool ShowsText(ControlKind kind) {
    return kind == ControlKind::Text || kind == ControlKind::Check || kind == ControlKind::Radio;
}

bool IsField(ControlKind kind) {
    return kind == ControlKind::Combo || kind == ControlKind::Field || kind == ControlKind::NumberField;
}

// A caption as assistive technology reads it: without its mnemonic and the dots that lead into it.
QString SpokenCaption(QString text) {
    // A doubled "&" stands for a real one and is parked as \x01 while single ones go: "..&Load &&
    // save" becomes "..Load & save", then loses its dots.
    text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(u'&').replace(u'\x01', u'&');
    while (text.startsWith(u'.'))
        text.remove(0, 1);
    return text.trimmed();
}

// The caption of a field: the text on its row to its left, nearest to it, or else the text just above
// it (a check box that switches the field on, a label over it).
QWidget* CaptionOf(const QWidget* pField, const std::vector<QWidget*>& captions) {
    const QRect field = pField->geometry();
    QWidget* pBest = nullptr;
    for (QWidget* pCaption : captions) {
        const QRect caption = pCaption->geometry();
        // On the same row means the centres are close: for a field 20 pixels high, at most 10
        // apart. Of several such captions the one starting furthest right wins.
        const bool bOnRow = std::abs(caption.center().y() - field.center().y()) < field.height() / 2 + 1;
        if (bOnRow && caption.left() < field.left() && (!pBest || caption.left() > pBest->x()))
            pBest = pCaption;
    }
    if (pBest)
        return pBest;
    for (QWidget* pCaption : captions) {
        const QRect caption = pCaption->geometry();
        const int nGap = field.top() - caption.bottom();
        // QRect::bottom() is the last row inside, so a caption touching the field has a gap of 1.
        // With a field 20 high at left 100, the gap may be 1 to 20, and the caption must start at
        // 120 or before and reach past 100.
        const bool bAbove = nGap > 0 && nGap <= field.height() &&
                            caption.left() <= field.left() + field.height() && caption.right() > field.left();
        if (bAbove && (!pBest || caption.bottom() > pBest->geometry().bottom()))
            pBest = pCaption;
    }
    return pBest;
}

}  // namespace

CPropertyPage::CPropertyPage(unsigned nTemplate, Language language, QWidget* pParent)
    : QWidget(pParent), m_language(language) {
    const DialogData& dialog = GetDialogData(nTemplate);
    m_caption = QString::fromUtf8(dialog.caption.Get(language));
    // Set before the units are made, since they measure this font; the controls inherit it.
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits units(font());
    QWidget* pPrevious = nullptr;
    QLabel* pMnemonicLabel = nullptr;  // waits for the control after it
    std::vector<QWidget*> texts, fields, captions;
    for (const ControlData& control : dialog.controls) {
        const bool bGerman = language == Language::German;
        // German places are optional: a negative xGerman means none, so 0 is a real position,
        // whereas for the width 0 means none.
        const int x = bGerman && control.xGerman >= 0 ? control.xGerman : control.x;
        const int cx = bGerman && control.cxGerman ? control.cxGerman : control.cx;
        QWidget* pWidget =
            CreateControl(control, QString::fromUtf8(control.text.Get(language)), this, pPrevious);
        // Skipped entirely: the previous control and a waiting label stay as they were for the
        // next one.
        if (!pWidget)
            continue;
        QRect rect = units.Rect(x, control.y, cx, control.cy);
        if (control.kind == ControlKind::Combo)
            rect.setHeight(units.Y(12));  // the template's height is that of the open list
        if (control.kind == ControlKind::HLine)
            rect.setHeight(2);
        pWidget->setGeometry(rect);
        // Arrows sit at their field's right edge; the field is narrowed to make room.
        if (control.kind == ControlKind::Spin && pPrevious)
            pPrevious->resize(rect.x() - pPrevious->x(), pPrevious->height());
        if (control.kind == ControlKind::Group)
            pWidget->lower();  // a check box may lie on its top edge as its title
        // An explicit hide() outlasts the showing of the page; the control is still registered
        // below.
        if (control.nStyle & kStyleHidden)
            pWidget->hide();
        if (control.nStyle & kStyleDisabled)
            pWidget->setEnabled(false);
        if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget); pEdit && (control.nStyle & kStyleRight))
            pEdit->setAlignment(Qt::AlignRight);
        // A control with id 0 cannot be reached by GetDlgItem and reports no events. If an id
        // occurs twice, the map keeps the later control.
        if (control.nID) {
            m_controls[control.nID] = pWidget;
            PassOnEvents(control.nID, pWidget);
        }
        // A label's mnemonic moves the focus to the control after it in the template; until it has
        // that control, the label would show its "&".
        if (pMnemonicLabel) {
            pMnemonicLabel->setBuddy(pWidget);
            pMnemonicLabel = nullptr;
        }
        // Tested after the hand-over above, so a label never becomes its own buddy.
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget); pLabel && pLabel->text().contains('&'))
            pMnemonicLabel = pLabel;
        if (ShowsText(control.kind))
            texts.push_back(pWidget);
        if (control.kind == ControlKind::Text || control.kind == ControlKind::Check)
            captions.push_back(pWidget);
        if (IsField(control.kind))
            fields.push_back(pWidget);
        pPrevious = pWidget;
    }
    // Must come before the widening below, because CaptionOf compares the captions' right edges
    // with the fields.
    LabelFields(fields, captions);
    // The template's widths were made for another font: a text keeps its place and height but takes
    // the width it needs in this one, so that it is never cut. Nothing else moves.
    for (QWidget* pText : texts)
        pText->resize(std::max(pText->width(), pText->sizeHint().width()), pText->height());
}

// A label names its field by being its buddy, but a buddy given for a mnemonic is kept. A check
// box can have no buddy, so its text is set as the field's accessible name.
void CPropertyPage::LabelFields(const std::vector<QWidget*>& fields, const std::vector<QWidget*>& captions) {
    for (QWidget* pField : fields) {
        QWidget* pCaption = CaptionOf(pField, captions);
        if (!pCaption)
            continue;
        QString spoken;
        if (auto* pLabel = qobject_cast<QLabel*>(pCaption)) {
            if (!pLabel->buddy())
                pLabel->setBuddy(pField);
            spoken = SpokenCaption(pLabel->text());
        } else {
            // The cast holds because captions contains only labels and check boxes.
            spoken = SpokenCaption(static_cast<QAbstractButton*>(pCaption)->text());
            pField->setAccessibleName(spoken);
        }
        for (auto* pSpin : findChildren<CSpinButtonCtrl*>()) {
            if (pSpin->Buddy() == pField)
                pSpin->NameArrows(spoken);
        }
    }
}

// Null for an unknown id. The typed accessors below also give null for a control of another type,
// so the functions that use them need an id of the right kind.
QWidget* CPropertyPage::GetDlgItem(unsigned nID) const {
    const auto it = m_controls.find(nID);
    return it == m_controls.end() ? nullptr : it->second;
}

QComboBox* CPropertyPage::Combo(unsigned nID) const {
    return qobject_cast<QComboBox*>(GetDlgItem(nID));
}

QCheckBox* CPropertyPage::Check(unsigned nID) const {
    return qobject_cast<QCheckBox*>(GetDlgItem(nID));
}

QRadioButton* CPropertyPage::Radio(unsigned nID) const {
    return qobject_cast<QRadioButton*>(GetDlgItem(nID));
}

QLineEdit* CPropertyPage::Field(unsigned nID) const {
    return qobject_cast<QLineEdit*>(GetDlgItem(nID));
}

// SetCheck causes no OnCommand, as clicked() is not sent for changes by the program, but
// SetItemText does, through textChanged(). Combos match neither branch and report nothing. A range
// field connected its own check in its constructor, so that runs before OnCommand.
void CPropertyPage::PassOnEvents(unsigned nID, QWidget* pWidget) {
    if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
        connect(pButton, &QAbstractButton::clicked, this,
                [this, nID] { OnCommand(nID, ControlEvent::Clicked); });
    else if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
        connect(pEdit, &QLineEdit::textChanged, this, [this, nID] { OnCommand(nID, ControlEvent::Changed); });
}

int CPropertyPage::GetCurSel(unsigned nID) const {
    return Combo(nID)->currentIndex();
}

void CPropertyPage::SetCurSel(unsigned nID, int nEntry) {
    Combo(nID)->setCurrentIndex(nEntry);
}

int CPropertyPage::GetCount(unsigned nID) const {
    return Combo(nID)->count();
}

std::string CPropertyPage::GetLBText(unsigned nID, int nEntry) const {
    return Combo(nID)->itemText(nEntry).toStdString();
}

void CPropertyPage::SetLBText(unsigned nID, int nEntry, const std::string& str) {
    QComboBox* pList = Combo(nID);
    const QString text = QString::fromStdString(str);
    pList->setItemText(nEntry, text);
    // The open list shows every entry whole, however narrow the field.
    const int nWidth = QFontMetrics(pList->view()->font()).horizontalAdvance(text) + 40;
    // The width only grows: after an entry needing 300 pixels, one needing 200 leaves it at 300.
    pList->view()->setMinimumWidth(std::max(pList->view()->minimumWidth(), nWidth));
}

std::string CPropertyPage::GetItemText(unsigned nID) const {
    return Field(nID)->text().toStdString();
}

void CPropertyPage::SetItemText(unsigned nID, const std::string& str) {
    Field(nID)->setText(QString::fromStdString(str));
}

bool CPropertyPage::GetCheck(unsigned nID) const {
    const auto* pButton = qobject_cast<const QAbstractButton*>(GetDlgItem(nID));
    return pButton->isChecked();
}

void CPropertyPage::SetCheck(unsigned nID, bool bChecked) {
    if (QRadioButton* pRadio = Radio(nID))
        SetRadioCheck(pRadio, bChecked);
    else
        Check(nID)->setChecked(bChecked);
}

void CPropertyPage::EnableItem(unsigned nID, bool bEnable) {
    GetDlgItem(nID)->setEnabled(bEnable);
}

// Belongs before the text is set: the field checks its text when that changes, not when the range
// does.
void CPropertyPage::SetRange(unsigned nEditID, unsigned nSpinID, int nMin, int nMax) {
    qobject_cast<CSpinButtonCtrl*>(GetDlgItem(nSpinID))->SetRange(nMin, nMax);
    qobject_cast<CRangeEdit*>(GetDlgItem(nEditID))->SetRange(nMin, nMax);
}

void CPropertyPage::ShowBox(const std::string& strText, const std::string& strCaption) {
    ShowMessageBox(this, strText, strCaption, MessageIcon::Warning);
}

namespace {

const QString kTextFilter = QStringLiteral("Textdateien (*.txt)");
const QString kAllFilter = QStringLiteral("Alle Dateien (*)");  // "*.*" would leave out names without a dot

}  // namespace

// Filter 2 is all files and any other number the text files; the answer holds 1 or 2. Cancelling
// gives nullopt.
std::optional<LogFileChoice> CPropertyPage::ChooseLogFile(const std::string& strStored, unsigned nFilter) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the log is appended to or overwritten by choice
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({kTextFilter, kAllFilter});
    dialog.selectNameFilter(nFilter == 2 ? kAllFilter : kTextFilter);
    dialog.selectFile(QString::fromStdString(strStored));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return LogFileChoice{dialog.selectedFiles().first().toStdString(),
                         dialog.selectedNameFilter() == kTextFilter ? 1u : 2u};
}

// An exclusive button cannot be cleared by setChecked(false), and checking it clears its siblings.
// Suspending exclusiveness avoids both; restoring it makes the user's clicks exclusive again.
void SetRadioCheck(QRadioButton* pRadio, bool bChecked) {
    const bool bExclusive = pRadio->autoExclusive();
    pRadio->setAutoExclusive(false);
    pRadio->setChecked(bChecked);
    pRadio->setAutoExclusive(bExclusive);
}
