// The list over a real session on the local test network, with a second
// client: lines show in order, the other client's reaction shows a pill of
// one, tapping the pill hands that message's server id to the toggle, and
// a client joining later sees the join-time replay in order.

#include "core/Clock.h"
#include "core/SharedTicker.h"
#include "irc/IRCService.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "screens/chat/messagelist/MessageReactions.h"
#include "screens/chat/messagelist/ReactionStrip.h"

#include "ListSettle.h"
#include "SpinWait.h"
#include "TestEnv.h"
#include "TestNet.h"
#include "TestnetPair.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTest>

// Drives a MessageListView from a live IRCService while a raw peer client writes to the same
// channel on a test server. Peer text goes through the server into the service's channel buffer,
// is copied from there into the view, and is read back from the view's model. A reaction takes the
// same way in, and a tap on its painted pill comes back out through the react seam. The steps
// depend on each other: a line must have arrived before a reaction can name its id, and the
// reaction before there is a pill to tap. A second service then joins the channel, after the lines
// were sent.
class MessageListTestnetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void linesReactionsAndTaps();

private:
    TestEnv m_env;
};

void MessageListTestnetTest::linesReactionsAndTaps()
{
    TestnetPair pair;
    // Without a test network the test is skipped, while a failed start of the pair on a working
    // network fails it.
    if (!pair.net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + pair.net.error));
    const QString failure = pair.start(QStringLiteral("lista"), QStringLiteral("otra"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    IRCService &service = *pair.service;
    RawIrcClient &peer = pair.peer;
    SystemClock &clock = pair.clock;
    const TestNet &net = pair.net;
    const QString &suffix = pair.suffix;
    const QString &nick = pair.nick, &peerNick = pair.peerNick, &channel = pair.channel, &key = pair.key;
    Q_UNUSED(peerNick);

    VirtualClock tickClock;
    SharedTicker ticker(tickClock, 66);
    MessageListView view(&ticker);
    MessageListContext c;
    c.theme = *findBuiltInTheme(ThemeNames::oscuro);
    c.conversation = key;
    c.ownNick = nick;
    c.display.channelFormat = MessageFormat::compact;
    view.setContext(c);
    QList<QStringList> toggled;
    MessageListSeams seams;
    // The callback only records its three arguments, so the test can compare exactly what a tap
    // hands over.
    seams.react = reactThroughSession(service, [&](const QString &k, const QString &id, const QString &emoji) {
        toggled.append({k, id, emoji});
    });
    view.setSeams(seams);
    view.resize(420, 500);
    view.show();
    // The chat screen's gathering, in small: the conversation's buffer.
    const auto rows = [&] {
        QList<ChatMessage> out;
        if (const IrcChannel *record = service.channel(key))
            for (const ChatMessage &m : record->messages)
                if (!m.isSystem)
                    out << m;
        return out;
    };
    // Each call copies the session's buffer into the view again and lays it out at once. The polls
    // below rely on this: without a call to it the model would keep its old rows.
    const auto shown = [&] {
        view.setMessages(rows());
        view.doItemsLayout();
        QStringList texts;
        for (int i = 0; i < view.messageModel().rowCount(); ++i)
            texts << view.messageModel().messageAt(i).message;
        return texts;
    };

    for (const QString &text : {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")})
        peer.send(QStringLiteral("PRIVMSG %1 :%2").arg(channel, text));
    QVERIFY(spinUntil([&] { return shown().size() == 3; }));
    QCOMPARE(shown(), (QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}));

    // The peer reacts to "dos" by its server id.
    const QString echo = peer.waitFor(QRegularExpression(QStringLiteral("msgid=[^; ]+.* PRIVMSG \\S+ :dos$")));
    QVERIFY2(!echo.isEmpty(), qPrintable(peer.lines().join(u'\n')));
    const QString msgid = QRegularExpression(QStringLiteral("msgid=([^; ]+)")).match(echo).captured(1);
    // The reaction is a TAGMSG without text: one tag carries the emoji, the other the id of the
    // message it answers.
    peer.send(QStringLiteral("@+reaction=👍;+draft/reply-msgid=%1 TAGMSG %2").arg(msgid, channel));
    // Row 1 is "dos", as the rows count from 0. The map must hold one emoji with one user under
    // it.
    QVERIFY(spinUntil([&] {
        shown();
        const ReactionMap map = reactionMapOf(view.messageModel().messageAt(1));
        return map.size() == 1 && map.at(0).second.size() == 1;
    }));
    QCOMPARE(view.messageModel().messageAt(1).messageId.value_or(QString()), msgid);

    // A tap on the pill hands the toggle that message's server id.
    settleList(view);
    const RowPaint &paint = view.rowDelegate().rowPaint(1);
    bool tapped = false;
    for (const RowHitArea &hit : paint.hits) {
        if (hit.kind == RowHitArea::Kind::reaction) {
            // Hit areas are relative to their row, so the row's top left is added: a centre of
            // (30, 40) in a row at (0, 100) is tapped at (30, 140). The loop stops after the tap
            // and does not read the hits again.
            view.tapAt((hit.rect.center() + view.visualRect(view.messageModel().index(1)).topLeft()).toPoint());
            tapped = true;
            break;
        }
    }
    QVERIFY(tapped);
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled.at(0), (QStringList{key, msgid, QStringLiteral("👍")}));

    // A client joining later gets the lines replayed at join, in order.
    IRCService late(clock, net.sessionConfig());
    late.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    const IrcResult lr = QCoro::waitFor(late.connect(net.host, QStringLiteral("tarde") + suffix, net.tlsPort, true));
    QVERIFY2(lr.ok, qPrintable(lr.error));
    QVERIFY(spinUntil([&] { return late.isRegistered(); }));
    late.joinChannel(channel);
    MessageListView lateView(&ticker);
    lateView.setContext(c);
    lateView.resize(420, 500);
    const auto lateShown = [&] {
        QList<ChatMessage> out;
        if (const IrcChannel *record = late.channel(key))
            for (const ChatMessage &m : record->messages)
                if (!m.isSystem)
                    out << m;
        lateView.setMessages(out);
        QStringList texts;
        for (int i = 0; i < lateView.messageModel().rowCount(); ++i)
            texts << lateView.messageModel().messageAt(i).message;
        return texts;
    };
    // More lines than three are accepted, so the poll ends even if others follow, and the
    // comparison below takes just the first three.
    QVERIFY2(spinUntil([&] { return lateShown().size() >= 3; }), qPrintable(lateShown().join(u',')));
    QCOMPARE(lateShown().mid(0, 3), (QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}));

    late.disconnectFromServer();
    peer.quit();
    service.disconnectFromServer();
}

QTEST_MAIN(MessageListTestnetTest)
#include "test_message_list_testnet.moc"
