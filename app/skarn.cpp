#include "app/skarn.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

#include "app/skarndlg.h"

namespace {

int g_signalFds[2] = {-1, -1};
bool g_bEnding = false;  // an ending signal came: the window is closed, or must not open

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
        dlg.close();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(nSignal, &action, nullptr);
}

}  // namespace

int CSkarnApp::InitInstance(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CSkarnDlg dlg;
    RouteSignalsTo(dlg);
    dlg.OnInitDialog();
    if (!g_bEnding)
        dlg.exec();
    return 0;
}
