// Channels and information replies between our session and scripted second
// clients on the local test network: membership lines, roles from MODE and
// NAMES, join refusals, WHOIS, WHO and LIST, and the line after a private
// message to someone who left.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"
#include "irc/IrcChannelRules.h"

#include "TestEnv.h"
#include "SpinWait.h"
#include "TestNetCase.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Drives one logged-in IRCService and checks its signals and channel state against what raw
// clients do on the same server. Each step sends a command from one side, then spins until the
// effect shows, because replies arrive asynchronously. The test functions share one session, one
// raw operator client and one channel, and run in declaration order: later ones count on the
// membership that membershipLines leaves behind. System messages pile up in one list for the whole
// run, while signals are caught with spies created just before the command that triggers them.
class TestIrcChannelsIntegration : public TestNetCase
{
    Q_OBJECT
private Q_SLOTS:
    void membershipLines();
    void rolesFromModes();
    void rolesFromNames();
    void refusals_data();
    void refusals();
    void whoisWhoAndList();
    void noSuchNickAfterPrivateMessage();

private:
    void setUp() override;
    void tearDown() override;
    // The system lines of a conversation, as "nick|text".
    QStringList systemLines(const QString &key) const
    {
        // The key is compared exactly, so callers pass the lower-case channel name or nick under
        // which the message was filed.
        QStringList out;
        for (const ChatMessage &m : m_lines) {
            if (m.isSystem && m.channel == key)
                out.append(m.nick + u'|' + m.message);
        }
        return out;
    }
    // Lines from earlier steps also match, since the list is never emptied. It therefore proves
    // something new only for a text that has not appeared before.
    bool sawLine(const QString &key, const QString &entry)
    {
        return spinUntil([&] { return systemLines(key).contains(entry); });
    }
    // Looks the channel up afresh on each call, so no pointer is kept across event processing. It
    // is null while the service has no such channel; setUp waits for it, and the tests then
    // dereference it unchecked.
    const IrcChannel *channel() const { return m_service->channel(m_channel); }

    // Declared before the service that is built on it, so it is destroyed after it.
    SystemClock m_clock;
    std::unique_ptr<IRCService> m_service;
    std::unique_ptr<RawIrcClient> m_peer;
    QList<ChatMessage> m_lines;
    QString m_nick;
    QString m_peerNick;
    QString m_channel;
};

void TestIrcChannelsIntegration::setUp()
{
    m_nick = QStringLiteral("ana") + m_suffix;
    m_peerNick = QStringLiteral("bea") + m_suffix;
    m_channel = QStringLiteral("#sala") + m_suffix;

    m_service = std::make_unique<IRCService>(m_clock, m_net.sessionConfig());
    m_service->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    // Connected before the login starts so that no early message is missed. With the service as
    // context object, the connection ends with it.
    QObject::connect(m_service.get(), &IRCService::messageReceived, m_service.get(),
                     [this](const ChatMessage &m) { m_lines.append(m); });
    const IrcResult r = QCoro::waitFor(m_service->connect(m_net.host, m_nick, m_net.tlsPort, true));
    QVERIFY2(r.ok, qPrintable(r.error));
    // A successful connect result is not taken as proof of registration; the tests send commands
    // that need a registered session.
    QVERIFY(spinUntil([&] { return m_service->isRegistered(); }));
    // The NAMES checks depend on both capabilities: the first lists all of a member's role
    // prefixes instead of the highest one, the second adds user and host to each nick.
    QVERIFY(m_service->isCapEnabled(u"multi-prefix"));
    QVERIFY(m_service->isCapEnabled(u"userhost-in-names"));

    // The second client is an IRC operator, so it can hand out every role and
    // is not slowed by the server's flood control.
    m_peer = client(m_peerNick, true);
    QVERIFY(m_peer);

    m_service->joinChannel(m_channel);
    QVERIFY(spinUntil([&] { return m_service->isChannelJoined(m_channel); }));
    // The server makes the first member of a new channel its operator. Waiting for that matters
    // because the later kick, mode and topic changes need the role.
    QVERIFY(spinUntil([&] { return channel() && channel()->roleOf(m_nick) == IrcRole::Operator; }));
}

void TestIrcChannelsIntegration::membershipLines()
{
    m_peer->send(QStringLiteral("JOIN ") + m_channel);
    QVERIFY(sawLine(m_channel, m_peerNick + QStringLiteral("|→ se unió al canal")));
    QVERIFY(channel()->hasUser(m_peerNick));

    const QString renamed = QStringLiteral("bet") + m_suffix;
    m_peer->send(QStringLiteral("NICK ") + renamed);
    // The line is filed under the old nick and carries the new one in its text.
    QVERIFY(sawLine(m_channel, m_peerNick + QStringLiteral("|ahora es ") + renamed));
    QVERIFY(channel()->hasUser(renamed));
    QVERIFY(!channel()->hasUser(m_peerNick));
    // The old nick is restored because every later step addresses this client by m_peerNick.
    m_peer->send(QStringLiteral("NICK ") + m_peerNick);
    QVERIFY(sawLine(m_channel, renamed + QStringLiteral("|ahora es ") + m_peerNick));

    // Our KICK changes the list when the server's KICK comes back.
    m_service->kick(m_channel, m_peerNick, QStringLiteral("a la calle"));
    // Checked before the event loop runs again, so the server's answer cannot have been handled
    // yet and the member must still be listed.
    QVERIFY(channel()->hasUser(m_peerNick));
    QVERIFY(sawLine(m_channel, m_nick + QStringLiteral("|⊘ expulsó a ") + m_peerNick + QStringLiteral(" — a la calle")));
    QVERIFY(!channel()->hasUser(m_peerNick));

    m_peer->send(QStringLiteral("JOIN ") + m_channel);
    // Waits on the member list, not on the join line, because the line from the first join is
    // still stored and would match at once.
    QVERIFY(spinUntil([&] { return channel()->hasUser(m_peerNick); }));
    m_peer->send(QStringLiteral("PART ") + m_channel + QStringLiteral(" :adiós"));
    // The match is exact, so this also proves that the part reason "adiós" is not shown. The quit
    // line below leaves out its reason in the same way.
    QVERIFY(sawLine(m_channel, m_peerNick + QStringLiteral("|← dejó el canal")));
    QVERIFY(!channel()->hasUser(m_peerNick));

    const QString leaver = QStringLiteral("cris") + m_suffix;
    std::unique_ptr<RawIrcClient> third = client(leaver);
    QVERIFY(third);
    third->send(QStringLiteral("JOIN ") + m_channel);
    QVERIFY(spinUntil([&] { return channel()->hasUser(leaver); }));
    QSignalSpy gone(m_service.get(), &IRCService::userGone);
    third->quit(QStringLiteral("hasta luego"));
    QVERIFY(sawLine(m_channel, leaver + QStringLiteral("|✕ salió del canal (desconectado)")));
    QVERIFY(!channel()->hasUser(leaver));
    QVERIFY(spinUntil([&] { return !gone.isEmpty(); }));
    QCOMPARE(gone.first().first().toString(), leaver);

    // Back in for the tests that follow.
    m_peer->send(QStringLiteral("JOIN ") + m_channel);
    QVERIFY(spinUntil([&] { return channel()->hasUser(m_peerNick); }));
}

void TestIrcChannelsIntegration::rolesFromModes()
{
    // This test sends no JOIN for the second client; it relies on the one that ends
    // membershipLines.
    QVERIFY(spinUntil([&] { return channel()->hasUser(m_peerNick); }));
    const auto role = [&] { return channel()->roleOf(m_peerNick); };
    // The modes add up without being taken back. Each wait thus checks that roleOf reports the
    // highest role held: voice, then half-operator, then operator.
    m_service->setMode(m_channel, QStringLiteral("+v"), m_peerNick);
    QVERIFY(spinUntil([&] { return role() == IrcRole::Voice; }));
    m_service->setMode(m_channel, QStringLiteral("+h"), m_peerNick);
    QVERIFY(spinUntil([&] { return role() == IrcRole::Halfop; }));
    m_service->setMode(m_channel, QStringLiteral("+o"), m_peerNick);
    QVERIFY(spinUntil([&] { return role() == IrcRole::Operator; }));
    // Admin and owner are above what a channel operator may give: the
    // operator client takes them with SAMODE.
    m_peer->send(QStringLiteral("SAMODE ") + m_channel + QStringLiteral(" +a ") + m_peerNick);
    QVERIFY(spinUntil([&] { return role() == IrcRole::Admin; }));
    m_peer->send(QStringLiteral("SAMODE ") + m_channel + QStringLiteral(" +q ") + m_peerNick);
    QVERIFY(spinUntil([&] { return role() == IrcRole::Owner; }));
    // All five prefixes are kept, highest rank first, although they were granted in the opposite
    // order, from + up to ~.
    QCOMPARE(channel()->prefixes.value(m_peerNick), QStringLiteral("~&@%+"));
    // Taking one role back leaves the others.
    m_peer->send(QStringLiteral("SAMODE ") + m_channel + QStringLiteral(" -q ") + m_peerNick);
    QVERIFY(spinUntil([&] { return role() == IrcRole::Admin; }));

    // Parameters are used in the order of the mode letters: k takes "llave" and l takes 25.
    m_service->setMode(m_channel, QStringLiteral("+kl"), QStringLiteral("llave 25"));
    QVERIFY(spinUntil([&] { return channel()->key == std::optional<QString>(QStringLiteral("llave")); }));
    QVERIFY(spinUntil([&] { return channel()->userLimit == std::optional<int>(25); }));
    QVERIFY(channel()->modes.contains(QStringLiteral("k")));
    // Removing the key takes a parameter, removing the limit takes none, so only one is passed.
    m_service->setMode(m_channel, QStringLiteral("-kl"), QStringLiteral("llave"));
    QVERIFY(spinUntil([&] { return !channel()->key && !channel()->userLimit; }));
}

void TestIrcChannelsIntegration::rolesFromNames()
{
    // A channel the operator client made and gave itself every role in, before
    // we join: the roles and hosts come from the NAMES reply alone.
    const QString room = QStringLiteral("#roles") + m_suffix;
    m_peer->send(QStringLiteral("JOIN ") + room);
    // Numeric 366 ends the NAMES reply, which shows that the join is complete and the channel
    // exists before its modes are changed.
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(" 366 \\S+ ") + QRegularExpression::escape(room))).isEmpty());
    // Four letters need four parameters, hence the nick four times. The operator role is not
    // requested because creating the channel already gave it, which makes five prefixes in all.
    m_peer->send(QStringLiteral("SAMODE ") + room + QStringLiteral(" +qahv ") + m_peerNick + u' ' + m_peerNick + u' '
                 + m_peerNick + u' ' + m_peerNick);
    // The roles must be in force before our join; otherwise they could reach us as MODE changes
    // and the NAMES parsing would go untested.
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(" MODE ") + QRegularExpression::escape(room) + QStringLiteral(" :?\\+"))).isEmpty());

    m_service->joinChannel(room);
    QVERIFY(spinUntil([&] {
        const IrcChannel *c = m_service->channel(room);
        return c && m_service->isChannelJoined(room) && c->hasUser(m_peerNick) && c->hosts.contains(m_peerNick);
    }));
    const IrcChannel *c = m_service->channel(room);
    QCOMPARE(c->prefixes.value(m_peerNick), QStringLiteral("~&@%+"));
    QCOMPARE(c->roleOf(m_peerNick), IrcRole::Owner);
    QVERIFY(!c->hosts.value(m_peerNick).isEmpty());
    // A NAMES entry has the form ~&@%+nick!user@host. The stored host must not keep the nick and
    // its separator.
    QVERIFY(!c->hosts.value(m_peerNick).contains(u'!'));
    QCOMPARE(c->roleOf(m_nick), IrcRole::None);
    m_service->partChannel(room);
    m_peer->send(QStringLiteral("PART ") + room);
}

void TestIrcChannelsIntegration::refusals_data()
{
    QTest::addColumn<QString>("modes");    // what the operator client sets; $me is our nick
    QTest::addColumn<int>("numeric");
    // Each row pairs a restriction with the numeric it provokes: invite-only 473, wrong or absent
    // key 475, ban 474, full channel 471. With "+l 1" the operator client itself takes the only
    // place.
    QTest::newRow("+i") << QStringLiteral("+i") << 473;
    QTest::newRow("+k") << QStringLiteral("+k secreto") << 475;
    QTest::newRow("+b") << QStringLiteral("+b $me!*@*") << 474;
    QTest::newRow("+l") << QStringLiteral("+l 1") << 471;
}

void TestIrcChannelsIntegration::refusals()
{
    QFETCH(QString, modes);
    QFETCH(int, numeric);
    // The numeric in the name gives each row its own channel, so restrictions from one row cannot
    // affect the next.
    const QString room = QStringLiteral("#cerrado") + QString::number(numeric) + m_suffix;
    m_peer->send(QStringLiteral("JOIN ") + room);
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(" 366 \\S+ ") + QRegularExpression::escape(room))).isEmpty());
    m_peer->send(QStringLiteral("MODE ") + room + u' ' + QString(modes).replace(QStringLiteral("$me"), m_nick));
    // Without waiting for the MODE echo, our join could reach the server before the restriction
    // and succeed.
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(" MODE ") + QRegularExpression::escape(room) + QStringLiteral(" :?\\+"))).isEmpty());

    QSignalSpy refused(m_service.get(), &IRCService::joinRefused);
    m_service->joinChannel(room);
    QVERIFY(spinUntil([&] { return !refused.isEmpty(); }));
    QCOMPARE(refused.first().at(0).toString(), room.toLower());
    QCOMPARE(refused.first().at(1).toString(), joinRefusalText(numeric));
    QCOMPARE(refused.first().at(2).toInt(), numeric);
    // A refused join must leave no trace: no channel object, no joined state and no remembered
    // entry.
    QVERIFY(!m_service->channel(room.toLower()));
    QVERIFY(!m_service->isJoined(room));
    QVERIFY(!m_service->rememberedChannels().contains(room.toLower()));
    m_peer->send(QStringLiteral("PART ") + room);
}

void TestIrcChannelsIntegration::whoisWhoAndList()
{
    m_peer->send(QStringLiteral("AWAY :comiendo fuera"));
    // Numeric 306 confirms the away state, which the WHOIS and WHO checks below both expect.
    QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(" 306 "))).isEmpty());
    m_service->setTopic(m_channel, QStringLiteral("Tema de prueba"));
    QVERIFY(spinUntil([&] { return channel()->topic == std::optional<QString>(QStringLiteral("Tema de prueba")); }));

    QSignalSpy whois(m_service.get(), &IRCService::whoisReceived);
    m_service->sendWhois(m_peerNick);
    // The 301 reaches the listeners at once; the whole record comes with 318.
    QVERIFY(spinUntil([&] {
        return !whois.isEmpty() && whois.last().first().value<IrcUserInfo>().server.has_value();
    }));
    const IrcUserInfo info = whois.last().first().value<IrcUserInfo>();
    QCOMPARE(info.nick, m_peerNick);
    QVERIFY(info.user && !info.user->isEmpty());
    QVERIFY(info.host && !info.host->isEmpty());
    QVERIFY(info.realName && !info.realName->isEmpty());
    QCOMPARE(info.server, std::optional<QString>(m_net.serverName));
    QVERIFY(info.serverInfo && !info.serverInfo->isEmpty());
    QVERIFY(info.idleSeconds.has_value());
    QVERIFY(info.signOn.has_value());
    // Searches for a substring because WHOIS may put role prefixes directly before a channel name.
    QVERIFY(info.channels.join(u' ').contains(m_channel));
    QVERIFY(info.isSecure);
    QVERIFY(info.isAway);
    QCOMPARE(info.awayMessage, std::optional<QString>(QStringLiteral("comiendo fuera")));
    QVERIFY(info.isOperator);
    // The upper-case nick shows that the cache lookup ignores case.
    QCOMPARE(m_service->whoisCached(m_peerNick.toUpper()), std::optional<IrcUserInfo>(info));

    QSignalSpy who(m_service.get(), &IRCService::whoReceived);
    m_service->sendWho(m_channel);
    QVERIFY(spinUntil([&] { return !who.isEmpty(); }));
    const WhoRowList rows = who.first().first().value<WhoRowList>();
    // Two rows, our session and the operator client: the third client of membershipLines has quit
    // by now.
    QCOMPARE(rows.size(), 2);
    for (const WhoRow &row : rows) {
        for (const QString *field : {&row.channel, &row.username, &row.host, &row.server, &row.nick, &row.status, &row.realName})
            QVERIFY(!field->isEmpty());
        QCOMPARE(normalizeChannelName(row.channel), m_channel);
    }
    const auto peerRow = std::find_if(rows.cbegin(), rows.cend(), [&](const WhoRow &row) { return row.nick == m_peerNick; });
    QVERIFY(peerRow != rows.cend());
    QVERIFY(peerRow->status.startsWith(u'G'));   // away
    QCOMPARE(peerRow->host, *info.host);
    QCOMPARE(peerRow->realName, *info.realName);

    QSignalSpy list(m_service.get(), &IRCService::channelListReceived);
    m_service->requestChannelList(m_channel);
    QVERIFY(spinUntil([&] { return !list.isEmpty(); }));
    const IrcRowList channels = list.first().first().value<IrcRowList>();
    QCOMPARE(channels.size(), 1);
    QCOMPARE(channels.first().value(QStringLiteral("channel")).toString().toLower(), m_channel);
    QCOMPARE(channels.first().value(QStringLiteral("users")).toInt(), 2);
    // Only the end is compared, which leaves room for text a server may put before the topic in
    // LIST, such as the channel modes.
    QVERIFY(channels.first().value(QStringLiteral("topic")).toString().endsWith(QStringLiteral("Tema de prueba")));
    m_peer->send(QStringLiteral("AWAY"));
}

void TestIrcChannelsIntegration::noSuchNickAfterPrivateMessage()
{
    // The capital letter makes the nick differ from its lower-case conversation key, so the checks
    // can tell which form is used where.
    const QString nick = QStringLiteral("Dani") + m_suffix;
    std::unique_ptr<RawIrcClient> other = client(nick);
    QVERIFY(other);
    QVERIFY(m_service->sendPrivateMessage(nick, QStringLiteral("¿sigues ahí?")));
    QVERIFY(!other->waitFor(anyCase(QStringLiteral(" PRIVMSG ") + nick + QStringLiteral(" :¿sigues ahí\\?"))).isEmpty());
    other->quit();
    // The nick must be gone before the WHOIS is sent, or the server would answer with a normal
    // record.
    QVERIFY(other->waitForDisconnected());
    QSignalSpy gone(m_service.get(), &IRCService::userGone);
    // This client shared no channel with us, so the server sends us no QUIT for it. The WHOIS is
    // what reveals that the nick no longer exists.
    m_service->sendWhois(nick);
    const QString key = nick.toLower();
    QVERIFY(spinUntil([&] {
        for (const ChatMessage &m : std::as_const(m_lines)) {
            if (m.isSystem && m.channel == key
                && m.message == QStringLiteral("El usuario ") + nick + QStringLiteral(" ya no está conectado"))
                return true;
        }
        return false;
    }));
    QVERIFY(spinUntil([&] { return !gone.isEmpty(); }));
    QCOMPARE(gone.first().first().toString(), nick);
}

void TestIrcChannelsIntegration::tearDown()
{
    // A failed check in setUp returns early, so either pointer can still be null here.
    if (m_peer)
        m_peer->quit();
    if (m_service)
        m_service->disconnectFromServer();
}

// Runs with a core application: the sockets and signals need an event loop but no display.
QTEST_GUILESS_MAIN(TestIrcChannelsIntegration)
#include "test_irc_channels_integration.moc"
