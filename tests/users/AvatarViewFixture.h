/*
 * Gives avatar tests a complete chain from view to server without leaving the machine. A view asks
 * the registry, which works through the service and the loader, and their requests end at route
 * handlers that answer from the fixture's own fields. A test therefore sets up a case by filling
 * those fields and moves time by advancing the clock. Views depend on the fixture and must go
 * before it.
 */
#pragma once

// Avatar views over loopback avatar hosts, a virtual clock and its tickers.

#include "users/AvatarService.h"
#include "users/NickAvatar.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "core/SharedTicker.h"
#include "emoji/ImageCache.h"
#include "emoji/NetworkImageLoader.h"
#include "FakeHttpServer.h"
#include "TestEnv.h"
#include "UsersTestSupport.h"

#include <memory>

// The avatar hosts on one TLS server of loopback; pictures by avatar key.
struct ViewFixture {
    TestEnv env;
    // Declared before the tickers, versions and service that refer to it, so it is destroyed after
    // them.
    VirtualClock clock;
    FakeHttpServer server;
    Http http;
    ImageCache cache;
    std::unique_ptr<NetworkImageLoader> loader;
    std::unique_ptr<AvatarService> service;
    SharedTicker gifTicker{clock, 100};
    SharedTicker animationTicker{clock, 66};
    AvatarVersions versions{clock};
    // Three cases: a missing key gives no x-avatar-exists header and a 404, a key with an empty
    // body is announced by HEAD but still gives 404 on GET, and a key with bytes is served.
    QHash<QString, QByteArray> pictures;   // avatar key -> body of the proxy GET
    // A key without an entry is answered with no delay.
    QHash<QString, int> headDelays;        // avatar key -> ms
    QByteArray generated;                  // the generator's answer; empty: 500
    // This and the next two fields are read through callbacks at each call, so a test can change
    // them while a view is alive.
    bool reduceMotion = false;
    bool animated = true;
    std::optional<QString> metadataAvatar;
    // Declared last and so destroyed first, while the objects it was handed by pointer still
    // exist.
    std::unique_ptr<NickAvatarRegistry> registry;

    ViewFixture()
    {
        listenTrusted(server);
        const QString base = originOf(server);
        NetworkImageLoader::Options o;
        o.allowedBases = {base};
        o.caFile = server.caFile();
        loader = std::make_unique<NetworkImageLoader>(o, cache);
        service = std::make_unique<AvatarService>(http, clock, AvatarAddresses{base, base, base, base});
        // The handlers hold this, so the fixture must stay where it was built.
        server.route("HEAD", QStringLiteral("/api/avatar_image_proxy.php"), [this](const FakeHttpServer::Request &r) {
            const QString key = r.query.queryItemValue(QStringLiteral("hash"));
            FakeHttpServer::Response out;
            out.delayMs = headDelays.value(key);
            if (pictures.contains(key))
                out.headers = {{"x-avatar-exists", "true"}};
            return out;
        });
        server.route("GET", QStringLiteral("/api/avatar_image_proxy.php"), [this](const FakeHttpServer::Request &r) {
            const QString key = r.query.queryItemValue(QStringLiteral("hash"));
            if (!pictures.contains(key) || pictures.value(key).isEmpty())
                return FakeHttpServer::Response{.status = 404};
            const QByteArray body = pictures.value(key);
            // The prefix covers both GIF87a and GIF89a; other bodies are served as PNG.
            return FakeHttpServer::Response{.body = body,
                                            .contentType = body.startsWith("GIF8") ? "image/gif" : "image/png"};
        });
        server.route("GET", QStringLiteral("/generate-default-avatar.php"), [this](const FakeHttpServer::Request &) {
            if (generated.isEmpty())
                return FakeHttpServer::Response{.status = 500};
            return FakeHttpServer::Response{.body = generated, .contentType = "image/png"};
        });
        NickAvatarServices s;
        s.service = service.get();
        s.loader = loader.get();
        s.versions = &versions;
        s.gifTicker = &gifTicker;
        s.animationTicker = &animationTicker;
        s.clock = &clock;
        s.reduceMotion = [this] { return reduceMotion; };
        s.animatedAvatars = [this] { return animated; };
        s.customAvatarField = [this](const QString &) { return metadataAvatar; };
        registry = std::make_unique<NickAvatarRegistry>(s);
    }
    int count(const QByteArray &method, const QString &path = {}) { return countRequests(server, method, path); }
    // Options are set before the nick, so whatever setNick() starts already sees them.
    std::unique_ptr<NickAvatar> view(const QString &nick, NickAvatarOptions options = {})
    {
        auto v = std::make_unique<NickAvatar>(*registry);
        v->setOptions(options);
        v->setNick(nick);
        return v;
    }
};
