// A channel conference announced on the local test network reaches another
// client with a link that opens the same room.
#include "CallsTestSupport.h"
#include "FakeMediaRoomClient.h"
#include "TestEnv.h"
#include "TestNetSession.h"
#include "calls/CallEntryPoints.h"
#include "calls/VideoRoomService.h"
#include "calls/VoiceChannelsService.h"
#include "core/Clock.h"
#include "core/Http.h"
#include "rendering/MessageContent.h"

#include <QtTest>

namespace {

// The session's side of the entry points; the screens are not needed here.
class SessionCallHost final : public CallHost
{
public:
    // Only a reference: the session has to outlive the host, which the test ensures by declaring
    // it earlier.
    IRCService &irc;
    QString channel;
    // Rooms the entry points asked to open. The test compares the first with the room in the link
    // that the peer received.
    QList<QString> opened;
    QStringList snacks;
    SessionCallHost(IRCService &s, QString c) : irc(s), channel(std::move(c)) {}

    std::optional<QString> currentConversation() const override { return channel; }
    QString loginNick() const override { return irc.currentNick(); }
    std::optional<CallProfile> ownProfile() const override { return CallProfile{irc.currentNick(), false, true}; }
    void acceptCallRules() override {}
    bool isMounted() const override { return true; }
    bool isIrcOperator() const override { return irc.isIrcOperator(); }
    // Tells apart two cases that both return nothing: for an unknown channel *in is false, for a
    // user without a prefix it is true. Of several prefixes only the first counts, so "@+" gives
    // "@".
    std::optional<QString> channelPrefix(const QString &c, const QString &nick, bool *in) const override
    {
        const IrcChannel *record = irc.channel(normalizeChannelName(c));
        *in = record && record->hasUser(nick);
        const std::optional<QString> p = record ? record->prefixOf(nick) : std::nullopt;
        return p && !p->isEmpty() ? std::optional<QString>(p->left(1)) : std::nullopt;
    }
    void storeChannelPrefix(const QString &, const QString &, const QString &) override {}
    void sendWho(const QString &c) override { irc.sendWho(c); }
    void sendMessage(const QString &c, const QString &t) override { irc.sendMessage(c, t); }
    void sendPrivateMessage(const QString &n, const QString &t) override { irc.sendPrivateMessage(n, t); }
    // Answers at once, as if the rules had been accepted with no device picked. An empty choice is
    // still a value, unlike nullopt.
    QCoro::Task<std::optional<DeviceChoice>> showCallRules(bool) override { co_return DeviceChoice{}; }
    void showProgress(const QString &) override {}
    void closeProgress() override {}
    void showCallErrorSnack(const QString &t) override { snacks << t; }
    void openCallRoomScreen(const QString &room, const QString &, CallRoomFlags) override { opened << room; }
    void showVoiceMessageDialog() override {}
};

} // namespace

// The IRC session and the peer that listens are real connections to the test network; the media
// clients are fakes, so no conference server is needed.
class TestCallsTestnet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void conferenceAnnouncementCarriesAJoinableLink()
    {
        const TestNet net = TestNet::load();
        if (!net.valid())
            QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + net.error));
        TestEnv env;
        SystemClock clock;
        std::unique_ptr<IRCService> service;
        std::unique_ptr<RawIrcClient> peer;
        const QString suffix = TestNet::runSuffix();
        const QString channel = QStringLiteral("#llamadas") + suffix;
        // Fills in service and peer, and returns an empty text on success or the reason of the
        // failure.
        const QString failed = startSessionWithPeer(net, clock, service, peer, QStringLiteral("ana") + suffix,
                                                    QStringLiteral("luis") + suffix, {}, channel);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        FakeHttpServer tokens;
        QVERIFY(tokens.listen(true));
        trustTestCa(tokens);
        tokens.route("POST", "/token", json({{"token", "tok"}}));
        Http http;
        FakeMediaClients clients;
        // The room address only has to be present: the factory supplies fake clients, so no
        // connection to it is made.
        VideoRoomService rooms(VideoRoomService::Settings{QStringLiteral("wss://127.0.0.1:1/janus"), tokens.url("/token").toString()},
                               http, clock, clients.factory());
        VoiceChannelsService voice(tokens.url("/api/voice_channels.php").toString(), http, clock);
        CallRoomHooks hooks;
        SessionCallHost host(*service, channel);
        CallEntryPoints entry(host, rooms, voice, hooks, clock, QStringLiteral("https://chat.example"), QStringLiteral("video.example"));

        QVERIFY(start(entry.startChannelConference()).wait(10000));
        // Checked before the opened room, so that a failure prints the error text the user would
        // have seen.
        QCOMPARE(host.snacks, QStringList());
        QCOMPARE(host.opened.size(), 1);
        // The backslash applies to the channel's leading #, giving a pattern such as "PRIVMSG
        // \#llamadas... :" that finds the message to this channel only.
        const QString line = peer->waitFor(QRegularExpression(QStringLiteral("PRIVMSG \\") + channel + QStringLiteral(" :")));
        QVERIFY2(!line.isEmpty(), "the announcement did not arrive");
        QVERIFY(line.contains(QStringLiteral("Ha iniciado una videoconferencia")));
        QCOMPARE(parseVideoRoomLink(line.mid(line.indexOf(QStringLiteral("https://"))).trimmed(), QStringLiteral("video.example")),
                 host.opened.constFirst());
        service->disconnect();
    }
};

QTEST_MAIN(TestCallsTestnet)
#include "test_calls_testnet.moc"
