#pragma once

// A Janus of its own for the call tests and benchmarks: started by
// tests/testnet/janus/start-janus.sh in a temporary folder (inside the test's
// network namespace when there is one: ICE then gathers on its interface),
// stopped by its PID when the object goes.
#include "TestCertificates.h"
#include "core/Http.h"
#include "CallsTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

struct Janus {
    QTemporaryDir dir;
    int wssPort = 0, adminPort = 0;
    QString secret, error;

    bool launch()
    {
        const TestCertificates &certs = TestCertificates::get();
        if (!certs.valid()) {
            error = certs.error;
            return false;
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESTNET_CERT"), certs.serverCertFile);
        env.insert(QStringLiteral("TESTNET_KEY"), certs.serverKeyFile);
        if (!qEnvironmentVariableIsEmpty("TERTULIA_NETNS_IFACE"))
            env.insert(QStringLiteral("JANUS_ICE_ENFORCE"), qEnvironmentVariable("TERTULIA_NETNS_IFACE"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("bash"), {QStringLiteral(TERTULIA_SOURCE_DIR "/tests/testnet/janus/start-janus.sh"), dir.path()});
        p.waitForFinished(30000);
        if (p.exitCode() != 0) {
            error = QString::fromUtf8(p.readAllStandardError());
            return false;
        }
        QSettings envFile(dir.filePath(QStringLiteral("janus.env")), QSettings::IniFormat);
        wssPort = envFile.value(QStringLiteral("JANUS_WSS_PORT")).toInt();
        adminPort = envFile.value(QStringLiteral("JANUS_ADMIN_PORT")).toInt();
        secret = envFile.value(QStringLiteral("JANUS_ADMIN_SECRET")).toString();
        return wssPort > 0;
    }
    ~Janus()
    {
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(TERTULIA_SOURCE_DIR "/tests/testnet/janus/stop-janus.sh"), dir.path()});
    }
    QString url() const { return QStringLiteral("wss://127.0.0.1:%1").arg(wssPort); }
    // Stores a token the server accepts from now on (admin API on loopback).
    bool addToken(Http &http, const QString &token)
    {
        const QJsonObject body{{"janus", "add_token"}, {"token", token}, {"plugins", QJsonArray{"janus.plugin.videoroom"}},
                               {"transaction", "t-" + token}, {"admin_secret", secret}};
        Started<HttpResponse> r = start(http.post(QUrl(QStringLiteral("http://127.0.0.1:%1/admin").arg(adminPort)),
                                                  QJsonDocument(body).toJson(), "application/json"));
        return r.wait(10000) && QJsonDocument::fromJson(r.get().body).object().value("janus") == "success";
    }
};

