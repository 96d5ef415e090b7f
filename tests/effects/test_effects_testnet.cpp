// The notices over a real session on the local test network, with a second
// client: its buzz, kiss, hug and gift bring up their overlays, and its kick
// moves us to another channel and shows the notice without any rejoin.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "effects/ChatEffects.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreenProviders.h"

#include "SpinWait.h"
#include "TestEnv.h"
#include "TestNet.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTest>

class EffectsTestnetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noticesFromASecondClient();

private:
    TestEnv m_env;
};

void EffectsTestnetTest::noticesFromASecondClient()
{
    const TestNet net = TestNet::load();
    if (!net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + net.error));
    const QString suffix = TestNet::runSuffix();
    const QString nick = QStringLiteral("efe") + suffix;
    const QString peerNick = QStringLiteral("otro") + suffix;
    const QString kickChannel = QStringLiteral("#patada") + suffix;
    const QString stayChannel = QStringLiteral("#queda") + suffix;

    // The notices run on a virtual clock that starts now (gifts older than a
    // minute count as replayed); the session keeps real time.
    AppContainer container;
    auto &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>(QDateTime::currentMSecsSinceEpoch()));
    SystemClock sessionClock;
    IRCService &service = container.set<IRCService>("ircService", std::make_unique<IRCService>(sessionClock, net.sessionConfig()));
    service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    QWidget window;
    window.resize(900, 640);
    new OverlayHost(&window, clock, &window);
    ChatEffects &effects = installEffects(container);
    effects.hooks().screen = [&window]() -> QWidget * { return &window; };

    // The other client joins first and so holds op.
    RawIrcClient peer;
    QVERIFY(peer.connect(net.host, net.tlsPort, true, net.caFile));
    QVERIFY2(peer.registerAs(peerNick, {QStringLiteral("server-time")}), qPrintable(peer.registrationError()));
    peer.send(QStringLiteral("JOIN ") + kickChannel);
    QVERIFY(!peer.waitFor(anyCase(QStringLiteral(" 366 "))).isEmpty());

    const IrcResult r = QCoro::waitFor(service.connect(net.host, nick, net.tlsPort, true));
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    const QString kicked = normalizeChannelName(kickChannel);
    const QString stays = normalizeChannelName(stayChannel);
    service.joinChannel(stayChannel);
    service.joinChannel(kickChannel);
    QVERIFY(spinUntil([&] { return service.isChannelJoined(kicked) && service.isChannelJoined(stays); }));
    QVERIFY(spinUntil([&] { return service.channel(kicked) && service.channel(kicked)->hasUser(peerNick); }));
    currentConversationProvider(container).setState(kicked);

    // A CTCP PING: the buzz.
    peer.send(QStringLiteral("PRIVMSG %1 :\x01PING 12345\x01").arg(nick));
    QVERIFY(spinUntil([&] { return overlayInSlot(OverlaySlot::Buzz) != nullptr; }));
    clock.advance(10'500);
    QCOMPARE(overlayInSlot(OverlaySlot::Buzz), nullptr);

    // Channel actions addressed to us: the kiss, then the hug.
    peer.send(QStringLiteral("PRIVMSG %1 :\x01" "ACTION 💋 %2\x01").arg(kickChannel, nick));
    QVERIFY(spinUntil([&] { return overlayInSlot(OverlaySlot::Kiss) != nullptr; }));
    clock.advance(10'500);
    peer.send(QStringLiteral("PRIVMSG %1 :\x01" "ACTION 🤗 %2\x01").arg(kickChannel, nick));
    QVERIFY(spinUntil([&] { return overlayInSlot(OverlaySlot::Interaction) != nullptr; }));
    clock.advance(10'500);

    // A gift line for us.
    peer.send(QStringLiteral("PRIVMSG %1 :GIFT 🌹|Rosa|25|%2|%3").arg(kickChannel, peerNick, nick));
    QVERIFY(spinUntil([&] { return !window.findChildren<GiftReceivedOverlay *>().isEmpty(); }));
    GiftReceivedOverlay *gift = window.findChildren<GiftReceivedOverlay *>().first();
    QCOMPARE(gift->title(), peerNick + QStringLiteral(" te ha enviado un regalo!"));
    QCOMPARE(gift->emoji(), QStringLiteral("🌹"));
    clock.advance(6000);

    // The kick: another channel becomes current, the sidebar's states drop it, the notice shows.
    peer.send(QStringLiteral("KICK %1 %2 :Sin spam, por favor").arg(kickChannel, nick));
    QVERIFY(spinUntil([&] { return overlayInSlot(OverlaySlot::Kick) != nullptr; }));
    auto *notice = qobject_cast<KickNotice *>(overlayInSlot(OverlaySlot::Kick));
    QVERIFY(notice);
    QCOMPARE(notice->channel(), kicked);
    QCOMPARE(notice->reason(), QStringLiteral("Sin spam, por favor"));
    QCOMPARE(currentConversationProvider(container).state().value_or(QString()), stays);
    QVERIFY(!channelStatesProvider(container).state().contains(kicked));
    QVERIFY(channelStatesProvider(container).state().contains(stays));

    // The notice runs its 11.4 s; nothing joins the channel again.
    clock.advance(11'500);
    QCOMPARE(overlayInSlot(OverlaySlot::Kick), nullptr);
    QTest::qWait(1500);
    const QRegularExpression rejoin(QStringLiteral("(^|\\s):%1!\\S+ JOIN :?%2(\\s|$)").arg(QRegularExpression::escape(nick),
                                                                             QRegularExpression::escape(kickChannel)),
                                    QRegularExpression::CaseInsensitiveOption);
    int joins = 0;
    for (const QString &line : peer.lines())
        if (rejoin.match(line).hasMatch())
            ++joins;
    QCOMPARE(joins, 1); // the first join only
    QVERIFY(!service.isChannelJoined(kicked));
    service.disconnect();
}

QTEST_MAIN(EffectsTestnetTest)
#include "test_effects_testnet.moc"
