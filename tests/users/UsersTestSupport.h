#pragma once

#include "FakeHttpServer.h"

#include <QSslCertificate>
#include <QSslConfiguration>

// The avatar hosts' loopback server, trusted by every request of the process.
inline bool listenTrusted(FakeHttpServer &server)
{
    if (!server.listen(true))
        return false;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(server.caFile()));
    QSslConfiguration::setDefaultConfiguration(ssl);
    return true;
}

// The server's origin without the trailing slash.
inline QString originOf(const FakeHttpServer &server)
{
    QString base = server.url().toString();
    base.chop(1);
    return base;
}

inline int countRequests(const FakeHttpServer &server, const QByteArray &method, const QString &path = {})
{
    int n = 0;
    for (const auto &r : server.requests())
        n += r.method == method && (path.isEmpty() || r.path == path);
    return n;
}
