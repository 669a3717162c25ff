// One instance per session, with two real processes: skarn-instanceprobe claims the instance as the
// program does at its start. Each test has a runtime folder of its own.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/uisupport.h"

namespace {

using namespace uitest;

class SingleInstance : public testing::Test {
protected:
    ~SingleInstance() override {
        for (const std::unique_ptr<QProcess>& pProbe : m_probes) {
            pProbe->kill();
            pProbe->waitForFinished();
        }
    }
    // A probe started in the given display's session; waits until it has said how it started.
    QProcess& Start(const QString& display = QStringLiteral(":5")) {
        QProcess* pProbe = m_probes.emplace_back(std::make_unique<QProcess>()).get();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        pProbe->setProcessEnvironment(env);
        pProbe->start(QStringLiteral(SKARN_INSTANCEPROBE), {QStringLiteral("skarn-test")});
        pProbe->waitForStarted();
        WaitUntil([&] { return pProbe->canReadLine() || pProbe->state() == QProcess::NotRunning; }, 20s);
        return *pProbe;
    }
    static std::string NextLine(QProcess& probe) {
        WaitUntil([&] { return probe.canReadLine(); }, 20s);
        return probe.readLine().trimmed().toStdString();
    }
    // A later start: ends by itself, having said how it started.
    static void ExpectSignalled(QProcess& probe) {
        EXPECT_EQ(NextLine(probe), "signalled");
        ASSERT_TRUE(probe.state() == QProcess::NotRunning || probe.waitForFinished(20000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
    }

    QTemporaryDir m_runtime;
    std::vector<std::unique_ptr<QProcess>> m_probes;
};

TEST_F(SingleInstance, ALaterStartHasTheFirstShowItsWindowAndEnds) {
    QProcess& first = Start();
    ASSERT_EQ(NextLine(first), "first");
    for (int i = 0; i < 2; ++i) {
        ExpectSignalled(Start());
        // The later one ends only once the first has answered, after showing its window.
        EXPECT_EQ(NextLine(first), "shown");
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A first instance killed leaves its socket behind; the next start takes the instance over.
TEST_F(SingleInstance, TheSocketOfAKilledFirstIsTakenOver) {
    QProcess& killed = Start();
    ASSERT_EQ(NextLine(killed), "first");
    ::kill(killed.processId(), SIGKILL);
    killed.waitForFinished();
    ASSERT_FALSE(QDir(m_runtime.path()).entryList({QStringLiteral("*.socket")}, QDir::System).isEmpty())
        << "the killed instance left no socket";

    QProcess& first = Start();
    ASSERT_EQ(NextLine(first), "first");
    ExpectSignalled(Start());
    EXPECT_EQ(NextLine(first), "shown");
}

// Another display is another session, with its own instance.
TEST_F(SingleInstance, EachDisplayHasItsOwnInstance) {
    QProcess& first = Start(QStringLiteral(":5"));
    QProcess& other = Start(QStringLiteral(":6"));
    EXPECT_EQ(NextLine(first), "first");
    EXPECT_EQ(NextLine(other), "first");
}

}  // namespace
