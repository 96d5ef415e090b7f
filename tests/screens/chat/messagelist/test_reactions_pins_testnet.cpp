// Reactions and pins between two clients of the application on the local
// test network: a reaction chosen in one client's action bar shows as a pill
// in the other client's list, and a pin kept in one client's history comes
// back after that client starts again, once the pinned line is replayed.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/SharedTicker.h"
#include "irc/IRCService.h"
#include "screens/chat/MessageActionController.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "screens/chat/messagelist/MessageReactions.h"
#include "screens/chat/messagelist/ReactionStrip.h"
#include "store/ChatHistory.h"

#include "ListSettle.h"
#include "SpinWait.h"
#include "TestEnv.h"
#include "TestNet.h"

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

namespace {

// One client as the application builds it: its own container, session and
// history, and the reaction hook bound as at start-up.
struct AppClient {
    // The container owns the service; the service field only borrows it and is valid from start()
    // until quit().
    std::unique_ptr<AppContainer> container = std::make_unique<AppContainer>();
    IRCService *service = nullptr;
    // Returns an empty string on success and otherwise the reason, which the tests print. It waits
    // for registration before joining, and for the JOIN to be confirmed before returning, so a
    // caller can use the channel at once.
    QString start(const TestNet &net, const QString &nick, const QString &channel)
    {
        // The test network's settings go in before the first provider is asked for, so what is
        // built from the container can find them.
        container->set<Config>("config", std::make_unique<Config>(net.sessionConfig()));
        service = &ircServiceProvider(*container);
        chatHistoryProvider(*container);
        installMessageReactions(*container);
        service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
        const IrcResult r = QCoro::waitFor(service->connect(net.host, nick, net.tlsPort, true));
        if (!r.ok)
            return r.error;
        // A successful connect() is not taken as registration, which is waited for separately.
        if (!spinUntil([&] { return service->isRegistered(); }))
            return QStringLiteral("sin registro");
        service->joinChannel(channel);
        if (!spinUntil([&] { return service->isChannelJoined(normalizeChannelName(channel)); }))
            return QStringLiteral("sin JOIN");
        return {};
    }
    // Gives copies of the conversation's lines without the system ones, or an empty list while the
    // conversation is unknown, so it can be polled before a message arrives.
    QList<ChatMessage> rows(const QString &key) const
    {
        QList<ChatMessage> out;
        if (const IrcChannel *record = service->channel(key))
            for (const ChatMessage &m : record->messages)
                if (!m.isSystem)
                    out << m;
        return out;
    }
    // After this the client cannot be started again, because its container is gone; a restart
    // needs a new AppClient. The null check lets it run on a client whose start() did not get as
    // far as a service.
    void quit()
    {
        if (service)
            service->disconnectFromServer();
        // The condition is always false, so this waits out the 200 ms and gives the disconnect
        // time to go through before the container is destroyed.
        spinUntil([] { return false; }, 200);
        container.reset();
        service = nullptr;
    }
};

// Returns the first line with exactly this text, so the tests use a text that occurs once in their
// channel.
std::optional<ChatMessage> withText(const QList<ChatMessage> &rows, const QString &text)
{
    for (const ChatMessage &m : rows)
        if (m.message == text)
            return m;
    return std::nullopt;
}

} // namespace

class ReactionsPinsTestnetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void actionBarReactionIsTheOtherClientsPill();
    void pinSurvivesARestart();

private:
    TestEnv m_env;
};

void ReactionsPinsTestnetTest::actionBarReactionIsTheOtherClientsPill()
{
    // Without a usable test network the test is skipped, not failed.
    const TestNet net = TestNet::load();
    if (!net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + net.error));
    // One suffix per run goes into the channel and both nicks, which keeps the names of a run
    // together and apart from those of others.
    const QString suffix = TestNet::runSuffix();
    const QString channel = QStringLiteral("#reac") + suffix;
    const QString key = normalizeChannelName(channel);
    const QString nickA = QStringLiteral("reacA") + suffix, nickB = QStringLiteral("reacB") + suffix;
    AppClient a, b;
    QString failure = a.start(net, nickA, channel);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = b.start(net, nickB, channel);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QVERIFY(b.service->sendMessage(key, QStringLiteral("¿os gusta?")));
    // A reaction has to name an id that both clients know, so the wait ends only when A's copy has
    // one that does not start with msg_, the prefix of ids made locally.
    QVERIFY(spinUntil([&] {
        const auto m = withText(a.rows(key), QStringLiteral("¿os gusta?"));
        return m && m->messageId && !m->messageId->startsWith(u"msg_");
    }));
    const ChatMessage line = *withText(a.rows(key), QStringLiteral("¿os gusta?"));

    // A's list seams as the chat screen builds them, with the action bar's controller.
    MessageListSeams seams;
    // The hook belongs to A's container, so the seams holding this pointer must not be used after
    // a.quit(). Its toggle is checked at the moment of the reaction, not here.
    MessageReactionHook *hook = &messageReactionHookProvider(*a.container);
    seams.react = reactThroughSession(*a.service, [hook](const QString &c, const QString &id, const QString &e) {
        if (hook->toggle)
            hook->toggle(c, id, e);
    });
    addMessageActionSeams(seams, *a.container, [] { return nullptr; });
    auto *controller = dynamic_cast<MessageActionController *>(seams.rowActions.get());
    QVERIFY(controller);
    // The menu is built without a parent, so the test deletes it. Each action keeps its emoji in
    // data(), which is what the loop compares, not the visible text.
    QMenu *menu = controller->buildReactionsMenu(line, nullptr);
    QAction *thumbs = nullptr;
    for (QAction *action : menu->actions())
        if (action->data().toString() == u"👍")
            thumbs = action;
    QVERIFY(thumbs);
    thumbs->trigger();
    delete menu;

    // B's list shows the pill: one 👍 by A.
    VirtualClock tickClock;
    // The view keeps a pointer to the ticker, so the ticker is declared first and outlives it.
    SharedTicker ticker(tickClock, 66);
    MessageListView view(&ticker);
    MessageListContext c;
    c.theme = *findBuiltInTheme(ThemeNames::oscuro);
    c.conversation = key;
    c.ownNick = nickB;
    view.setContext(c);
    view.resize(420, 500);
    view.show();
    int row = -1;
    // B receives the reaction some time later, so each pass loads B's rows into the model again
    // and looks for A's nick under 👍. On failure B's last line is printed, or nothing when there
    // are no rows.
    QVERIFY2(spinUntil([&] {
        view.setMessages(b.rows(key));
        for (int i = 0; i < view.messageModel().rowCount(); ++i) {
            const ChatMessage m = view.messageModel().messageAt(i);
            if (m.message == u"¿os gusta?" && m.reactionUsers.value(QStringLiteral("👍")).contains(nickA)) {
                row = i;
                return true;
            }
        }
        return false;
    }), qPrintable(b.rows(key).isEmpty() ? QString() : b.rows(key).last().message));
    // The count has to agree with the names: one name, so 1.
    QCOMPARE(view.messageModel().messageAt(row).reactions.value(QStringLiteral("👍")), 1);
    // The hit areas come from the painted row, so the list has to finish its layout before they
    // are read.
    settleList(view);
    bool pill = false;
    // A hit area of kind reaction shows that the pill was really laid out, not merely that the
    // model holds the data.
    for (const RowHitArea &hit : view.rowDelegate().rowPaint(row).hits)
        pill = pill || hit.kind == RowHitArea::Kind::reaction;
    QVERIFY(pill);
    // A's own record holds A's reaction as well.
    QVERIFY(withText(a.rows(key), QStringLiteral("¿os gusta?"))->reactionUsers.value(QStringLiteral("👍")).contains(nickA));

    a.quit();
    b.quit();
}

// The order carries the proof: the pin must have reached the network before the first client
// quits, and the second client starts from a new container, so nothing kept in the first one's
// memory can supply the pin.
void ReactionsPinsTestnetTest::pinSurvivesARestart()
{
    const TestNet net = TestNet::load();
    if (!net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + net.error));
    const QString suffix = TestNet::runSuffix();
    const QString channel = QStringLiteral("#fija") + suffix;
    const QString key = normalizeChannelName(channel);
    const QString nick = QStringLiteral("fijaA") + suffix;
    // The peer stays in the channel until the end, so the channel does not become empty while the
    // client is away between its two runs.
    RawIrcClient peer;
    QVERIFY(peer.connect(net.host, net.tlsPort, true, net.caFile));
    // With echo-message the peer gets its own line back, and message-tags lets that echo carry the
    // msgid the test needs.
    QVERIFY(peer.registerAs(QStringLiteral("fijaB") + suffix,
                            {QStringLiteral("echo-message"), QStringLiteral("message-tags"), QStringLiteral("server-time")}));
    peer.send(QStringLiteral("JOIN ") + channel);
    // Numeric 366 ends the list of names and so marks the peer's JOIN as complete, before the
    // client enters and before anything is sent.
    QVERIFY(!peer.waitFor(anyCase(QStringLiteral(" 366 "))).isEmpty());

    AppClient first;
    QString failure = first.start(net, nick, channel);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    peer.send(QStringLiteral("PRIVMSG %1 :para fijar").arg(channel));
    // The id runs up to the next semicolon or space, and the text is anchored to the end of the
    // line, so only this message's echo matches.
    const QString echo = peer.waitFor(QRegularExpression(QStringLiteral("msgid=[^; ]+.* PRIVMSG \\S+ :para fijar$")));
    QVERIFY(!echo.isEmpty());
    const QString msgid = QRegularExpression(QStringLiteral("msgid=([^; ]+)")).match(echo).captured(1);
    // The pin refers to a stored message, so the client must have received the line under this id
    // first.
    QVERIFY(spinUntil([&] { return first.service->findChannelMessageById(key, msgid).has_value(); }));
    QVERIFY(first.service->pinMessage(key, msgid));
    // Seeing the tag at the peer shows that the pin left the client before quit(). The id is
    // escaped because it may hold characters with a meaning in a regular expression.
    QVERIFY(!peer.waitFor(QRegularExpression(QStringLiteral("\\+parlavox/pin=") + QRegularExpression::escape(msgid))).isEmpty());
    first.quit();

    // Started again: the join replays the line, and the pin comes back with it.
    AppClient again;
    failure = again.start(net, nick, channel);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The line must be back and already marked as pinned, so finding the id alone does not end the
    // wait. The number printed on failure is how many lines came back.
    QVERIFY2(spinUntil([&] {
        const auto m = again.service->findChannelMessageById(key, msgid);
        return m && m->isPinned;
    }, 10'000), qPrintable(QString::number(again.rows(key).size())));
    const ChatMessage pinned = *again.service->findChannelMessageById(key, msgid);
    QCOMPARE(pinned.pinnedBy.value_or(QString()), nick);
    // The pin is kept in three places that have to agree: the message's own flag, the service's
    // ids by channel and the channel record's list.
    QVERIFY(again.service->pinnedIdsByChannel().value(key).contains(msgid));
    QVERIFY(again.service->channel(key)->pinnedMessageIds.contains(msgid));
    again.quit();
    peer.quit();
}

QTEST_MAIN(ReactionsPinsTestnetTest)
#include "test_reactions_pins_testnet.moc"
