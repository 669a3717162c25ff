#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cctype>
#include <chrono>
#include <thread>

#include "platform/singleinstance.h"

namespace {

using namespace std::chrono_literals;

// The holder may have taken the lock and not yet opened its socket; it is given this long to do so,
// and as long again to answer.
constexpr auto kReachTime = 5s;
constexpr int kAnswerTimeoutMs = 10000;
const QByteArray kShowRequest = "show\n";
const QByteArray kShownAnswer = "shown\n";

// The session is the display the program shows its windows on: a Wayland session's socket (which
// XWayland's clients share), else the X display. Its name becomes part of a file name.
QString SessionKey() {
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    QByteArray key;
    for (char c : display)
        key += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    // A Wayland display may be a whole path; a socket's path has room for about 100 bytes.
    if (key.size() > 24)
        key = QCryptographicHash::hash(display, QCryptographicHash::Sha1).toHex().left(16);
    return QString::fromLatin1(key);
}

}  // namespace

struct CSingleInstance::Impl {
    QString strBase;  // runtime folder and name: the lock is strBase.lock, the socket strBase.socket
    int nLockFd = -1;
    std::unique_ptr<QLocalServer> pServer;
    std::function<void()> fnShowWindow;

    bool TakeLock();
    void Listen();
    void Serve(QLocalSocket* pClient);
    InstanceStart AskHolder() const;
};

CSingleInstance::CSingleInstance(const std::string& strName) : m_pImpl(std::make_unique<Impl>()) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!dir.isEmpty())
        m_pImpl->strBase = dir + '/' + QString::fromStdString(strName) + '-' + SessionKey();
}

CSingleInstance::~CSingleInstance() {
    // The socket goes before the lock: a start that takes the lock next finds no socket of ours.
    if (m_pImpl->pServer)
        m_pImpl->pServer->close();
    if (m_pImpl->nLockFd >= 0)
        ::close(m_pImpl->nLockFd);
}

InstanceStart CSingleInstance::Claim(std::function<void()> fnShowWindow) {
    // Without a runtime folder the instance cannot be found by another start: this one runs alone.
    if (m_pImpl->strBase.isEmpty())
        return InstanceStart::First;
    if (!m_pImpl->TakeLock())
        return m_pImpl->AskHolder();
    m_pImpl->fnShowWindow = std::move(fnShowWindow);
    m_pImpl->Listen();
    return InstanceStart::First;
}

// The lock is held while the process lives; the kernel lets it go when the process ends, however it
// ends. False when another process holds it. A lock file that cannot be made at all lets this process
// run as the first.
bool CSingleInstance::Impl::TakeLock() {
    const QByteArray path = QFile::encodeName(strBase + QStringLiteral(".lock"));
    nLockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (nLockFd < 0)
        return true;
    if (::flock(nLockFd, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(nLockFd);
    nLockFd = -1;
    return false;
}

// A socket left by a holder that crashed is in the way of a new one; only the lock's holder removes
// it, so a live holder's socket is never taken away.
void CSingleInstance::Impl::Listen() {
    const QString path = strBase + QStringLiteral(".socket");
    QLocalServer::removeServer(path);
    pServer = std::make_unique<QLocalServer>();
    pServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!pServer->listen(path)) {
        pServer.reset();
        return;
    }
    QObject::connect(pServer.get(), &QLocalServer::newConnection, pServer.get(), [this] {
        while (QLocalSocket* pClient = pServer->nextPendingConnection())
            Serve(pClient);
    });
}

void CSingleInstance::Impl::Serve(QLocalSocket* pClient) {
    QObject::connect(pClient, &QLocalSocket::disconnected, pClient, &QObject::deleteLater);
    QObject::connect(pClient, &QLocalSocket::readyRead, pClient, [this, pClient] {
        if (!pClient->canReadLine())
            return;
        if (pClient->readLine() == kShowRequest) {
            if (fnShowWindow)
                fnShowWindow();
            pClient->write(kShownAnswer);
            pClient->flush();
        }
        pClient->disconnectFromServer();
    });
}

InstanceStart CSingleInstance::Impl::AskHolder() const {
    QLocalSocket socket;
    const auto deadline = std::chrono::steady_clock::now() + kReachTime;
    for (;;) {
        socket.connectToServer(strBase + QStringLiteral(".socket"));
        if (socket.waitForConnected(1000))
            break;
        if (std::chrono::steady_clock::now() > deadline)
            return InstanceStart::NoAnswer;
        std::this_thread::sleep_for(50ms);
    }
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return InstanceStart::NoAnswer;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            return InstanceStart::NoAnswer;
    }
    return socket.readLine() == kShownAnswer ? InstanceStart::Signalled : InstanceStart::NoAnswer;
}
