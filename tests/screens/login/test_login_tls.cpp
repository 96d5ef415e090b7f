// A server whose certificate is not trusted, met from the login screen and
// after a server switch: the screen says in Spanish which server and why,
// nothing is written to it, and no other attempt follows (no plain-text
// server, no second try).
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/login/LoginProviders.h"
#include "screens/login/LoginScreen.h"
#include "screens/login/LoginScreenState.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"

#include "FakeIrcServer.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// Runs a single data-driven test that crosses two ways into a connection, the form's connect
// button and the state left by a server switch, with two settings of ircCaFile. Two FakeIrcServers
// listen on loopback, one with TLS and one without, and their connection counts and received lines
// are the evidence of what the client did. The screen is built from a container holding a virtual
// clock, so the holds and retry delays are stepped by runUntil, while the start-up waits run in
// real time. The servers must be listening before the config is filled, because their ports go
// into it.
class TestLoginTls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row is a pair of flags plus the expected reason. The reason is the same in all four:
    // neither the system's authorities nor the unrelated one signed the certificate, so the screen
    // has to explain both cases alike.
    void untrustedServerIsRefused_data()
    {
        QTest::addColumn<bool>("afterSwitch");
        QTest::addColumn<bool>("otherAuthority");
        QTest::addColumn<QString>("reason");
        const QString unknownIssuer = QStringLiteral("lo firma una autoridad que no es de confianza");
        QTest::newRow("login form, system authorities") << false << false << unknownIssuer;
        QTest::newRow("login form, another authority") << false << true << unknownIssuer;
        QTest::newRow("server switch, system authorities") << true << false << unknownIssuer;
        QTest::newRow("server switch, another authority") << true << true << unknownIssuer;
    }

    // Both paths share everything after the attempt starts; only the seeding and the click differ.
    // The checks go from the text on screen to the counters of the servers, which would also show
    // an attempt the screen kept quiet about.
    void untrustedServerIsRefused()
    {
        QFETCH(bool, afterSwitch);
        QFETCH(bool, otherAuthority);
        QFETCH(QString, reason);
        TestEnv env;
        FakeIrcServer tlsServer;
        FakeIrcServer plainServer;
        QVERIFY(tlsServer.listen(true));
        QVERIFY(plainServer.listen(false));
        // Both servers are set to accept a registration, so a refusal seen below comes from the
        // client and not from a server turning it away.
        tlsServer.acceptRegistration();
        plainServer.acceptRegistration();
        Config config = loopbackConfig();
        config.ircTlsPort = tlsServer.port();
        // The plain port leads to a real listener, so a fallback to plain text would show up as a
        // connection there instead of vanishing into a closed port.
        config.ircPlainPort = plainServer.port();
        // Not the authority that signed the server's certificate, or none beyond the system's.
        config.ircCaFile = otherAuthority ? tlsServer.untrustedCaFile() : QString();

        if (afterSwitch) {
            // What switchServer leaves for the login screen it opens.
            AppContainer seed;
            Preferences &prefs = preferencesProvider(seed);
            // The comma expression calls startLoading on every poll that finds the preferences not
            // loaded yet and then yields false, so the macro keeps polling until isLoaded()
            // answers true.
            QTRY_VERIFY(prefs.isLoaded() || (prefs.startLoading(), false));
            prefs.setBool(QStringLiteral("login_auto_reconnect_enabled"), true);
            prefs.setBool(QStringLiteral("login_auto_reconnect"), true);
            prefs.setBool(QStringLiteral("login_age_over14"), true);
            prefs.setBool(QStringLiteral("login_rules_accepted"), true);
            prefs.setString(QStringLiteral("current_server_profile_v1"), QStringLiteral("pv-brezo-%1").arg(tlsServer.port()));
            // The seed container ends with this block, so the values can reach the container under
            // test only if they have been written out by now.
            prefs.waitForFlush();
        }

        AppContainer container;
        // The clock, the config and the secret store are registered before the screen is built, so
        // that the screen and its services find these and not the defaults.
        VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
        container.set<Config>("config", std::make_unique<Config>(config));
        container.set<SecretStore>("secretStore", std::make_unique<MemorySecretStore>());
        applyToolkitTheme(toolkitThemeProvider(container).state());
        if (afterSwitch) {
            sessionNickProvider(container).setState(QStringLiteral("viajero"));
            currentConversationProvider(container).setState(QStringLiteral("#uno"));
            autojoinChannelsProvider(container).setState({QStringLiteral("#uno")});
        }
        LoginScreen screen(container);
        LoginScreenState &state = screen.state();
        int chatOpened = 0;
        state.openChatScreen = [&chatOpened] { ++chatOpened; };
        screen.resize(1000, 800);
        screen.show();
        QVERIFY(QTest::qWaitFor([&] { return state.startupDone(); }, 5000));
        // The start-up probe may have reached the server: count from here.
        QTest::qWait(300);
        // A baseline, not an expectation: if the probe connected once, this is 1 and the final
        // count has to be 2.
        const int before = tlsServer.connectionCount();

        // The server-switch rows click nothing. There the attempt has to start by itself from the
        // preferences and the session state set above.
        if (!afterSwitch) {
            state.ageConfirmed = state.rulesAccepted = true;
            state.host = QStringLiteral("127.0.0.1");
            state.port = QString::number(tlsServer.port());
            state.nick = QStringLiteral("viajero");
            state.channel = QStringLiteral("#uno");
            auto *connect = screen.findChild<QAbstractButton *>(QStringLiteral("loginConnect"));
            QVERIFY(connect && connect->isEnabled());
            connect->click();
        }
        // The attempt runs and its error stays up for its hold, then the form is back.
        QVERIFY(runUntil(clock, [&] { return state.errorMessage.has_value(); }, 10'000));
        // The order of the two waits matters: the error appears while the attempt still counts as
        // connecting, and only then does isConnecting drop. Waiting for the second alone could
        // succeed before the attempt had begun.
        QVERIFY(runUntil(clock, [&] { return !state.isConnecting; }, 10'000));
        auto *error = screen.findChild<QLabel *>(QStringLiteral("loginError"));
        QVERIFY(error);
        QTRY_VERIFY(error->isVisible());
        const QString shown = error->text();
        QVERIFY2(shown.startsWith(QStringLiteral("Error SSL/TLS.")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("El certificado TLS de 127.0.0.1:%1 no es de confianza").arg(tlsServer.port())),
                 qPrintable(shown));
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("no se ha enviado nada")), qPrintable(shown));

        // Nothing was written to it, no retry followed, and no plain-text server was tried.
        runUntil(clock, [] { return false; }, 30'000);
        // The wait before this has a condition that is never true, so it uses up its whole 30
        // seconds of clock time and gives a late retry room to happen. Zero here would mean that
        // no attempt reached the server, two that one was repeated.
        QCOMPARE(tlsServer.connectionCount() - before, 1);
        QVERIFY2(tlsServer.received().isEmpty(), qPrintable(tlsServer.received().join(u'|')));
        // No baseline is subtracted here: the plain server must not have been contacted even
        // during start-up.
        QCOMPARE(plainServer.connectionCount(), 0);
        QVERIFY(!ircServiceProvider(container).isConnected());
        QCOMPARE(chatOpened, 0);
    }
};

QTEST_MAIN(TestLoginTls)
#include "test_login_tls.moc"
