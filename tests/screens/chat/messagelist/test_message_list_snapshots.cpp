// Offscreen snapshots of the message list and its small views, light and
// dark, plus the checks that hold on what is drawn.

#include "FakeMessageSession.h"
#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "screens/chat/messagelist/JumpToLatestButton.h"
#include "screens/chat/messagelist/MessageArea.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "screens/chat/messagelist/ReactionStrip.h"
#include "screens/chat/messagelist/SmallViews.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "media/InlineMediaPlayer.h"
#include "media/LinkPreview.h"
#include "media/LinkPreviewCard.h"
#include "screens/chat/MessageBodySeams.h"

#include "FakeHttpServer.h"
#include "ListSettle.h"
#include "TestImages.h"
#include "WidgetSnapshot.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// Read once at program start, so all rows share one base time and a message built twice with the
// same arguments gets the same timestamp.
const QDateTime kNow = QDateTime::currentDateTime();

// Without an explicit id, the id is made from channel, nick, age and a hash of the text. Two
// messages equal in all four would share an id, so pass one when a test needs such twins. The id
// is how replies and setReveal() find a message.
ChatMessage msg(const QString &nick, const QString &text, int minutesAgo, const QString &channel = QStringLiteral("#sala"),
                const QString &id = {})
{
    ChatMessage m;
    m.nick = nick;
    m.channel = channel;
    m.message = text;
    // Larger values lie further back and 0 gives kNow itself, so a list in time order counts its
    // minutes down.
    m.timestamp = kNow.addSecs(-60 * minutesAgo);
    m.messageId = id.isEmpty() ? QStringLiteral("%1-%2-%3-%4").arg(channel, nick).arg(minutesAgo).arg(qHash(text)) : id;
    return m;
}

// Goes through msg() without a channel, so these rows belong to the default "#sala"; the flag, not
// the nick, marks them as system messages.
ChatMessage sys(const QString &text, int minutesAgo, const QString &nick = QStringLiteral("System"))
{
    ChatMessage m = msg(nick, text, minutesAgo);
    m.isSystem = true;
    return m;
}

AppTheme themeNamed(bool dark)
{
    return *findBuiltInTheme(dark ? ThemeNames::oscuro : ThemeNames::claro);
}

// Ordered oldest first, with one row per feature to be drawn. Positions matter: the reply looks up
// index 1 for its target and rows() measures row 1, so a message inserted before bea's question
// breaks both.
QList<ChatMessage> conversation(const QString &channel)
{
    QList<ChatMessage> list;
    // 26 hours back is on an earlier calendar day whatever the time of the run, so the list spans
    // more than one date.
    list << msg("ana", "Buenos días a todos 👋", 60 * 26, channel);
    list << msg("bea", "¿Alguien vio el partido de anoche? Fue increíble, sobre todo el segundo tiempo.", 50, channel);
    list << msg("bea", "https://ejemplo.org/resumen", 49, channel);
    // "yo" is the ownNick that ListRig sets, which makes this the user's own message.
    ChatMessage own = msg("yo", "Sí, lo vi entero. ¡Qué final!", 40, channel);
    own.isEdited = true;
    // Here the reaction is stored with the names of its users; the pinned message below stores a
    // bare count in reactions instead, so both forms get drawn.
    own.reactionUsers.insert(QStringLiteral("👍"), {QStringLiteral("ana"), QStringLiteral("bea")});
    list << own;
    ChatMessage action = msg("eva", "se ríe a carcajadas", 30, channel);
    action.isAction = true;
    list << action;
    ChatMessage pinned = msg("ana", "Recordad: reunión el viernes a las 18:00", 20, channel);
    pinned.isPinned = true;
    pinned.pinnedBy = QStringLiteral("ana");
    pinned.reactions.insert(QStringLiteral("🔥"), 3);
    list << pinned;
    list << msg("luz", "👍👍👍", 10, channel);
    ChatMessage read = msg("yo", "¿Vienes tú también?", 5, channel);
    read.readBy.insert(QStringLiteral("bea"), kNow);
    list << read;
    // A reply quoting bea's question.
    ChatMessage reply = msg("luz", "Yo sí lo vi, ¡golazo!", 3, channel);
    // The link is by id alone, so the quoted message has to be in the same list and keep the id
    // that msg() gave it.
    reply.replyToMessageId = list.at(1).messageId;
    list << reply;
    return list;
}

// Member order is load-bearing: the ticker is built on the clock and the view takes the ticker's
// address. Members are destroyed in reverse, so the view goes first and the clock last.
struct ListRig {
    VirtualClock clock;
    SharedTicker ticker{clock, 66};
    MessageListView view{&ticker};

    // Seams, context and size are all in place before the conversation opens, and the constructor
    // ends settled. A test therefore needs to settle again only after it changes the view itself.
    ListRig(bool dark, MessageFormat format, const QString &conversationName, const QList<ChatMessage> &rows,
            QSize size = QSize(480, 760))
    {
        MessageListContext c;
        c.theme = themeNamed(dark);
        c.conversation = conversationName;
        c.ownNick = QStringLiteral("yo");
        // Both kinds get the same format, so the requested one applies whether the conversation
        // name is a channel such as "#sala" or a nick such as "bea".
        c.display.channelFormat = format;
        c.display.privateFormat = format;
        // This word occurs in the pinned message of conversation() and in two rows of
        // highlights(), so custom highlighting is exercised without further setup.
        c.customHighlights = {QStringLiteral("reunión")};
        c.robotNicks = {QStringLiteral("DJBot")};
        MessageListSeams seams;
        auto session = std::make_shared<FakeMessageSession>();
        // The session holds the same rows that openConversation() receives below, so the two
        // sources agree.
        session->rows = rows;
        seams.session = session;
        view.setSeams(seams);
        view.setContext(c);
        view.resize(size);
        view.openConversation(rows);
        view.show();
        settle();
    }
    // Call after changing size, rows or scroll position and before reading geometry or saving a
    // picture, as the tests below do.
    void settle() { settleList(view); }
};

// Ends the file names of the themed snapshots, which keeps the light and the dark picture from
// overwriting each other.
QString modeName(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace

// QVERIFY and QCOMPARE return from the slot when they fail, so later steps may rely on earlier
// checks, such as a pointer being non-null. In the slots that loop over both themes, a failure in
// the light pass also skips the dark one.
class MessageListSnapshotsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs slots by name: the one ending in _data fills a table, and its partner then
    // runs once for each row of it. Renaming one without the other breaks the pair.
    void rows_data();
    void rows();
    void bodies_data();
    void bodies();
    void systemCards_data();
    void systemCards();
    void highlights();
    void openStripAndJumpButton();
    void centreStates();
    void qrDialog();
    void painters();
};

// Two themes, three formats and two conversation kinds give 12 rows.
void MessageListSnapshotsTest::rows_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("conversationName");
    for (bool dark : {false, true}) {
        // The enum travels as an int, so the column needs no metatype for MessageFormat; rows()
        // casts it back.
        for (int format : {int(MessageFormat::bubble), int(MessageFormat::plain), int(MessageFormat::compact)}) {
            for (const QString &conv : {QStringLiteral("#sala"), QStringLiteral("bea")}) {
                // rows() uses this tag as part of the file name, so it must be unique for each row
                // and hold only characters a file name accepts. A light channel row ends in
                // "-channel-light".
                const QString name = QStringLiteral("%1-%2-%3")
                                         .arg(storedText(MessageFormat(format)), conv.startsWith(u'#') ? "channel" : "private",
                                              modeName(dark));
                QTest::newRow(qPrintable(name)) << dark << format << conv;
            }
        }
    }
}

void MessageListSnapshotsTest::rows()
{
    QFETCH(bool, dark);
    QFETCH(int, format);
    QFETCH(QString, conversationName);
    ListRig rig(dark, MessageFormat(format), conversationName, conversation(conversationName));
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(saveWidgetPng(&rig.view, QStringLiteral("messagelist/rows-%1.png").arg(name)));
    // Bubbles never grow past 500 px, however wide the list.
    if (MessageFormat(format) == MessageFormat::bubble) {
        // 1400 px leaves far more room than the cap, so it is the cap and not the list that limits
        // the bubble.
        rig.view.resize(1400, 760);
        rig.settle();
        // Fetched after settling, because the resize changes the layout that the paint describes.
        // Row 1 is bea's long question, whose text has to be wide enough to reach the cap.
        const RowPaint &paint = rig.view.rowDelegate().rowPaint(1);
        QVERIFY(!paint.ops.isEmpty());
        // Stays 0 if no box with radius 20 is found, so the comparison also fails when the bubble
        // is missing altogether.
        qreal widest = 0;
        for (const RowPaintOp &op : paint.ops)
            if (op.kind == RowPaintOp::Kind::Box && op.radius == 20)
                widest = std::max(widest, op.rect.width());
        QCOMPARE(widest, 500.0);
    }
}

void MessageListSnapshotsTest::bodies_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Markdown with code, a link preview card and an inline picture, through
// the application's body seams (configuration, fetcher, preview service).
void MessageListSnapshotsTest::bodies()
{
    QFETCH(bool, dark);
    // Both servers are declared before the container, whose config factory captures one of them by
    // reference, so they outlive it. They must already listen when their addresses are read for
    // the config and the message texts.
    FakeHttpServer media, pages;
    QVERIFY(media.listen(true));
    QVERIFY(pages.listen());
    FakeHttpServer::Response picture;
    picture.body = testPng(QSize(480, 320), QColor(0x2E, 0x8B, 0x57));
    picture.contentType = "image/png";
    media.route("GET", QStringLiteral("/foto.png"), picture);
    FakeHttpServer::Response page;
    page.contentType = "text/html";
    page.body = "<meta property=\"og:site_name\" content=\"Diario\"><meta property=\"og:title\" content=\"Crónica del "
                "partido\"><meta property=\"og:description\" content=\"Un resumen breve &amp; claro\">";
    pages.route("GET", QStringLiteral("/nota"), page);

    AppContainer container;
    container.provide<Config>("config", [&] {
        auto config = std::make_unique<Config>();
        config->mediaHost.clear();
        // RemovePath drops the "/" and leaves scheme, host and port, so the entry covers this one
        // server and not a single file.
        config->inlineMediaHosts = {media.url(QStringLiteral("/")).toString(QUrl::RemovePath)};
        config->mediaCaFile = media.caFile();
        config->previewAllowLoopback = true;
        return config;
    });
    // The page's name resolves to the loopback server.
    struct Resolver : HostResolver {
        QCoro::Task<QList<QHostAddress>> resolve(QString) override { co_return {QHostAddress::LocalHost}; }
    };
    container.provide<LinkPreviewService>("linkPreviewService", [] {
        LinkPreviewService::Options options;
        options.allowLoopback = true;
        return std::make_unique<LinkPreviewService>(options, std::make_unique<Resolver>());
    });
    // Collects the pages that the body hook hands over. The hook holds a reference to this list,
    // so it is declared before the seams and the rig that use it; the test deletes the pages
    // itself at the end.
    QList<QWidget *> pushed;
    MessageListSeams seams;
    addMessageBodySeams(seams, container, MessageBodyHooks{[] { return QStringLiteral("yo"); },
                                                           [&](QWidget *p) { pushed << p; }, {}});
    QList<ChatMessage> rows;
    rows << msg("ana", "Mira este **truco**:\n```python\nfor i in range(3):\n    print(i)\n```", 9);
    rows << msg("bea", QStringLiteral("Lo cuenta aquí http://diario.test:%1/nota").arg(pages.url().port()), 8);
    rows << msg("yo", media.url(QStringLiteral("/foto.png")).toString(), 7);
    // Opened empty on purpose: ListRig installs its own seams, and these are replaced before any
    // message is set, so the rows are laid out with the body seams from the start.
    ListRig rig(dark, MessageFormat::bubble, QStringLiteral("#sala"), {}, QSize(520, 900));
    rig.view.setSeams(seams);
    rig.view.setMessages(rows);
    rig.settle();

    // These follow the order in which the rows were appended above.
    const int previewRow = 1, pictureRow = 2;
    // The card appears and loads asynchronously, so its existence is polled first and its state
    // afterwards. Asking for the state straight away could dereference a null pointer.
    QTRY_VERIFY(rig.view.findChild<LinkPreviewCard *>());
    auto *card = rig.view.findChild<LinkPreviewCard *>();
    QTRY_COMPARE(card->state(), LinkPreviewCard::State::Shown);
    auto *player = rig.view.findChild<InlineMediaPlayer *>();
    QVERIFY(player);
    QTRY_COMPARE(player->pictureState(), InlineMediaPlayer::PictureState::Shown);
    // Loading changed the card's height, so the rows have to be laid out again before they are
    // measured.
    rig.settle();
    // The loaded card's height went into its row: the card fills its part.
    const RowPaint &paint = rig.view.rowDelegate().rowPaint(previewRow);
    QCOMPARE(paint.messageBody->liveParts().size(), 1);
    QCOMPARE(paint.messageBody->liveParts().first().rect.height(), qreal(card->height()));
    // Without this check the equality above could hold with the loading height still in both
    // places, and would prove nothing about the row following the loaded card.
    QVERIFY(card->height() != int(BodyMetrics::PreviewLoadingHeight));
    // Each widget lies inside its row.
    for (const auto &[row, widget] : {std::pair<int, QWidget *>{previewRow, card}, {pictureRow, player}})
        QVERIFY(rig.view.visualRect(rig.view.messageModel().index(row)).contains(widget->geometry()));
    QVERIFY(saveWidgetPng(&rig.view, QStringLiteral("messagelist/bodies-%1.png").arg(modeName(dark))));
    // A click on the picture opens its page.
    QTest::mouseClick(player, Qt::LeftButton, {}, player->rect().center());
    // Polled, so the page may also be pushed some time after the click.
    QTRY_COMPARE(pushed.size(), 1);
    qDeleteAll(pushed);
}

void MessageListSnapshotsTest::systemCards_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void MessageListSnapshotsTest::systemCards()
{
    QFETCH(bool, dark);
    // The four joins at minute 9 fill rows 0 to 3 and form the run checked below; a row added
    // before or among them shifts the indices used there.
    QList<ChatMessage> rows = {sys("ana se unió al canal", 9), sys("bea se unió al canal", 9), sys("eva se unió al canal", 9),
                               sys("luz se unió al canal", 9), sys("ana ya no está conectado", 8),
                               sys("bea ya no está conectado", 8), sys("El tema cambió a «Fútbol»", 7),
                               sys("eva salió del canal", 6, QStringLiteral("eva"))};
    // Built with msg(), so isSystem is not set here, and its channel differs from the one the list
    // shows.
    ChatMessage notice = msg("NickServ", "Tu nick no está registrado. Usa /msg NickServ REGISTER", 1, QStringLiteral("nickserv"));
    rows << notice;
    ListRig rig(dark, MessageFormat::plain, QStringLiteral("#sala"), rows, QSize(480, 520));
    QVERIFY(saveWidgetPng(&rig.view, QStringLiteral("messagelist/system-cards-%1.png").arg(modeName(dark))));
    // A hidden row of a run takes no space; the run's last row stands for it.
    QCOMPARE(rig.view.visualRect(rig.view.messageModel().index(1)).height(), 0);
    // The count sits on the last row of the run: rows 0 to 3 make 4.
    QCOMPARE(rig.view.messageModel().layoutAt(3).groupCount, 4);
}

void MessageListSnapshotsTest::highlights()
{
    for (bool dark : {false, true}) {
        // Row 0 holds both the own nick and the custom word. Row 2 holds both as well but is sent
        // by "yo", so it shows that authorship overrules a match.
        QList<ChatMessage> rows = {msg("ana", "yo, ¿te apuntas a la reunión?", 5), msg("bea", "Mensaje buscado", 4),
                                   msg("yo", "hablo de la reunión yo mismo", 3), msg("eva", "otro mensaje", 2)};
        ListRig rig(dark, MessageFormat::compact, QStringLiteral("#sala"), rows, QSize(480, 300));
        // Addresses row 1 by message id, which stands in neither of the highlight words, so the
        // reveal is seen apart from the mention.
        rig.view.rowDelegate().setReveal(rows.at(1).messageId, true);
        rig.settle();
        QVERIFY(rig.view.rowDelegate().isMentionHighlighted(rows.at(0)));
        QVERIFY(!rig.view.rowDelegate().isMentionHighlighted(rows.at(2))); // own
        QCOMPARE(rig.view.rowDelegate().rowPaint(0).accessibleLabel, QStringLiteral("Te menciona ana."));
        QVERIFY(saveWidgetPng(&rig.view, QStringLiteral("messagelist/highlights-%1.png").arg(modeName(dark))));
        // visualRect() returns viewport coordinates, so the viewport is grabbed rather than the
        // whole view; otherwise the sampled pixel could be offset by the frame.
        const QImage shot = rig.view.viewport()->grab().toImage();
        // The mention row carries the primary bar at its left edge.
        const QRect mention = rig.view.visualRect(rig.view.messageModel().index(0));
        const QColor bar = shot.pixelColor(1, mention.center().y());
        const QColor primary = toQColor(themeNamed(dark).primary);
        // Compares hue only, within 25 degrees, so a bar blended or shaded differently from the
        // theme's primary still passes. A failure prints the colour that was sampled.
        QVERIFY2(qAbs(bar.hue() - primary.hue()) < 25, qPrintable(bar.name()));
    }
    // Private conversations never get the mention highlight.
    ListRig priv(false, MessageFormat::compact, QStringLiteral("ana"), {msg("ana", "yo, ven", 1, QStringLiteral("ana"))});
    // The text names the own nick just as row 0 above does, yet it must not match here.
    QVERIFY(!priv.view.rowDelegate().isMentionHighlighted(priv.view.messageModel().messageAt(0)));
}

void MessageListSnapshotsTest::openStripAndJumpButton()
{
    for (bool dark : {false, true}) {
        // Ages run from 440 down to 11 minutes in steps of 11, with alternating senders, so no two
        // neighbouring rows share an author. Forty rows also make the list taller than the view,
        // which the scrolling below needs.
        QList<ChatMessage> rows;
        for (int i = 40; i > 0; --i)
            rows << msg(i % 2 ? "ana" : "bea", QStringLiteral("mensaje %1").arg(i), i * 11);
        ListRig rig(dark, MessageFormat::bubble, QStringLiteral("#sala"), rows, QSize(480, 620));
        const int last = rig.view.messageModel().rowCount() - 1;
        // The open strip is tied to the row's key, not to its index.
        rig.view.rowDelegate().setPaletteOpen(rig.view.messageModel().rowKeyAt(last), true);
        rig.settle();
        QVERIFY(saveWidgetPng(&rig.view, QStringLiteral("messagelist/open-strip-%1.png").arg(modeName(dark))));
        // Moves away from the newest rows before more arrive; the jump button is expected in just
        // that situation.
        rig.view.verticalScrollBar()->setValue(rig.view.verticalScrollBar()->maximum() / 2);
        rig.settle();
        // Passes the whole list again with two rows appended. The old rows are the same objects
        // with the same ids, so only the last two are new.
        rig.view.setMessages(rows + QList<ChatMessage>{msg("eva", "nuevo", 0), msg("eva", "otro nuevo", 0, "#sala", "n2")});
        rig.settle();
        QVERIFY(rig.view.jumpButton()->isVisible());
        QVERIFY(saveWidgetPng(&rig.view, QStringLiteral("messagelist/jump-button-%1.png").arg(modeName(dark))));
    }
}

void MessageListSnapshotsTest::centreStates()
{
    for (bool dark : {false, true}) {
        VirtualClock clock;
        SharedTicker ticker(clock, 66);
        MessageArea area(&ticker);
        area.setTheme(themeNamed(dark));
        area.resize(480, 400);
        area.show();
        // No conversation is selected at all, which differs from the next case, where one is named
        // but is not among the joined channels.
        area.showConversation(std::nullopt, {});
        QCOMPARE(area.state(), CentreState::noConversation);
        QVERIFY(!area.findChildren<QLabel *>().isEmpty());
        QVERIFY(saveWidgetPng(&area, QStringLiteral("messagelist/empty-none-%1.png").arg(modeName(dark))));
        int joins = 0;
        area.setJoinChannel([&] { ++joins; });
        // "#Viejo" is missing from the joined list in the second argument, hence notInChannel and
        // the offer to join.
        area.showConversation(QStringLiteral("#Viejo"), {QStringLiteral("#sala")});
        QCOMPARE(area.state(), CentreState::notInChannel);
        QVERIFY(saveWidgetPng(&area, QStringLiteral("messagelist/empty-left-%1.png").arg(modeName(dark))));
        auto *join = area.findChild<QPushButton *>(QStringLiteral("joinChannel"));
        QVERIFY(join);
        join->click();
        QCOMPARE(joins, 1);

        // Leading space and capitals are deliberate: the name must still match "#sala" in the
        // joined list.
        area.showConversation(QStringLiteral(" #SALA"), {QStringLiteral("#sala")});
        QCOMPARE(area.state(), CentreState::conversation);
        // One message with markup plus four from the loop make the five unpin buttons counted
        // below.
        QList<ChatMessage> pinned;
        pinned << msg("eva", "<b>negrita</b> <img src=\"/etc/passwd\">", 9);
        for (int i = 0; i < 4; ++i)
            pinned << msg("ana", QStringLiteral("Mensaje fijado número %1 con un texto largo que ocupa dos líneas").arg(i), i);
        QList<ChatMessage> unpinned;
        area.setPinToggle([&](const ChatMessage &m) { unpinned << m; });
        area.setPinnedMessages(pinned);
        // The lambda is called on the spot, and its context leaves ownNick and the display formats
        // at their defaults.
        area.list()->setContext([&] {
            MessageListContext c;
            c.theme = themeNamed(dark);
            c.conversation = QStringLiteral("#sala");
            return c;
        }());
        area.setMessages(conversation(QStringLiteral("#sala")));
        QCOMPARE(area.findChildren<QToolButton *>(QStringLiteral("unpin")).size(), 5);
        // Another user's text is shown as written, never as markup.
        bool markupShownAsText = false;
        for (QLabel *l : area.findChildren<QLabel *>())
            if (l->text().contains(QStringLiteral("<b>negrita</b>")))
                markupShownAsText = l->textFormat() == Qt::PlainText;
        // Also fails if no label holds the literal text, since the flag is set only inside the
        // loop.
        QVERIFY(markupShownAsText);
        QVERIFY(saveWidgetPng(&area, QStringLiteral("messagelist/pinned-panel-%1.png").arg(modeName(dark))));
        // Cards keep the order of the list, so button 2 belongs to pinned.at(2). Index 0 is eva's
        // message and index 1 is number 0, which makes this "número 1".
        area.findChildren<QToolButton *>(QStringLiteral("unpin")).at(2)->click();
        QCOMPARE(unpinned.size(), 1);
        QCOMPARE(unpinned.at(0).message, pinned.at(2).message);
        area.setPinnedMessages({});
        QCoreApplication::processEvents();
        QVERIFY(area.findChildren<QToolButton *>(QStringLiteral("unpin")).size() <= 5); // old cards go later
        // With nothing pinned there is no panel to show, and the result tests as false.
        QVERIFY(!showPinnedMessagesPanel({}, themeNamed(dark), {}));
    }
}

void MessageListSnapshotsTest::qrDialog()
{
    const QString url = QStringLiteral("https://chat.parlavox.net");
    for (bool dark : {false, true}) {
        ShareQrDialog dialog(url);
        dialog.setStyleSheet(dark ? QStringLiteral("QDialog { background: #1e1e1e; } QLabel { color: #eee; }") : QString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Comparte Parlavox"));
        QCOMPARE(dialog.address()->text(), url);
        QVERIFY(saveWidgetPng(&dialog, QStringLiteral("messagelist/share-qr-%1.png").arg(modeName(dark))));
    }
    // 25 bytes at level L need version 2 (25 x 25 modules), with the finder patterns in place.
    const QrMatrix m = encodeQr(url);
    // At level L, version 1 holds 17 bytes and version 2 holds 32, so 25 bytes take version 2. The
    // side is 17 + 4 × version, here 17 + 8 = 25.
    QCOMPARE(m.version, 2);
    QCOMPARE(m.size, 25);
    // Walks one or two outer edges of each of the three finder patterns. Each edge is seven dark
    // modules, so on a side of 25 the far ones cover 18 to 24.
    for (int i = 0; i < 7; ++i) {
        QVERIFY(m.at(i, 0) && m.at(0, i) && m.at(m.size - 1 - i, 0) && m.at(0, m.size - 1 - i));
    }
    // Finder patterns fill 0 to 6 and are followed by a light separator, whose corner is this
    // module.
    QVERIFY(!m.at(7, 7));
    // Drawn in the blue on a transparent ground, 10 px quiet margin.
    QrCodeView view(url);
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise cover the
    // transparent ground being tested.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(image.pixelColor(5, 5).alpha(), 0);
    // Two pixels past the margin lies in the first module, which is the dark corner of a finder
    // pattern; (5, 5) above is still inside the margin.
    QCOMPARE(image.pixelColor(12, 12).rgba(), QColor::fromRgba(0xFF3B82F6).rgba());
    QCOMPARE(view.accessibleName(), QStringLiteral("qr code"));
}

void MessageListSnapshotsTest::painters()
{
    // Nothing is painted into an empty area.
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is compared.
        QPainter p(&image);
        paintAsciiBanner(p, QSizeF(0, 10));
        paintCountdownClock(p, QSizeF(10, 0), Qt::red, 0.5);
    }
    QImage blank(10, 10, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    QCOMPARE(image, blank);

    // Full progress leaves no arc and returns the hand to 0. The radius follows the shorter side:
    // half of 100 is 50, times 0.42 gives 21.
    const CountdownClockGeometry done = countdownClockGeometry(QSizeF(200, 100), 1.0);
    QVERIFY(!done.arcSweepDegrees);
    QCOMPARE(done.handAngleDegrees, 0.0);
    QCOMPARE(done.r, 0.42 * 50);
    const CountdownClockGeometry quarter = countdownClockGeometry(QSizeF(100, 100), 0.25);
    // The arc shows what is left: 360 × (1 − 0.25) = 270.
    QCOMPARE(*quarter.arcSweepDegrees, 270.0);

    // Colour and size stay the same and only the string differs, giving 70 distinct requests. That
    // is more than the bound below, so the cache cannot simply keep them all.
    for (int i = 0; i < 70; ++i)
        gradientRingPaint(Qt::red, QSizeF(40, 40), QString::number(i));
    QVERIFY(gradientRingCacheSize() <= 65);
    QCOMPARE(gradientRingPaint(Qt::red, QSizeF(40, 40), QStringLiteral("x")).widthF(), 2.5);

    AsciiBannerPainter banner;
    banner.resize(640, 200);
    QVERIFY(saveWidgetPng(&banner, QStringLiteral("messagelist/ascii-banner.png")));
    CountdownClockPainter clock(QColor(0x3B, 0x82, 0xF6), 0.3);
    clock.resize(200, 200);
    QVERIFY(saveWidgetPng(&clock, QStringLiteral("messagelist/countdown-clock.png")));
    QWidget host;
    // The layout belongs to the host, and widgets added to it become the host's children, so the
    // objects created with new are freed together with it.
    auto *column = new QVBoxLayout(&host);
    column->addWidget(buildDaySeparator(QDate::currentDate().addDays(-1), themeNamed(false)));
    column->addWidget(new DaySeparator(QDate::currentDate(), themeNamed(true)));
    int installs = 0, dismissals = 0;
    auto *bannerBar = new InstallAppBanner([&] { ++installs; }, [&] { ++dismissals; });
    column->addWidget(bannerBar);
    host.resize(520, 200);
    QVERIFY(saveWidgetPng(&host, QStringLiteral("messagelist/small-views.png")));
    bannerBar->installButton()->click();
    bannerBar->dismissButton()->click();
    QCOMPARE(installs, 1);
    QCOMPARE(dismissals, 1);
    // Item 0 is the separator dated yesterday. The cast is unchecked, so buildDaySeparator() has
    // to return a DaySeparator for this to hold.
    QCOMPARE(static_cast<DaySeparator *>(column->itemAt(0)->widget())->label(), QStringLiteral("Ayer"));
}

// Supplies main() with the application object that widgets need. The include after it is required
// because a Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(MessageListSnapshotsTest)
#include "test_message_list_snapshots.moc"
