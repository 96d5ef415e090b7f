#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A throwaway certificate authority for the loopback test servers, made with
// the openssl command on first use and kept in a temporary folder for the
// rest of the process. No key material is ever stored in the tree.
struct TestCertificates {
    QString caFile;           // PEM of the test CA
    QString serverCertFile;   // server certificate signed by the CA: localhost, 127.0.0.1
    QString serverKeyFile;
    QString untrustedCaFile;  // an unrelated CA that did not sign the server certificate
    QSslCertificate caCertificate;
    QSslCertificate serverCertificate;
    QSslKey serverKey;
    QString error;            // why generation failed (empty when valid)

    bool valid() const { return error.isEmpty() && !serverKey.isNull() && !serverCertificate.isNull(); }

    // Generated once per process; later calls return the same set.
    static const TestCertificates &get();
};
