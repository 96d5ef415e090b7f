/*
 * Exercises VoiceChannelsService against a scripted room directory served from a fake HTTP server.
 * Listing goes out as GET, while actions such as join, leave and heartbeat are POSTed as JSON and
 * recorded in posted in the order they arrive. Time comes from a virtual clock, so polling,
 * heartbeats and time-outs move only when a test advances it. Replies still cross the event loop,
 * which is why a test that advances the clock then spins or waits in real time before it counts
 * requests.
 */
#include "CallsTestSupport.h"
#include "TestEnv.h"
#include "calls/VoiceChannelsService.h"
#include "core/Clock.h"
#include "core/Http.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kPath = QStringLiteral("/api/voice_channels.php");

QJsonObject roomJson(const QString &id, const QString &name, const QString &owner, const QString &mode = "voz")
{
    return QJsonObject{{"id", id}, {"name", name}, {"owner", owner}, {"mode", mode}, {"created", 5}};
}

// Inherits the directory so that tests can set rooms and answer, and read posted, on the rig
// itself. The base outlives the members, and the service, declared last, is destroyed first.
struct Rig : FakeVoiceDirectory {
    TestEnv env;
    FakeHttpServer server;
    Http http;
    VirtualClock clock;
    std::unique_ptr<VoiceChannelsService> service;

    Rig() { service = std::make_unique<VoiceChannelsService>(serve(server, kPath), http, clock); }
    // Takes the task over, lets the event loop run until it ends and hands back its value, so
    // tests read as plain sequential calls.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        Started<T> s = start(std::move(task));
        s.wait();
        return s.get();
    }
    // A Task<> has no value to return, and overload resolution prefers this plain function to the
    // template for it.
    void run(QCoro::Task<> task) { start(std::move(task)).wait(); }
    int gets() const
    {
        int n = 0;
        // Adds the comparison's 0 or 1. Actions go to the same path as POST, so the method is what
        // tells a listing apart.
        for (const auto &r : server.requests())
            n += r.method == "GET";
        return n;
    }
    QStringList actions() const
    {
        QStringList out;
        for (const QJsonObject &o : posted)
            out << o.value("action").toString();
        return out;
    }
};

VoiceRoom voiceRoom(const QString &id, const QString &mode = "voz")
{
    VoiceRoom r;
    r.id = id;
    r.name = id;
    r.mode = mode;
    return r;
}

} // namespace

class TestVoiceChannelsService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordsReadWithDefaults()
    {
        const QJsonObject full{{"id", "r1"}, {"name", "Charla"}, {"mode", "stream"}, {"owner", "Ana"},
                               {"hasPassword", true}, {"created", 12},
                               {"participants", QJsonArray{QJsonObject{{"nick", "ana"}, {"role", "streamer"},
                                                                       {"hand", true}, {"joinedAt", 99}},
                                                           QJsonObject{{"nick", "luis"}, {"hand", "yes"}, {"joinedAt", 1.5}}}}};
        const VoiceRoom r = VoiceRoom::fromJson(full);
        QVERIFY(r.isStream() && r.hasPassword);
        QCOMPARE(r.participants.size(), 2);
        QCOMPARE(r.participants.at(0).toJson(), (QJsonObject{{"nick", "ana"}, {"role", "streamer"}, {"hand", true}, {"joinedAt", 99}}));
        // luis shows the fallbacks: a missing role becomes voice, "yes" is no boolean and reads
        // false, and 1.5 is no whole number and reads 0.
        QCOMPARE(r.participants.at(1), (VoiceRoomMember{QStringLiteral("luis"), QStringLiteral("voice"), false, 0}));
        const VoiceRoom empty = VoiceRoom::fromJson(QJsonObject{{"hasPassword", "true"}});
        QCOMPARE(empty, VoiceRoom{});
    }

    void listAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("rooms");
        QTest::newRow("200 list") << 200 << QByteArray(R"({"rooms":[{"id":"a"},{"id":"b"}]})") << 2;
        // A list counts only with status 200. The rows that must be ignored expect 1, the room
        // listed beforehand, so a failed reply must not empty the list.
        QTest::newRow("201 ignored") << 201 << QByteArray(R"({"rooms":[{"id":"a"}]})") << 1;
        QTest::newRow("not an object") << 200 << QByteArray(R"([{"id":"a"}])") << 1;
        QTest::newRow("rooms not a list") << 200 << QByteArray(R"({"rooms":{}})") << 1;
    }
    void listAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, rooms);
        Rig rig;
        rig.rooms = QJsonArray{roomJson("old", "Antigua", "x")};
        rig.run(rig.service->listRooms());
        FakeHttpServer::Response r;
        r.status = status;
        r.body = body;
        rig.server.route("GET", kPath, r);
        // Attached after the first listing, so that one is not counted. A rejected reply must keep
        // quiet as well as keep the rooms.
        QSignalSpy told(rig.service.get(), &VoiceChannelsService::changed);
        rig.run(rig.service->listRooms());
        QCOMPARE(rig.service->rooms().size(), rooms);
        QCOMPARE(told.size(), rooms == 2 ? 1 : 0);
    }

    void joinAnswers_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result"); // "-" for none
        // Unlike a listing, a join accepts 201.
        QTest::newRow("201 used") << "voz" << 201 << QByteArray(R"({"ok":true,"myRole":"streamer"})") << "streamer";
        // With no myRole in the reply the role follows the room's mode: viewer for stream, voice
        // for voz.
        QTest::newRow("stream without role") << "stream" << 200 << QByteArray(R"({"ok":true})") << "viewer";
        QTest::newRow("voice without role") << "voz" << 200 << QByteArray(R"({"ok":true})") << "voice";
        QTest::newRow("protected") << "voz" << 200 << QByteArray(R"({"ok":false,"error":"__PASSWORD_REQUIRED__"})")
                                   << "__PASSWORD_REQUIRED__";
        QTest::newRow("refused") << "voz" << 200 << QByteArray(R"({"ok":false,"error":"lleno"})") << "-";
        QTest::newRow("ok as text") << "voz" << 200 << QByteArray(R"({"ok":"true"})") << "-";
        QTest::newRow("server error") << "voz" << 500 << QByteArray(R"({"ok":true})") << "-";
    }
    void joinAnswers()
    {
        QFETCH(QString, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        Rig rig;
        rig.answer = [&](const QJsonObject &) {
            FakeHttpServer::Response r;
            r.status = status;
            r.body = body;
            return r;
        };
        const std::optional<QString> got =
            rig.run(rig.service->joinRoom(QStringLiteral("ana"), QString(), QString(), voiceRoom("r1", mode)));
        QCOMPARE(got.value_or(QStringLiteral("-")), result);
        // A password demand returns a value too, yet it is not a join, so it may neither set the
        // current room nor start the heartbeat.
        const bool joined = result != "-" && result != VoiceChannelsService::passwordRequired;
        QCOMPARE(rig.service->currentRoomId().has_value(), joined);
        QCOMPARE(rig.service->isHeartbeating(), joined);
        if (status == 500)
            QCOMPARE(rig.service->lastError().value_or(QString()), QStringLiteral("HTTP 500"));
    }

    void emptyPasswordAndRoleStayOutOfTheBody()
    {
        Rig rig;
        rig.run(rig.service->joinRoom(QStringLiteral("ana"), QString(), QString(), voiceRoom("r1")));
        rig.run(rig.service->createRoom(QStringLiteral("voz"), QStringLiteral("Sala"), QStringLiteral("ana"), QString()));
        rig.run(rig.service->joinRoom(QStringLiteral("ana"), QStringLiteral("pw"), QStringLiteral("viewer"), voiceRoom("r1")));
        // Empty password and role are left out as keys, not sent as empty strings; QJsonObject
        // equality would fail on an extra key.
        QCOMPARE(rig.posted.at(0), (QJsonObject{{"action", "join"}, {"room", "r1"}, {"nick", "ana"}}));
        QCOMPARE(rig.posted.at(1), (QJsonObject{{"action", "create"}, {"name", "Sala"}, {"mode", "voz"}, {"nick", "ana"}}));
        // That this is the third post also shows that joining r1 again while in it sends no leave
        // first.
        QCOMPARE(rig.posted.at(2), (QJsonObject{{"action", "join"}, {"room", "r1"}, {"nick", "ana"},
                                               {"role", "viewer"}, {"password", "pw"}}));
    }

    void pollingEveryTenSeconds()
    {
        Rig rig;
        rig.service->startPolling();
        // The second call must not start a second poll: two would make two GETs at once and two
        // more each period.
        rig.service->startPolling();
        QVERIFY(spinUntil([&] { return rig.gets() == 1; }));
        rig.clock.advance(VoiceChannelsService::pollMs - 1);
        // Real time passes but the virtual clock stands still, giving a request sent too early the
        // chance to arrive and be counted.
        QTest::qWait(50);
        QCOMPARE(rig.gets(), 1);
        rig.clock.advance(1);
        QVERIFY(spinUntil([&] { return rig.gets() == 2; }));
        rig.service->stopPolling();
        rig.clock.advance(VoiceChannelsService::pollMs * 3);
        QTest::qWait(50);
        QCOMPARE(rig.gets(), 2);
    }

    void heartbeatEveryFifteenSecondsWhileInARoom()
    {
        Rig rig;
        rig.run(rig.service->joinRoom(QStringLiteral("ana"), QString(), QString(), voiceRoom("r1")));
        auto beats = [&] { return int(rig.actions().count(QStringLiteral("heartbeat"))); };
        rig.clock.advance(VoiceChannelsService::heartbeatMs);
        QVERIFY(spinUntil([&] { return beats() == 1; }));
        QCOMPARE(rig.posted.last(), (QJsonObject{{"action", "heartbeat"}, {"room", "r1"}, {"nick", "ana"}}));
        rig.clock.advance(VoiceChannelsService::heartbeatMs);
        QVERIFY(spinUntil([&] { return beats() == 2; }));
        rig.run(rig.service->leaveRoom(QStringLiteral("ana")));
        QCOMPARE(rig.posted.last(), (QJsonObject{{"action", "leave"}, {"room", "r1"}, {"nick", "ana"}}));
        QCOMPARE(rig.service->myRole(), QStringLiteral("voice"));
        // Two more intervals pass with no room joined, and the count must stay at the two beats
        // sent before leaving.
        rig.clock.advance(VoiceChannelsService::heartbeatMs * 2);
        QTest::qWait(50);
        QCOMPARE(beats(), 2);
    }

    void joiningAnotherRoomLeavesTheCurrentOneFirst()
    {
        Rig rig;
        rig.run(rig.service->joinRoom(QStringLiteral("ana"), QString(), QString(), voiceRoom("r1")));
        rig.run(rig.service->joinRoom(QStringLiteral("ana"), QString(), QString(), voiceRoom("r2")));
        // The leave names r1 and goes out before the join for r2, so the directory does not see
        // the user in two rooms.
        QCOMPARE(rig.actions(), (QStringList{"join", "leave", "join"}));
        QCOMPARE(rig.posted.at(1).value("room").toString(), QStringLiteral("r1"));
        QCOMPARE(rig.service->currentRoomId().value_or(QString()), QStringLiteral("r2"));
        rig.clock.advance(VoiceChannelsService::heartbeatMs);
        QVERIFY(spinUntil([&] { return rig.actions().size() == 4; }));
        QCOMPARE(rig.posted.last().value("room").toString(), QStringLiteral("r2"));
    }

    void createRoomReturnsOnlyTheUsersOwnRoom_data()
    {
        QTest::addColumn<QJsonArray>("listed");
        QTest::addColumn<QString>("expected"); // id, "-" for none
        // Name and owner must both match, the owner without regard to case. Here x has the right
        // name but another owner, z the right owner but another name, which leaves mine.
        QTest::newRow("own room, owner in other case")
            << QJsonArray{roomJson("x", "Sala", "luis"), roomJson("mine", "Sala", "ANA"), roomJson("z", "Otra", "ana")} << "mine";
        QTest::newRow("only someone else's room of that name") << QJsonArray{roomJson("x", "Sala", "luis")} << "-";
        QTest::newRow("empty list") << QJsonArray{} << "-";
    }
    void createRoomReturnsOnlyTheUsersOwnRoom()
    {
        QFETCH(QJsonArray, listed);
        QFETCH(QString, expected);
        Rig rig;
        rig.rooms = listed;
        const std::optional<VoiceRoom> room =
            rig.run(rig.service->createRoom(QStringLiteral("voz"), QStringLiteral("Sala"), QStringLiteral("ana"), QString()));
        QCOMPARE(room ? room->id : QStringLiteral("-"), expected);
    }

    void deleteAndRoles()
    {
        Rig rig;
        rig.run(rig.service->joinRoom(QStringLiteral("ana"), QString(), QString(), voiceRoom("r1", "stream")));
        QVERIFY(rig.run(rig.service->deleteRoom(voiceRoom("other"), QStringLiteral("ana"))));
        QCOMPARE(rig.service->currentRoomId().value_or(QString()), QStringLiteral("r1"));
        QVERIFY(rig.service->isHeartbeating());
        QCOMPARE(rig.run(rig.service->setRole(true, QStringLiteral("ana"), QStringLiteral("ANA"), voiceRoom("r1", "stream"))),
                 std::optional<QString>(QStringLiteral("streamer")));
        // The result is the caller's own role, not the target's: ana stays streamer while luis is
        // demoted.
        const auto demoted = rig.run(rig.service->setRole(false, QStringLiteral("ana"), QStringLiteral("luis"), voiceRoom("r1", "stream")));
        QCOMPARE(demoted,
                 std::optional<QString>(QStringLiteral("streamer")));
        // Deleting the room one is in also ends the stay: no current room and no more beats.
        QVERIFY(rig.run(rig.service->deleteRoom(voiceRoom("r1"), QStringLiteral("ana"))));
        QVERIFY(!rig.service->currentRoomId());
        QVERIFY(!rig.service->isHeartbeating());
    }

    void stalledActionEndsInTenSeconds()
    {
        Rig rig;
        FakeHttpServer::Response stall;
        stall.stall = true;
        rig.server.route("POST", kPath, stall);
        Started<std::optional<QString>> join =
            start(rig.service->joinRoom(QStringLiteral("ana"), QString(), QString(), voiceRoom("r1")));
        QVERIFY(rig.server.waitForRequests(1));
        // Nothing answers the POST, so only the clock can end the join; wait(1000) is a real-time
        // limit for the task to notice.
        rig.clock.advance(VoiceChannelsService::requestTimeoutMs);
        QVERIFY(join.wait(1000));
        // A time-out gives no result, and the reason is left in lastError.
        QVERIFY(!join.get());
        QVERIFY(rig.service->lastError().has_value());
    }
};

QTEST_GUILESS_MAIN(TestVoiceChannelsService)
#include "test_voice_channels_service.moc"
