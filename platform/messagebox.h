#pragma once
// A modal message box with an OK button, owned by a window. An empty caption shows the application's
// name (the executable's base name).

#include <string>

// The window that owns a box: a widget under Qt, a window handle on Win32.
#ifdef _WIN32
struct HWND__;
using BoxOwner = HWND__*;
#else
class QWidget;
using BoxOwner = QWidget*;
#endif

enum class MessageIcon { None, Warning };

void ShowMessageBox(BoxOwner pParent, const std::string& strText, const std::string& strCaption,
                    MessageIcon icon);
// The same box, but the call does not wait for it, and it does not take the keyboard focus: a notice
// at start-up must neither hold up auto-connect nor catch the keystrokes of the first scan.
void ShowNoticeBox(BoxOwner pParent, const std::string& strText, const std::string& strCaption,
                   MessageIcon icon);
