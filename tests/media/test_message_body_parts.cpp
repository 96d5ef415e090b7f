/*
 * Checks what becomes of addresses found in a message: which ones load without a press, where a
 * conference link opens, what the copy button leaves on the clipboard and which widget a live part
 * gets. Text goes through MessageContentBuilder into a MessageBody, which is laid out at a width
 * and then offers its live parts to createLivePartWidget. The tests share no state: each builds
 * the container, link context or services it needs, and callbacks that write to local strings take
 * the place of the call screen and the browser.
 */
#include "media/InlineMediaPlayer.h"
#include "media/LinkPreviewCard.h"
#include "media/MediaFetcher.h"
#include "media/MessageBodyParts.h"

#include "core/AppContainer.h"
#include "core/Config.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

class TestMessageBodyParts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mediaHostsLoadByThemselves_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("byItself");
        QTest::newRow("network media host") << "https://media.parlavox.net/a.png" << true;
        // Accepted because of the mediaHost set in the test body; the row above passes without
        // being configured there.
        QTest::newRow("configured media host") << "https://medios.ejemplo.net/a.png" << true;
        QTest::newRow("upload delivery host") << "https://res.cloudinary.com/cuenta/image/upload/a.png" << true;
        QTest::newRow("GIF catalogue") << "https://media.giphy.com/media/x/giphy.gif" << true;
        QTest::newRow("GIF catalogue, numbered") << "https://media2.giphy.com/media/x/giphy.gif" << true;
        // The same host passes over https two groups up, so here the scheme alone makes the
        // difference.
        QTest::newRow("plain http") << "http://res.cloudinary.com/a.png" << false;
        QTest::newRow("any other host") << "https://ejemplo.org/a.png" << false;
    }
    void mediaHostsLoadByThemselves()
    {
        QFETCH(QString, address);
        QFETCH(bool, byItself);
        AppContainer container;
        container.provide<Config>("config", [] {
            auto config = std::make_unique<Config>();
            config->mediaHost = QStringLiteral("https://medios.ejemplo.net");
            return config;
        });
        QCOMPARE(mediaFetcherProvider(container).loadsByItself(QUrl(address)), byItself);
    }

    void conferenceLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<bool>("mounted");
        QTest::addColumn<QString>("room");    // opened call room, or empty
        QTest::addColumn<QString>("browser"); // opened in the browser, or empty
        const QString host = QStringLiteral("https://video.parlavox.net/sala");
        QTest::newRow("room") << host << "ana" << true << "sala" << "";
        // The room comes from the query inside the fragment and is percent-decoded, b%20c to \"b
        // c\". The host isn't the configured video host, so this form is recognised by its shape.
        QTest::newRow("fragment room") << "https://x.org/#/video?room=b%20c" << "ana" << true << "b c" << "";
        // Without a nick there is no identity to enter the room with, so the link goes to the
        // browser unchanged.
        QTest::newRow("no profile") << host << "" << true << "" << host;
        QTest::newRow("unmounted") << host << "ana" << false << "" << host;
        QTest::newRow("no room") << "https://video.parlavox.net/" << "ana" << true << "" << "https://video.parlavox.net/";
    }
    void conferenceLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, nick);
        QFETCH(bool, mounted);
        // A string that stays empty shows that its callback wasn't called. Comparing both room and
        // browser proves that the link opened in one place and not in two.
        QString room, identity, browser;
        ConferenceLinkContext c;
        c.videoHost = QStringLiteral("video.parlavox.net");
        c.ownNick = nick;
        c.mounted = [mounted] { return mounted; };
        // The callbacks hold references to the locals above, so the context must not be used after
        // this function returns.
        c.openCallRoomScreen = [&](const QString &r, const QString &i) {
            room = r;
            identity = i;
        };
        c.openBrowser = [&](const QString &a) { browser = a; };
        openConferenceLink(link, c);
        QTEST(room, "room");
        QTEST(browser, "browser");
        if (!room.isEmpty())
            QCOMPARE(identity, nick);
    }

    void copyButtonFillsTheClipboard()
    {
        copyLinkToClipboard(QStringLiteral("https://video.parlavox.net/sala"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://video.parlavox.net/sala"));
    }

    void livePartsGetTheirWidgets()
    {
        MessageContentBuilder builder(ContentBuilderOptions{QStringLiteral("video.parlavox.net"),
                                                            QStringLiteral("www.parlavox.net/audio/"), false, {}, {}});
        MessageBody body(builder.build(QStringLiteral("https://media.parlavox.net/v.mp4"), false, false), {});
        // The width comes first because the layout gives the parts the rectangles that the widgets
        // are placed by.
        body.setWidth(400);
        MediaFetcher fetcher({});
        LinkPreviewService previews({}, nullptr);
        LivePartContext context{&fetcher, &previews, nullptr, {}};
        // Declared before the owning pointers, so the widgets are destroyed first and detach from
        // their parent; the other way round the parent would delete them too.
        QWidget host;
        std::unique_ptr<QWidget> w(createLivePartWidget(body.liveParts().first(), context, &host));
        auto *player = qobject_cast<InlineMediaPlayer *>(w.get());
        QVERIFY(player && player->isVideo());
        // Widget geometry is in whole pixels, so equality also requires the part's rectangle to be
        // whole.
        QCOMPARE(QRectF(player->geometry()), body.liveParts().first().rect);

        // A bare domain after a word: the card's address has to gain the https scheme and lose the
        // word.
        MessageBody card(builder.build(QStringLiteral("ve ejemplo.com"), false, false), {});
        card.setWidth(400);
        std::unique_ptr<QWidget> c(createLivePartWidget(card.liveParts().first(), context, &host));
        QCOMPARE(qobject_cast<LinkPreviewCard *>(c.get())->address(), QStringLiteral("https://ejemplo.com"));
    }
};

QTEST_MAIN(TestMessageBodyParts)
#include "test_message_body_parts.moc"
