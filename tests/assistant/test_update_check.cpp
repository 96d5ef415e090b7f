// The update check: version comparison, the installer for this system, the
// age texts, and the release request against a local server (headers,
// throttle, failures that show nothing, opening only https addresses).

#include "assistant/UpdateCheck.h"

#include "core/Clock.h"
#include "core/Http.h"

#include "FakeHttpServer.h"
#include "SpinWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Checks the helpers of the update check with tables and runs the notifier itself against a local
// HTTP server. releaseJson() and asset() build the server's answers. Rig joins the server, a
// virtual clock and the notifier, whose callbacks give 1.2.3 as the running version and record
// addresses where a client would open them. A test sets the answer first, then calls check(),
// which waits for the request to end, and only then reads the notifier's state or the recorded
// addresses.
QByteArray releaseJson(const QString &tag, const QJsonArray &assets = {}, const QJsonValue &body = QStringLiteral("Cambios"),
                       const QString &page = QStringLiteral("https://github.com/parlavox/tertulia/releases/tag/v9"))
{
    QJsonObject o{{QStringLiteral("tag_name"), tag},
                  {QStringLiteral("html_url"), page},
                  {QStringLiteral("body"), body},
                  {QStringLiteral("published_at"), QStringLiteral("2026-01-01T00:00:00Z")},
                  {QStringLiteral("assets"), assets}};
    return QJsonDocument(o).toJson();
}

QJsonObject asset(const QString &name, const QString &url)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("browser_download_url"), url}};
}

// The notifier is declared last, so it is destroyed before the client, clock and list it was built
// with. Its opener holds this, so a Rig has to stay where it was made.
struct Rig {
    FakeHttpServer server;
    VirtualClock clock;
    Http http;
    QList<QUrl> opened;
    // What the opener returns. It is read on each call, so a test can turn it to false between two
    // downloads of the same Rig.
    bool openAnswer = true;
    std::unique_ptr<UpdateNotifier> notifier;
    Rig()
    {
        // The server has to listen before the notifier is made, since the request address is built
        // from it once, here.
        server.listen();
        notifier = std::make_unique<UpdateNotifier>(
            http, clock, server.url(QStringLiteral("/repos/parlavox/tertulia/releases/latest")).toString(),
            [] { return QStringLiteral("1.2.3"); },
            [this](const QUrl &u) {
                // The address is recorded before the answer is given, so an opening that fails is
                // in the list too.
                opened << u;
                return openAnswer;
            });
    }
    void answer(const FakeHttpServer::Response &r)
    {
        server.route("GET", QStringLiteral("/repos/parlavox/tertulia/releases/latest"), r);
    }
    // True means that the check has ended, not that a release was found. A throttled check sends
    // nothing and also gives true; false means the notifier was still checking after 15 s.
    bool check(bool force)
    {
        notifier->checkForUpdates(force);
        return spinUntil([this] { return !notifier->state().isChecking; }, 15000);
    }
};

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newerVersions_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("newer");
        // Parts are compared as numbers: 10 is above 9, while as text "1.2.10" would sort before
        // "1.2.9".
        QTest::newRow("1.2.9 < 1.2.10") << QStringLiteral("1.2.9") << QStringLiteral("1.2.10") << true;
        QTest::newRow("1.3 > 1.2.9") << QStringLiteral("1.3") << QStringLiteral("1.2.9") << false;
        QTest::newRow("fourth part ignored") << QStringLiteral("1.2.3") << QStringLiteral("1.2.3.1") << false;
        QTest::newRow("suffix never newer") << QStringLiteral("1.2.3") << QStringLiteral("1.2.4-beta") << false;
        QTest::newRow("equal") << QStringLiteral("1.2.3") << QStringLiteral("1.2.3") << false;
        // Missing parts count as zero: "1" stands for 1.0.0, so 1.0.1 is newer.
        QTest::newRow("padded") << QStringLiteral("1") << QStringLiteral("1.0.1") << true;
    }
    void newerVersions()
    {
        QFETCH(QString, current);
        QFETCH(QString, latest);
        QFETCH(bool, newer);
        QCOMPARE(isNewerVersion(current, latest), newer);
    }

    void installerForThisSystem_data()
    {
        QTest::addColumn<QJsonArray>("assets");
        QTest::addColumn<QString>("expected");   // empty: the page
        const QString host = QStringLiteral("https://github.com/d/");
        // The tarball is last in the list and still wins over the AppImage, so the kind of file
        // decides and not its position.
        QTest::newRow("no exe on Linux, tar.gz first")
            << QJsonArray{asset(QStringLiteral("Tertulia.exe"), host + QStringLiteral("a.exe")),
                          asset(QStringLiteral("tertulia-linux.AppImage"), host + QStringLiteral("b")),
                          asset(QStringLiteral("tertulia.tar.gz"), host + QStringLiteral("c.tar.gz"))}
            << host + QStringLiteral("c.tar.gz");
        // The word is found in the asset's name whatever its case: "Tertulia-Linux.deb" matches
        // although its address says nothing of Linux.
        QTest::newRow("linux when no tarball")
            << QJsonArray{asset(QStringLiteral("Tertulia.dmg"), host + QStringLiteral("a.dmg")),
                          asset(QStringLiteral("Tertulia-Linux.deb"), host + QStringLiteral("b.deb"))}
            << host + QStringLiteral("b.deb");
        QTest::newRow("only other systems: the page")
            << QJsonArray{asset(QStringLiteral("Tertulia.exe"), host + QStringLiteral("a.exe"))} << QString();
        QTest::newRow("http asset: the page")
            << QJsonArray{asset(QStringLiteral("t.tar.gz"), QStringLiteral("http://github.com/d/t.tar.gz"))} << QString();
        QTest::newRow("other host: the page")
            << QJsonArray{asset(QStringLiteral("t.tar.gz"), QStringLiteral("https://evil.example/t.tar.gz"))} << QString();
        // A name that is a number drops that one asset, and the search goes on to the next.
        QTest::newRow("unreadable name skipped")
            << QJsonArray{QJsonObject{{QStringLiteral("name"), 5}}, asset(QStringLiteral("x-linux"), host + QStringLiteral("x"))}
            << host + QStringLiteral("x");
    }
    void installerForThisSystem()
    {
        QFETCH(QJsonArray, assets);
        QFETCH(QString, expected);
        // The release page gives the host that an asset's address is held against, here
        // github.com.
        const auto chosen = chooseInstaller(assets, QUrl(QStringLiteral("https://github.com/parlavox/tertulia/releases/tag/v2")));
        QCOMPARE(chosen.value_or(QString()), expected);
    }

    void ageTexts_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("Hoy");
        QTest::newRow("1") << 1 << QStringLiteral("Ayer");
        QTest::newRow("2") << 2 << QStringLiteral("Hace 2 días");
        QTest::newRow("6") << 6 << QStringLiteral("Hace 6 días");
        // Weeks are whole sevens, rounded down: 7 and 13 days both give 1, 14 gives 2 and 29 gives
        // 4. From 30 days on the text is the publication date itself.
        QTest::newRow("7") << 7 << QStringLiteral("Hace 1 semanas");
        QTest::newRow("13") << 13 << QStringLiteral("Hace 1 semanas");
        QTest::newRow("14") << 14 << QStringLiteral("Hace 2 semanas");
        QTest::newRow("29") << 29 << QStringLiteral("Hace 4 semanas");
        QTest::newRow("30") << 30 << QStringLiteral("2026-01-01");
    }
    void ageTexts()
    {
        QFETCH(int, days);
        QFETCH(QString, text);
        // The second time is a minute past the full number of days, so no row hangs on the exact
        // instant at which a day is completed.
        const QDateTime published(QDate(2026, 1, 1), QTime(12, 0), Qt::LocalTime);
        QCOMPARE(releaseAgeText(published, published.addDays(days).addSecs(60)), text);
    }

    void releaseRequestAndThrottle()
    {
        Rig rig;
        rig.answer({200, releaseJson(QStringLiteral("v1.3.0"))});
        QVERIFY(rig.check(false));
        QCOMPARE(rig.server.requests().size(), 1);
        const auto request = rig.server.requests().first();
        QCOMPARE(request.headers.value("accept"), QByteArray("application/vnd.github.v3+json"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Tertulia-Updater"));
        const auto release = rig.notifier->state().release;
        QVERIFY(release);
        // The tag's leading "v" is gone: "v1.3.0" is kept as "1.3.0".
        QCOMPARE(release->latestVersion, QStringLiteral("1.3.0"));
        QCOMPARE(release->currentVersion, QStringLiteral("1.2.3"));
        // The answer lists no assets, so there is no installer to fetch directly.
        QVERIFY(!release->directDownload);
        // A second automatic check within a day asks nothing; forced ones always ask.
        rig.clock.advance(3'600'000);
        // 3,600,000 ms is one hour, well within the day, so the count of requests stays at 1.
        QVERIFY(rig.check(false));
        QCOMPARE(rig.server.requests().size(), 1);
        QVERIFY(rig.check(true));
        QVERIFY(rig.check(true));
        QCOMPARE(rig.server.requests().size(), 3);
        // 86,400,000 ms is a full day. The clock stood still during the forced checks, so by now
        // that much has passed since every earlier request.
        rig.clock.advance(86'400'000);
        QVERIFY(rig.check(false));
        QCOMPARE(rig.server.requests().size(), 4);
    }

    void failuresShowNoBanner_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The body offers a version well above 1.2.3, so only the status can be the reason for
        // refusing it.
        QTest::newRow("500") << 500 << releaseJson(QStringLiteral("v9.0.0"));
        QTest::newRow("not json") << 200 << QByteArray("<html>");
        QTest::newRow("tag missing") << 200 << QByteArray("{\"html_url\":\"https://x\"}");
        QTest::newRow("not newer") << 200 << releaseJson(QStringLiteral("v1.2.3"));
        // The tag is newer and a null body is accepted elsewhere in these tests; "ayer" cannot be
        // read as a time, and that drops the release.
        QTest::newRow("bad time") << 200
                                  << QByteArray("{\"tag_name\":\"v9\",\"html_url\":\"https://x\",\"body\":null,"
                                                "\"published_at\":\"ayer\",\"assets\":[]}");
    }
    void failuresShowNoBanner()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Rig rig;
        rig.answer({status, body});
        QVERIFY(rig.check(true));
        QVERIFY(!rig.notifier->state().release);
        // Even a forced check that fails leaves the error unset; only a failed download fills it
        // in these tests.
        QVERIFY(!rig.notifier->state().error);
    }

    void downloadOpensOnlyHttpsAndSaysWhenItCannot()
    {
        Rig rig;
        rig.answer({200, releaseJson(QStringLiteral("v2.0.0"),
                                     {asset(QStringLiteral("tertulia.tar.gz"), QStringLiteral("https://github.com/d/t.tar.gz"))},
                                     QJsonValue::Null)});
        QVERIFY(rig.check(true));
        QVERIFY(rig.notifier->state().release);
        QCOMPARE(rig.notifier->state().release->notes, QStringLiteral("Sin notas de la versión"));
        rig.notifier->downloadUpdate();
        QVERIFY(spinUntil([&] { return !rig.notifier->state().isDownloading; }));
        // With an installer for this system, its address is opened and not the release page.
        QCOMPARE(rig.opened, (QList<QUrl>{QUrl(QStringLiteral("https://github.com/d/t.tar.gz"))}));
        rig.openAnswer = false;
        rig.notifier->downloadUpdate();
        QVERIFY(spinUntil([&] { return rig.notifier->state().error.has_value(); }));
        QCOMPARE(*rig.notifier->state().error, QStringLiteral("No se pudo iniciar la descarga"));
        // A page that is not https is never opened.
        Rig plain;
        // With no assets the page is the only address left, and being http it gives an error
        // without the opener being called.
        plain.answer({200, releaseJson(QStringLiteral("v2.0.0"), {}, QStringLiteral("x"),
                                       QStringLiteral("http://github.com/parlavox/tertulia/releases/tag/v2"))});
        QVERIFY(plain.check(true));
        plain.notifier->downloadUpdate();
        QVERIFY(spinUntil([&] { return plain.notifier->state().error.has_value(); }));
        QVERIFY(plain.opened.isEmpty());
        // Dismissing the banner drops the release, nothing else.
        rig.notifier->dismiss();
        QVERIFY(!rig.notifier->state().release);
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
