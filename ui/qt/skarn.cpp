#include "ui/qt/skarn.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/singleinstance.h"
#include "resources/resourceids.h"
#include "ui/qt/qttranslations.h"
#include "ui/qt/skarndlg.h"

namespace {

int g_signalFds[2] = {-1, -1};
bool g_bEnding = false;       // an ending signal came: the window is closed, or must not open
CSkarnDlg* g_pDlg = nullptr;  // the window while the program runs
bool g_bStarting = true;      // the platform is being set up: its warnings are held back
QtMessageHandler g_fnPreviousHandler = nullptr;
std::vector<std::pair<QtMsgType, QString>> g_heldMessages;

void OnSignal(int) {
    const char c = 1;
    (void)!::write(g_signalFds[0], &c, 1);
}

// Turns the ending signals into a call on the window's thread.
void RouteSignalsTo(CSkarnDlg& dlg) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return;
    auto* pNotifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &dlg);
    QObject::connect(pNotifier, &QSocketNotifier::activated, &dlg, [&dlg] {
        char c;
        (void)!::read(g_signalFds[1], &c, 1);
        g_bEnding = true;
        // A box or menu that is open would hold the window's end until someone closes it.
        for (int i = 0;
             i < 8 && QApplication::activeModalWidget() && QApplication::activeModalWidget() != &dlg; ++i)
            QApplication::activeModalWidget()->close();
        dlg.CloseForSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(nSignal, &action, nullptr);
}

// Without a display Qt gives up with a fatal message, a hint to reinstall and an abort. The user
// gets one line instead, and the status 1.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!g_bStarting) {
        g_fnPreviousHandler(type, context, message);
        return;
    }
    if (type != QtFatalMsg) {
        g_heldMessages.emplace_back(type, message);
        return;
    }
    // A platform that is not installed (QT_QPA_PLATFORM=wayland without its plugin) is Qt's own
    // message, not a missing display.
    for (const auto& [heldType, held] : g_heldMessages) {
        if (held.startsWith(QLatin1String("Could not find the Qt platform plugin"))) {
            std::fprintf(stderr, "skarn: %s; its package is not installed\n", qUtf8Printable(held));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    const char* pszDisplay = std::getenv("DISPLAY");
    const char* pszWayland = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(
        stderr,
        "skarn: no display can be opened (DISPLAY=%s, WAYLAND_DISPLAY=%s); start it in a desktop session\n",
        pszDisplay ? pszDisplay : "", pszWayland ? pszWayland : "");
    std::fflush(stderr);
    std::_Exit(1);
}

void ReplayHeldMessages() {
    g_bStarting = false;
    for (const auto& [type, message] : g_heldMessages)
        g_fnPreviousHandler(type, QMessageLogContext(), message);
    g_heldMessages.clear();
}

// The display server went away: Qt ends the program with exit(1), and this still runs the close
// path, so the port is closed and the log file complete.
void EndOnExit() {
    if (g_pDlg)
        g_pDlg->EndWithoutWindow();
}

// A later start in the session asks for the window: it comes back as the tray's "Open" brings it, or
// the box that is open in front of it, if one is.
void ShowWindowAgain() {
    if (!g_pDlg)
        return;
    g_pDlg->OnCommand(ID_TRAY_OPEN);
    if (QWidget* pTop = QApplication::activeModalWidget(); !pTop || pTop == g_pDlg)
        g_pDlg->raise();
}

}  // namespace

int CSkarnApp::InitInstance(int argc, char** argv) {
    g_fnPreviousHandler = qInstallMessageHandler(OnQtMessage);
    QApplication app(argc, argv);
    ReplayHeldMessages();
    InstallQtTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);

    // One Skarn per session: a second would only fail on the port the first holds.
    CSingleInstance instance("skarn");
    switch (instance.Claim(ShowWindowAgain)) {
        case InstanceStart::First:
            break;
        case InstanceStart::Signalled:
            return 0;
        case InstanceStart::NoAnswer:
            std::fprintf(stderr, "skarn: Skarn already runs in this session, but does not answer\n");
            return 1;
    }

    // The window runs in the application's loop, not in a modal loop of its own: hidden in the tray
    // it must go on running. Only its close path ends the program.
    CSkarnDlg dlg;
    RouteSignalsTo(dlg);
    QObject::connect(&dlg, &CSkarnDlg::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    g_pDlg = &dlg;
    std::atexit(EndOnExit);
    dlg.OnInitDialog();
    int nResult = 0;
    if (!g_bEnding) {
        dlg.show();
        nResult = app.exec();
    }
    g_pDlg = nullptr;
    return nResult;
}
