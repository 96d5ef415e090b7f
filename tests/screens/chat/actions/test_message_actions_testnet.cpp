// Message actions between two clients on the local test network: replies
// from the dialog and the thread sheet carry the reply tag and stay in their
// conversation, the other client's reply shows in the open sheet, an edit
// and the menu's pin and unpin reach the other client.

#include "core/Clock.h"
#include "irc/IRCService.h"
#include "screens/chat/MessageActionController.h"
#include "screens/chat/actions/MessageActionDialogs.h"

#include "SpinWait.h"
#include "TestEnv.h"
#include "TestNet.h"
#include "../messagelist/TestnetPair.h"

#include <QCoro/QCoroTask>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

class MessageActionsTestnetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void repliesThreadsEditsAndPins();

private:
    TestEnv m_env;
};

void MessageActionsTestnetTest::repliesThreadsEditsAndPins()
{
    TestnetPair pair;
    if (!pair.net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + pair.net.error));
    const QString failure = pair.start(QStringLiteral("acc"), QStringLiteral("par"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    IRCService &service = *pair.service;
    RawIrcClient &peer = pair.peer;
    SystemClock &clock = pair.clock;
    const QString &nick = pair.nick, &peerNick = pair.peerNick, &channel = pair.channel, &key = pair.key;

    std::optional<QString> current = key;
    MessageActionHost host;
    host.currentConversation = [&] { return current; };
    // The application's own adapter over this session.
    host.session = ircMessageSession(service);
    host.clock = &clock;
    MessageActionController controller(host);

    // The peer's root line in the channel.
    peer.send(QStringLiteral("PRIVMSG %1 :¿pregunta?").arg(channel));
    const QString echo = peer.waitFor(QRegularExpression(QStringLiteral("msgid=([^; ]+).* PRIVMSG \\S+ :¿pregunta\\?$")));
    QVERIFY(!echo.isEmpty());
    const QString rootId = QRegularExpression(QStringLiteral("msgid=([^; ]+)")).match(echo).captured(1);
    QVERIFY(spinUntil([&] { return service.findChannelMessageById(key, rootId).has_value(); }));
    const ChatMessage root = *service.findChannelMessageById(key, rootId);

    // Reply dialog: the tag, in the channel.
    auto *reply = qobject_cast<ReplyDialog *>(controller.showReplyDialog(root));
    reply->field()->setPlainText(QStringLiteral("respuesta uno"));
    reply->submit();
    const QString got = peer.waitFor(QRegularExpression(QStringLiteral("PRIVMSG %1 :respuesta uno$").arg(QRegularExpression::escape(channel)), QRegularExpression::CaseInsensitiveOption));
    QVERIFY2(got.contains(QStringLiteral("+draft/reply-msgid=") + rootId), qPrintable(got));

    // The thread sheet shows the other client's reply within a refresh period.
    auto *sheet = qobject_cast<ThreadSheet *>(controller.showThreadDialog(root));
    QVERIFY(sheet);
    QVERIFY(spinUntil([&] { return sheet->shownReplies() == 1; }));
    peer.send(QStringLiteral("@+draft/reply-msgid=%1 PRIVMSG %2 :desde fuera").arg(rootId, channel));
    QVERIFY(spinUntil([&] { return sheet->shownReplies() == 2; }, 3000));
    sheet->field()->setPlainText(QStringLiteral("en el hilo"));
    sheet->submit();
    QVERIFY(peer.waitFor(QRegularExpression(QStringLiteral("reply-msgid=%1.* :en el hilo$").arg(QRegularExpression::escape(rootId)))).size() > 0);
    sheet->close();

    // A private reply goes to the nick, never to a channel of that name.
    peer.send(QStringLiteral("PRIVMSG %1 :hola en privado").arg(nick));
    QVERIFY(spinUntil([&] {
        const IrcChannel *record = service.channel(IRCService::conversationKey(peerNick));
        return record && !record->messages.isEmpty() && record->messages.last().messageId;
    }));
    const ChatMessage privateRoot = service.channel(IRCService::conversationKey(peerNick))->messages.last();
    current = peerNick;
    reply = qobject_cast<ReplyDialog *>(controller.showReplyDialog(privateRoot));
    reply->field()->setPlainText(QStringLiteral("en privado también"));
    reply->submit();
    const QString privateLine = peer.waitFor(QRegularExpression(QStringLiteral(" PRIVMSG %1 :en privado también$").arg(peerNick), QRegularExpression::CaseInsensitiveOption));
    QVERIFY2(privateLine.contains(QStringLiteral("+draft/reply-msgid=") + *privateRoot.messageId), qPrintable(privateLine));
    QVERIFY(!service.channel(QStringLiteral("#") + peerNick.toLower()));

    // Own line: edit, then pin and unpin from the menu.
    current = key;
    QVERIFY(service.sendMessage(key, QStringLiteral("mío")));
    QVERIFY(spinUntil([&] {
        const IrcChannel *record = service.channel(key);
        return record && record->messages.last().message == u"mío" && !record->messages.last().isPending
               && record->messages.last().messageId;
    }));
    const ChatMessage mine = service.channel(key)->messages.last();
    auto *edit = qobject_cast<EditMessageDialog *>(controller.showEditMessageDialog(mine));
    edit->field()->setPlainText(QStringLiteral("mío, corregido"));
    edit->submit();
    QVERIFY(!peer.waitFor(QRegularExpression(QStringLiteral("\\+parlavox/edit=.*corregido"))).isEmpty());
    controller.handleMessageMenuAction(QStringLiteral("fijar"), mine);
    QVERIFY(!peer.waitFor(QRegularExpression(QStringLiteral("\\+parlavox/pin="))).isEmpty());
    ChatMessage pinned = mine;
    pinned.isPinned = true;
    controller.handleMessageMenuAction(QStringLiteral("fijar"), pinned);
    QVERIFY(!peer.waitFor(QRegularExpression(QStringLiteral("\\+parlavox/unpin="))).isEmpty());
}

QTEST_MAIN(MessageActionsTestnetTest)
#include "test_message_actions_testnet.moc"
