/*
 * Runs the box in exec(), a nested event loop, so the call returns only once the user has closed
 * it; icons other than Warning show none.
 */
#include <QApplication>
#include <QMessageBox>

#include "platform/messagebox.h"

void ShowMessageBox(QWidget* pParent, const std::string& strText, const std::string& strCaption,
                    MessageIcon icon) {
    const QString caption =
        strCaption.empty() ? QApplication::applicationName() : QString::fromStdString(strCaption);
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, caption,
                    QString::fromStdString(strText), QMessageBox::Ok, pParent);
    box.exec();
}
