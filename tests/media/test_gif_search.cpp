/*
 * Checks the GIF search request and its parsing, then the picker widget built on top of it. The
 * picker receives its search, its tile loader and its clock from outside: search() sends real
 * requests to a local server, loader() makes pictures without any network, and a VirtualClock
 * decides when the typing pause is over. A picker test sets the field's text, advances the clock
 * to release the request, and spins the real event loop until the view changes. The server is
 * shared, so its request log is emptied before each test and each test that searches sets its own
 * route.
 */
#include "media/GifSearch.h"
#include "media/composer/GifSearchPicker.h"

#include "core/Clock.h"
#include "core/Http.h"
#include "settings/ThemePalette.h"

#include "FakeHttpServer.h"
#include "SpinWait.h"
#include "TestImages.h"
#include "WidgetSnapshot.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

// Lets a whole Response be a test-data column in badAnswersAreEmpty. It has to stand at global
// scope, ahead of the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(FakeHttpServer::Response)

namespace {
// One hit as JSON. Nothing is escaped, so the arguments must not contain quotes or backslashes.
QByteArray item(const QString &id, const QString &small, const QString &full)
{
    return QStringLiteral("{\"id\":\"%1\",\"images\":{\"fixed_height\":{\"url\":\"%2\"},\"original\":{\"url\":\"%3\"}}}")
        .arg(id, small, full)
        .toUtf8();
}

// An answer with n hits whose ids are the tag plus an index: answer(2, "p") holds p0 and p1, with
// p0/200.gif as the small picture and p0/giphy.gif as the original. Zero gives an empty list. Tags
// stay one letter long because loader() strips exactly one character to get the index back.
QByteArray answer(int n, const QString &tag = QStringLiteral("g"))
{
    QByteArrayList items;
    for (int i = 0; i < n; ++i)
        items << item(tag + QString::number(i), QStringLiteral("https://media.giphy.com/%1%2/200.gif").arg(tag).arg(i),
                      QStringLiteral("https://media.giphy.com/%1%2/giphy.gif").arg(tag).arg(i));
    return "{\"data\":[" + items.join(',') + "]}";
}

} // namespace

class TestGifSearch : public QObject
{
    Q_OBJECT

    FakeHttpServer server;
    Http http;

    QString host() const { return server.url(QStringLiteral("/")).toString().chopped(1); }
    // Binds the shared client and server into the one-argument function a picker takes. Tests that
    // need a stalled search to end soon pass a shorter timeout.
    GifPicker::Search search(int timeoutMs = kGifSearchTimeoutMs)
    {
        return [this, timeoutMs](QString q) { return searchGifs(http, host(), std::move(q), timeoutMs); };
    }
    static GifPicker::Loader loader()
    {
        return [](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
            // Every third tile fails; the rest get a colour of their own.
            const int n = url.path().section(u'/', 1, 1).mid(1).toInt();
            if (n % 3 == 2)
                co_return std::nullopt;
            // The hue moves 40 degrees per tile, so tile 1 gets 40 and tile 3 gets 120; the modulo
            // keeps larger indexes within the valid range.
            co_return testPng(QSize(60, 50), QColor::fromHsv((n * 40) % 360, 160, 220));
        };
    }
    static AppTheme theme(const QString &name) { return *findBuiltInTheme(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.listen()); }
    // Runs before each data row too, so request counts start at zero. Routes are not cleared and
    // stay until a test replaces them.
    void init() { server.clearRequests(); }

    void buildsTheQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("word") << "gato";
        QTest::newRow("spaces and ampersand, untrimmed") << " gato feliz & co ";
        QTest::newRow("plus and equals") << "1+1=2";
    }
    void buildsTheQuery()
    {
        QFETCH(QString, query);
        server.route("GET", QStringLiteral("/api/giphy_search.php"), FakeHttpServer::Response{200, answer(1)});
        const QList<GifResult> hits = QCoro::waitFor(searchGifs(http, host(), query));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first(), (GifResult{QStringLiteral("https://media.giphy.com/g0/200.gif"),
                                          QStringLiteral("https://media.giphy.com/g0/giphy.gif")}));
        const FakeHttpServer::Request r = server.requests().first();
        // Compared after full decoding and with its outer spaces, so both wrong escaping and
        // trimming would show.
        QCOMPARE(r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), query);
        QCOMPARE(r.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("24"));
        // Just q and limit. An ampersand sent unescaped would split the text and add a third item.
        QCOMPARE(r.query.queryItems().size(), 2);
    }

    void blankQuerySendsNothing()
    {
        // Spaces alone count as blank and end the search before any request, although a query with
        // other text keeps its padding.
        QVERIFY(QCoro::waitFor(searchGifs(http, host(), QStringLiteral("   "))).isEmpty());
        QVERIFY(server.requests().isEmpty());
    }

    void badAnswersAreEmpty_data()
    {
        QTest::addColumn<FakeHttpServer::Response>("response");
        QTest::newRow("no data") << FakeHttpServer::Response{200, "{}"};
        QTest::newRow("data null") << FakeHttpServer::Response{200, "{\"data\":null}"};
        // A valid hit followed by one without an original address. The expected result is empty,
        // so one bad item discards the whole answer, good hits included.
        QTest::newRow("one malformed item")
            << FakeHttpServer::Response{200, "{\"data\":[" + item("a", "https://x/1", "https://x/2") +
                                                 ",{\"id\":\"b\",\"images\":{\"fixed_height\":{\"url\":\"https://x/3\"}}}]}"};
        QTest::newRow("id not text") << FakeHttpServer::Response{200, "{\"data\":[{\"id\":5,\"images\":{\"fixed_height\":{\"url\":\"a\"},\"original\":{\"url\":\"b\"}}}]}"};
        // The body is a valid answer with two hits, so only the status can make this one empty.
        QTest::newRow("500") << FakeHttpServer::Response{500, answer(2)};
        QTest::newRow("not json") << FakeHttpServer::Response{200, "<html>", "text/html"};
        FakeHttpServer::Response stall;
        // The reply never finishes, so only the client's own timeout can end this row.
        stall.stall = true;
        QTest::newRow("stall") << stall;
    }
    void badAnswersAreEmpty()
    {
        QFETCH(FakeHttpServer::Response, response);
        server.route("GET", QStringLiteral("/api/giphy_search.php"), response);
        QElapsedTimer t;
        t.start();
        // The 500 ms timeout ends the stalled row with an empty list, not an error. The 5 s bound
        // below leaves room for a slow machine and still catches a timeout that is ignored.
        QVERIFY(QCoro::waitFor(searchGifs(http, host(), QStringLiteral("gato"), 500)).isEmpty());
        QVERIFY(t.elapsed() < 5000);
    }

    // Three quick letters: one request, 400 ms after the last one.
    void debouncesTyping()
    {
        server.route("GET", QStringLiteral("/api/giphy_search.php"), FakeHttpServer::Response{200, answer(4)});
        VirtualClock clock;
        QStringList chosen;
        // The callback captures chosen by reference, so chosen is declared first and outlives the
        // picker.
        GifPicker picker([&](const QString &u) { chosen << u; }, theme(ThemeNames::claro), clock, search(), loader());
        picker.resize(360, GifPicker::kHeight);
        QCOMPARE(picker.view(), GifPicker::View::Idle);
        // The letters land at 0, 150 and 300 ms and the loop ends at 450, with "gat" 150 ms old.
        // Another 249 ms makes 399, still too early; one more reaches 400 and the search starts.
        for (const char *t : {"g", "ga", "gat"}) {
            picker.field()->setText(QString::fromLatin1(t));
            clock.advance(150);
        }
        // The picker is never shown, so plain isVisible would be false; isVisibleTo asks only
        // whether the button is hidden within it.
        QVERIFY(picker.clearButton()->isVisibleTo(&picker));
        clock.advance(249);
        // Real time, so that a request sent too early would have reached the server before the log
        // is checked.
        QTest::qWait(50);
        QVERIFY(server.requests().isEmpty());
        clock.advance(1);
        QCOMPARE(picker.view(), GifPicker::View::Loading);
        QVERIFY(spinUntil([&] { return picker.view() == GifPicker::View::Results; }, 5000));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().query.queryItemValue(QStringLiteral("q")), QStringLiteral("gat"));
        QCOMPARE(picker.tiles().size(), 4);
        // Index 2 is one of the tiles loader() fails. Tiles load on their own after the results
        // appear, so this state is waited for.
        QVERIFY(spinUntil([&] { return picker.tiles().at(2)->look() == GifTile::Look::Broken; }, 2000));
        QCOMPARE(picker.tiles().at(0)->look(), GifTile::Look::Shown);

        QTest::mouseClick(picker.tiles().at(1), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !chosen.isEmpty(); }, 1000));
        QCOMPARE(chosen, QStringList{QStringLiteral("https://media.giphy.com/g1/giphy.gif")});

        QTest::mouseClick(picker.clearButton(), Qt::LeftButton);
        QCOMPARE(picker.field()->text(), QString());
        QCOMPARE(picker.view(), GifPicker::View::Idle);
        QVERIFY(picker.results().isEmpty());

        // Blank text never reaches the loading view, even well past the pause, and the request
        // count stays at one.
        picker.field()->setText(QStringLiteral("   "));
        clock.advance(1000);
        QCOMPARE(picker.view(), GifPicker::View::Idle);
        QCOMPARE(server.requests().size(), 1);
    }

    // A valid answer without hits ends in the Empty view, which is distinct from the Idle view of
    // an empty field.
    void noHitsSaysSo()
    {
        server.route("GET", QStringLiteral("/api/giphy_search.php"), FakeHttpServer::Response{200, "{\"data\":[]}"});
        VirtualClock clock;
        GifPicker picker([](const QString &) {}, theme(ThemeNames::claro), clock, search(), loader());
        picker.field()->setText(QStringLiteral("zzzz"));
        clock.advance(400);
        QVERIFY(spinUntil([&] { return picker.view() == GifPicker::View::Empty; }, 5000));
    }

    // Only the newest search lands, whatever order the answers come in.
    void newestSearchWins_data()
    {
        QTest::addColumn<int>("firstDelay");
        QTest::addColumn<int>("secondDelay");
        QTest::newRow("older answers last") << 600 << 0;
        QTest::newRow("older answers first") << 0 << 600;
    }
    void newestSearchWins()
    {
        QFETCH(int, firstDelay);
        QFETCH(int, secondDelay);
        // The two answers differ in tag and size, two p hits against five c hits, so the final
        // results show which search they came from.
        server.route("GET", QStringLiteral("/api/giphy_search.php"), [=](const FakeHttpServer::Request &r) {
            const bool first = r.query.queryItemValue(QStringLiteral("q")) == u"perro";
            FakeHttpServer::Response resp{200, first ? answer(2, QStringLiteral("p")) : answer(5, QStringLiteral("c"))};
            resp.delayMs = first ? firstDelay : secondDelay;
            return resp;
        });
        VirtualClock clock;
        GifPicker picker([](const QString &) {}, theme(ThemeNames::claro), clock, search(), loader());
        picker.field()->setText(QStringLiteral("perro"));
        clock.advance(400);
        // The first request must be on the wire before the text changes. Otherwise the typing
        // pause would merely restart and there would be one search, not two competing ones.
        QVERIFY(server.waitForRequests(1));
        picker.field()->setText(QStringLiteral("conejo"));
        clock.advance(400);
        QVERIFY(server.waitForRequests(2));
        // With delays of 0 and 600, the older answer has arrived by now and the newer one is still
        // out, so the picker must go on loading.
        QTest::qWait(250);
        if (secondDelay > 0)
            QCOMPARE(picker.view(), GifPicker::View::Loading);   // the older answer did not end the wait
        QVERIFY(spinUntil([&] { return picker.view() == GifPicker::View::Results; }, 5000));
        // Waits out the older answer as well, up to 600 ms late, to prove that it does not replace
        // the newer results once they are shown.
        QTest::qWait(firstDelay + 200);
        QCOMPARE(picker.results().size(), 5);
        QVERIFY(picker.results().first().originalUrl.contains(u"/c0/"));
    }

    void snapshots_data()
    {
        QTest::addColumn<QString>("themeName");
        QTest::newRow("light") << ThemeNames::claro;
        QTest::newRow("dark") << ThemeNames::oscuro;
    }
    void snapshots()
    {
        QFETCH(QString, themeName);
        server.route("GET", QStringLiteral("/api/giphy_search.php"), [](const FakeHttpServer::Request &r) {
            // The query text picks the reply: "nada" has no hits, "lento" never finishes, and
            // anything else gets seven hits.
            FakeHttpServer::Response resp{200, r.query.queryItemValue(QStringLiteral("q")) == u"nada" ? QByteArray("{\"data\":[]}")
                                                                                                   : answer(7)};
            if (r.query.queryItemValue(QStringLiteral("q")) == u"lento")
                resp.stall = true;
            return resp;
        });
        const QString tag = themeName == ThemeNames::claro ? QStringLiteral("light") : QStringLiteral("dark");
        VirtualClock clock;
        QWidget host;
        host.resize(380, GifPicker::kHeight);
        // The host widget owns the picker through its parent link. The 300 ms timeout lets the
        // stalled search end quickly.
        auto *picker = new GifPicker([](const QString &) {}, theme(themeName), clock, search(300), loader(), &host);
        picker->resize(380, GifPicker::kHeight);
        QVERIFY(saveWidgetPng(&host, QStringLiteral("gif_picker_idle_%1.png").arg(tag)));
        picker->field()->setText(QStringLiteral("lento"));
        clock.advance(400);
        // Taken at once, while the stalled search is still running; its timeout would soon change
        // the view.
        QVERIFY(saveWidgetPng(&host, QStringLiteral("gif_picker_loading_%1.png").arg(tag)));
        // A timed-out search returns an empty list, so the picker shows it like a search without
        // hits.
        QVERIFY(spinUntil([&] { return picker->view() == GifPicker::View::Empty; }, 5000));
        QVERIFY(saveWidgetPng(&host, QStringLiteral("gif_picker_empty_%1.png").arg(tag)));
        picker->field()->setText(QStringLiteral("gatos"));
        clock.advance(400);
        QVERIFY(spinUntil([&] { return picker->view() == GifPicker::View::Results; }, 5000));
        // Lets the tiles finish loading, so the snapshot holds coloured tiles as well as the
        // failed ones at 2 and 5.
        QTest::qWait(100);
        QVERIFY(saveWidgetPng(&host, QStringLiteral("gif_picker_results_%1.png").arg(tag)));
    }
};

QTEST_MAIN(TestGifSearch)
#include "test_gif_search.moc"
