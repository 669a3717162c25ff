#include "platform/desktopnotification.h"

// Windows' own notifications (toasts) can only be sent by a program registered with the shell through
// COM; the tray icon's balloon is the notification a plain Win32 program has, and the caller shows it.
bool CDesktopNotification::Show(NoticeKind, const std::string&, const std::string&, NoticeUrgency) {
    return false;
}
