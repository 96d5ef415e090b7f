/*
 * Makes the certificates for the loopback TLS servers by running the openssl command. get() calls
 * generate() once, which creates a CA, a server certificate signed by it and an unrelated CA, then
 * loads the results into Qt objects. A failing step leaves its reason in `error` and ends the
 * work, so callers check valid() before using the set.
 */
#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// Runs openssl with its configuration switched off, so no system
// openssl.cnf can change what gets made.
bool runOpenssl(const QString &dir, const QStringList &args, QString *error)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OPENSSL_CONF"), QStringLiteral("/dev/null"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    // Both output channels are merged so that the error text below holds what openssl printed on
    // stderr.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted(5000)) {
        *error = QStringLiteral("no se pudo ejecutar openssl: %1").arg(p.errorString());
        return false;
    }
    // Three ways to fail: still running after 20 seconds, a crash, or an exit code other than 0.
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 falló: %2")
                     .arg(args.value(0), QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

// Arguments for a CA with a new P-256 key. With no configuration file the subject and extensions
// must all be given here. -nodes leaves the key without a passphrase, so nothing prompts for one.
// A relative `key` lands in the working directory that runOpenssl() sets.
QStringList selfSignedCa(const QString &name, const QString &key, const QString &cert)
{
    return {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("30"),
            QStringLiteral("-subj"), QStringLiteral("/O=Tertulia tests/CN=%1").arg(name),
            QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
            QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"),
            QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert};
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TestCertificates generate(QTemporaryDir &dir)
{
    TestCertificates c;
    if (!dir.isValid()) {
        c.error = QStringLiteral("no se pudo crear la carpeta temporal de certificados");
        return c;
    }
    const QString d = dir.path();
    // The paths are filled in before anything exists, so a set with an error may name files that
    // were not made.
    c.caFile = dir.filePath(QStringLiteral("ca.pem"));
    c.serverCertFile = dir.filePath(QStringLiteral("server.pem"));
    c.serverKeyFile = dir.filePath(QStringLiteral("server.key"));
    c.untrustedCaFile = dir.filePath(QStringLiteral("untrusted-ca.pem"));

    // The subjectAltName covers both the name and the address, so host name checks pass for
    // "localhost" and for 127.0.0.1.
    const QStringList server = {
        QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
        QStringLiteral("-days"), QStringLiteral("30"),
        QStringLiteral("-subj"), QStringLiteral("/O=Tertulia tests/CN=localhost"),
        QStringLiteral("-CA"), c.caFile, QStringLiteral("-CAkey"), dir.filePath(QStringLiteral("ca.key")),
        QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:FALSE"),
        QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,digitalSignature"),
        QStringLiteral("-addext"), QStringLiteral("extendedKeyUsage=serverAuth"),
        QStringLiteral("-keyout"), c.serverKeyFile, QStringLiteral("-out"), c.serverCertFile};

    // The order matters: the server certificate is signed with ca.pem and ca.key, which the first
    // run writes. The || chain stops at the first failure, so its message is not overwritten.
    if (!runOpenssl(d, selfSignedCa(QStringLiteral("Tertulia Test CA"), QStringLiteral("ca.key"), c.caFile), &c.error)
        || !runOpenssl(d, server, &c.error)
        || !runOpenssl(d, selfSignedCa(QStringLiteral("Untrusted Test CA"), QStringLiteral("untrusted-ca.key"),
                                       c.untrustedCaFile),
                       &c.error))
        return c;

    c.caCertificate = QSslCertificate(readAll(c.caFile), QSsl::Pem);
    c.serverCertificate = QSslCertificate(readAll(c.serverCertFile), QSsl::Pem);
    c.serverKey = QSslKey(readAll(c.serverKeyFile), QSsl::Ec, QSsl::Pem);
    // readAll() gives empty bytes for an unreadable file, which turn into null objects and are
    // caught here.
    if (c.caCertificate.isNull() || c.serverCertificate.isNull() || c.serverKey.isNull())
        c.error = QStringLiteral("los certificados generados por openssl no se pudieron leer");
    return c;
}

} // namespace

const TestCertificates &TestCertificates::get()
{
    // Both statics last until the process exits. The folder comes first because generate() writes
    // into it; it is also destroyed last and removes its files then.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tertulia-certs-XXXXXX"));
    static const TestCertificates certs = generate(dir);
    return certs;
}
