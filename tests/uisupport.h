#pragma once
// Helpers for the tests that drive widgets: waiting with the event loop running, and modal windows
// noted and closed as they come up.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace uitest {

using namespace std::literals;

// Runs the event loop until done() holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

// What a modal window showed when it came up, and whether the main window was visible then.
struct ModalSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool bMainVisible = false;
    QString className;
    QString initialFile;  // what a file chooser offered first
    QStringList filters;
};

// Watches for the next modal window, notes it and closes it; the result is ready once it was seen.
class CModalWatcher {
public:
    explicit CModalWatcher(QWidget* pMain = nullptr) : m_pMain(pMain) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    const std::optional<ModalSeen>& Seen() const { return m_seen; }
    // A file chooser that comes up gets this file chosen.
    void ChooseFile(const QString& path) { m_fileToChoose = path; }

private:
    void Poll() {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal || pModal == m_pMain || m_seen)
            return;
        ModalSeen seen;
        seen.title = pModal->windowTitle();
        seen.className = pModal->metaObject()->className();
        if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
            seen.text = pBox->text();
            seen.icon = pBox->icon();
        }
        if (auto* pFiles = qobject_cast<QFileDialog*>(pModal)) {
            seen.initialFile = pFiles->selectedFiles().value(0);
            seen.filters = pFiles->nameFilters();
            // Typed into the chooser's name field, as a user would; the chooser takes it on accept.
            if (auto* pName = pFiles->findChild<QLineEdit*>("fileNameEdit");
                pName && !m_fileToChoose.isEmpty())
                pName->setText(m_fileToChoose);
        }
        seen.bMainVisible = m_pMain && m_pMain->isVisible();
        m_seen = seen;
        m_timer.stop();
        if (auto* pFiles = qobject_cast<QFileDialog*>(pModal)) {
            if (m_fileToChoose.isEmpty()) {
                pFiles->reject();
            } else {
                QMetaObject::invokeMethod(pFiles, "accept");
            }
        } else if (auto* pDialog = qobject_cast<QDialog*>(pModal)) {
            pDialog->done(QDialog::Accepted);
        }
    }

    QWidget* m_pMain;
    QString m_fileToChoose;
    QTimer m_timer;
    std::optional<ModalSeen> m_seen;
};

// Notes and closes every message box that comes up while it lives.
class CBoxCollector {
public:
    explicit CBoxCollector(QWidget* pMain = nullptr) : m_pMain(pMain) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    const std::vector<ModalSeen>& Seen() const { return m_seen; }

private:
    void Poll() {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox || !pBox->isVisible())
            return;
        ModalSeen seen;
        seen.title = pBox->windowTitle();
        seen.className = pBox->metaObject()->className();
        seen.text = pBox->text();
        seen.icon = pBox->icon();
        seen.bMainVisible = m_pMain && m_pMain->isVisible();
        m_seen.push_back(seen);
        pBox->done(QMessageBox::Ok);
    }

    QWidget* m_pMain;
    QTimer m_timer;
    std::vector<ModalSeen> m_seen;
};

}  // namespace uitest
