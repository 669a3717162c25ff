/*
 * Shows a desktop notice through a blocking Notify call on the session bus, keeping the id the
 * service returns for each kind so that the next notice of that kind replaces the last.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "platform/desktopnotification.h"

namespace {

constexpr int kCallTimeoutMs = 2000;  // a service that hangs holds the caller no longer than this

// The urgency hint is a byte in D-Bus, so the return type matters: QVariant::fromValue carries it
// over as it is.
uint8_t UrgencyLevel(NoticeUrgency urgency) {
    switch (urgency) {
        case NoticeUrgency::Low:
            return 0;
        case NoticeUrgency::Normal:
            return 1;
        case NoticeUrgency::Critical:
            return 2;
    }
    return 1;
}

}  // namespace

bool CDesktopNotification::Show(NoticeKind kind, const std::string& strSummary, const std::string& strBody,
                                NoticeUrgency urgency) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(UrgencyLevel(urgency)));
    // Lets the desktop file its notices under the program's menu entry (skarn.desktop).
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("skarn"));
    // A reference, so the reply's id is stored for the next call; 0 asks for a new notice, and a
    // failed call leaves the old id.
    uint32_t& nShownId = m_nShownIds[static_cast<size_t>(kind)];
    // Order and integer widths must match Notify's signature, susssasa{sv}i; the closing -1 leaves
    // the expiry time to the service.
    call << QStringLiteral("Skarn") << nShownId << QStringLiteral("skarn")
         << QString::fromStdString(strSummary) << QString::fromStdString(strBody) << QStringList() << hints
         << int32_t(-1);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    nShownId = reply.arguments().first().toUInt();
    return true;
}
