/*
 * Shows a message in a Qt box with one OK button, either holding the caller until the user answers
 * or letting it go on at once. Both ways get the box from one helper and differ in who frees it: a
 * smart pointer after the blocking call, or Qt when the box closes.
 */
#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "platform/linux/dialogframe_qt.h"
#include "platform/messagebox.h"

namespace {

QMessageBox* MakeBox(QWidget* pParent, const std::string& strText, const std::string& strCaption,
                     MessageIcon icon) {
    const QString caption =
        strCaption.empty() ? QApplication::applicationName() : QString::fromStdString(strCaption);
    auto* pBox = new QMessageBox(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                                 caption, QString::fromStdString(strText), QMessageBox::Ok, pParent);
    SetDialogFrame(pBox);
    return pBox;
}

}  // namespace

void ShowMessageBox(QWidget* pParent, const std::string& strText, const std::string& strCaption,
                    MessageIcon icon) {
    std::unique_ptr<QMessageBox> pBox(MakeBox(pParent, strText, strCaption, icon));
    pBox->exec();
}

void ShowNoticeBox(QWidget* pParent, const std::string& strText, const std::string& strCaption,
                   MessageIcon icon) {
    QMessageBox* pBox = MakeBox(pParent, strText, strCaption, icon);
    pBox->setAttribute(Qt::WA_DeleteOnClose);
    // The box appears without taking the focus, so typing goes on in the window that has it.
    pBox->setAttribute(Qt::WA_ShowWithoutActivating);
    pBox->setWindowModality(Qt::NonModal);
    pBox->show();
}
