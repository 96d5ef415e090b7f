// The connect flow against scripted servers in virtual time: candidates,
// time-outs, what is left behind a failure, what a success stores, and the
// remembered login across a restart.
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/login/LoginProviders.h"
#include "screens/login/LoginScreenState.h"

#include "FakeIrcServer.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QFile>
#include <QtTest>

namespace {
// Runs the real login state over a container whose clock, secret store and config are replaced,
// with counters in place of the dialogs and the chat screen. A test builds a rig, fills form(),
// awaits connect(), then reads the state, the providers and the scripted server. Member order
// matters: clock and secrets refer to objects held by the container, so it comes before them, and
// state comes last so that it is destroyed first.
struct LoginRig {
    TestEnv &env;
    AppContainer container;
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    MemorySecretStore &secrets;
    std::unique_ptr<LoginScreenState> state;
    int chatOpened = 0;
    int gateAsked = 0;
    int bouncerAsked = 0;

    // persistentSecrets false imitates a store that lasts only for this run. keptSecrets are what
    // an earlier run left, and beforeScreen prepares files or provider state that the screen has
    // to find at start-up.
    LoginRig(TestEnv &e, const Config &config, bool persistentSecrets = true, const QHash<QString, QString> &keptSecrets = {},
             const std::function<void()> &beforeScreen = {})
        : env(e), secrets(container.set<SecretStore>("secretStore", std::make_unique<MemorySecretStore>(persistentSecrets)))
    {
        container.set<Config>("config", std::make_unique<Config>(config));
        for (auto it = keptSecrets.begin(); it != keptSecrets.end(); ++it)
            secrets.write(it.key(), it.value());
        // This has to run before the state is created and initState() starts reading; anything
        // placed later would miss the start-up.
        if (beforeScreen)
            beforeScreen();
        state = std::make_unique<LoginScreenState>(container);
        state->openChatScreen = [this] { ++chatOpened; };
        // Answers as a user who accepts; gateAsked tells a test whether the question came up at
        // all.
        state->entryGate = [this]() -> QCoro::Task<std::optional<bool>> {
            ++gateAsked;
            co_return true;
        };
        state->bouncerCredentials = [this]() -> QCoro::Task<std::optional<QString>> {
            ++bouncerAsked;
            co_return QStringLiteral("user:password");
        };
        // The callbacks are in place before this call because start-up may connect by itself and
        // open the chat. The waits that follow use real time, not the virtual clock.
        state->initState();
        // The start-up (and its probe of the default server) is over before a test fills the form.
        QTest::qWaitFor([this] { return state->startupDone(); }, 5000);
        // Its probe may reach a test's server: counts start after it.
        QTest::qWait(200);
        // Both confirmations are given here, so the entry gate is asked only in a test that takes
        // one back.
        state->ageConfirmed = state->rulesAccepted = true;
    }
    IRCService &irc() { return ircServiceProvider(container); }

    // Runs the flow to its end (the error hold included) in virtual time.
    bool connect(qint64 maxMs = 60'000)
    {
        // Shared because the coroutine can outlive this call when maxMs runs out. For the same
        // reason the lambda captures nothing and takes parameters: those are kept in the
        // coroutine's frame, while captures would go with the temporary lambda.
        auto done = std::make_shared<bool>(false);
        [](LoginScreenState &s, std::shared_ptr<bool> finished) -> QCoro::Task<> {
            co_await s.submit();
            *finished = true;
        }(*state, done);
        // Normally waits for isConnecting to drop as well, which covers the hold after an error. A
        // finished flow that opened the chat counts as ended even if that flag is still set.
        return runUntil(clock, [&] { return *done && !state->isConnecting; } , maxMs) || (*done && chatOpened);
    }
    // Writes straight to the state. The mode follows from the password, 0 without and 1 with one,
    // so a test that wants another pairing sets loginMode afterwards.
    void form(const QString &host, int port, const QString &nick, const QString &channel, const QString &password = {})
    {
        state->host = host;
        state->port = QString::number(port);
        state->nick = nick;
        state->channel = channel;
        state->password = password;
        state->loginMode = password.isEmpty() ? 0 : 1;
    }
    std::optional<QString> pref(const QString &key)
    {
        // The flush comes first so that a value still waiting to be written is settled before it
        // is read. A missing key gives no value.
        Preferences &prefs = preferencesProvider(container);
        prefs.waitForFlush();
        return prefs.readString(key);
    }
};

// Every server of the table is the scripted TLS server.
Config tlsConfig(const FakeIrcServer &server)
{
    // Call this after listen(), as the port is not known before. All servers then share one port,
    // so only their host names tell the candidates apart.
    Config config = loopbackConfig();
    config.ircCaFile = server.caFile();
    config.ircTlsPort = server.port();
    return config;
}

// Reads the raw file and not the Preferences object, so a secret stored under any key would show.
// A file that cannot be opened gives an empty text.
QString prefsFileText()
{
    QFile f(Preferences::defaultFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class TestLoginFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void guestJoinsAndSelectsTheTypedChannel()
    {
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen());
        server.acceptRegistration();
        LoginRig rig(env, loopbackConfig());
        // Both fields are typed untidily on purpose: "Pepe_" has to reach the server as "Pepe",
        // and "##Amigos" has to become "#amigos" wherever it is selected, remembered or stored.
        rig.form(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("Pepe_"), QStringLiteral("##Amigos"));
        QVERIFY(rig.connect());
        QCOMPARE(rig.chatOpened, 1);
        QCOMPARE(server.clientNick(), QStringLiteral("Pepe"));
        QCOMPARE(currentConversationProvider(rig.container).state().value_or(QString()), QStringLiteral("#amigos"));
        QVERIFY(rig.irc().rememberedChannels().contains(QStringLiteral("#amigos")));
        QCOMPARE(sessionNickProvider(rig.container).state().value_or(QString()), QStringLiteral("Pepe"));
        QVERIFY(identifyPromptPendingProvider(rig.container).state());
        // The stored values may arrive after the chat has opened, hence the retrying compare.
        QTRY_COMPARE(rig.pref(QStringLiteral("login_last_nick")).value_or(QString()), QStringLiteral("Pepe"));
        QCOMPARE(rig.pref(QStringLiteral("login_last_channel")).value_or(QString()), QStringLiteral("#amigos"));
        QTRY_VERIFY(preferencesProvider(rig.container).readBool(QStringLiteral("login_auto_reconnect")) == std::optional<bool>(true));
        QCOMPARE(preferencesProvider(rig.container).readBool(QStringLiteral("login_age_over14")), std::optional<bool>(true));
        // No identify line without a password.
        QVERIFY(server.noLineMatching(QRegularExpression(QStringLiteral("identify")), 100));
        // A guest has no secret: the desktop's wallet is never asked.
        QCOMPARE(rig.secrets.requests(), 0);
    }

    void entryGateAskedOnlyWhenAConfirmationIsMissing()
    {
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen());
        server.acceptRegistration();
        LoginRig rig(env, loopbackConfig());
        // The rig gave both confirmations, so exactly one is missing; the gate's answer has to set
        // it again.
        rig.state->rulesAccepted = false;
        rig.form(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("ana"), QStringLiteral("#c"));
        QVERIFY(rig.connect());
        QCOMPARE(rig.gateAsked, 1);
        QVERIFY(rig.state->rulesAccepted);
    }

    // Each row breaks one rule of the form. The messages are prefixes, as the test compares with
    // startsWith().
    void formStopsBeforeTheNetwork_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("registered without password") << "ana" << "#c" << "" << 1
                                                     << "Introduce tu contraseña para conectar como usuario registrado.";
        QTest::newRow("nick with eñe") << "ñu" << "#c" << "" << 0 << "El nick no puede";
        // A lone blank counts as an empty channel and gets the message for missing fields, not the
        // one for an invalid channel.
        QTest::newRow("empty channel") << "ana" << " " << "" << 0 << "Por favor completa todos los campos";
        QTest::newRow("channel with a blank") << "ana" << "mi canal" << "" << 0 << "Por favor ingresa un canal válido";
        // In IRC a comma separates channels in a JOIN, so this would be two channels.
        QTest::newRow("channel with a comma") << "ana" << "#a,#b" << "" << 0 << "Por favor ingresa un canal válido";
        // The server listens without TLS here, and a password must not travel in clear.
        QTest::newRow("password in clear") << "ana" << "#c" << "secreto" << 1
                                           << "Tu contraseña no se enviará por una conexión sin cifrar.";
    }
    void formStopsBeforeTheNetwork()
    {
        QFETCH(QString, nick);
        QFETCH(QString, channel);
        QFETCH(QString, password);
        QFETCH(int, mode);
        QFETCH(QString, message);
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen());
        LoginRig rig(env, loopbackConfig());
        rig.form(QStringLiteral("127.0.0.1"), server.port(), nick, channel, password);
        // Overrides the mode that form() derived, because the first row needs mode 1 with an empty
        // password.
        rig.state->loginMode = mode;
        QVERIFY(rig.connect());
        QVERIFY2(rig.state->errorMessage.value_or(QString()).startsWith(message), qPrintable(rig.state->errorMessage.value_or("-")));
        QVERIFY(!rig.state->isConnecting);
        // Leaves real time for a connection that was started by mistake to reach the server before
        // the count is read.
        QTest::qWait(100);
        QCOMPARE(server.connectionCount(), 0);
        QCOMPARE(rig.chatOpened, 0);
    }

    void noWelcomeTimesOutEachCandidateAndLeavesNothing()
    {
        TestEnv env;
        FakeIrcServer server;
        // Listens with TLS but has no acceptRegistration(), so clients connect and never get a
        // welcome.
        QVERIFY(server.listen(true));
        Config config = tlsConfig(server);
        // Two names for the same machine make two different candidates that one server can count.
        config.ircHostBrezo = QStringLiteral("127.0.0.1");
        config.ircHostJunco = QStringLiteral("localhost");
        LoginRig rig(env, config);
        // The start-up probe may already have connected, so only the difference from here on is
        // compared.
        const int before = server.connectionCount();
        rig.form(QStringLiteral("localhost"), server.port(), QStringLiteral("ana"), QStringLiteral("#c"));
        const qint64 start = rig.clock.monotonicMs();
        // Two time-outs with their pauses take over half a minute; the limit leaves ample room so
        // that the flow ends by itself.
        QVERIFY(rig.connect(120'000));
        QCOMPARE(rig.state->errorMessage.value_or(QString()),
                 QStringLiteral("Tiempo de espera agotado. El servidor no completó el registro."));
        // Two candidates (the third is the form's again), 15 s each, 1 s apart, then the 1 s hold.
        QCOMPARE(server.connectionCount() - before, 2);
        // 2 x 15 000 + 1 000 = 31 000 ms is a lower bound; the final hold comes on top.
        QVERIFY(rig.clock.monotonicMs() - start >= 2 * 15'000 + 1'000);
        QVERIFY(!rig.irc().isConnected());
        QVERIFY(!rig.irc().isSocketOpen());
        QVERIFY(!rig.irc().isReconnecting());
        // A late welcome finds nobody; nothing reconnects.
        runUntil(rig.clock, [] { return false; }, 40'000);
        // The condition above never holds, so the whole 40 s pass. An unchanged count shows that
        // no retry was left behind.
        QCOMPARE(server.connectionCount() - before, 2);
        QCOMPARE(rig.chatOpened, 0);
    }

    void closedFormServerGoesOnToTheRegionalOne()
    {
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen(true));
        server.acceptRegistration();
        Config config = tlsConfig(server);
        config.ircHostBrezo = QStringLiteral("127.0.0.1");
        config.ircHostJunco = QStringLiteral("127.0.0.1");
        LoginRig rig(env, config);
        const int before = server.connectionCount();
        // Nothing listens on the form's port, while the regional hosts share the scripted server's
        // port, so the login can only succeed by moving on.
        rig.form(QStringLiteral("localhost"), int(closedPort()), QStringLiteral("ana"), QStringLiteral("#c"));
        QVERIFY(rig.connect());
        QCOMPARE(rig.chatOpened, 1);
        // The session's own fail-over reached it: the flow does not open it again.
        QCOMPARE(server.connectionCount() - before, 1);
    }

    void bouncerSendsPassAndNoFailOver()
    {
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen(true));
        // Starts from the loopback config because the TLS port and the bouncer port have to differ
        // in the first half; the certificate file is shared by both halves.
        Config config = loopbackConfig();
        config.ircCaFile = server.caFile();
        {
            // The regional server answers, the bouncer is closed: the credentials go nowhere else.
            Config closed = config;
            closed.ircTlsPort = server.port();
            closed.bouncerPort = closedPort();
            LoginRig rig(env, closed);
            const int before = server.connectionCount();
            rig.form(QStringLiteral("127.0.0.1"), closed.bouncerPort, QStringLiteral("ana"), QStringLiteral("#c"));
            QVERIFY(rig.connect());
            // The credentials were asked for, so the flow did treat the port as the bouncer's and
            // failed only on connecting.
            QCOMPARE(rig.bouncerAsked, 1);
            QCOMPARE(rig.state->errorMessage.value_or(QString()),
                     QStringLiteral("No se pudo conectar al servidor. Verifica el host y puerto."));
            QTest::qWait(100);
            QCOMPARE(server.connectionCount() - before, 0);
        }
        // Registration is scripted only now, for the half in which the bouncer answers on the same
        // server.
        server.acceptRegistration();
        config.bouncerPort = server.port();
        LoginRig rig(env, config);
        rig.form(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("ana"), QStringLiteral("#c"));
        QVERIFY(rig.connect());
        QCOMPARE(rig.bouncerAsked, 1);
        // The text after PASS is what the rig's bouncerCredentials callback returned.
        QVERIFY(!server.expectLine(QStringLiteral("PASS user:password")).isEmpty());
        QCOMPARE(rig.chatOpened, 1);
    }

    void bouncerHostOnAPlainPortIsRefused()
    {
        TestEnv env;
        LoginRig rig(env, loopbackConfig());
        rig.form(QStringLiteral("znc.local"), 6667, QStringLiteral("ana"), QStringLiteral("#c"));
        QVERIFY(rig.connect());
        // The refusal comes before the question: no credentials are requested that could not be
        // sent.
        QCOMPARE(rig.bouncerAsked, 0);
        QVERIFY(rig.state->errorMessage.value_or(QString()).startsWith(QStringLiteral("Tu contraseña no se enviará")));
    }

    void failedAccountLoginIsSaid()
    {
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen(true));
        // Offers SASL with PLAIN, so the client tries the account login during registration.
        server.acceptRegistration(QStringLiteral("sasl=PLAIN"));
        server.onLine(QRegularExpression(QStringLiteral("^AUTHENTICATE PLAIN$")), QStringList{QStringLiteral("AUTHENTICATE +")});
        // Matches the encoded credentials only: the excluded first characters keep out the line
        // that names PLAIN, a lone "+" and the "*" that aborts. Without that, the refusal could
        // answer the wrong step.
        server.onLine(QRegularExpression(QStringLiteral("^AUTHENTICATE [^+P*]")),
                      QStringList{QStringLiteral(":irc.fake.test 904 * :SASL authentication failed")});
        LoginRig rig(env, tlsConfig(server));
        rig.form(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("Lola"), QStringLiteral("#c"), QStringLiteral("mala"));
        QVERIFY(rig.connect());
        // A refused account is not a refused connection: the chat opens as a guest, and the reason
        // goes to noticeMessage while errorMessage stays empty.
        QCOMPARE(rig.chatOpened, 1);
        QVERIFY(rig.state->noticeMessage.has_value());
        QVERIFY2(rig.state->noticeMessage->contains(QStringLiteral("estás conectado como invitado")),
                 qPrintable(*rig.state->noticeMessage));
        QVERIFY(!rig.state->errorMessage);
    }

    void nickRefusedByTheServerIsSaidAsSuch()
    {
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen(true));
        // Answers NICK with an error and never welcomes, so the flow has to recognise the refusal
        // itself instead of running into the time-out.
        server.onLine(QRegularExpression(QStringLiteral("^NICK ")),
                      QStringList{QStringLiteral(":irc.fake.test 461 * NICK :Not enough parameters")});
        LoginRig rig(env, tlsConfig(server));
        rig.form(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("Lola"), QStringLiteral("#c"));
        QVERIFY(rig.connect());
        QCOMPARE(rig.chatOpened, 0);
        QVERIFY(rig.state->errorMessage.has_value());
        QVERIFY2(rig.state->errorMessage->startsWith(QStringLiteral("El servidor rechazó el nick «Lola»")),
                 qPrintable(*rig.state->errorMessage));
        // Another server of the network would refuse the same nick: none is tried.
        QCOMPARE(server.countLines(QRegularExpression(QStringLiteral("^NICK "))), 1);
    }

    void rememberedLoginComesBackFromTheSecretStoreOnly()
    {
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen(true));
        server.acceptRegistration();
        Config config = tlsConfig(server);
        // Declared outside the block because it carries the password from the first run to the
        // second.
        std::optional<QString> kept;
        {
            LoginRig rig(env, config);
            rig.form(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("Lola"), QStringLiteral("#c"),
                     QStringLiteral("  secreto9 "));
            // Set after form() and before connect(), since a successful connect decides what gets
            // stored.
            rig.state->rememberIdentify = true;
            QVERIFY(rig.connect());
            QCOMPARE(rig.chatOpened, 1);
            // Without SASL the identification goes after 001, trimmed.
            QVERIFY(!server.expectLine(QStringLiteral("PRIVMSG nick :identify secreto9")).isEmpty());
            // Storing may finish after connect() returns, so this check retries.
            QTRY_VERIFY(rig.secrets.contains(QStringLiteral("login_identify_password")));
            // Captures nothing and takes references, as the read may complete later; both the
            // store and the result outlive the wait below.
            [](SecretStore &s, std::optional<QString> &out) -> QCoro::Task<> {
                out = co_await s.read(QStringLiteral("login_identify_password"));
            }(rig.secrets, kept);
            QTRY_VERIFY(kept.has_value());
            QTRY_COMPARE(rig.pref(QStringLiteral("login_identify_nick")).value_or(QString()), QStringLiteral("Lola"));
            QVERIFY(!secretNoticeProvider(rig.container).state());
        }
        QCOMPARE(*kept, QStringLiteral("secreto9"));
        // The nick may be in the preferences file, the password may not; the log is held to the
        // same rule below.
        QVERIFY(!prefsFileText().contains(QStringLiteral("secreto9")));
        for (const QString &line : env.logLines())
            QVERIFY2(!line.contains(QStringLiteral("secreto9")), qPrintable(line));

        // A restart: a new container over the same files and the same secret.
        LoginRig again(env, config, true, {{QStringLiteral("login_identify_password"), *kept}});
        // The memory store went with the first rig, so the password is handed over by hand, while
        // the nick comes back through the preferences file under the same TestEnv.
        QTRY_COMPARE(again.state->nick, QStringLiteral("Lola"));
        QTRY_COMPARE(again.state->password, QStringLiteral("secreto9"));
        QVERIFY(again.state->rememberIdentify);
    }

    void unrememberingClearsTheStoredPassword()
    {
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen(true));
        server.acceptRegistration();
        Config config = tlsConfig(server);
        // Writes the nick to the preferences file before the screen starts, so that together with
        // the kept secret it looks like an earlier remembered login.
        LoginRig rig(env, config, true, {{QStringLiteral("login_identify_password"), QStringLiteral("pw")}}, [] {
            QSettings(Preferences::defaultFilePath(), QSettings::IniFormat).setValue(QStringLiteral("login_identify_nick"), QStringLiteral("Lola"));
        });
        rig.form(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("Lola"), QStringLiteral("#c"), QStringLiteral("pw"));
        // Taken back after start-up, which may have set it from the stored login. The successful
        // connect then has to remove both the secret and the nick.
        rig.state->rememberIdentify = false;
        QVERIFY(rig.connect());
        QTRY_VERIFY(!rig.secrets.contains(QStringLiteral("login_identify_password")));
        QVERIFY(!rig.pref(QStringLiteral("login_identify_nick")));
    }

    void runOnlySecretStoreSaysSo()
    {
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen(true));
        server.acceptRegistration();
        Config config = tlsConfig(server);
        // The false makes the store last for this run only; the login still works, but the user
        // has to be told that the password will not survive.
        LoginRig rig(env, config, false);
        rig.form(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("Lola"), QStringLiteral("#c"), QStringLiteral("pw"));
        rig.state->rememberIdentify = true;
        QVERIFY(rig.connect());
        QTRY_COMPARE(secretNoticeProvider(rig.container).state().value_or(QString()), SecretStore::sessionOnlyMessage());
    }

    void coldStartSeedsOnlyAnEmptyField_data()
    {
        QTest::addColumn<QString>("storedChannel");
        QTest::addColumn<QString>("field");
        QTest::newRow("nothing stored") << "" << "#parlavox";
        QTest::newRow("stored bare name") << "chat" << "#chat";
    }
    void coldStartSeedsOnlyAnEmptyField()
    {
        QFETCH(QString, storedChannel);
        QFETCH(QString, field);
        TestEnv env;
        // A separate container that writes the same preferences file, standing for the previous
        // run.
        AppContainer seed;
        if (!storedChannel.isEmpty()) {
            Preferences &prefs = preferencesProvider(seed);
            // The comma expression calls startLoading() and yields false, so QTRY_VERIFY tries
            // again until isLoaded() holds.
            QTRY_VERIFY(prefs.isLoaded() || (prefs.startLoading(), false));
            prefs.setString(QStringLiteral("login_last_channel"), storedChannel);
            prefs.setString(QStringLiteral("login_last_nick"), QStringLiteral("Invitado12345"));
            // The seed container is still alive when the rig starts, so the values must be on disk
            // before that.
            prefs.waitForFlush();
        }
        LoginRig rig(env, loopbackConfig());
        QTRY_COMPARE(rig.state->channel, field);
        // With nothing stored a nick with the fixed prefix is made up; otherwise the stored one is
        // used.
        QVERIFY(rig.state->nick.startsWith(storedChannel.isEmpty() ? QStringLiteral("Parlavox-") : QStringLiteral("Invitado12345")));
        // A cold start only fills the field: nothing is joined or selected until the user
        // connects.
        QVERIFY(autojoinChannelsProvider(rig.container).state().isEmpty());
        QVERIFY(!currentConversationProvider(rig.container).state());
        QVERIFY(rig.state->probesStarted() >= 1);
    }

    void startUpAfterASwitch_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<bool>("reconnectOnOpen");
        QTest::addColumn<bool>("loggedOut");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("connects");
        QTest::newRow("kept channel") << "#dos" << true << false << "#dos" << true;
        // A private conversation is no channel, so the field falls back to the first kept channel,
        // "#uno", while "bob" stays selected.
        QTest::newRow("kept private: first kept channel") << "bob" << true << false << "#uno" << true;
        QTest::newRow("option off: waits") << "#dos" << false << false << "#dos" << false;
        QTest::newRow("after a logout: waits") << "#dos" << true << true << "#dos" << false;
    }
    void startUpAfterASwitch()
    {
        QFETCH(QString, conversation);
        QFETCH(bool, reconnectOnOpen);
        QFETCH(bool, loggedOut);
        QFETCH(QString, field);
        QFETCH(bool, connects);
        TestEnv env;
        FakeIrcServer server;
        QVERIFY(server.listen(true));
        server.acceptRegistration();
        Config config = tlsConfig(server);
        AppContainer seed;
        Preferences &prefs = preferencesProvider(seed);
        QTRY_VERIFY(prefs.isLoaded() || (prefs.startLoading(), false));
        prefs.setBool(QStringLiteral("login_auto_reconnect_enabled"), reconnectOnOpen);
        prefs.setBool(QStringLiteral("login_auto_reconnect"), !loggedOut);
        prefs.setBool(QStringLiteral("login_age_over14"), true);
        prefs.setBool(QStringLiteral("login_rules_accepted"), true);
        // The profile names the scripted server's port, which is why listen() comes earlier.
        prefs.setString(QStringLiteral("current_server_profile_v1"), QStringLiteral("pv-brezo-%1").arg(server.port()));
        prefs.waitForFlush();

        // What a switch keeps, placed before the login screen starts.
        struct Kept : LoginRig {
            // The lambda runs while the LoginRig part is still being built. It may touch the
            // container because that member is already initialised by then; state does not exist
            // yet.
            Kept(TestEnv &e, const Config &c, const QString &conversation) : LoginRig(e, c, true, {}, [this, conversation] {
                sessionNickProvider(container).setState(QStringLiteral("viajero"));
                currentConversationProvider(container).setState(conversation);
                autojoinChannelsProvider(container).setState({QStringLiteral("#uno"), QStringLiteral("#dos")});
            }) {}
        } rig(env, config, conversation);
        QCOMPARE(rig.state->channel, field);
        QCOMPARE(rig.state->nick, QStringLiteral("viajero"));
        // Nobody presses connect here: the start-up does it or leaves it. In the rows that wait,
        // the whole 3 s of virtual time pass without a chat.
        const bool connected = runUntil(rig.clock, [&] { return rig.chatOpened > 0; }, 3'000);
        QCOMPARE(connected, connects);
        if (!connects)
            return;
        // The kept conversation stays selected; the kept channels come back at the re-join pace.
        QCOMPARE(currentConversationProvider(rig.container).state().value_or(QString()), conversation);
        // With a private conversation both kept channels have to be joined; with a kept channel
        // one JOIN is enough for this check.
        const bool joined = runUntil(rig.clock, [&] { return server.countLines(QRegularExpression(QStringLiteral("^JOIN #(uno|dos)"))) >= (conversation == u"bob" ? 2 : 1); }, 20'000);
        QVERIFY2(joined, qPrintable(server.received().join(u'|')));
        // The selected nick must not be mistaken for a channel name.
        QCOMPARE(server.countLines(QRegularExpression(QStringLiteral("JOIN #bob"))), 0);
    }

    void nickStatusCompletesExactlyOnce()
    {
        TestEnv env;
        AppContainer container;
        auto &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
        container.set<Config>("config", std::make_unique<Config>(loopbackConfig()));
        IRCService &irc = ircServiceProvider(container);
        QStringList sent;
        // The session runs without a network: outgoing lines land in the list, and replies are fed
        // in through processIncoming().
        irc.startSessionWithoutSocket(QStringLiteral("yo"), [&sent](const QString &line) {
            sent << line;
            return true;
        });
        irc.processIncoming(QStringLiteral(":srv 001 yo :hola"));
        // The outer optional tells whether the query has finished, the inner one whether it
        // brought a number. A time-out is therefore finished with an empty inner value.
        std::optional<std::optional<int>> first, second;
        // The nick is passed by value so that the coroutine keeps its own copy while it is
        // suspended.
        auto ask = [](IRCService &s, QString nick, std::optional<std::optional<int>> &out) -> QCoro::Task<> {
            out = co_await s.queryNickStatus(nick);
        };
        ask(irc, QStringLiteral(" Ana "), first);
        clock.advance(4000);
        ask(irc, QStringLiteral("ana"), second);
        // The nick goes out as given, blanks included, yet " Ana " and "ana" count as the same
        // request: the second query replaces the first.
        QVERIFY(sent.contains(QStringLiteral("PRIVMSG nick :STATUS  Ana ")));
        // A foreign sender or a reply without a number changes nothing.
        irc.processIncoming(QStringLiteral(":otro!u@h NOTICE yo :STATUS ana 3"));
        irc.processIncoming(QStringLiteral(":NickServ!s@h NOTICE yo :STATUS ana x"));
        // Neither line may complete a query: one has the wrong sender, the other has "x" where the
        // number belongs.
        QVERIFY(!first && !second);
        irc.processIncoming(QStringLiteral(":NickServ!s@h NOTICE yo :STATUS ana 3"));
        QTRY_VERIFY(second.has_value());
        QCOMPARE(*second, std::optional<int>(3));
        // The replaced request ends with no value at its own 10 s, not before.
        clock.advance(5900);
        // The first query began at 0, so 4000 + 5900 = 9900 ms is still short of its 10 s; the
        // next 200 ms take it to 10 100.
        QVERIFY(!first);
        clock.advance(200);
        QTRY_VERIFY(first.has_value());
        QCOMPARE(*first, std::optional<int>());
        // A late reply finds no request.
        irc.processIncoming(QStringLiteral(":nick!s@h PRIVMSG yo :STATUS ana 0"));
        std::optional<std::optional<int>> third;
        ask(irc, QStringLiteral("bob"), third);
        // The answer also counts as a private message from "nick", not just as a notice from
        // NickServ.
        irc.processIncoming(QStringLiteral(":nick!s@h PRIVMSG yo :STATUS bob 0"));
        QTRY_VERIFY(third.has_value());
        // Zero is a real answer and must not be confused with no value.
        QCOMPARE(*third, std::optional<int>(0));
    }
};

QTEST_MAIN(TestLoginFlow)
#include "test_login_flow.moc"
