/*
 * Lets one process own a data folder, through a lock file and a local socket that must agree on
 * the same folder. acquire() collects the lock result, begun earlier by startLocking() or on the
 * spot, and either starts listening or sends a one-line request to the holder. The holder's
 * constructor has wired the reply: it emits raiseRequested() and answers. The lock decides who is
 * primary; the socket just carries the request.
 */
#include "app/SingleInstance.h"

#include "core/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>

namespace {
const QString kTag = QStringLiteral("App");
const QByteArray kRaise = QByteArrayLiteral("mostrar\n");
const QByteArray kShown = QByteArrayLiteral("ok\n");
constexpr int kAnswerMs = 3000;
} // namespace

SingleInstance::SingleInstance(QString dataFolder, QObject *parent)
    : QObject(parent), m_folder(QDir::cleanPath(std::move(dataFolder)))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // A partial line stays buffered until a later readyRead completes it.
                if (!peer->canReadLine())
                    return;
                if (peer->readLine(64) == kRaise) {
                    Log::info(kTag, QStringLiteral("Otra copia de Tertulia pidió mostrar esta ventana"));
                    Q_EMIT raiseRequested();
                    peer->write(kShown);
                    peer->flush();
                }
                // Pending bytes of the answer are still sent before the socket closes, and the
                // disconnect then deletes the peer.
                peer->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance()
{
    // Listening ends before the lock is released, so the next holder doesn't meet this copy's
    // socket.
    m_server.close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::serverName() const
{
    // Named after the folder, so copies on other folders (tests) never meet.
    const QByteArray hash = QCryptographicHash::hash(m_folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    // 9 characters plus 20 hex digits: 29 however long the folder's path is, as local socket names
    // have a length limit.
    return QStringLiteral("tertulia-") + QString::fromLatin1(hash);
}

SingleInstance::Locked SingleInstance::takeLock(const QString &folder, const QString &lockPath)
{
    Locked out;
    if (!QDir().mkpath(folder)) {
        out.failure = QStringLiteral("No se pudo crear la carpeta de datos %1.").arg(folder);
        return out;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    out.lock = std::make_unique<QLockFile>(lockPath);
    // Staleness only by a dead holder: a running copy is never taken over.
    out.lock->setStaleLockTime(0);
    out.taken = out.lock->tryLock(200);
    return out;
}

void SingleInstance::startLocking()
{
    // std::async copies both strings and takeLock is static, so the thread touches no member.
    if (!m_locking.valid() && !m_lock)
        m_locking = std::async(std::launch::async, &SingleInstance::takeLock, m_folder, lockPath());
}

SingleInstance::Outcome SingleInstance::acquire()
{
    startLocking();
    // A repeated call lands here, since get() emptied the future: Primary while the lock is held,
    // Failed after RaisedOther.
    if (!m_locking.valid())
        return m_lock && m_lock->isLocked() ? Outcome::Primary : Outcome::Failed;
    Locked locked = m_locking.get();
    if (!locked.lock) {
        m_failure = locked.failure;
        return Outcome::Failed;
    }
    m_lock = std::move(locked.lock);
    if (locked.taken) {
        // Needs the lock held first, or this would remove a running copy's socket.
        QLocalServer::removeServer(serverName());   // left by a copy that was killed
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(serverName()))
            Log::warn(kTag, QStringLiteral("No se pudo abrir el aviso entre copias: ") + m_server.errorString());
        return Outcome::Primary;
    }
    if (m_lock->error() == QLockFile::LockFailedError && askRunningCopy())
        return Outcome::RaisedOther;
    m_failure = m_lock->error() == QLockFile::LockFailedError
        ? QStringLiteral("Tertulia ya está abierta con la carpeta de datos %1 y no respondió; ciérrala antes de abrir otra.")
              .arg(m_folder)
        : QStringLiteral("No se pudo bloquear la carpeta de datos %1 (%2).")
              .arg(m_folder, m_lock->error() == QLockFile::PermissionError ? QStringLiteral("sin permiso")
                                                                            : QStringLiteral("error desconocido"));
    return Outcome::Failed;
}

bool SingleInstance::askRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(kAnswerMs))
        return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(kAnswerMs))
        return false;
    while (!socket.canReadLine()) {
        // The limit restarts at each wait: connecting, writing and one read can take 3 × 3000 ms =
        // 9 s.
        if (!socket.waitForReadyRead(kAnswerMs))
            return false;
    }
    return socket.readLine(64) == kShown;
}
