#pragma once

#include <QSslSocket>
#include <QTcpServer>

// QTcpServer that hands out QSslSocket, encrypted with the test CA's server
// certificate when TLS is on (Qt 6.4 has no QSslServer).
class TlsTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit TlsTcpServer(bool tls, QObject *parent = nullptr);
    // False when TLS was asked for but the test certificates are missing.
    bool ready() const { return m_ready; }

Q_SIGNALS:
    void accepted(QSslSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool m_tls;
    bool m_ready = true;
};
