#pragma once
// Helpers for the tests that drive widgets: waiting with the event loop running, and modal windows
// noted and closed as they come up.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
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

// Shows a top-level window under a window manager that the test has just started, and waits until it
// is on the screen. The first map there is now and then not carried out (seen with openbox, in a test
// process whose earlier windows came and went without a manager): it is asked for once more.
inline bool ShowUnderWindowManager(QWidget& widget) {
    widget.show();
    auto exposed = [&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); };
    if (WaitUntil(exposed, 3s))
        return true;
    widget.hide();
    widget.show();
    return WaitUntil(exposed, 10s);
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
    QStringList listed;  // the names a file chooser listed, under the filter it was left with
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
    // A file chooser that comes up gets this name typed (empty: what it shows is kept), then this filter
    // chosen from its list of file types (empty: left as it is), and is confirmed.
    void ChooseFile(const QString& path, const QString& filter = {}) {
        m_bChoose = true;
        m_fileToChoose = path;
        m_filterToChoose = filter;
    }

private:
    void Poll() {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal || pModal == m_pMain || m_seen)
            return;
        m_timer.stop();
        ModalSeen seen;
        seen.title = pModal->windowTitle();
        seen.className = pModal->metaObject()->className();
        if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
            seen.text = pBox->text();
            seen.icon = pBox->icon();
        }
        auto* pFiles = qobject_cast<QFileDialog*>(pModal);
        if (pFiles) {
            seen.initialFile = pFiles->selectedFiles().value(0);
            seen.filters = pFiles->nameFilters();
            Listed(*pFiles);  // as a user would, the name is typed once the folder is shown
            if (m_bChoose)
                Choose(*pFiles);
            seen.listed = Listed(*pFiles);
        }
        seen.bMainVisible = m_pMain && m_pMain->isVisible();
        m_seen = seen;
        if (pFiles) {
            if (m_bChoose) {
                QMetaObject::invokeMethod(pFiles, "accept");
            } else {
                pFiles->reject();
            }
        } else if (auto* pDialog = qobject_cast<QDialog*>(pModal)) {
            pDialog->done(QDialog::Accepted);
        }
    }

    // As a user would: the name put into the name field while it has the focus (so that the chooser drops
    // the file it had selected, which would otherwise win over the typed name), then the filter picked
    // with the arrow keys.
    void Choose(QFileDialog& files) {
        files.activateWindow();
        if (!QTest::qWaitForWindowActive(&files))
            qWarning("the file chooser did not become active: its selection may win over the typed name");
        if (auto* pName = files.findChild<QLineEdit*>("fileNameEdit"); pName && !m_fileToChoose.isEmpty()) {
            pName->setFocus();
            pName->setText(m_fileToChoose);
        }
        auto* pTypes = files.findChild<QComboBox*>("fileTypeCombo");
        const int nWanted = pTypes ? pTypes->findText(m_filterToChoose) : -1;
        for (int n = 0; nWanted >= 0 && pTypes->currentIndex() != nWanted && n < pTypes->count(); ++n)
            QTest::keyClick(pTypes, pTypes->currentIndex() < nWanted ? Qt::Key_Down : Qt::Key_Up);
    }

    // The names in the chooser's list, once it shows every file of its folder that its filter matches
    // as QDir matches it (the list is read in the background).
    static QStringList Listed(QFileDialog& files) {
        auto* pView = files.findChild<QListView*>("listView");
        if (!pView)
            return {};
        auto names = [pView] {
            QStringList list;
            for (int r = 0; r < pView->model()->rowCount(pView->rootIndex()); ++r)
                list << pView->model()->index(r, 0, pView->rootIndex()).data().toString();
            return list;
        };
        const QString filter = files.selectedNameFilter();
        const qsizetype nOpen = filter.lastIndexOf('(');
        const QStringList patterns =
            filter.mid(nOpen + 1, filter.size() - nOpen - 2).split(' ', Qt::SkipEmptyParts);
        const QStringList expected = files.directory().entryList(patterns, QDir::Files);
        WaitUntil([&] {
            const QStringList list = names();
            return std::all_of(expected.begin(), expected.end(),
                               [&](const QString& name) { return list.contains(name); });
        });
        return names();
    }

    QWidget* m_pMain;
    bool m_bChoose = false;
    QString m_fileToChoose;
    QString m_filterToChoose;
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

// Texts in test messages as text, not as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* pStream) {
    *pStream << '"' << text.toStdString() << '"';
}
