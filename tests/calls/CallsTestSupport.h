/*
 * Lets a call test run coroutines to their end and answers the HTTP traffic they cause. start()
 * launches a task whose result lands in a shared optional, and the test spins on it through
 * Started. The two fakes listen first, then have the test CA trusted, then add their routes; only
 * after that is the server's address put to use.
 */
#pragma once

#include "FakeHttpServer.h"
#include "FakeMediaRoomClient.h"
#include "calls/VideoRoomService.h"
#include "SpinWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslCertificate>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The HTTPS fakes are signed by the test CA; the application's client trusts it here.
inline void trustTestCa(const FakeHttpServer &server)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Added to a copy of the current default, so authorities trusted before stay trusted; setting
    // it back affects the whole process.
    conf.addCaCertificates(QSslCertificate::fromPath(server.caFile()));
    QSslConfiguration::setDefaultConfiguration(conf);
}

// Starts a task and keeps its value for the test to wait on.
template <typename T>
struct Started {
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    bool done() const { return value->has_value(); }
    // Dereferences the optional unchecked, so call it only once done() or wait() has returned
    // true.
    const T &get() const { return **value; }
    bool wait(int ms = 5000) const
    {
        auto v = value;
        return spinUntil([v] { return v->has_value(); }, ms);
    }
};

template <typename T>
Started<T> start(QCoro::Task<T> task)
{
    Started<T> s;
    // The lambda captures nothing: task and slot are parameters, which live in the coroutine
    // frame, whereas captures would die with this temporary at the end of the statement.
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> v) -> QCoro::Task<> {
        *v = co_await std::move(t);
    }(std::move(task), s.value);
    return s;
}

// A task without a value stores true when it finishes, so both kinds are waited on alike; one that
// throws leaves the slot empty.
inline Started<bool> start(QCoro::Task<> task)
{
    Started<bool> s;
    [](QCoro::Task<> t, std::shared_ptr<std::optional<bool>> v) -> QCoro::Task<> {
        co_await std::move(t);
        *v = true;
    }(std::move(task), s.value);
    return s;
}

inline QJsonObject bodyOf(const FakeHttpServer::Request &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

inline FakeHttpServer::Response json(const QJsonObject &o, int status = 200)
{
    FakeHttpServer::Response r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

// A room service whose token route on `server` answers `token`, with scripted media clients.
inline std::unique_ptr<VideoRoomService> fakeRoomService(FakeHttpServer &server, Http &http, Clock &clock,
                                                         FakeMediaClients &clients,
                                                         const QJsonObject &token = {{"token", "tok"}})
{
    server.listen(true);
    trustTestCa(server);
    server.route("POST", QStringLiteral("/token"), json(token));
    return std::make_unique<VideoRoomService>(
        VideoRoomService::Settings{QStringLiteral("wss://127.0.0.1:1/janus"), server.url(QStringLiteral("/token")).toString()},
        http, clock, clients.factory());
}

// The voice directory on a fake server: lists `rooms`, records every action and answers it.
struct FakeVoiceDirectory {
    QJsonArray rooms;
    QList<QJsonObject> posted;
    std::function<FakeHttpServer::Response(const QJsonObject &)> answer = [](const QJsonObject &) {
        return json({{"ok", true}});
    };

    // The endpoint's address.
    QString serve(FakeHttpServer &server, const QString &path = QStringLiteral("/api/voice_channels.php"))
    {
        server.listen(true);
        trustTestCa(server);
        // Both handlers hold this, so the directory must stay at its address while the server can
        // still call them. The rooms are read when a GET runs, so a test may change them between
        // requests.
        server.route("GET", path, [this](const FakeHttpServer::Request &) { return json({{"rooms", rooms}}); });
        server.route("POST", path, [this](const FakeHttpServer::Request &r) {
            posted << bodyOf(r);
            return answer(bodyOf(r));
        });
        return server.url(path).toString();
    }
};
