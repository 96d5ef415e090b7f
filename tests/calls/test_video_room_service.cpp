/*
 * Drives VideoRoomService through its whole cycle: asking for a token over HTTP, joining a media
 * room with it, keeping the participants map, and leaving. The HTTP server, the clock and the
 * media clients are fakes held by one Rig, so a test scripts a reply, starts a coroutine, then
 * advances the clock or releases a client and checks what was sent and published. Tests share
 * nothing but constants, as each builds its own Rig where it needs a service. Scripts and routes
 * must be in place before the call they are to affect.
 */
#include "CallsTestSupport.h"
#include "FakeMediaRoomClient.h"
#include "TestEnv.h"
#include "calls/VideoRoomService.h"
#include "core/Clock.h"
#include "core/Http.h"

#include <QPointer>
#include <QSignalSpy>
#include <QCryptographicHash>
#include <QtTest>

namespace {

const QString kToken = QStringLiteral("/token");

// Declaration order matters here: members are destroyed from the last up, so the service goes
// before the clients, clock, Http and server it was built on.
struct Rig {
    TestEnv env;
    FakeHttpServer server;
    Http http;
    VirtualClock clock;
    FakeMediaClients clients;
    std::unique_ptr<VideoRoomService> service;

    Rig() { service = fakeRoomService(server, http, clock, clients); }
    // Runs one connect to its end. False covers both a refusal and a task that did not finish,
    // since get() is read only after wait() succeeds.
    bool join(const QString &room, const QString &identity = QStringLiteral("yo"))
    {
        Started<bool> s = start(service->connectOnce(room, identity));
        return s.wait() && s.get();
    }
    QSet<QString> roomsInMap() const
    {
        QSet<QString> rooms;
        for (const VideoParticipant &p : service->participants())
            rooms << p.room;
        return rooms;
    }
};

MediaParticipant person(const QString &identity)
{
    MediaParticipant p;
    p.identity = identity;
    return p;
}

} // namespace

class TestVideoRoomService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tokenReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("token");   // "-" for none
        QTest::addColumn<bool>("defaultMute");
        QTest::newRow("token and mute") << 200 << QByteArray(R"({"token":"abc","defaultMute":true})") << "abc" << true;
        // The flag counts only as a JSON boolean; the string "true" reads as false.
        QTest::newRow("mute as text") << 200 << QByteArray(R"({"token":"abc","defaultMute":"true"})") << "abc" << false;
        QTest::newRow("mute absent") << 200 << QByteArray(R"({"token":"abc"})") << "abc" << false;
        // Mute is taken from the reply even where the token is missing, so the two must be read
        // independently.
        QTest::newRow("no token still sets mute") << 200 << QByteArray(R"({"defaultMute":true})") << "-" << true;
        // A 403 yields a marker string in place of a token, so callers must compare with
        // passwordRequired before using the value.
        QTest::newRow("protected room") << 403 << QByteArray("{}") << "__PASSWORD_REQUIRED__" << false;
        QTest::newRow("server error") << 500 << QByteArray(R"({"token":"abc"})") << "-" << false;
        QTest::newRow("malformed") << 200 << QByteArray("{\"token\":") << "-" << false;
    }
    void tokenReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        QFETCH(bool, defaultMute);
        Rig rig;
        FakeHttpServer::Response r;
        r.status = status;
        r.body = body;
        rig.server.route("POST", kToken, r);
        Started<std::optional<QString>> got = start(rig.service->fetchToken(QStringLiteral("sala"), QStringLiteral("ana"), true));
        QVERIFY(got.wait());
        QCOMPARE(got.get().value_or(QStringLiteral("-")), token);
        QCOMPARE(rig.service->defaultMute(), defaultMute);
        // Read now, because the connectOnce below adds requests of its own to this list.
        const FakeHttpServer::Request sent = rig.server.requests().constLast();
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(bodyOf(sent), (QJsonObject{{"room", "sala"}, {"identity", "ana"}, {"isOwner", true}}));
        // connect turns every refusal into false, and a token into a join.
        Started<bool> joined = start(rig.service->connectOnce(QStringLiteral("sala"), QStringLiteral("ana")));
        QVERIFY(joined.wait());
        // Of the seven rows, the three that give "abc" must join; the marker row and the three
        // without a token must not.
        QCOMPARE(joined.get(), token != QStringLiteral("-") && token != VideoRoomService::passwordRequired);
    }

    void stalledTokenGivesFalseInTimeAndNextCallAsksAfresh()
    {
        Rig rig;
        FakeHttpServer::Response stall;
        stall.stall = true;
        rig.server.route("POST", kToken, stall);
        Started<bool> first = start(rig.service->connectOnce(QStringLiteral("sala"), QStringLiteral("ana")));
        QVERIFY(rig.server.waitForRequests(1));
        // One millisecond short of the limit. The real 20 ms wait runs the event loop, so a
        // time-out that came early would show up in done().
        rig.clock.advance(VideoRoomService::tokenTimeoutMs - 1);
        QTest::qWait(20);
        QVERIFY(!first.done());
        rig.clock.advance(1);
        QVERIFY(first.wait(1000));
        QCOMPARE(first.get(), false);

        // Replaces the stalled route. The second request in the count shows that the timed-out
        // attempt was not kept and handed to the next caller.
        rig.server.route("POST", kToken, json({{"token", "tok"}}));
        QVERIFY(rig.join(QStringLiteral("sala")));
        QCOMPARE(rig.server.requests().size(), 2);
    }

    void concurrentCallersOfOneRoomShareOneAttempt()
    {
        Rig rig;
        // Holding the media connect keeps the first attempt open, so the second caller arrives
        // while it is still pending.
        rig.clients.script = [](FakeMediaRoomClient &c) { c.holdConnect = true; };
        Started<bool> a = start(rig.service->connectOnce(QStringLiteral("sala"), QStringLiteral("ana")));
        Started<bool> b = start(rig.service->connectOnce(QStringLiteral("sala"), QStringLiteral("ana")));
        QVERIFY(spinUntil([&] { return rig.clients.last() != nullptr; }, 5000));
        rig.clients.last()->release();
        QVERIFY(a.wait() && b.wait());
        QVERIFY(a.get() && b.get());
        QCOMPARE(rig.server.requests().size(), 1);
        QCOMPARE(rig.clients.made.size(), 1);
    }

    void askingForAnotherRoomMovesThere()
    {
        Rig rig;
        QVERIFY(rig.join(QStringLiteral("A")));
        // The service may delete the old room's client: a raw pointer would dangle.
        QPointer<FakeMediaRoomClient> inA = rig.clients.last();
        inA->join(person(QStringLiteral("luis")));
        QVERIFY(rig.join(QStringLiteral("B")));
        QCOMPARE(rig.service->roomName(), QStringLiteral("B"));
        QVERIFY(rig.service->isConnected());
        QCOMPARE(rig.clients.made.size(), 2);
        QCOMPARE(rig.clients.connects.constLast().room, QStringLiteral("B"));
        QVERIFY(inA.isNull() || inA->state() == MediaRoomClient::State::disconnected);
        QCOMPARE(rig.roomsInMap(), QSet<QString>{QStringLiteral("B")});
        // Asking again for the room already joined changes nothing.
        QVERIFY(rig.join(QStringLiteral("B")));
        // One token request for A and one for B; the third join was answered without asking for a
        // token.
        QCOMPARE(rig.server.requests().size(), 2);
    }

    void aPendingAttemptIsNotSharedWithAnotherRoom()
    {
        Rig rig;
        // The script looks at made when it runs, so a client is held only while that list is still
        // empty, and rig is captured by reference for this.
        rig.clients.script = [&rig](FakeMediaRoomClient &c) { c.holdConnect = rig.clients.made.isEmpty(); };
        Started<bool> a = start(rig.service->connectOnce(QStringLiteral("A"), QStringLiteral("ana")));
        QVERIFY(spinUntil([&] { return rig.clients.last() != nullptr; }, 5000));
        rig.clients.script = {};
        Started<bool> b = start(rig.service->connectOnce(QStringLiteral("B"), QStringLiteral("ana")));
        // first() and not last(), since B's attempt may have made its own client by now.
        rig.clients.made.first()->release();
        QVERIFY(a.wait() && b.wait());
        QVERIFY(b.get());
        QCOMPARE(rig.service->roomName(), QStringLiteral("B"));
    }

    void leavingOrAnEndedRoomClearsItsPeople_data()
    {
        QTest::addColumn<bool>("roomEnds");
        QTest::newRow("leave") << false;
        QTest::newRow("room ended") << true;
    }
    void leavingOrAnEndedRoomClearsItsPeople()
    {
        QFETCH(bool, roomEnds);
        Rig rig;
        // Someone in a room the user never joins: the entry that must survive when sala is
        // cleared.
        rig.service->addParticipant(QStringLiteral("otra"), QStringLiteral("elsewhere"));
        QVERIFY(rig.join(QStringLiteral("sala")));
        rig.clients.last()->join(person(QStringLiteral("luis")));
        rig.clients.last()->join(person(QStringLiteral("marta")));
        // otra, luis, marta and the user's own entry, yo, which joining added.
        QCOMPARE(rig.service->participants().size(), 4);
        // Attached after the joins, so it records only what leaving or ending publishes.
        QSignalSpy published(rig.service.get(), &VideoRoomService::participantsChanged);
        if (roomEnds) {
            rig.clients.last()->endRoom();
        } else {
            Started<bool> left = start(rig.service->disconnect());
            QVERIFY(left.wait());
        }
        QCOMPARE(rig.roomsInMap(), QSet<QString>{QStringLiteral("elsewhere")});
        QVERIFY(!published.isEmpty());
        QCOMPARE(published.last().at(0).value<VideoParticipants>().size(), 1);
    }

    void participantsMapRules()
    {
        Rig rig;
        QSignalSpy published(rig.service.get(), &VideoRoomService::participantsChanged);
        rig.service->addParticipant(QStringLiteral("luis"), QStringLiteral("a"));
        // The identity is the key, so a second add moves luis from a to b instead of making a
        // second entry.
        rig.service->addParticipant(QStringLiteral("luis"), QStringLiteral("b"));
        QCOMPARE(rig.service->participants().size(), 1);
        QCOMPARE(rig.service->participants().value(QStringLiteral("luis")).room, QStringLiteral("b"));
        rig.service->removeParticipant(QStringLiteral("nadie"));
        // One signal for each of the two adds; removing an unknown identity publishes nothing.
        QCOMPARE(published.size(), 2);
    }

    void chosenDevicesReachEveryConnect()
    {
        Rig rig;
        DeviceChoice choice{QStringLiteral("mic-2"), QStringLiteral("cam-1"), QStringLiteral("gone")};
        rig.service->setDeviceChoice(choice);
        // The filter is a coroutine and takes its choice by value, so it edits its own copy.
        // Clearing an id leaves nullopt in place of a device that is gone.
        rig.service->setDeviceFilter([](DeviceChoice kept) -> QCoro::Task<DeviceChoice> {
            if (kept.audioOutputId == QStringLiteral("gone"))
                kept.audioOutputId.reset();
            co_return kept;
        });
        QVERIFY(rig.join(QStringLiteral("A")));
        QVERIFY(rig.join(QStringLiteral("B")));
        QCOMPARE(rig.clients.connects.size(), 2);
        for (const FakeMediaRoomClient::Connect &c : rig.clients.connects)
            QCOMPARE(c.devices,
                     (DeviceChoice{QStringLiteral("mic-2"), QStringLiteral("cam-1"), std::nullopt}));
    }

    // Every room is sealed; only a private room's key comes from elsewhere.
    void everyRoomIsSealedUnderItsKey()
    {
        Rig rig;
        const QByteArray invited = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QString privateRoom = QStringLiteral("parlavox-private-5-0011");
        rig.service->setRoomKey(privateRoom, invited);
        for (const QString &room : {QStringLiteral("channel_amigos_1"), QStringLiteral("channel_amigos_2"), privateRoom,
                                    QStringLiteral("parlavox-private-6-ffee")})
            QVERIFY(rig.join(room));
        const QList<FakeMediaRoomClient::Connect> &c = rig.clients.connects;
        QCOMPARE(c.size(), 4);
        for (const FakeMediaRoomClient::Connect &one : c)
            QVERIFY(one.options.framesSealed);
        // The shared key: the prefix before the room's name, the same in every client.
        QCOMPARE(c.at(0).options.frameKey, QCryptographicHash::hash("ParlavoxE2EEKeychannel_amigos_1", QCryptographicHash::Sha256).left(16));
        QVERIFY(c.at(1).options.frameKey != c.at(0).options.frameKey);
        QCOMPARE(c.at(2).options.frameKey, invited);
        QVERIFY(c.at(3).options.frameKey.isEmpty()); // no invitation: nothing can be opened or sent
        QCOMPARE(VideoRoomService::sharedFrameKey(QStringLiteral("otroprefijo1234"), QStringLiteral("channel_amigos_1")),
                 QCryptographicHash::hash("otroprefijo1234channel_amigos_1", QCryptographicHash::Sha256).left(16));
    }

    void refusedMediaConnectLeavesNoRoom()
    {
        Rig rig;
        // The refusal comes from the media client, a later stage than the token failures in
        // tokenReplies.
        rig.clients.script = [](FakeMediaRoomClient &c) { c.acceptConnect = false; };
        QVERIFY(!rig.join(QStringLiteral("sala")));
        QVERIFY(!rig.service->isConnected());
        QVERIFY(rig.service->room() == nullptr);
        QVERIFY(rig.service->participants().isEmpty());
        QCOMPARE(rig.env.countLog(QStringLiteral("Connection error")), 1);
    }

    void guestLink()
    {
        // The guest flag sits in the query before the #, while the room belongs to the fragment,
        // which browsers do not send to the server.
        QCOMPARE(guestVideoRoomLink(QStringLiteral("https://chat.example"), QStringLiteral("parlavox-private-1-ab")),
                 QStringLiteral("https://chat.example/?guest=1#/video?room=parlavox-private-1-ab"));
    }
};

QTEST_GUILESS_MAIN(TestVideoRoomService)
#include "test_video_room_service.moc"
