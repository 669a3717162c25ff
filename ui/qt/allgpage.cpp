#include "ui/qt/allgpage.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "resources/resourceids.h"
#include "settings/regskarn.h"

CAllgPage::CAllgPage(Language language, QWidget* pParent) : CPropertyPage(IDD_ALLG_PAGE, language, pParent) {
    connect(qobject_cast<QPushButton*>(GetDlgItem(IDC_BROWSE)), &QPushButton::clicked, this,
            &CAllgPage::OnBrowse);
    connect(Check(IDC_TOFILE), &QCheckBox::clicked, this, &CAllgPage::EnableFileControls);
}

void CAllgPage::UpdateData(bool bSaveAndValidate) {
    DDX_Check(IDC_TOTHIS, m_bToThis, bSaveAndValidate);
    DDX_Check(IDC_TOFILE, m_bToFile, bSaveAndValidate);
    DDX_Check(IDC_TOWINDOW, m_bToWindow, bSaveAndValidate);
}

void CAllgPage::EnableFileControls() {
    UpdateData(true);
    for (unsigned nID : {IDC_BROWSE, IDC_OVERWRITE, IDC_APPEND})
        GetDlgItem(nID)->setEnabled(m_bToFile != 0);
}

namespace {

const QString kTextFilter = QStringLiteral("Textdateien (*.txt)");
const QString kAllFilter = QStringLiteral("Alle Dateien (*)");  // "*.*" would leave out names without a dot

}  // namespace

void CAllgPage::OnBrowse() {
    CRegSkarn reg;
    std::string strToFilename;
    reg.GetToFilename(strToFilename);  // the chooser starts from the stored name, not from the field
    const QString stored = QString::fromStdString(strToFilename);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({kTextFilter, kAllFilter});
    // A stored name that is no text file opens under "all files": it is listed, and kept as it is.
    if (!stored.isEmpty() && !stored.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        dialog.selectNameFilter(kAllFilter);
    dialog.selectFile(stored);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().first();
    // Under the text filter a name without a dot becomes a text file; under "all files" it stays as typed.
    if (dialog.selectedNameFilter() == kTextFilter && !QFileInfo(path).fileName().contains('.'))
        path += QLatin1String(".txt");
    reg.SetToFilename(path.toStdString());
    Field(IDC_FILENAME)->setText(path);
}

bool CAllgPage::OnApply() {
    CRegSkarn reg;
    UpdateData(true);
    reg.SetToFile(m_bToFile);
    reg.SetToWindow(m_bToWindow);
    reg.SetToThis(m_bToThis);
    reg.SetToFilename(Field(IDC_FILENAME)->text().toStdString());
    reg.SetFileOverwrite(Radio(IDC_OVERWRITE)->isChecked() ? 1 : 0);
    return true;
}
