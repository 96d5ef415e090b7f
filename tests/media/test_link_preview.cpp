/*
 * Drives the link preview code at three levels: the pure text helpers, the HTML parser, and the
 * service fetching from a fake HTTP server. A test that needs the service builds its own Fixture,
 * so the cache and the request log start empty. Host names go through a fake resolver, which lets
 * a test decide what address a name leads to. The number of requests the server saw is the main
 * evidence: it separates a cached answer from a fetched one, and a refused target from one that
 * merely failed.
 */
#include "media/LinkPreview.h"

#include "FakeHttpServer.h"

#include <QCoro/QCoroTask>
#include <QtTest>

namespace {

// Names the tests resolve; anything else resolves to nothing.
class FakeResolver : public HostResolver
{
public:
    QHash<QString, QList<QHostAddress>> names;
    // An unknown host gives an empty list through value(), so a failed lookup looks like a
    // successful one with no addresses.
    QCoro::Task<QList<QHostAddress>> resolve(QString host) override { co_return names.value(host); }
};

// Runs an event loop until the task finishes, so a test can stay an ordinary function while
// network replies are still delivered.
template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

FakeHttpServer::Response html(const QByteArray &body, int status = 200)
{
    FakeHttpServer::Response r;
    r.status = status;
    r.body = body;
    r.contentType = "text/html; charset=utf-8";
    return r;
}

// Server, resolver and service for one test. The service is declared last and is therefore
// destroyed first, while the server still exists.
struct Fixture {
    FakeHttpServer server;
    // Borrowed pointer: ownership goes to the service in the constructor, so use it only while the
    // service is alive.
    FakeResolver *resolver = nullptr;
    std::unique_ptr<LinkPreviewService> service;

    explicit Fixture(bool allowLoopback = true, bool videoSite = false, int timeoutMs = 5000)
    {
        // Listening comes first because the addresses built from the server afterwards need its
        // port.
        server.listen();
        LinkPreviewService::Options o;
        o.allowLoopback = allowLoopback;
        o.timeoutMs = timeoutMs;
        // Makes the fake server's own host count as the video site, so a page link such as /watch
        // is answered through /oembed on the same server.
        if (videoSite) {
            o.videoSiteHosts = {QStringLiteral("127.0.0.1")};
            o.videoSiteOembed = server.url(QStringLiteral("/oembed")).toString();
        }
        auto r = std::make_unique<FakeResolver>();
        // The raw pointer has to be taken before the move, which leaves r null.
        resolver = r.get();
        service = std::make_unique<LinkPreviewService>(o, std::move(r));
    }
    QString url(const QString &path) const { return server.url(path).toString(); }
    LinkPreview get(const QString &address) { return await(service->getPreview(address)); }
};

} // namespace

class TestLinkPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalising_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("normalised");
        // The outer spaces go, then the stop and the bracket, and a missing scheme becomes https.
        QTest::newRow("scheme added, bracket and stop") << " ejemplo.com/a). " << "https://ejemplo.com/a";
        // All five closing characters go, not just the last one. The question mark before q=1
        // stays because it is not at the end, and the http scheme is kept.
        QTest::newRow("whole run") << "http://x.es/?q=1!?'\">" << "http://x.es/?q=1";
        QTest::newRow("kept") << "https://x.es/a_b" << "https://x.es/a_b";
    }
    void normalising()
    {
        QFETCH(QString, input);
        QFETCH(QString, normalised);
        QCOMPARE(trimLinkTrailingPunctuation(input), normalised);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("previewable");
        QTest::newRow("plain") << "https://ejemplo.com/x" << true;
        QTest::newRow("www stripped") << "https://www.ejemplo.es" << true;
        // A numeric address passes although its last part is a digit, while a.c0m below is refused
        // for a digit in its last label. The two forms need separate rules.
        QTest::newRow("ipv4") << "http://203.0.113.9/x" << true;
        QTest::newRow("localhost") << "https://localhost/x" << false;
        // A single label without a dot is refused. cacheRollsOverAt300 relies on this to fill the
        // cache without any network traffic.
        QTest::newRow("bare word") << "https://intranet" << false;
        QTest::newRow("underscore") << "https://mi_sitio.com" << false;
        QTest::newRow("dash edge") << "https://-a.com" << false;
        QTest::newRow("digit tld") << "https://a.c0m" << false;
        QTest::newRow("one letter tld") << "https://a.b" << false;
        QTest::newRow("ftp") << "ftp://ejemplo.com" << false;
        QTest::newRow("unparsable") << "https://exa mple.com" << false;
    }
    void filter()
    {
        QFETCH(QString, address);
        QFETCH(bool, previewable);
        QCOMPARE(isPreviewableUrl(address), previewable);
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("site");
        // Covers an upper-case tag name and both kinds of quotes in one page.
        QTest::newRow("og") << "<META property=\"og:title\" content=\"Hola\"><meta property='og:description' content='Desc'>"
                               "<meta property=\"og:image\" content=\"https://img.es/a.png\"><meta property=\"og:site_name\" content=\"Sitio\">"
                            << "Hola" << "Desc" << "https://img.es/a.png" << "Sitio";
        // Without Open Graph tags the title element and the description given by name are used.
        // The spaces and the line break around the title are trimmed.
        QTest::newRow("title fallback") << "<title lang=\"es\">  Mi página \n</title><meta name=\"description\" content=\"Por nombre\">"
                                        << "Mi página" << "Por nombre" << "<none>" << "<none>";
        // Resolved against the page address used in parsing(): the leading slash replaces the
        // whole path, so /dir/ does not appear in the result.
        QTest::newRow("relative image") << "<meta property=\"og:image\" content=\"/img/p.png\">" << "<none>" << "<none>"
                                        << "https://ejemplo.com/img/p.png" << "<none>";
        // Covers named, decimal and hexadecimal references: &#8212; is the long dash U+2014 and
        // &#x263A; is the smiling face U+263A.
        QTest::newRow("entities") << "<meta property=\"og:title\" content=\"Pan &amp; vino &#8212; &lt;3 &#x263A;\">"
                                  << QString::fromUtf8("Pan & vino — <3 ☺") << "<none>" << "<none>" << "<none>";
        // Names are case-sensitive, as &Aacute; gives the capital letter. An unknown name stays in
        // the text exactly as written.
        QTest::newRow("named latin") << "<title>Canci&oacute;n &ntilde; &Aacute; &euro;5 &bogus;</title>"
                                     << QString::fromUtf8("Canción ñ Á €5 &bogus;") << "<none>" << "<none>" << "<none>";
        // A tag inside the title means no title at all, rather than a cut one such as "a".
        QTest::newRow("title holding a tag skipped") << "<title>a<b>c</title>" << "<none>" << "<none>" << "<none>" << "<none>";
        // The parser expects property ahead of content; in the reverse order the tag is ignored.
        QTest::newRow("content before property") << "<meta content=\"x\" property=\"og:title\">" << "<none>" << "<none>"
                                                 << "<none>" << "<none>";
    }
    void parsing()
    {
        QFETCH(QString, page);
        // Turns an absent value into visible text, so a field that is missing does not compare
        // equal to one that is present but empty.
        auto shown = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("<none>"); };
        const LinkPreview p = parseHtmlPreview(page, QUrl(QStringLiteral("https://ejemplo.com/dir/pagina")));
        QTEST(shown(p.title), "title");
        QTEST(shown(p.description), "description");
        QTEST(shown(p.imageUrl), "image");
        QTEST(shown(p.siteName), "site");
    }

    // The first address ends in ")." and the second does not, yet the server sees one request. The
    // cache must therefore work on the trimmed address.
    void pageIsFetchedOnceWithTheAgent()
    {
        Fixture f;
        f.server.route("GET", QStringLiteral("/p"), html("<meta property=\"og:title\" content=\"T\">"));
        const LinkPreview p = f.get(f.url(QStringLiteral("/p")) + QStringLiteral(")."));
        QCOMPARE(p.title, std::optional<QString>(QStringLiteral("T")));
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.server.requests().first().headers.value("user-agent"), QByteArray("Mozilla/5.0 (compatible; Tertulia)"));
        f.get(f.url(QStringLiteral("/p")));
        QCOMPARE(f.server.requests().size(), 1);
    }

    // Asking twice for the 404 page must give two requests, since a stored failure would hide a
    // page that comes back later.
    void failuresAreNotCached()
    {
        // The short limit of 300 ms ends the stalled request below quickly; the default would hold
        // the test for 5 seconds.
        Fixture f(true, false, 300);
        f.server.route("GET", QStringLiteral("/falta"), html("no", 404));
        QVERIFY(f.get(f.url(QStringLiteral("/falta"))).isEmpty());
        QVERIFY(f.get(f.url(QStringLiteral("/falta"))).isEmpty());
        QCOMPARE(f.server.requests().size(), 2);
        FakeHttpServer::Response stall;
        stall.stall = true;
        f.server.route("GET", QStringLiteral("/lento"), stall);
        QVERIFY(f.get(f.url(QStringLiteral("/lento"))).isEmpty());
        QVERIFY(!f.service->cached(f.url(QStringLiteral("/lento"))));
    }

    // The site name is parsed and returned, but alone it is not enough to show. Callers have to
    // ask isShowable(), because isEmpty() answers a different question.
    void siteNameAloneShowsNoCard()
    {
        Fixture f;
        f.server.route("GET", QStringLiteral("/s"), html("<meta property=\"og:site_name\" content=\"Solo\">"));
        const LinkPreview p = f.get(f.url(QStringLiteral("/s")));
        QCOMPARE(p.siteName, std::optional<QString>(QStringLiteral("Solo")));
        QVERIFY(!p.isShowable());
    }

    void cacheRollsOverAt300()
    {
        Fixture f;
        // The bound is inclusive, so 301 addresses go in. With room for 300, the first one,
        // palabra0, is pushed out and palabra1 becomes the oldest left.
        for (int i = 0; i <= 300; ++i)
            f.get(QStringLiteral("https://palabra%1").arg(i)); // not previewable: cached empty, no request
        QCOMPARE(f.service->cacheSize(), 300);
        QVERIFY(!f.service->cached(QStringLiteral("https://palabra0")));
        // An empty preview still counts as an entry here. An address refused by the filter is
        // remembered, unlike a failed fetch.
        QVERIFY(f.service->cached(QStringLiteral("https://palabra1")));
        QVERIFY(f.service->cached(QStringLiteral("https://palabra300")));
        QCOMPARE(f.server.requests().size(), 0);
    }

    void videoSiteOembed()
    {
        Fixture f(true, true);
        // The handler answers only if the query asks for JSON and the Accept header matches.
        // Otherwise it returns 400, and the title check below fails.
        f.server.route("GET", QStringLiteral("/oembed"), [](const FakeHttpServer::Request &r) {
            FakeHttpServer::Response out;
            if (r.query.queryItemValue(QStringLiteral("format")) == QLatin1String("json")
                && r.headers.value("accept") == "application/json")
                out.body = R"({"title":"Vídeo","author_name":"Canal","thumbnail_url":"https://i.example/t.jpg"})";
            else
                out.status = 400;
            return out;
        });
        const QString video = f.url(QStringLiteral("/watch?v=abc"));
        const LinkPreview p = f.get(video);
        QCOMPARE(p.title, std::optional<QString>(QStringLiteral("Vídeo")));
        // The author name fills the description, as the JSON has no description of its own.
        QCOMPARE(p.description, std::optional<QString>(QStringLiteral("Canal")));
        QCOMPARE(p.imageUrl, std::optional<QString>(QStringLiteral("https://i.example/t.jpg")));
        // The JSON carries no site name, so this one is supplied by the service.
        QCOMPARE(p.siteName, std::optional<QString>(QStringLiteral("YouTube")));
        // The video address travels as a query value with its own ? and =. Full decoding brings it
        // back to the form that was asked for.
        QCOMPARE(f.server.requests().first().query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), video);
    }

    // A number where the title should be text makes the whole answer a failure, not a preview
    // without title. The two requests show that it was not cached.
    void oembedWrongTypeFailsUncached()
    {
        Fixture f(true, true);
        FakeHttpServer::Response r;
        r.body = R"({"title":5})";
        f.server.route("GET", QStringLiteral("/oembed"), r);
        QVERIFY(f.get(f.url(QStringLiteral("/v"))).isEmpty());
        QVERIFY(f.get(f.url(QStringLiteral("/v"))).isEmpty());
        QCOMPARE(f.server.requests().size(), 2);
    }

    void privateTargetsAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        // The %1 takes the fake server's port, so a loopback request that slipped through would
        // reach the server and be counted.
        QTest::newRow("loopback") << "http://127.0.0.1:%1/p";
        QTest::newRow("10/8") << "http://10.1.2.3:%1/p";
        QTest::newRow("192.168/16") << "http://192.168.0.7:%1/p";
        QTest::newRow("169.254/16") << "http://169.254.9.9:%1/p";
        QTest::newRow("[::1]") << "http://[::1]:%1/p";
        QTest::newRow("name to 192.168.1.5") << "http://casa.example:%1/p";
        // The resolver has no entry for this name. No addresses means refusal, not permission.
        QTest::newRow("unresolvable") << "http://nadie.example:%1/p";
    }
    void privateTargetsAreRefused()
    {
        QFETCH(QString, address);
        Fixture f(false);
        f.resolver->names.insert(QStringLiteral("casa.example"), {QHostAddress(QStringLiteral("192.168.1.5"))});
        // Answers any path with a usable title, so an empty preview cannot be explained by a
        // missing route.
        f.server.setFallback(html("<meta property=\"og:title\" content=\"secreto\">"));
        const QUrl url(address.arg(f.server.port()));
        // The check is tested directly and then through a full fetch, which shows that getPreview
        // applies it before sending anything.
        QVERIFY(!await(f.service->isAllowedTarget(url)));
        QVERIFY(f.get(url.toString()).isEmpty());
        QCOMPARE(f.server.requests().size(), 0);
    }

    void redirectsAreCheckedAndBounded()
    {
        Fixture f;
        FakeHttpServer::Response toLoopback;
        toLoopback.status = 302;
        // The fixture allows loopback, but this hop to [::1] must still end in an empty preview.
        // Only the request for /r may reach the server.
        toLoopback.headers = {{"Location", QStringLiteral("http://[::1]:%1/p").arg(f.server.port()).toUtf8()}};
        f.server.route("GET", QStringLiteral("/r"), toLoopback);
        f.server.route("GET", QStringLiteral("/p"), html("<title>dentro</title>"));
        QVERIFY(f.get(f.url(QStringLiteral("/r"))).isEmpty());
        QCOMPARE(f.server.requests().size(), 1);

        // Builds a chain in which /h0 leads to /h1, /h1 to /h2 and so on. The routes for /h3 and
        // /h4 are replaced below to set where it ends.
        for (int i = 0; i < 5; ++i) {
            FakeHttpServer::Response hop;
            hop.status = 301;
            hop.headers = {{"Location", QByteArray("/h") + QByteArray::number(i + 1)}};
            f.server.route("GET", QStringLiteral("/h%1").arg(i), hop);
        }
        // From /h0 this page is three redirects away (/h1, /h2, /h3), the largest number that is
        // followed.
        f.server.route("GET", QStringLiteral("/h3"), html("<title>tras tres</title>"));
        QCOMPARE(f.get(f.url(QStringLiteral("/h0"))).title, std::optional<QString>(QStringLiteral("tras tres")));
        // Now /h3 redirects as well, which moves the end of the chain to /h4. Starting from /h1
        // that is again three redirects.
        f.server.route("GET", QStringLiteral("/h3"), [] {
            FakeHttpServer::Response hop;
            hop.status = 301;
            hop.headers = {{"Location", "/h4"}};
            return hop;
        }());
        f.server.route("GET", QStringLiteral("/h4"), html("<title>tras cuatro</title>"));
        QCOMPARE(f.get(f.url(QStringLiteral("/h1"))).title, std::optional<QString>(QStringLiteral("tras cuatro")));
        // The extra query gives a new cache key, because plain /h0 was cached above with its
        // title. The route still matches by path.
        QVERIFY(f.get(f.url(QStringLiteral("/h0?otra=1"))).isEmpty()); // a fourth redirect
        QVERIFY(!f.service->cached(f.url(QStringLiteral("/h0?otra=1"))));
    }

    void plainHttpGoesToTheCheckedAddress()
    {
        Fixture f;
        // The name is known only to the fake resolver, so the page can load only if the connection
        // uses the address that resolver returned.
        f.resolver->names.insert(QStringLiteral("sitio.example"), {QHostAddress(QStringLiteral("127.0.0.1"))});
        f.server.route("GET", QStringLiteral("/p"), html("<title>por nombre</title>"));
        const QString address = QStringLiteral("http://sitio.example:%1/p").arg(f.server.port());
        QCOMPARE(f.get(address).title, std::optional<QString>(QStringLiteral("por nombre")));
        // Connecting by address must not change the Host header, which still carries the name and
        // the port.
        QCOMPARE(f.server.requests().first().headers.value("host"),
                 QStringLiteral("sitio.example:%1").arg(f.server.port()).toUtf8());
    }

    void pageReadIsBounded()
    {
        Fixture f;
        QByteArray body = "<meta property=\"og:title\" content=\"Grande\">";
        // Five MiB of spaces push the description beyond the read limit. The part that was read is
        // still parsed, so the title survives and the page does not count as failed.
        body += QByteArray(5 * 1024 * 1024, ' ');
        body += "<meta property=\"og:description\" content=\"final\">";
        f.server.route("GET", QStringLiteral("/grande"), html(body));
        const LinkPreview p = f.get(f.url(QStringLiteral("/grande")));
        QCOMPARE(p.title, std::optional<QString>(QStringLiteral("Grande")));
        QVERIFY(!p.description);
    }
};

// The service needs an event loop but no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestLinkPreview)
#include "test_link_preview.moc"
