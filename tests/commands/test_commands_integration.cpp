// The slash commands between our session and a watching client on the local
// test network: each command is seen by the watcher as the exact line.

#include "CommandFixture.h"

#include "core/Clock.h"
#include "core/Log.h"

#include "SpinWait.h"
#include "TestEnv.h"
#include "TestNet.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace {

// The screen stand-in of the network test: results dialogs are the
// session's own signals, the logout is the session's disconnect.
class NetHost : public RecordingHost
{
public:
    // Not owned. It must be set before a command that logs out is run, as the override uses it
    // without a check.
    IRCService *irc = nullptr;
    void disconnectAndLogout(const QString &reason) override
    {
        // Recorded first, so the log entry exists whatever the disconnect sets off.
        RecordingHost::disconnectAndLogout(reason);
        irc->disconnectFromServer(reason);
    }
};

} // namespace

// The tests share one session and one watcher, and Qt runs them in the order of their slots. Each
// builds on the state left before it: the first joins the channels and gains operator rights, the
// third changes the nick, the moderation test brings the watcher back into the channel, and the
// last ends the connection. Moving a slot or running one alone can therefore break it.
class TestCommandsIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void joinPartAndKeys();
    void messagesAndActions();
    void topicAwayNickInviteRaw();
    void moderationAsChannelOperator();
    void queriesReachTheirResults();
    void operLoginWithStaff();
    void identifyPasswordStaysHidden();
    void welcomeUnsupported();
    void quitWithReason();

private:
    // Runs a typed line and waits for the watcher to see `pattern`.
    QString typed(const QString &line, const QString &pattern, int timeoutMs = 10000)
    {
        // Returns the line the watcher saw, or an empty string when the time runs out, so callers
        // check that the result is not empty. The command is handled before the wait begins.
        m_commands->handleSlashCommand(line);
        return m_watcher->waitFor(QRegularExpression(pattern), timeoutMs);
    }
    // Escaped because IRC nicks may hold characters such as [ or | that mean something in a
    // pattern. It is read afresh at each call, since the nick changes during the run.
    QString me() const { return QRegularExpression::escape(m_nick); }

    TestEnv m_env;
    TestNet m_net;
    // A real clock, unlike the one in the fixture: queued lines leave in real time, and the tests
    // wait for them.
    SystemClock m_clock;
    QTemporaryDir m_dir;
    // Members are destroyed from the last to the first, so the session outlives the notifiers and
    // commands built over it, and the clock outlives the session.
    std::unique_ptr<IRCService> m_irc;
    std::unique_ptr<Preferences> m_prefs;
    CommandNotifiers m_notifiers;
    NetHost m_host;
    std::unique_ptr<SlashCommands> m_commands;
    std::unique_ptr<RawIrcClient> m_watcher;
    QString m_suffix, m_nick, m_watcherNick, m_sala, m_llave;
};

void TestCommandsIntegration::initTestCase()
{
    m_net = TestNet::load();
    // A skip in initTestCase skips all tests of the class, so a machine without the test network
    // reports no failures.
    if (!m_net.valid())
        QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + m_net.error));
    // Added to nicks and channels so that names from another run do not collide with these.
    m_suffix = TestNet::runSuffix();
    m_nick = QStringLiteral("cmd") + m_suffix;
    m_watcherNick = QStringLiteral("mira") + m_suffix;
    m_sala = QStringLiteral("#csala") + m_suffix;
    m_llave = QStringLiteral("#cllave") + m_suffix;

    m_irc = std::make_unique<IRCService>(m_clock, m_net.sessionConfig());
    m_irc->channelRegistry().markClosed(QStringLiteral("#parlavox"));
    const IrcResult r = QCoro::waitFor(m_irc->connect(m_net.host, m_nick, m_net.tlsPort, true));
    QVERIFY2(r.ok, qPrintable(r.error));
    // A successful connect does not mean that the server has accepted the nick. Commands are only
    // tried once registration is complete.
    QVERIFY(spinUntil([&] { return m_irc->isRegistered(); }));

    m_prefs = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("p.ini")));
    m_host.irc = m_irc.get();
    m_host.nick = m_nick;
    m_host.current.reset();
    m_commands = m_notifiers.createCommands(m_host, *m_irc, m_clock, *m_prefs);

    m_watcher = std::make_unique<RawIrcClient>();
    QVERIFY(m_watcher->connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
    // With away-notify the server tells the watcher when someone in a shared channel goes away or
    // comes back. The /away and /back checks depend on it.
    QVERIFY(m_watcher->registerAs(m_watcherNick, {QStringLiteral("away-notify")}));
}

void TestCommandsIntegration::joinPartAndKeys()
{
    // The session enters first and so creates the channel, which makes it the operator. The topic,
    // mode and kick tests later need that right, so the watcher must not join before it.
    m_commands->handleSlashCommand(QStringLiteral("/join ") + m_sala);
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(m_sala); }));
    QCOMPARE(m_host.current, std::optional<QString>(m_sala));
    m_watcher->send(QStringLiteral("JOIN ") + m_sala);
    QVERIFY(!m_watcher->waitFor(anyCase(QStringLiteral(" 366 "))).isEmpty());

    // A channel with a key the watcher set.
    m_watcher->send(QStringLiteral("JOIN ") + m_llave);
    m_watcher->send(QStringLiteral("MODE ") + m_llave + QStringLiteral(" +k clave") + m_suffix);
    // Waits for the server to confirm the key. A /join sent earlier might enter an open channel
    // and prove nothing about the key.
    QVERIFY(!m_watcher->waitFor(anyCase(QStringLiteral("MODE ") + m_llave + QStringLiteral(" \\+k"))).isEmpty());
    QVERIFY(!typed(QStringLiteral("/join ") + m_llave + QStringLiteral(" clave") + m_suffix,
                   QStringLiteral("^:") + me() + QStringLiteral("!\\S+ JOIN :?") + m_llave + QLatin1Char('$'))
                 .isEmpty());
    QCOMPARE(m_host.lastToast(), QStringLiteral("Uniéndose a ") + m_llave + QStringLiteral("..."));

    // /part of a third channel, seen by the watcher in it.
    const QString third = QStringLiteral("#ctres") + m_suffix;
    m_watcher->send(QStringLiteral("JOIN ") + third);
    QVERIFY(!m_watcher->waitFor(anyCase(QStringLiteral(" 366 \\S+ ") + third)).isEmpty());
    QVERIFY(!typed(QStringLiteral("/join ") + third, QStringLiteral("^:") + me() + QStringLiteral("!\\S+ JOIN :?") + third)
                 .isEmpty());
    // /part without an argument leaves the selected conversation, which /join has just set to this
    // one. The session must know that it is inside before it can leave.
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(third); }));
    QVERIFY(!typed(QStringLiteral("/part"), QStringLiteral("^:") + me() + QStringLiteral("!\\S+ PART :?") + third)
                 .isEmpty());
    // Later tests expect m_sala to be the selected conversation, so it is put back after the third
    // channel.
    m_host.current = m_sala;
}

void TestCommandsIntegration::messagesAndActions()
{
    // Anchored to the session's own prefix, nick!user@host, so that a line from someone else
    // cannot match.
    const QString from = QStringLiteral("^:") + me() + QStringLiteral("!\\S+ ");
    QVERIFY(!typed(QStringLiteral("/msg ") + m_watcherNick + QStringLiteral(" hola que tal"),
                   from + QStringLiteral("PRIVMSG ") + m_watcherNick + QStringLiteral(" :hola que tal$"))
                 .isEmpty());
    QVERIFY(!typed(QStringLiteral("/query ") + m_watcherNick + QStringLiteral(" otra vez"),
                   from + QStringLiteral("PRIVMSG ") + m_watcherNick + QStringLiteral(" :otra vez$"))
                 .isEmpty());
    // Unlike /msg, /query also selects the conversation, and its key is the lower-cased nick.
    QCOMPARE(m_host.current, std::optional<QString>(m_watcherNick.toLower()));
    m_host.current = m_sala;
    // /me reaches the wire as a PRIVMSG wrapped in the byte 1 marks of CTCP. The double backslash
    // leaves the \x01 for the pattern to read.
    QVERIFY(!typed(QStringLiteral("/me saluda"), from + QStringLiteral("PRIVMSG ") + m_sala
                       + QStringLiteral(" :\\x01ACTION saluda\\x01$"))
                 .isEmpty());
    m_commands->handleSlashCommand(QStringLiteral("/ame baila"));
    // /ame goes to the joined channels and not just to the selected one. The watcher sits in both
    // of these, so it can see each copy.
    for (const QString &c : {m_sala, m_llave}) {
        QVERIFY2(!m_watcher->waitFor(QRegularExpression(from + QStringLiteral("PRIVMSG ") + c
                                                        + QStringLiteral(" :\\x01ACTION baila\\x01$")))
                      .isEmpty(),
                 qPrintable(c));
    }
    QVERIFY(!typed(QStringLiteral("/notice ") + m_watcherNick + QStringLiteral(" aviso importante"),
                   from + QStringLiteral("NOTICE ") + m_watcherNick + QStringLiteral(" :aviso importante$"))
                 .isEmpty());
}

void TestCommandsIntegration::topicAwayNickInviteRaw()
{
    const QString from = QStringLiteral("^:") + me() + QStringLiteral("!\\S+ ");
    QVERIFY(!typed(QStringLiteral("/topic Tema del día"), from + QStringLiteral("TOPIC ") + m_sala
                       + QStringLiteral(" :Tema del día$"))
                 .isEmpty());
    // The watcher seeing the line does not mean that our own session has read it yet, so its
    // channel data is awaited separately.
    QVERIFY(spinUntil([&] {
        const IrcChannel *c = m_irc->channel(m_sala);
        return c && c->topic == QStringLiteral("Tema del día");
    }));
    // Brings the notifier up to date by hand, so that the bare /topic shows the new text and not
    // an earlier state.
    m_notifiers.channelStates->refresh();
    m_commands->handleSlashCommand(QStringLiteral("/topic"));
    QCOMPARE(m_host.lastToast(), QStringLiteral("Topic: Tema del día"));

    QVERIFY(!typed(QStringLiteral("/away comiendo"), from + QStringLiteral("AWAY :comiendo$")).isEmpty());
    // Coming back is an AWAY without text, hence the pattern that ends right after the word.
    QVERIFY(!typed(QStringLiteral("/back"), from + QStringLiteral("AWAY$")).isEmpty());

    // A new channel is needed because a server refuses to invite someone who is already inside,
    // and the watcher is in m_sala.
    const QString otra = QStringLiteral("#cotra") + m_suffix;
    m_commands->handleSlashCommand(QStringLiteral("/join ") + otra);
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(otra); }));
    QVERIFY(!typed(QStringLiteral("/invite ") + m_watcherNick,
                   from + QStringLiteral("INVITE ") + m_watcherNick + QStringLiteral(" :?") + otra + QLatin1Char('$'))
                 .isEmpty());
    QVERIFY(!typed(QStringLiteral("/raw PRIVMSG ") + m_watcherNick + QStringLiteral(" :crudo"),
                   from + QStringLiteral("PRIVMSG ") + m_watcherNick + QStringLiteral(" :crudo$"))
                 .isEmpty());
    m_host.current = m_sala;

    const QString nuevo = QStringLiteral("cmdn") + m_suffix;
    // The pattern was built with the old nick, which is right here: the server announces a change
    // under the name that is being left.
    QVERIFY(!typed(QStringLiteral("/nick ") + nuevo, from + QStringLiteral("NICK :?") + nuevo + QLatin1Char('$'))
                 .isEmpty());
    QVERIFY(spinUntil([&] { return m_irc->currentNick() == nuevo; }));
    // Updated only after the session has confirmed the change. me() and the host's answers must
    // use the new nick from here on, or later patterns would find nothing.
    m_nick = nuevo;
    m_host.nick = nuevo;
}

void TestCommandsIntegration::moderationAsChannelOperator()
{
    const QString from = QStringLiteral("^:") + me() + QStringLiteral("!\\S+ ");
    const QString on = QStringLiteral("MODE ") + m_sala + QLatin1Char(' ');
    // The optional colon in these patterns allows for a server that marks the last parameter with
    // one and for a server that does not.
    QVERIFY(!typed(QStringLiteral("/mode +m"), from + on + QStringLiteral(":?\\+m$")).isEmpty());
    QVERIFY(!typed(QStringLiteral("/voice ") + m_watcherNick, from + on + QStringLiteral("\\+v :?") + m_watcherNick)
                 .isEmpty());
    QVERIFY(!typed(QStringLiteral("/op ") + m_watcherNick, from + on + QStringLiteral("\\+o :?") + m_watcherNick)
                 .isEmpty());
    // The pattern has no end mark, because the server extends the bare nick to a full mask.
    QVERIFY(!typed(QStringLiteral("/ban ") + m_watcherNick, from + on + QStringLiteral("\\+b :?") + m_watcherNick)
                 .isEmpty());
    // The server keeps the ban as nick!*@* and removes only that mask.
    QVERIFY(!typed(QStringLiteral("/unban ") + m_watcherNick + QStringLiteral("!*@*"),
                   from + on + QStringLiteral("-b :?") + QRegularExpression::escape(m_watcherNick + QStringLiteral("!*@*")))
                 .isEmpty());
    // Comes after the unban, as a ban still in force would keep the watcher from joining again
    // below.
    QVERIFY(!typed(QStringLiteral("/kick ") + m_watcherNick + QStringLiteral(" fuera de aquí"),
                   from + QStringLiteral("KICK ") + m_sala + QLatin1Char(' ') + m_watcherNick
                       + QStringLiteral(" :fuera de aquí$"))
                 .isEmpty());
    // The audit entry carries the target and the full reason, blanks included.
    QVERIFY(m_host.calls.contains(QStringLiteral("audit:kick|%1|fuera de aquí").arg(m_watcherNick)));
    // The watcher returns because the /names check in the next test expects to find it in this
    // channel.
    m_watcher->send(QStringLiteral("JOIN ") + m_sala);
    QVERIFY(!m_watcher->waitFor(anyCase(QStringLiteral(" 366 \\S+ ") + m_sala)).isEmpty());
}

void TestCommandsIntegration::queriesReachTheirResults()
{
    // The spy is connected before the command, so an answer cannot slip past it. The same order is
    // kept for the list and the names below.
    QSignalSpy whois(m_irc.get(), &IRCService::whoisReceived);
    m_commands->handleSlashCommand(QStringLiteral("/whois ") + m_watcherNick);
    // The host is asked for its view during the call itself. The server's answer comes later and
    // is awaited on its own.
    QVERIFY(m_host.calls.contains(QStringLiteral("whois:") + m_watcherNick));
    QVERIFY(spinUntil([&] { return !whois.isEmpty(); }));
    QCOMPARE(whois.first().first().value<IrcUserInfo>().nick.toLower(), m_watcherNick.toLower());

    QSignalSpy list(m_irc.get(), &IRCService::channelListReceived);
    m_commands->handleSlashCommand(QStringLiteral("/list ") + m_sala);
    QVERIFY(m_host.calls.contains(QStringLiteral("list:") + m_sala));
    QVERIFY(spinUntil([&] { return !list.isEmpty(); }));
    const IrcRowList rows = list.first().first().value<IrcRowList>();
    QVERIFY(!rows.isEmpty());

    QSignalSpy users(m_irc.get(), &IRCService::usersChanged);
    m_commands->handleSlashCommand(QStringLiteral("/names"));
    QVERIFY(m_host.calls.contains(QStringLiteral("users:") + m_sala));
    QVERIFY(spinUntil([&] { return !users.isEmpty(); }));
    QVERIFY(m_irc->channel(m_sala)->hasUser(m_watcherNick));
}

void TestCommandsIntegration::operLoginWithStaff()
{
    m_host.staffAnswer = false;
    // Cleared because the check below counts entries, and earlier ones would spoil the number.
    m_host.calls.clear();
    m_commands->handleSlashCommand(QStringLiteral("/links"));
    m_commands->handleSlashCommand(QStringLiteral("/oper testoper testpass"));
    // Without staff rights both commands end in a denial by the host, so even the /oper attempt
    // gives no operator status.
    QCOMPARE(m_host.calls.count(QStringLiteral("denied")), 2);
    QVERIFY(!m_irc->isIrcOperator());

    m_host.staffAnswer = true;
    QSignalSpy granted(m_irc.get(), &IRCService::operatorGranted);
    m_commands->handleSlashCommand(QStringLiteral("/oper ") + m_net.operName + QLatin1Char(' ') + m_net.operPass);
    QVERIFY(spinUntil([&] { return !granted.isEmpty(); }));
    QVERIFY(m_irc->isIrcOperator());
    // The toast after a login must not show the operator password.
    QVERIFY(!m_host.lastToast().contains(m_net.operPass));

    QSignalSpy results(m_irc.get(), &IRCService::operatorResultsReceived);
    m_commands->handleSlashCommand(QStringLiteral("/version"));
    // Just the start is compared, because the entry ends in a line count, which is -1 here as this
    // host has no sentCount.
    QVERIFY(m_host.calls.last().startsWith(QStringLiteral("results:Versión del Servidor")));
    QVERIFY(spinUntil([&] { return !results.isEmpty(); }));
    m_host.staffAnswer = false;
}

void TestCommandsIntegration::identifyPasswordStaysHidden()
{
    const QString account = QStringLiteral("cuenta") + m_suffix;
    const QString password = QStringLiteral("Secreto") + m_suffix;
    // A separate client registers the account, so the password first passes through our session
    // with the identify command being tested.
    RawIrcClient owner;
    QVERIFY(owner.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
    QVERIFY(owner.registerAs(account));
    owner.send(QStringLiteral("PRIVMSG NickServ :REGISTER ") + password);
    // Accepts the services' answer in English or in Spanish.
    QVERIFY(!owner.waitFor(anyCase(QStringLiteral("regist(ered|rado)"))).isEmpty());
    owner.quit();

    QStringList logLines;
    const int observer = Log::addObserver([&](const QString &line) { logLines.append(line); });
    QSignalSpy messages(m_irc.get(), &IRCService::messageReceived);
    m_commands->handleSlashCommand(QStringLiteral("/msg NickServ identify ") + account + QLatin1Char(' ') + password);
    // This shows that the password reached the server unchanged. Without it, the searches below
    // would also succeed if the command had failed.
    QVERIFY(spinUntil([&] { return m_irc->accountName() == account; }));
    // Taken off before the loops, so logLines does not grow while it is being read.
    Log::removeObserver(observer);

    for (const QString &line : logLines)
        QVERIFY2(!line.contains(password), qPrintable(line));
    // The toasts of the whole run are searched, not only those of this command.
    for (const auto &toast : m_host.toasts)
        QVERIFY2(!toast.text.contains(password), qPrintable(toast.text));
    for (const auto &args : messages)
        QVERIFY(!args.first().value<ChatMessage>().message.contains(password));
    // The last place to look is the stored history. A message sent with /msg could leave a copy in
    // a conversation, so every channel the session holds is read through.
    for (const IrcChannel &c : m_irc->channels()) {
        for (const ChatMessage &m : c.messages.toList())
            QVERIFY2(!m.message.contains(password), qPrintable(c.name + u'|' + m.message));
    }
}

void TestCommandsIntegration::welcomeUnsupported()
{
    m_host.current = m_sala;
    m_commands->handleSlashCommand(QStringLiteral("/bienvenida Hola"));
    // The counterpart of the scripted-server test: this network offers no channel metadata, so the
    // command answers with a toast.
    QCOMPARE(m_host.lastToast(), QStringLiteral("El servidor no admite metadatos de canal"));
}

void TestCommandsIntegration::quitWithReason()
{
    // The .* leaves room for words a server may put before the quit reason.
    QVERIFY(!typed(QStringLiteral("/quit hasta luego"), QStringLiteral("^:") + me()
                       + QStringLiteral("!\\S+ QUIT :.*hasta luego"))
                 .isEmpty());
    QCOMPARE(m_host.calls.last(), QStringLiteral("logout:hasta luego"));
    // The disconnect ends the shared session, so this test has to stay the last one.
    QVERIFY(spinUntil([&] { return !m_irc->isConnected(); }));
}

QTEST_GUILESS_MAIN(TestCommandsIntegration)
#include "test_commands_integration.moc"
