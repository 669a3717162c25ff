// Notices through the desktop's notification service: dunst, a real one, on a session bus of the test's
// own (under Xvfb, where dunst draws them), asked afterwards what it received. dunst's rules turn what
// its history does not keep into what it does: the urgency into the notice's timeout, the
// desktop-entry hint and the icon's name into its formatted message.

#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "platform/desktopnotification.h"
#include "tests/uisupport.h"

namespace {

using namespace uitest;

constexpr const char* kDunstConfig = R"([global]
    format = "%a|%I|%s|%b"
[urgency_low]
    timeout = 301
[urgency_normal]
    timeout = 302
[urgency_critical]
    timeout = 303
[from_the_menu_entry]
    desktop_entry = "skarn"
    format = "%a|%I|%s|%b|skarn.desktop"
)";

// A notice as dunst keeps it once closed.
struct ReceivedNotice {
    std::string strMessage;  // formatted by the rules above
    long long nTimeoutSeconds = 0;
};

QString RunDunstctl(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral("dunstctl"), args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// dunst on the test's bus, with the rules above, for the life of the object.
class CDunst {
public:
    CDunst() {
        std::filesystem::create_directories(m_config.path().toStdString() + "/dunst");
        std::ofstream(m_config.path().toStdString() + "/dunst/dunstrc") << kDunstConfig;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("dunst"), {});
        m_bRunning =
            m_process.waitForStarted() &&
            WaitUntil([] { return RunDunstctl({QStringLiteral("is-paused")}).trimmed() == "false"; }, 10s);
    }
    ~CDunst() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    bool Running() const { return m_bRunning; }

    // Every notice it received and did not replace, newest first: those shown are closed first, so
    // that they join the history.
    std::vector<ReceivedNotice> Received() const {
        RunDunstctl({QStringLiteral("close-all")});
        const QJsonObject history =
            QJsonDocument::fromJson(RunDunstctl({QStringLiteral("history")}).toUtf8()).object();
        std::vector<ReceivedNotice> notices;
        for (const QJsonValue& entry : history[QStringLiteral("data")].toArray().first().toArray()) {
            const QJsonObject notice = entry.toObject();
            notices.push_back(
                {notice[QStringLiteral("message")][QStringLiteral("data")].toString().toStdString(),
                 notice[QStringLiteral("timeout")][QStringLiteral("data")].toInteger() / 1000000});
        }
        return notices;
    }

private:
    QTemporaryDir m_config;
    QProcess m_process;
    bool m_bRunning = false;
};

TEST(DesktopNotification, TheServiceReceivesTheNoticeWithItsTextsUrgencyIconAndMenuEntry) {
    CDunst dunst;
    ASSERT_TRUE(dunst.Running());
    CDesktopNotification notification;
    EXPECT_TRUE(notification.Show(NoticeKind::Reader, "Reader lost", "COM3: the reader was pulled out (ä €)",
                                  NoticeUrgency::Critical));
    EXPECT_TRUE(notification.Show(NoticeKind::LogFile, "Log file", "The disk is full", NoticeUrgency::Low));
    const std::vector<ReceivedNotice> received = dunst.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].strMessage, "Skarn|skarn|Log file|The disk is full|skarn.desktop");
    EXPECT_EQ(received[0].nTimeoutSeconds, 301);
    EXPECT_EQ(received[1].strMessage,
              "Skarn|skarn|Reader lost|COM3: the reader was pulled out (ä €)|skarn.desktop");
    EXPECT_EQ(received[1].nTimeoutSeconds, 303);
}

// A reader going and coming leaves one notice: the newest of its kind, in place of the one before.
// A notice of another kind stays.
TEST(DesktopNotification, ANoticeReplacesTheOneOfItsKindOnly) {
    CDunst dunst;
    ASSERT_TRUE(dunst.Running());
    CDesktopNotification notification;
    ASSERT_TRUE(notification.Show(NoticeKind::Reader, "Reader lost", "one", NoticeUrgency::Critical));
    ASSERT_TRUE(notification.Show(NoticeKind::Typing, "Not typed", "two", NoticeUrgency::Normal));
    ASSERT_TRUE(notification.Show(NoticeKind::Reader, "Reader back", "three", NoticeUrgency::Normal));
    ASSERT_TRUE(notification.Show(NoticeKind::Reader, "Reader lost", "four", NoticeUrgency::Critical));
    const std::vector<ReceivedNotice> received = dunst.Received();
    ASSERT_EQ(received.size(), 2u);
    std::vector<std::string> messages{received[0].strMessage, received[1].strMessage};
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages[0], "Skarn|skarn|Not typed|two|skarn.desktop");
    EXPECT_EQ(messages[1], "Skarn|skarn|Reader lost|four|skarn.desktop");
}

TEST(DesktopNotification, WithoutAServiceOnTheBusTheNoticeIsRefused) {
    CDesktopNotification notification;
    EXPECT_FALSE(notification.Show(NoticeKind::Reader, "Reader lost", "COM3", NoticeUrgency::Critical));
    {
        CDunst dunst;
        ASSERT_TRUE(dunst.Running());
        EXPECT_TRUE(notification.Show(NoticeKind::Reader, "Reader lost", "COM3", NoticeUrgency::Critical));
    }
    // A service that has ended is no longer there either.
    EXPECT_FALSE(notification.Show(NoticeKind::Reader, "Reader back", "COM3", NoticeUrgency::Normal));
}

}  // namespace
