#pragma once
// A modal message box with an OK button, owned by a window. An empty caption shows the application's
// name (the executable's base name).

#include <string>

class QWidget;

enum class MessageIcon { None, Warning };

void ShowMessageBox(QWidget* pParent, const std::string& strText, const std::string& strCaption,
                    MessageIcon icon);
