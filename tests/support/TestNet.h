#pragma once

#include "core/Config.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <QProcessEnvironment>

#include <functional>
#include <memory>
#include <optional>

class FakeIrcServer;
class QSslSocket;
class QTemporaryDir;

// Every web service of `config` on a closed loopback port: views that fetch
// (avatars, nick styles) fall back without leaving the machine.
void closeWebServices(Config &config);
// Every address of `config` that names a web or media service (http, https,
// wss), lists included, on a closed loopback port: a whole client started on
// it reaches nothing off this machine.
void closeEveryWebAddress(Config &config);
// The whole table as the JSON object TERTULIA_CONFIG reads.
QByteArray configJson(const Config &config);
// The built client in `dir`'s own folders as a returning user (the entry
// questions answered), every IRC server the scripted `server` over TLS and
// every web address closed as above. The test adds its driver's variables.
// None when the folder could not be written.
std::optional<QProcessEnvironment> scriptedClientEnvironment(const QTemporaryDir &dir, const FakeIrcServer &server);

// The running local network for integration tests, as written by the
// testnet fixture into $TERTULIA_TESTNET_STATE/testnet.env.
struct TestNet {
    QString host;
    quint16 plainPort = 0;
    quint16 tlsPort = 0;
    quint16 zncPort = 0;          // 0 when the bouncer is not running
    quint16 zncTlsPort = 0;       // the bouncer's TLS listener (the network's CA file)
    QString caFile;               // trust this to verify the TLS port (host "localhost" or 127.0.0.1)
    QString clientCert;           // PEM with certificate and key, for CertFP / SASL EXTERNAL
    QString clientCertSha256;
    QString operName, operPass, servicesOperAccount, servicesOperPass, zncUser, zncPass, zncNick, serverName;
    QString error;                // why load() found no network

    bool valid() const;
    bool hasZnc() const { return zncPort != 0; }
    // A session's addresses on this network: every fail-over host is a dead
    // loopback address, so nothing ever reaches a real server, and the
    // service nicks are the network's own.
    Config sessionConfig() const;
    // valid()==false (with error set) when the variable or the file is missing.
    static TestNet load();
    static TestNet loadFile(const QString &envFile);
    // Six random digits that keep one run's nicks and channels apart from
    // another's on the shared network.
    static QString runSuffix();
    // Registers a services account (nick = account) with a plain client that
    // then leaves; "" on success, else what went wrong.
    QString registerAccount(const QString &account, const QString &password) const;
};

// A case-insensitive pattern for a received line.
QRegularExpression anyCase(const QString &pattern);

// A small blocking IRC client for integration tests: it waits by spinning the
// event loop, answers PING, and records every line it gets.
class RawIrcClient
{
public:
    RawIrcClient();
    ~RawIrcClient();
    RawIrcClient(const RawIrcClient &) = delete;
    RawIrcClient &operator=(const RawIrcClient &) = delete;

    // TLS verifies the server against caFile (empty: the system CAs) for `host`.
    bool connect(const QString &host, quint16 port, bool tls = false, const QString &caFile = QString(),
                 int timeoutMs = 10000);
    bool isConnected() const;
    QString errorString() const { return m_error; }
    QStringList tlsErrors() const { return m_tlsErrors; }

    void send(const QString &line);          // CR LF appended
    void sendRaw(const QByteArray &bytes);
    // First line received (including earlier ones) that matches and was not
    // returned by an earlier waitFor; empty on time-out or disconnect.
    QString waitFor(const QRegularExpression &pattern, int timeoutMs = 10000);
    bool waitForDisconnected(int timeoutMs = 10000);
    QStringList lines() const { return m_lines; }

    // Registration in two halves so several clients can register in parallel:
    // startRegistration() sends CAP LS 302 (when caps or SASL are wanted), NICK
    // and USER; the CAP REQ / AUTHENTICATE PLAIN / CAP END exchange then runs
    // by itself while any client waits. waitRegistered() waits for 001.
    void startRegistration(const QString &nick, const QStringList &caps = {}, const QString &saslAccount = QString(),
                           const QString &saslPassword = QString());
    bool waitRegistered(int timeoutMs = 15000);
    bool registerAs(const QString &nick, const QStringList &caps = {}, int timeoutMs = 15000);

    QString nick() const { return m_nick; }
    QStringList offeredCaps() const { return m_offered; }  // names only
    QStringList ackedCaps() const { return m_acked; }
    QString saslResult() const { return m_saslResult; }    // "903", "904", ... or empty
    QString registrationError() const { return m_regError; }

    void quit(const QString &reason = QStringLiteral("bye"));

private:
    void onReadyRead();
    void handle(const QString &line);
    bool spinUntil(const std::function<bool()> &done, int timeoutMs);

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    QStringList m_lines;
    QList<bool> m_taken;
    QString m_error;
    QStringList m_tlsErrors;
    bool m_disconnected = false;

    enum class Reg { Idle, CapLs, CapReq, Sasl, WaitWelcome, Done, Failed };
    Reg m_reg = Reg::Idle;
    QString m_nick;
    QStringList m_wanted, m_offered, m_acked;
    QString m_saslAccount, m_saslPassword, m_saslResult, m_regError;
};
