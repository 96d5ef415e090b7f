// The summary of what was missed against a network of its own: the first
// connection summarizes nothing; after the ircd restarts under the session,
// one automatic summary is asked 6 s after the session is back. The network
// is private to this test because its ircd is taken down.

#include "../screens/chat/ChatScreenRig.h"

#include "assistant/SummaryOnScreen.h"
#include "irc/IrcKeepAlive.h"

#include "FakeHttpServer.h"
#include "TestNet.h"
#include "TestNetCase.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTest>


class SummaryTestnetTest : public TestNetCase
{
    Q_OBJECT
public:
    // It takes the ircd down: a network of its own.
    SummaryTestnetTest() : TestNetCase(QStringLiteral("summary")) {}

private Q_SLOTS:
    void oneSummaryAfterTheIrcdRestarts();
};

void SummaryTestnetTest::oneSummaryAfterTheIrcdRestarts()
{
    FakeHttpServer ai;
    QVERIFY(ai.listen());
    ai.route("GET", QStringLiteral("/ai_proxy.php"), FakeHttpServer::Response{200, "{\"available\":true}"});
    ai.route("POST", QStringLiteral("/ai_proxy.php"), FakeHttpServer::Response{200, "{\"answer\":\"- se habló de la cena\"}"});
    auto config = std::make_unique<Config>(m_net.sessionConfig());
    closeWebServices(*config);
    config->aiBase = ai.url(QStringLiteral("/")).toString().chopped(1);
    ChatScreenRig rig(std::move(config));
    const QString channel = QStringLiteral("#resumen") + m_suffix;
    const QString nick = QStringLiteral("rs") + m_suffix;
    IRCService &irc = rig.irc;
    irc.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    IrcKeepAlive::install(irc);
    int connections = 0;
    connect(&irc, &IRCService::connected, this, [&] { ++connections; });
    auto drive = [&](const std::function<bool()> &done, int realMs = 20'000) { return driveUntil(rig.clock, done, realMs); };
    auto asked = [&] {
        int n = 0;
        for (const FakeHttpServer::Request &r : ai.requests())
            n += r.method == "POST" ? 1 : 0;
        return n;
    };

    // The screen exists before the first connection, as in the client.
    currentConversationProvider(rig.container).setState(channel);
    ChatScreen &screen = rig.open();
    screen.show();
    SummaryOnScreen::of(screen);
    auto connectedOk = std::make_shared<bool>(false);
    [](IRCService &s, QString host, QString n, int port, std::shared_ptr<bool> ok) -> QCoro::Task<> {
        *ok = (co_await s.connect(host, n, port, true)).ok;
    }(irc, m_net.host, nick, m_net.tlsPort, connectedOk);
    QVERIFY(drive([&] { return *connectedOk && irc.isRegistered(); }));
    irc.joinChannel(channel);
    QVERIFY(drive([&] { return irc.isChannelJoined(channel); }));
    sessionNickProvider(rig.container).setState(nick);
    rig.settle();

    RawIrcClient peer;
    QVERIFY(peer.connect(m_net.host, m_net.plainPort));
    QVERIFY2(peer.registerAs(QStringLiteral("pe") + m_suffix), qPrintable(peer.registrationError()));
    peer.send(QStringLiteral("JOIN ") + channel);
    QVERIFY(!peer.waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());
    for (int i = 0; i < 9; ++i)
        peer.send(QStringLiteral("PRIVMSG %1 :línea %2 sobre la cena").arg(channel).arg(i));
    MessagesNotifier &messages = messagesNotifierProvider(rig.container);
    QVERIFY(drive([&] {
        return std::count_if(messages.state().begin(), messages.state().end(),
                             [&](const ChatMessage &m) { return m.message.contains(QStringLiteral("sobre la cena")); })
            >= 9;
    }));
    // The first connection summarizes nothing.
    QVERIFY(!drive([&] { return asked() > 0; }, 2'000)); // 8 s of virtual time
    QCOMPARE(connections, 1);

    QVERIFY(runTestnetScript(QStringLiteral("daemon.sh"), {QStringLiteral("stop"), m_private.dir(), QStringLiteral("inspircd")}, 30'000));
    QVERIFY(drive([&] { return !irc.isConnected(); }));
    QVERIFY(runTestnetScript(QStringLiteral("daemon.sh"), {QStringLiteral("start"), m_private.dir(), QStringLiteral("inspircd")}, 30'000));
    QVERIFY(drive([&] { return connections == 2; }, 60'000));
    // Six seconds on from the reconnection, and not before.
    rig.clock.advance(5'900);
    QTest::qWait(200);
    QCOMPARE(asked(), 0);
    rig.clock.advance(100);
    QVERIFY(drive([&] { return asked() == 1; }, 5'000));
    QVERIFY(drive([&] { return !messages.state().isEmpty() && messages.state().last().nick == u"*"; }, 5'000));
    QCOMPARE(messages.state().last().message, QStringLiteral("🤖 Resumen de lo que te perdiste:\n- se habló de la cena"));
    // Only one.
    QVERIFY(!drive([&] { return asked() > 1; }, 2'000));
    irc.disconnectFromServer();
    rig.settle();
}

QTEST_MAIN(SummaryTestnetTest)
#include "test_summary_testnet.moc"
