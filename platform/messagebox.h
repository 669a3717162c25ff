#pragma once
// A modal message box with an OK button, owned by a window. An empty caption shows the application's
// name (the executable's base name).

#include <string>

class QWidget;

enum class MessageIcon { None, Warning };

void ShowMessageBox(QWidget* pParent, const std::string& strText, const std::string& strCaption,
                    MessageIcon icon);
// The same box, but the call does not wait for it, and it does not take the keyboard focus: a notice
// at start-up must neither hold up auto-connect nor catch the keystrokes of the first scan.
void ShowNoticeBox(QWidget* pParent, const std::string& strText, const std::string& strCaption,
                   MessageIcon icon);
