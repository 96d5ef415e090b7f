#include "irc/IrcLineSocket.h"

#include "core/Log.h"
#include "irc/IrcMessage.h"

#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

namespace {

constexpr QStringView kTag = u"Socket";

QString describe(QAbstractSocket::SocketError error, const QString &fallback)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("conexión rechazada");
    case QAbstractSocket::RemoteHostClosedError: return IrcLineSocket::peerClosedReason();
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("no se encontró el servidor");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("tiempo de espera agotado");
    case QAbstractSocket::NetworkError: return QStringLiteral("error de red");
    case QAbstractSocket::SslHandshakeFailedError: return QStringLiteral("falló el establecimiento de TLS (") + fallback + u')';
    default: return fallback;
    }
}

// Why a certificate was refused, in the user's words; Qt's own text otherwise.
QString certificateReason(const QSslError &error)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return QStringLiteral("certificado autofirmado");
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("lo firma una autoridad que no es de confianza");
    case QSslError::CertificateExpired:
        return QStringLiteral("certificado caducado");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("certificado aún no válido");
    case QSslError::HostNameMismatch:
        return QStringLiteral("el certificado es de otro servidor");
    case QSslError::CertificateRevoked:
        return QStringLiteral("certificado revocado");
    case QSslError::InvalidPurpose:
        return QStringLiteral("certificado no válido para un servidor");
    case QSslError::CertificateSignatureFailed:
        return QStringLiteral("la firma del certificado no es válida");
    case QSslError::NoPeerCertificate:
        return QStringLiteral("el servidor no presentó certificado");
    default:
        return error.errorString();
    }
}

} // namespace

// ---- IrcLineFramer -------------------------------------------------------

qsizetype IrcLineFramer::cutPoint(const char *data, qsizetype len) const
{
    // Keep at most m_max bytes, ending before a UTF-8 continuation byte.
    qsizetype cut = qMin(len, m_max);
    if (cut < len) {
        qsizetype back = cut;
        while (back > 0 && cut - back < 4 && (static_cast<unsigned char>(data[back]) & 0xC0) == 0x80)
            --back;
        if ((static_cast<unsigned char>(data[back]) & 0xC0) != 0x80)
            cut = back;
    }
    return cut;
}

bool IrcLineFramer::next(QByteArray &line, qsizetype &dropped)
{
    dropped = 0;
    const char *data = m_buf.constData();
    const qsizetype size = m_buf.size();
    const qsizetype from = qMax(m_pos, m_scan);
    const void *hit = nullptr;
    qsizetype idx = -1;
    for (qsizetype at = from; at + 1 < size;) {
        hit = std::memchr(data + at, '\r', size_t(size - at - 1));
        if (!hit)
            break;
        const qsizetype cr = static_cast<const char *>(hit) - data;
        if (data[cr + 1] == '\n') {
            idx = cr;
            break;
        }
        at = cr + 1;
    }

    if (idx >= 0) {
        const qsizetype len = idx - m_pos;
        if (m_overflow) {
            line = m_head;
            dropped = m_dropped + len;
            m_overflow = false;
            m_head.clear();
            m_dropped = 0;
        } else {
            const qsizetype cut = cutPoint(data + m_pos, len);
            line = QByteArray(data + m_pos, cut);
            dropped = len - cut;
        }
        m_pos = idx + 2;
        m_scan = m_pos;
        if (m_pos == size) {
            m_buf.clear();
            m_pos = m_scan = 0;
        }
        return true;
    }

    // No whole line: keep only what can still matter (the last byte may be
    // the CR of a CR LF still on its way).
    const qsizetype avail = size - m_pos;
    if (!m_overflow && avail > m_max + 1) {
        const qsizetype cut = cutPoint(data + m_pos, avail);
        m_head = QByteArray(data + m_pos, cut);
        m_overflow = true;
        m_dropped = avail - 1 - cut;
        m_pos = size - 1;
    } else if (m_overflow && avail > 1) {
        m_dropped += avail - 1;
        m_pos = size - 1;
    }
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    m_scan = qMax<qsizetype>(0, m_buf.size() - 1);
    return false;
}

QByteArray IrcLineFramer::takeRest()
{
    QByteArray rest = m_overflow ? m_head : m_buf.mid(m_pos);
    reset();
    return rest;
}

void IrcLineFramer::reset()
{
    m_buf.clear();
    m_pos = m_scan = 0;
    m_overflow = false;
    m_head.clear();
    m_dropped = 0;
}

// ---- IrcLineSocket -------------------------------------------------------

QString IrcLineSocket::peerClosedReason()
{
    return QStringLiteral("el servidor cerró la conexión");
}

struct IrcLineSocket::Attempt {
    Outcome outcome = Outcome::Pending;
    QString error;
    std::coroutine_handle<> waiting;
    bool resumeQueued = false;
};

// Holds only plain pointers: the attempt itself lives in a named local of the
// coroutine frame, so no awaiter temporary owns a reference count.
struct IrcLineSocket::OpenAwaiter {
    IrcLineSocket *owner;
    const std::shared_ptr<Attempt> *attempt;
    bool await_ready() const noexcept { return (*attempt)->outcome != Outcome::Pending; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        (*attempt)->waiting = handle;
        owner->m_suspended.append(*attempt);
    }
    Outcome await_resume() const noexcept { return (*attempt)->outcome; }
};

IrcLineSocket::IrcLineSocket(QObject *parent)
    : QObject(parent)
{
}

IrcLineSocket::~IrcLineSocket()
{
    releaseSocket(false);
    // Whoever still awaits an open learns it failed; nothing of this object
    // is touched after that.
    const auto suspended = std::exchange(m_suspended, {});
    for (const auto &attempt : suspended) {
        attempt->outcome = Outcome::Cancelled;
        if (auto handle = std::exchange(attempt->waiting, {}))
            handle.resume();
    }
}

QString IrcLineSocket::endpoint() const
{
    return m_options.host + u':' + QString::number(m_options.port);
}

void IrcLineSocket::finishAttempt(const std::shared_ptr<Attempt> &attempt, Outcome outcome, const QString &error)
{
    if (!attempt || attempt->outcome != Outcome::Pending)
        return;
    attempt->outcome = outcome;
    attempt->error = error;
    if (m_openTimer && attempt == m_attempt)
        m_openTimer->stop();
    if (attempt->waiting && !attempt->resumeQueued) {
        // Resume from the event loop, never from inside a socket's own signal.
        attempt->resumeQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this, attempt] {
                m_suspended.removeOne(attempt);
                if (auto handle = std::exchange(attempt->waiting, {}))
                    handle.resume();
            },
            Qt::QueuedConnection);
    }
}

void IrcLineSocket::cancelAttempt()
{
    if (m_attempt)
        finishAttempt(m_attempt, Outcome::Cancelled);
    m_attempt.reset();
    if (m_openTimer) {
        m_openTimer->stop();
        m_openTimer->deleteLater();
        m_openTimer = nullptr;
    }
}

void IrcLineSocket::releaseSocket(bool graceful)
{
    cancelAttempt();
    m_open = false;
    m_framer.reset();
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    disconnect(socket, nullptr, this, nullptr);
    // Deleted later: this may run inside one of the socket's own signals.
    if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
        // It outlives us until the peer has the last lines (and, over TLS,
        // the close notice): as our child it would die with us mid-close.
        socket->setParent(nullptr);
        socket->flush();
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(3000, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

std::shared_ptr<IrcLineSocket::Attempt> IrcLineSocket::beginOpen(Options options)
{
    releaseSocket(false);
    m_options = std::move(options);
    m_error.clear();
    m_certificateError = false;
    const QString where = endpoint();
    auto attempt = std::make_shared<Attempt>();

    QTcpSocket *socket = nullptr;
    if (m_options.tls) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_options.caFile.isEmpty()) {
            const QList<QSslCertificate> authorities = QSslCertificate::fromPath(m_options.caFile, QSsl::Pem);
            if (authorities.isEmpty()) {
                m_error = QStringLiteral("No se pudo leer el certificado de confianza %1").arg(m_options.caFile);
                Log::line("❌", kTag, QStringLiteral("Connection error to ") + where + QStringLiteral(": ") + m_error);
                return nullptr;
            }
            config.addCaCertificates(authorities);
        }
        auto *ssl = new QSslSocket(this);
        ssl->setSslConfiguration(config);
        connect(ssl, &QSslSocket::encrypted, this, [this, attempt] { finishAttempt(attempt, Outcome::Connected); });
        connect(ssl, &QSslSocket::sslErrors, this, [this, attempt, where](const QList<QSslError> &errors) {
            if (attempt != m_attempt)
                return;
            QStringList reasons;
            for (const QSslError &error : errors) {
                const QString reason = certificateReason(error);
                if (!reasons.contains(reason))
                    reasons.append(reason);
            }
            m_certificateError = true;
            finishAttempt(attempt, Outcome::Failed,
                          QStringLiteral("El certificado TLS de %1 no es de confianza (%2); no se ha enviado nada")
                              .arg(where, reasons.join(QStringLiteral("; "))));
        });
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, [this, attempt] { finishAttempt(attempt, Outcome::Connected); });
    }
    m_attempt = attempt;
    m_socket = socket;
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, attempt, socket, where](QAbstractSocket::SocketError error) {
        if (socket != m_socket)
            return;
        if (attempt->outcome == Outcome::Pending) {
            finishAttempt(attempt, Outcome::Failed,
                          QStringLiteral("No se pudo conectar con %1: %2").arg(where, describe(error, socket->errorString())));
        } else if (m_open) {
            onRemoteClosed(describe(error, socket->errorString()));
        }
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, attempt, socket, where] {
        if (socket != m_socket)
            return;
        if (attempt->outcome == Outcome::Pending)
            finishAttempt(attempt, Outcome::Failed, QStringLiteral("No se pudo conectar con %1: %2").arg(where, peerClosedReason()));
        else if (m_open)
            onRemoteClosed(peerClosedReason());
    });
    connect(socket, &QIODevice::readyRead, this, &IrcLineSocket::readAvailable);

    m_openTimer = new QTimer(this);
    m_openTimer->setSingleShot(true);
    const int timeoutMs = qMax(1, m_options.openTimeoutMs);
    // The timer holds the attempt weakly: it must not keep a finished one alive.
    std::weak_ptr<Attempt> weak = attempt;
    connect(m_openTimer, &QTimer::timeout, this, [this, weak, where, timeoutMs] {
        finishAttempt(weak.lock(), Outcome::Failed,
                      QStringLiteral("No se pudo conectar con %1: tiempo de espera agotado (%2 ms)").arg(where).arg(timeoutMs));
    });
    m_openTimer->start(timeoutMs);

    if (m_options.tls) {
        Log::line("🔌", kTag, QStringLiteral("Connecting (SSL) to ") + where + QStringLiteral("..."));
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(m_options.host, m_options.port);
    } else {
        Log::line("🔌", kTag, QStringLiteral("Connecting to ") + where + QStringLiteral("..."));
        socket->connectToHost(m_options.host, m_options.port);
    }
    return attempt;
}

bool IrcLineSocket::endOpen(const std::shared_ptr<Attempt> &attempt)
{
    if (attempt->outcome == Outcome::Cancelled || attempt != m_attempt)
        return false; // superseded or closed meanwhile

    const QString where = endpoint();
    if (m_openTimer) {
        m_openTimer->stop();
        m_openTimer->deleteLater();
        m_openTimer = nullptr;
    }
    m_attempt.reset();
    if (attempt->outcome == Outcome::Connected && (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)) {
        attempt->outcome = Outcome::Failed;
        attempt->error = QStringLiteral("No se pudo conectar con %1: %2").arg(where, peerClosedReason());
    }
    if (attempt->outcome != Outcome::Connected) {
        const bool certificate = m_certificateError;
        m_error = attempt->error;
        Log::line("❌", kTag, QStringLiteral("Connection error to ") + where + QStringLiteral(": ") + m_error);
        releaseSocket(false);
        m_certificateError = certificate;
        return false;
    }

    m_open = true;
    Log::line("✅", kTag, QStringLiteral("Connected to ") + where + QStringLiteral(" (SSL: ")
                             + (m_options.tls ? QStringLiteral("true") : QStringLiteral("false")) + u')');
    // Bytes that came with the handshake are read once the caller holds the result.
    QMetaObject::invokeMethod(this, &IrcLineSocket::readAvailable, Qt::QueuedConnection);
    return true;
}

// The coroutine only waits: all setup and teardown run in plain functions, so
// the frame holds nothing but the attempt.
QCoro::Task<bool> IrcLineSocket::open(Options options)
{
    const std::shared_ptr<Attempt> attempt = beginOpen(std::move(options));
    if (!attempt)
        co_return false;
    const Outcome outcome = co_await OpenAwaiter{this, &attempt};
    if (outcome == Outcome::Cancelled)
        co_return false; // the socket may be gone: touch nothing of it
    co_return endOpen(attempt);
}

bool IrcLineSocket::isOpen() const
{
    return m_open && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool IrcLineSocket::writeLine(QStringView line)
{
    if (!isOpen())
        return false;
    QByteArray bytes = sanitizeOutgoingLine(line).toUtf8();
    bytes.append("\r\n", 2);
    return m_socket->write(bytes) == bytes.size();
}

void IrcLineSocket::close()
{
    releaseSocket(true);
}

void IrcLineSocket::abort()
{
    releaseSocket(false);
}

QString IrcLineSocket::errorText() const
{
    return m_error;
}

bool IrcLineSocket::certificateError() const
{
    return m_certificateError;
}

void IrcLineSocket::readAvailable()
{
    if (!m_open || !m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_framer.append(bytes);
    deliverLines();
}

void IrcLineSocket::deliverLines(Delivery delivery)
{
    if (m_delivering)
        return; // the running loop below picks up what was appended
    // A burst is handled a share per turn of the event loop, so keys, clicks
    // and painting get theirs in between; the rest stays queued in order.
    // The share is counted from the first line of the turn: over TLS one read
    // of the socket announces each decrypted piece on its own before the loop
    // turns. A zero timer started with the first line tells when the turn is over.
    if (delivery == Delivery::Slice) {
        if (!m_turnMarked) {
            m_turn.start();
            markTurn();
        } else if (m_turn.elapsed() >= deliverSliceMs) {
            m_cutShort = true;
            return;
        }
    }
    m_delivering = true;
    QPointer<IrcLineSocket> self(this);
    QTcpSocket *socket = m_socket;
    QByteArray line;
    qsizetype dropped = 0;
    while (m_open && m_socket == socket && m_framer.next(line, dropped)) {
        if (dropped > 0) {
            Log::line("⚠️", kTag, QStringLiteral("Línea de más de %1 bytes de %2: se descartaron %3 bytes")
                                      .arg(maxLineBytes).arg(endpoint()).arg(dropped));
        }
        if (line.isEmpty())
            continue; // a bare CR LF carries nothing
        Q_EMIT lineReceived(decodeIrcLine(line));
        if (!self)
            return;
        if (delivery == Delivery::Slice && m_turn.elapsed() >= deliverSliceMs) {
            m_cutShort = m_framer.buffered() > 0;
            // The next share is due from now, after the timers that fell due
            // during this one; a line's handler may also have run a loop of
            // its own, which took the mark.
            if (m_cutShort)
                markTurn();
            break;
        }
    }
    m_delivering = false;
}

void IrcLineSocket::markTurn()
{
    m_turnMarked = true;
    if (!m_turnEnd) {
        // A timer, not a posted call: Qt runs due timers only once the posted
        // events (paints, the screens' updates) had their go, so each share of
        // a burst is followed by them, and by other timers, before the next.
        m_turnEnd = new QTimer(this);
        m_turnEnd->setSingleShot(true);
        connect(m_turnEnd, &QTimer::timeout, this, [this] {
            m_turnMarked = false;
            if (m_delivering) {
                // Inside a loop run by a line's handler: the lines wait for it to end.
                if (m_cutShort)
                    markTurn();
                return;
            }
            if (std::exchange(m_cutShort, false))
                deliverLines();
        });
    }
    m_turnEnd->start(0);
}

void IrcLineSocket::onRemoteClosed(const QString &reason)
{
    if (!m_open || !m_socket)
        return;
    QPointer<IrcLineSocket> self(this);
    QTcpSocket *socket = m_socket;
    if (socket->bytesAvailable() > 0)
        m_framer.append(socket->readAll());
    deliverLines(Delivery::All);
    if (!self || m_socket != socket || !m_open)
        return;
    // A last line the server did not end is still delivered.
    const QByteArray rest = m_framer.takeRest();
    if (!rest.isEmpty()) {
        Q_EMIT lineReceived(decodeIrcLine(rest));
        if (!self || m_socket != socket || !m_open)
            return;
    }
    Log::line("🔌", kTag, QStringLiteral("Disconnected from ") + endpoint() + QStringLiteral(": ") + reason);
    releaseSocket(false);
    Q_EMIT closed(reason);
}
