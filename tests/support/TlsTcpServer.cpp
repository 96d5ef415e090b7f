/*
 * Wraps each incoming descriptor in a QSslSocket owned by the server and hands it out through
 * accepted(). With TLS on, the handshake has only been started by then, so receivers may get the
 * socket before it is encrypted.
 */
#include "TlsTcpServer.h"

#include "TestCertificates.h"

TlsTcpServer::TlsTcpServer(bool tls, QObject *parent)
    : QTcpServer(parent)
    , m_tls(tls)
{
    if (m_tls)
        m_ready = TestCertificates::get().valid();
}

void TlsTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return;
    }
    if (m_tls) {
        const TestCertificates &certs = TestCertificates::get();
        socket->setLocalCertificate(certs.serverCertificate);
        socket->setPrivateKey(certs.serverKey);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->startServerEncryption();
    }
    Q_EMIT accepted(socket);
}
