/*
 * Follows a preview card from loading to its final state, with a real preview service and a fake
 * HTTP server behind it. The card starts its work when it is built, and the tests then let the
 * event loop run until the state changes. Height is checked throughout, because a card without
 * content must take no room in the layout.
 */
#include "media/LinkPreviewCard.h"

#include "FakeHttpServer.h"
#include "TestImages.h"
#include "WidgetSnapshot.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

namespace {

// No resolver is passed, so the service uses its own default. Tests declare the card after the
// fixture, so the card is destroyed before the service it uses.
struct Fixture {
    FakeHttpServer server;
    std::unique_ptr<LinkPreviewService> service;
    Fixture()
    {
        server.listen();
        LinkPreviewService::Options o;
        o.allowLoopback = true;
        service = std::make_unique<LinkPreviewService>(o);
    }
    void page(const QString &path, const QByteArray &body)
    {
        FakeHttpServer::Response r;
        r.body = body;
        r.contentType = "text/html";
        server.route("GET", path, r);
    }
};

} // namespace

class TestLinkPreviewCard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsThenShowsWithItsPicture()
    {
        Fixture f;
        f.page(QStringLiteral("/nota"),
               "<meta property=\"og:site_name\" content=\"Diario\"><meta property=\"og:title\" content=\"Un título largo "
               "que ocupa bastante y quizá más de una línea en la tarjeta\">"
               "<meta property=\"og:description\" content=\"Descripci&oacute;n breve &amp; clara\">"
               "<meta property=\"og:image\" content=\"/img/p.png\">");
        FakeHttpServer::Response picture;
        picture.body = testPng(QSize(640, 320), QColor(0x30, 0x80, 0xC0));
        picture.contentType = "image/png";
        f.server.route("GET", QStringLiteral("/img/p.png"), picture);
        LinkPreviewCard card(f.server.url(QStringLiteral("/nota")).toString(), {}, *f.service);
        card.resize(380, card.heightForWidth(380));
        // No event loop has run since the card was built, so no reply can have arrived and the
        // state must still be Loading.
        QCOMPARE(card.state(), LinkPreviewCard::State::Loading);
        QVERIFY(card.heightForWidth(380) > 0);
        QVERIFY(saveWidgetPng(&card, QStringLiteral("preview_card_loading.png")));
        QTRY_COMPARE(card.state(), LinkPreviewCard::State::Shown);
        // The picture needs a second request after the page, so it is waited for separately from
        // the Shown state.
        QTRY_VERIFY(card.hasPicture());
        QCOMPARE(f.server.requests().last().path, QStringLiteral("/img/p.png"));
        // The height has changed with the text and the picture, so the card is sized again before
        // the snapshot.
        card.resize(380, card.heightForWidth(380));
        QVERIFY(saveWidgetPng(&card, QStringLiteral("preview_card.png")));

        QString opened;
        card.openLink = [&](const QString &a) { opened = a; };
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(opened, card.address());
    }

    void siteNameOnlyHidesTheCard()
    {
        Fixture f;
        f.page(QStringLiteral("/s"), "<meta property=\"og:site_name\" content=\"Solo\">");
        LinkPreviewCard card(f.server.url(QStringLiteral("/s")).toString(), {}, *f.service);
        // The spy is attached before the event loop runs, so it also catches a change made as soon
        // as the page arrives.
        QSignalSpy heights(&card, &LinkPreviewCard::heightChanged);
        QTRY_COMPARE(card.state(), LinkPreviewCard::State::Hidden);
        QCOMPARE(card.heightForWidth(300), 0);
        // Hiding must be announced exactly once, with height 0, so that the layout can close the
        // gap.
        QCOMPARE(heights.size(), 1);
        QCOMPARE(heights.first().first().toInt(), 0);
    }

    void brokenPictureTakesNoSpace()
    {
        Fixture f;
        // No route exists for /nada.png, so the page loads and its picture does not.
        f.page(QStringLiteral("/p"), "<meta property=\"og:title\" content=\"T\"><meta property=\"og:image\" content=\"/nada.png\">");
        LinkPreviewCard card(f.server.url(QStringLiteral("/p")).toString(), {}, *f.service);
        QTRY_COMPARE(card.state(), LinkPreviewCard::State::Shown);
        QVERIFY(f.server.waitForRequests(2));
        // The request being seen does not mean the card has handled the reply. A picture that
        // never comes gives no signal to wait for, hence the short pause.
        QTest::qWait(50);
        QVERIFY(!card.hasPicture());
        QVERIFY(card.heightForWidth(300) < 120);
    }
};

// Widgets need a full QApplication, unlike the service tests.
QTEST_MAIN(TestLinkPreviewCard)
#include "test_link_preview_card.moc"
