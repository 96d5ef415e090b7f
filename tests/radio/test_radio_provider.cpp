/*
 * Runs the radio provider, the status API and the now-playing notifiers against a fake HTTP
 * server, with preferences in a temporary folder and a clock that moves only when a test advances
 * it. The fixture seeds the preferences, builds the provider and waits for its stations; a test
 * then sets routes, triggers a refresh or advances the clock, and reads the published state.
 * Requests still travel over real sockets, so results of timed polls are awaited and not read at
 * once.
 */
#include "FakeHttpServer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Http.h"
#include "core/Preferences.h"
#include "radio/RadioProvider.h"
#include "radio/RadioStatus.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The two addresses of the station list, in the order in which they are tried.
const QString kListA = QStringLiteral("/a/static/plugins/stations.json");
const QString kListB = QStringLiteral("/b/static/plugins/stations.json");

// The provider is declared last and so destroyed first, before the preferences, configuration,
// clock and HTTP client it was built with.
struct Fixture {
    QTemporaryDir dir;
    FakeHttpServer server;
    Http http;
    VirtualClock clock;
    Config config;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<RadioProvider> radio;

    explicit Fixture(std::function<void(QSettings &)> seed = {})
    {
        // The server has to listen before its addresses are put into the configuration below.
        server.listen();
        config.radioStreamingHost = server.url(QStringLiteral("/stream")).toString();
        config.radioNereidaHost = server.url(QStringLiteral("/nereida")).toString();
        config.radioStationListUrls = {server.url(kListA).toString(), server.url(kListB).toString()};
        config.radioStatusUrl = server.url(QStringLiteral("/api/ondina_radio_status.php")).toString();
        // Old station names that may still be found in stored preferences; the preference tests
        // show them turning into the main station.
        config.radioRetiredKeys = {QStringLiteral("Viejo_Uno"), QStringLiteral("Viejo_Dos"), QStringLiteral("Viejo_Tres")};
        const QString file = dir.filePath(QStringLiteral("prefs.ini"));
        if (seed) {
            // The inner block matters: QSettings writes its file at the latest when it is
            // destroyed, which must happen before Preferences opens the same file.
            QSettings s(file, QSettings::IniFormat);
            seed(s);
        }
        prefs = std::make_unique<Preferences>(file);
        radio = std::make_unique<RadioProvider>(config, *prefs, http, clock);
        // The load may already be over when the spy is attached, and then no signal would come. So
        // the station list is checked first, and the wait of up to 3 s is used only while it is
        // empty.
        QSignalSpy done(radio.get(), &RadioProvider::loadFinished);
        if (radio->state().stations.isEmpty())
            done.wait(3000);
    }
    // Points into the provider's own list, so callers that go on to change the state copy the
    // station first. Null means an unknown name; the tests dereference without a check because
    // they ask for the two built-in stations.
    const RadioStation *find(const QString &name) const
    {
        for (const RadioStation &s : radio->state().stations)
            if (s.name == name)
                return &s;
        return nullptr;
    }
};

// Passing Undefined leaves the key out, and another value goes in with whatever type it has. That
// lets a row send a missing name or an is_live that is text.
QByteArray nowPlayingBody(const QJsonObject &song, const QJsonValue &isLive, const QJsonValue &streamer)
{
    QJsonObject live;
    if (!isLive.isUndefined())
        live.insert(QStringLiteral("is_live"), isLive);
    if (!streamer.isUndefined())
        live.insert(QStringLiteral("streamer_name"), streamer);
    // The song is nested under "now_playing", while "live" stands beside it at the top level.
    return QJsonDocument(QJsonObject{{QStringLiteral("now_playing"), QJsonObject{{QStringLiteral("song"), song}}},
                                     {QStringLiteral("live"), live}})
        .toJson();
}

} // namespace

// A test that needs the provider builds its own Fixture, so stars, stations and time never carry
// over from one to the next.
class TestRadioProvider : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stationJsonReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("bitrate");
        // A missing id is filled from the name, and a missing bitrate stays empty.
        QTest::newRow("defaults, id from name") << QByteArray(R"({"name":"X"})") << true << "X" << QString();
        // Numbers are accepted for these two fields and turned into text: 7 becomes "7".
        QTest::newRow("numeric id and bitrate") << QByteArray(R"({"id":7,"bitrate":128})") << true << "7" << "128";
        // A value of the wrong type rejects the whole station; it is not replaced by a default.
        QTest::newRow("name not text") << QByteArray(R"({"name":5})") << false << QString() << QString();
        QTest::newRow("song not text") << QByteArray(R"({"current_song":[1]})") << false << QString() << QString();
    }
    void stationJsonReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        const auto s = RadioStation::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(s.has_value(), ok);
        if (!ok)
            return;
        QCOMPARE(s->id, QTest::currentDataTag() == QByteArray("defaults, id from name") ? QStringLiteral("X")
                                                                                       : QStringLiteral("7"));
        QFETCH(QString, bitrate);
        QCOMPARE(s->bitrate.value_or(QString()), bitrate);
    }

    void stationList_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<bool>("firstStalls");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("song");   // of the main station afterwards, "" for none
        // The first entry names a station the provider has, the second one it does not have and
        // must not add.
        const QByteArray update = R"([{"name":"Ondina_Radio","current_song":"Nueva","genre":"POP"},{"name":"Nadie"}])";
        // White space before the bracket is still valid JSON, and an empty list must leave the
        // stations as they are.
        QTest::newRow("empty array after spaces") << 200 << false << QByteArray("   \n []") << QString();
        // The object names the main station and has a song, but only an array counts as a list, so
        // nothing changes.
        QTest::newRow("a JSON object") << 200 << false << QByteArray(R"({"name":"Ondina_Radio","current_song":"X"})")
                                       << QString();
        // One bad entry spoils the whole list: the numeric genre of "B" keeps even the correct
        // first entry from being applied.
        QTest::newRow("one mistyped entry")
            << 200 << false << QByteArray(R"([{"name":"Ondina_Radio","current_song":"X"},{"name":"B","genre":3}])")
            << QString();
        QTest::newRow("main station updates the active one") << 200 << false << update << QStringLiteral("Nueva");
        QTest::newRow("second candidate after a 500") << 500 << false << update << QStringLiteral("Nueva");
        QTest::newRow("second candidate after a time-out") << 200 << true << update << QStringLiteral("Nueva");
    }
    void stationList()
    {
        QFETCH(int, firstStatus);
        QFETCH(bool, firstStalls);
        QFETCH(QByteArray, body);
        QFETCH(QString, song);
        Fixture f;
        // Both addresses serve the same body, so a body that is refused from the first is no
        // better from the second. Only the status and the stall differ.
        f.server.route("GET", kListA, FakeHttpServer::Response{.status = firstStatus, .body = body, .stall = firstStalls});
        f.server.route("GET", kListB, FakeHttpServer::Response{.body = body});
        const int before = f.radio->state().stations.size();
        QCoro::waitFor(f.radio->refreshCurrentSongs());
        // A refresh updates known stations and neither adds nor removes any: "Nadie" leaves the
        // count unchanged.
        QCOMPARE(f.radio->state().stations.size(), before);
        QCOMPARE(f.find(kMainStationName)->currentSong.value_or(QString()), song);
        // The active station is checked apart from its list entry, since both have to show the new
        // song.
        QCOMPARE(f.radio->state().activeStation->currentSong.value_or(QString()), song);
        if (!song.isEmpty())
            QCOMPARE(f.find(kMainStationName)->genre.value_or(QString()), QStringLiteral("POP"));
    }

    void lateListAnswerKeepsTheUsersChoice()
    {
        Fixture f;
        f.server.route("GET", kListA,
                       FakeHttpServer::Response{.body = R"([{"name":"Ondina_Radio","current_song":"Tarde"}])", .delayMs = 300});
        // The task begins to run when it is called, so the request is already under way, with its
        // answer 300 ms off, when the user picks another station.
        auto pending = f.radio->refreshCurrentSongs();
        RadioStation dj = *f.find(kDjSessionStationName);
        QCoro::waitFor(f.radio->selectStation(dj));
        QCoro::waitFor(std::move(pending));
        // The late answer may fill in the main station's song but must not make that station
        // active again.
        QCOMPARE(f.radio->state().activeStation->name, kDjSessionStationName);
        QCOMPARE(f.find(kMainStationName)->currentSong.value_or(QString()), QStringLiteral("Tarde"));
    }

    void nowPlaying_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("song");
        const QJsonObject song{{QStringLiteral("artist"), QStringLiteral("Ana")}, {QStringLiteral("title"), QStringLiteral("Mar")}};
        // The streamer's name is trimmed before it is used, and a live show replaces the song:
        // "Ana - Mar" gives way to "En directo: Orfeo".
        QTest::newRow("padded live name") << nowPlayingBody(song, true, QStringLiteral("  Orfeo  "))
                                          << kMainStationDescription + QStringLiteral(" 🔴 EN VIVO (Orfeo)")
                                          << QStringLiteral("En directo: Orfeo");
        // Only a JSON true means live. The text "true" does not, so the streamer is ignored and
        // the song is built as artist, dash, title.
        QTest::newRow("is_live as text") << nowPlayingBody(song, QStringLiteral("true"), QStringLiteral("Orfeo"))
                                         << kMainStationDescription << QStringLiteral("Ana - Mar");
        // Live without a name still marks the description, just without the brackets, and a
        // general text takes the place of the song.
        QTest::newRow("live without a name") << nowPlayingBody(song, true, QJsonValue::Undefined)
                                             << kMainStationDescription + QStringLiteral(" 🔴 EN VIVO")
                                             << QStringLiteral("Emisión en directo");
        // An artist alone, with neither a title nor a filled "text", is not enough for a song.
        QTest::newRow("only an artist") << nowPlayingBody({{QStringLiteral("artist"), QStringLiteral("Ana")},
                                                       {QStringLiteral("text"), QStringLiteral("")}},
                                                      false, QJsonValue::Undefined)
                                        << kMainStationDescription << QString();
    }
    void nowPlaying()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, description);
        QFETCH(QString, song);
        Fixture f;
        f.server.route("GET", QStringLiteral("/stream/api/nowplaying/ondina_radio"), FakeHttpServer::Response{.body = body});
        QCoro::waitFor(f.radio->refreshMainStationNowPlaying());
        QCOMPARE(f.find(kMainStationName)->description, description);
        QCOMPARE(f.find(kMainStationName)->currentSong.value_or(QString()), song);
        QCOMPARE(f.radio->state().activeStation->description, description);
    }

    void djSessionPollUsesItsOwnApi()
    {
        Fixture f;
        // The song has only "text" here, which is used as it stands when there is no artist and
        // title.
        f.server.route("GET", QStringLiteral("/nereida/api/nowplaying/1"),
                       FakeHttpServer::Response{.body = nowPlayingBody({{QStringLiteral("text"), QStringLiteral("Set")}}, false,
                                                                   QJsonValue::Undefined)});
        QCoro::waitFor(f.radio->refreshDjSessionNowPlaying());
        QCOMPARE(f.find(kDjSessionStationName)->currentSong.value_or(QString()), QStringLiteral("Set"));
        // The private session's answer must not leak into the main station.
        QVERIFY(!f.find(kMainStationName)->currentSong);
    }

    void preferences_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("starred");
        QTest::addColumn<QString>("wantActive");
        QTest::addColumn<QStringList>("wantStarred");
        // An empty cell here means that the stored key is expected to be just as it was seeded.
        QTest::addColumn<QString>("storedActive");
        QTest::addColumn<QString>("storedStarred");
        // A retired key selects the main station, and the new name is written back to the
        // preferences.
        QTest::newRow("retired active key") << "Viejo_Dos" << QString() << kMainStationName << QStringList{}
                                            << kMainStationName << QString();
        // The retired star turns into the main station, which is already starred, so two entries
        // become one and the shorter list is stored.
        QTest::newRow("retired star folds into the main station")
            << QString() << R"(["Viejo_Uno","Ondina_Radio"])" << kMainStationName << QStringList{kMainStationName}
            << QString() << R"(["Ondina_Radio"])";
        // A star for an unknown station is kept, but it cannot be made active, so the main station
        // is chosen.
        QTest::newRow("stars naming nothing") << QString() << R"(["Nadie"])" << kMainStationName
                                              << QStringList{QStringLiteral("Nadie")} << QString() << R"(["Nadie"])";
        // With no stored choice the first starred station becomes active. That is only a default
        // and is not written to the active key.
        QTest::newRow("first starred station") << QString() << R"(["Sesión Privada DJ Orfeo"])" << kDjSessionStationName
                                               << QStringList{kDjSessionStationName} << QString()
                                               << R"(["Sesión Privada DJ Orfeo"])";
    }
    void preferences()
    {
        QFETCH(QString, active);
        QFETCH(QString, starred);
        QFETCH(QString, wantActive);
        QFETCH(QStringList, wantStarred);
        QFETCH(QString, storedActive);
        QFETCH(QString, storedStarred);
        Fixture f([&](QSettings &s) {
            // Empty cells leave the key out of the file altogether, as on a first start.
            if (!active.isEmpty())
                s.setValue(RadioProvider::activeKey, active);
            if (!starred.isEmpty())
                s.setValue(RadioProvider::starredKey, starred);
        });
        QCOMPARE(f.radio->state().activeStation->name, wantActive);
        QCOMPARE(f.radio->state().starred, wantStarred);
        QCOMPARE(f.prefs->getString(RadioProvider::activeKey), storedActive.isEmpty() ? active : storedActive);
        QCOMPARE(f.prefs->getString(RadioProvider::starredKey), storedStarred);
    }

    void toggleStarTwiceKeepsTheSet()
    {
        Fixture f([](QSettings &s) { s.setValue(RadioProvider::starredKey, R"(["Ondina_Radio","Sesión Privada DJ Orfeo"])"); });
        const RadioStation main = *f.find(kMainStationName);
        f.radio->toggleStar(main);
        QCOMPARE(f.radio->state().starred, QStringList{kDjSessionStationName});
        f.radio->toggleStar(main);
        // Starring again restores the same set but not the order: the main station came first and
        // is now appended at the end. The stored list follows that order.
        QCOMPARE(f.radio->state().starred, (QStringList{kDjSessionStationName, kMainStationName}));
        QCOMPARE(f.prefs->getString(RadioProvider::starredKey), QStringLiteral(R"(["Sesión Privada DJ Orfeo","Ondina_Radio"])"));
    }

    void timersRunOnTheClock()
    {
        Fixture f;
        int list = 0, main = 0;
        f.server.route("GET", kListA, [&](const FakeHttpServer::Request &) {
            ++list;
            return FakeHttpServer::Response{.body = "[]"};
        });
        f.server.route("GET", QStringLiteral("/stream/api/nowplaying/ondina_radio"), [&](const FakeHttpServer::Request &) {
            ++main;
            return FakeHttpServer::Response{.body = "{}"};
        });
        // At 5 s the main station is polled for the first time. The list follows at 30 s, and by
        // 60 s both have been asked twice. Each count is awaited before the clock moves on,
        // because advancing it only fires the timers.
        f.clock.advance(5000);
        QTRY_COMPARE(main, 1);
        f.clock.advance(25000);
        QTRY_COMPARE(list, 1);
        f.clock.advance(30000);
        QTRY_COMPARE(list, 2);
        QTRY_COMPARE(main, 2);
    }

    // ---- status -------------------------------------------------------------

    void statusFetch_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<qint64>("fetchedAt");
        // The server's own error text is passed on; the next row shows the fixed text used when
        // there is none.
        QTest::newRow("ok false with error") << 200 << QByteArray(R"({"ok":false,"error":"Mantenimiento"})") << false
                                             << "Mantenimiento" << QString() << qint64(0);
        QTest::newRow("ok false without error") << 200 << QByteArray(R"({"ok":false})") << false
                                                << "Estado de radio no disponible" << QString() << qint64(0);
        // A wrong type is reported with the name of its key, and nested keys below appear as a
        // dotted path such as live.streamer_name.
        QTest::newRow("ok as text") << 200 << QByteArray(R"({"ok":"true"})") << false << "Tipo inválido en \"ok\""
                                    << QString() << qint64(0);
        // A missing channel gets the default, and a fractional time is cut, not rounded: 17.9
        // gives 17.
        QTest::newRow("no channel, real fetched_at") << 200 << QByteArray(R"({"ok":true,"fetched_at":17.9})") << false
                                                     << QString() << "#OndinaRadio" << qint64(17);
        QTest::newRow("one mistyped key") << 200 << QByteArray(R"({"ok":true,"live":{"streamer_name":3}})") << false
                                          << "Tipo inválido en \"live.streamer_name\"" << QString() << qint64(0);
        // For a bad array entry the message names the array, not the position in it.
        QTest::newRow("bad command entry") << 200 << QByteArray(R"({"ok":true,"lucero":{"commands":[1]}})") << false
                                           << "Tipo inválido en \"lucero.commands\"" << QString() << qint64(0);
        QTest::newRow("HTTP 500") << 500 << QByteArray("{}") << false << "HTTP 500" << QString() << qint64(0);
        // The "*" is never compared: a stalled row checks only that some error came, and when.
        QTest::newRow("stalled answer") << 200 << QByteArray() << true << "*" << QString() << qint64(0);
    }
    void statusFetch()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(QString, error);
        QFETCH(QString, channel);
        QFETCH(qint64, fetchedAt);
        Fixture f;
        f.server.route("GET", QStringLiteral("/api/ondina_radio_status.php"),
                       FakeHttpServer::Response{.status = status, .body = body, .stall = stall});
        RadioStatusApi api(f.config, f.http);
        QElapsedTimer t;
        t.start();
        std::optional<RadioStatus> got;
        QString failure;
        // The coroutine writes through references to locals, which is sound because waitFor does
        // not return before it has finished.
        QCoro::waitFor([](RadioStatusApi &a, std::optional<RadioStatus> &out, QString &why) -> QCoro::Task<> {
            try {
                out = co_await a.fetch();
            } catch (const RadioStatusError &e) {
                why = e.text();
            }
        }(api, got, failure));
        if (stall) {
            QVERIFY(!failure.isEmpty());
            // The network's transfer timer is a coarse one: it may fire up to 5 % early.
            QVERIFY2(t.elapsed() >= RadioStatusApi::kTimeoutMs * 9 / 10,
                     qPrintable(failure + QStringLiteral(" after ") + QString::number(t.elapsed()) + QStringLiteral(" ms")));
            return;
        }
        QCOMPARE(failure, error);
        if (error.isEmpty()) {
            QCOMPARE(got->channel, channel);
            QCOMPARE(got->fetchedAt, fetchedAt);
            // Rows that get here send no "live" object, which must read as not live with an empty
            // name.
            QVERIFY(!got->isLive);
            QCOMPARE(got->streamerName, QString());
        }
    }

    void pollingPublishesOnlyChanges()
    {
        Fixture f;
        int hits = 0;
        QByteArray body = R"({"ok":true,"fetched_at":1,"live":{"is_live":true,"streamer_name":"  "}})";
        // The handler reads the body by reference at each request, so assigning a new body later
        // changes the next answer.
        f.server.route("GET", QStringLiteral("/api/ondina_radio_status.php"), [&](const FakeHttpServer::Request &) {
            ++hits;
            return FakeHttpServer::Response{.body = body};
        });
        NowPlayingNotifier now;
        now.setChannelDj(QStringLiteral("Canal"));
        RadioStatusApi api(f.config, f.http);
        RadioStatusNotifier status(api, now, f.clock);
        status.startPolling();
        // A second start must not add a second poll; the single hit counted below proves it.
        status.startPolling();
        // Loading shows at once, before the event loop has turned, because there is no status yet.
        QVERIFY(status.state().isLoading);
        QTRY_VERIFY(status.state().status.has_value());
        QCOMPARE(hits, 1);
        // Spaces only: no live DJ, the channel's stays.
        QCOMPARE(now.state().value_or(QString()), QStringLiteral("Canal"));

        // The spy starts after the first status, so it counts only what the repeated, identical
        // answer causes.
        QSignalSpy changed(&status, &NotifierBase::changed);
        f.clock.advance(30000);
        QTRY_COMPARE(hits, 2);
        // The hit is counted when the request arrives, before the client has the answer. The short
        // wait gives a wrong signal time to appear.
        QTest::qWait(50);
        QCOMPARE(changed.count(), 0);

        // A failure keeps the status; a periodic refresh never shows loading.
        body = "nope";
        f.clock.advance(30000);
        QTRY_VERIFY(status.state().error.has_value());
        QVERIFY(status.state().status.has_value());
        QVERIFY(!status.state().isLoading);
        status.stopPolling();
        f.clock.advance(60000);
        QTest::qWait(50);
        // Three hits in all: the first fetch, the unchanged one and the failed one. The 60 s after
        // stopping would have room for two more.
        QCOMPARE(hits, 3);
    }

    void liveDjPrefersStatusOverChannel()
    {
        NowPlayingNotifier now;
        now.setChannelDj(QStringLiteral("Canal"));
        // The name is trimmed, and it wins over the channel's DJ although that one was set
        // earlier.
        now.setLiveDj(QStringLiteral("  Orfeo "));
        QCOMPARE(now.state().value_or(QString()), QStringLiteral("Orfeo"));
        // Clearing the live DJ brings back the channel's, so that name must be kept while it is
        // hidden.
        now.setLiveDj(std::nullopt);
        QCOMPARE(now.state().value_or(QString()), QStringLiteral("Canal"));
    }
};

QTEST_GUILESS_MAIN(TestRadioProvider)
#include "test_radio_provider.moc"
