#pragma once
// Notices through the desktop's notification service, which shows them without ever taking the keyboard
// focus: a notice may come while a scan is being typed into the user's program. Each kind of notice
// replaces the one of its kind that is still shown, so that a reader going and coming leaves one notice,
// not a pile of them.
//
// Show is false when the session offers no notification service, or the service did not take the
// notice; the caller then tells the user another way (the tray balloon, else a line in the text area).
// On Linux the service is org.freedesktop.Notifications on the session bus, asked with a bounded wait.
// On Windows the tray balloon is the system's own notification, and Show is always false there.
// Use one object from one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum class NoticeKind { Reader, Typing, LogFile, Settings, Other };
inline constexpr size_t kNoticeKinds = 5;
enum class NoticeUrgency { Low, Normal, Critical };

class CDesktopNotification {
public:
    bool Show(NoticeKind kind, const std::string& strSummary, const std::string& strBody,
              NoticeUrgency urgency);

private:
    // The service's number of the notice last shown of each kind, 0 before the first.
    std::array<uint32_t, kNoticeKinds> m_nShownIds{};
};
