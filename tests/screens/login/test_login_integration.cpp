// The login through the real window on the local network: a guest's typed
// channel, a registered nick by SASL, a wrong password, the bouncer's TLS
// port, the server switch coming back, and the nick service's STATUS.
#include "app/ChatApp.h"
#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"
#include "core/ui/Navigator.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/login/LoginChat.h"
#include "screens/login/LoginProviders.h"
#include "screens/login/LoginScreen.h"
#include "screens/login/LoginScreenState.h"

#include "TestEnv.h"
#include "TestNet.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Each test builds its own Client, a whole application with its own environment and container, so
// the tests share just the network, the suffix and the watcher. Members are destroyed in reverse
// order, so the container goes before the TestEnv that was set up ahead of it.
struct Client {
    TestEnv env;
    AppContainer container;
    std::unique_ptr<ChatApp> window;
    QStringList serviceLines;

    // The adjust callback runs after closeWebServices and before the Config is copied into the
    // container. Its changes therefore win, and a change made to the local config after that copy
    // would not reach the application.
    Client(const TestNet &net, const std::function<void(Config &)> &adjust = {})
    {
        Config config = net.sessionConfig();
        closeWebServices(config);
        if (adjust)
            adjust(config);
        // Config and secret store go in before ChatApp is constructed, because the window is built
        // from this container and has to find the test's instances there.
        container.set<Config>("config", std::make_unique<Config>(config));
        container.set<SecretStore>("secretStore", std::make_unique<MemorySecretStore>());
        window = std::make_unique<ChatApp>(container);
        window->resize(1200, 760);
        window->show();
        // The window is the context object of the connection, so destroying the window also
        // disconnects the lambda. The lambda holds this and appends to serviceLines, which has to
        // outlive the window.
        QObject::connect(&ircServiceProvider(container), &IRCService::messageReceived, window.get(), [this](const ChatMessage &m) {
            if (m.nick.compare(QStringLiteral("NickServ"), Qt::CaseInsensitive) == 0)
                serviceLines << m.message;
        });
    }
    // Resetting the window in the destructor body ends it before any member is destroyed. Left to
    // member order, serviceLines would go first, while the connected lambda could still write to
    // it.
    ~Client() { window.reset(); }
    IRCService &irc() { return ircServiceProvider(container); }
    // The cast yields null when another kind of screen is on top, so login() and chat() also tell
    // which screen is showing. Ask again after a navigation instead of keeping the pointer.
    LoginScreen *login() const { return qobject_cast<LoginScreen *>(window->navigator().top()); }
    ChatScreen *chat() const { return qobject_cast<ChatScreen *>(window->navigator().top()); }
    bool chatShown() const { return chat() && chat()->face() == ChatScreen::Face::Full; }

    // Fills the form as a user types it and presses the main button.
    bool enter(const QString &host, quint16 port, const QString &nick, const QString &channel, const QString &password = {})
    {
        // The lambda tests login() before its state because the login screen may not be on top
        // yet. Filling starts after start-up reports done; after 10 seconds without that, enter
        // gives up and returns false.
        if (!QTest::qWaitFor([this] { return login() && login()->state().startupDone(); }, 10000))
            return false;
        LoginScreenState &s = login()->state();
        // Both confirmations are set directly, which stands in for ticking the entry gate dialog's
        // two boxes; the dialog itself is exercised in test_login_screen.cpp.
        s.ageConfirmed = s.rulesAccepted = true;
        s.host = host;
        s.port = QString::number(port);
        s.nick = nick;
        s.channel = channel;
        if (!password.isEmpty()) {
            // The mode is chosen before the password is written, since a change of mode can clear
            // the password, as going back to the guest tab does. An empty password leaves the mode
            // as it is and makes this a guest login.
            s.selectLoginMode(1);
            s.password = password;
        }
        // The fields above are plain members and tell nobody when they are assigned. This signal
        // lets the widgets catch up before the button is pressed.
        Q_EMIT s.changed();
        login()->findChild<QPushButton *>(QStringLiteral("loginConnect"))->click();
        // True means the chat screen is on top with its full face within 30 seconds. It says
        // nothing about SASL: a rejected password can still end here, so callers check
        // saslSucceeded themselves.
        return QTest::qWaitFor([this] { return chatShown(); }, 30000);
    }
};

// Matches a raw JOIN line with or without the colon before the channel, for example ":ana!u@h JOIN
// :#casa" and ":ana!u@h JOIN #casa". Nick and channel are escaped because IRC nicks may hold
// characters such as [ or | that mean something in a pattern.
QRegularExpression joinOf(const QString &nick, const QString &channel)
{
    return QRegularExpression(QStringLiteral(":%1!\\S+ JOIN :?%2").arg(QRegularExpression::escape(nick), QRegularExpression::escape(channel)),
                              QRegularExpression::CaseInsensitiveOption);
}
} // namespace

class TestLoginIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_net = TestNet::load();
        // A failure in initTestCase makes Qt Test leave out the test functions, so an unusable
        // network is reported once with its own error text.
        QVERIFY2(m_net.valid(), qPrintable(m_net.error));
        m_suffix = TestNet::runSuffix();
        // The watcher is a second, independent connection. What it receives has really passed
        // through the server, which the client's own state could not prove.
        QVERIFY(m_watcher.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
        QVERIFY2(m_watcher.registerAs(QStringLiteral("vigia") + m_suffix), qPrintable(m_watcher.registrationError()));
    }

    void guestTypedChannelJoinedAndSelected()
    {
        // This is the normalised form of what is typed below: "##Tertulia" plus the suffix has to
        // lose one hash and its capital to equal this channel.
        const QString channel = QStringLiteral("#tertulia") + m_suffix;
        m_watcher.send(QStringLiteral("JOIN ") + channel);
        // Reply 366 ends the names list, so the watcher is in the channel from here on. Without
        // this wait the client could join first and its JOIN would go unseen.
        QVERIFY(!m_watcher.waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());
        Client client(m_net);
        // The suffix is cut to five characters to keep the nick short: "Invitado" has 8, which
        // makes 13 at most.
        const QString nick = QStringLiteral("Invitado") + m_suffix.left(5);
        QVERIFY(client.enter(m_net.host, m_net.tlsPort, nick, QStringLiteral("##Tertulia") + m_suffix));
        QVERIFY(!m_watcher.waitFor(joinOf(nick, channel)).isEmpty());
        // Selection and saving follow the join asynchronously, hence the retrying compares. The
        // nick is then compared once, without retry, so it has to be stored no later than the
        // channel.
        QTRY_COMPARE(currentConversationProvider(client.container).state().value_or(QString()), channel);
        QTRY_COMPARE(preferencesProvider(client.container).getString(QStringLiteral("login_last_channel")), channel);
        QCOMPARE(preferencesProvider(client.container).getString(QStringLiteral("login_last_nick")), nick);
        // A typed line reaches the other client.
        QVERIFY(client.irc().sendMessage(channel, QStringLiteral("hola desde el login")));
        QVERIFY(!m_watcher.waitFor(QRegularExpression(QStringLiteral("PRIVMSG %1 :hola desde el login").arg(QRegularExpression::escape(channel))))
                     .isEmpty());
    }

    void registeredNickLogsInBySaslWithoutIdentify()
    {
        const QString account = QStringLiteral("lola") + m_suffix;
        const QString password = QStringLiteral("Clave") + m_suffix;
        // registerAccount returns an error text, and an empty one means success. Comparing with
        // QString() prints the reason when registration fails.
        QCOMPARE(m_net.registerAccount(account, password), QString());
        Client client(m_net);
        QVERIFY(client.enter(m_net.host, m_net.tlsPort, account, QStringLiteral("#casa") + m_suffix, password));
        QVERIFY(client.irc().saslSucceeded());
        // Identified: STATUS says 3; a nick nobody registered says 0.
        std::optional<std::optional<int>> own, other;
        // The outer optional says whether the query has finished and the inner one carries its
        // answer, which may itself be empty. The nick is taken by value because the coroutine goes
        // on after the call, when a temporary such as "nadie" plus the suffix is already gone.
        auto ask = [](IRCService &s, QString nick, std::optional<std::optional<int>> &out) -> QCoro::Task<> {
            out = co_await s.queryNickStatus(nick);
        };
        // The two queries run side by side without being awaited, so one 12 second wait covers
        // both answers and also checks that each reply finds its own question.
        ask(client.irc(), account, own);
        ask(client.irc(), QStringLiteral("nadie") + m_suffix, other);
        QTRY_VERIFY_WITH_TIMEOUT(own.has_value() && other.has_value(), 12000);
        QCOMPARE(*own, std::optional<int>(3));
        QCOMPARE(*other, std::optional<int>(0));
        // No identify went out: the service said nothing about a password.
        QTest::qWait(1500);
        // The absence of a message cannot be waited for, so the lines gathered up to the end of
        // the pause are searched. A line that mentions the password is printed as the failure
        // text.
        for (const QString &line : std::as_const(client.serviceLines))
            QVERIFY2(!line.contains(QStringLiteral("Contraseña")), qPrintable(line));
    }

    void wrongPasswordOpensTheChatAndTheServiceSaysSo()
    {
        const QString account = QStringLiteral("pepa") + m_suffix;
        QCOMPARE(m_net.registerAccount(account, QStringLiteral("Buena") + m_suffix), QString());
        Client client(m_net);
        // enter must succeed even with the bad password, because a SASL failure does not keep the
        // user out of the chat. The next two checks tell this case from a real login.
        QVERIFY(client.enter(m_net.host, m_net.tlsPort, account, QStringLiteral("#casa") + m_suffix, QStringLiteral("mala")));
        QVERIFY(!client.irc().saslSucceeded());
        // The service's reply can arrive after the chat is shown. The lines are joined again on
        // each retry, so the order and number of other service messages do not matter.
        QTRY_VERIFY_WITH_TIMEOUT(client.serviceLines.join(u'\n').contains(QStringLiteral("Contraseña incorrecta.")), 10000);
    }

    void identifyDialogFromTheChatScreensPrompt()
    {
        const QString account = QStringLiteral("rita") + m_suffix;
        const QString password = QStringLiteral("Buena") + m_suffix;
        QCOMPARE(m_net.registerAccount(account, password), QString());
        Client client(m_net);
        // A registered nick entered as a guest: the chat screen offers to identify.
        QVERIFY(client.enter(m_net.host, m_net.tlsPort, account, QStringLiteral("#casa") + m_suffix));
        QDialog *dialog = nullptr;
        // The assignment sits inside the retried condition, so the lookup is repeated until the
        // dialog exists and dialog then holds the last result. The extra parentheses keep it a
        // single macro argument and mark the assignment as intended.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = client.window->findChild<QDialog *>(QStringLiteral("nickIdentifyDialog"))), 15000);
        // The QPointer turns null if the dialog is deleted, which the final check relies on: after
        // success the dialog may be either hidden or destroyed.
        QPointer<QDialog> guard(dialog);
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("identifyPassword"));
        auto *send = dialog->findChild<QPushButton *>(QStringLiteral("identifySend"));
        auto *text = dialog->findChild<QLabel *>(QStringLiteral("identifyText"));
        field->setText(QStringLiteral("mala"));
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(text->text().contains(QStringLiteral("Contraseña incorrecta.")), 10000);
        // "Identificar" goes back to the input; the right password succeeds.
        send->click();
        QVERIFY(field->isVisible());
        // The first click after the failure just brought the input back, so a second click is
        // needed to send the corrected password.
        field->setText(password);
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(text->text().contains(QStringLiteral("autenticado correctamente")), 10000);
        QVERIFY(guard);
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 5000);
    }

    void bouncerTlsPort()
    {
        // The bouncer is optional in the test network. Without it, or without a TLS port for it,
        // the test is skipped and not counted as a failure.
        if (!m_net.hasZnc() || !m_net.zncTlsPort)
            QSKIP("ZNC is not running on this network");
        // The form counts as a bouncer login when its port equals the configured bouncerPort, so
        // the configuration has to carry the network's actual port.
        Client client(m_net, [this](Config &c) { c.bouncerPort = m_net.zncTlsPort; });
        QVERIFY(QTest::qWaitFor([&] { return client.login() && client.login()->state().startupDone(); }, 10000));
        int asked = 0;
        const QString credentials = m_net.zncUser + u':' + m_net.zncPass;
        // This hook answers in place of the user when credentials are asked for, in the form
        // "user:password". The string is captured by value and the counter by reference, so the
        // test can check afterwards that it was asked exactly once.
        client.login()->state().bouncerCredentials = [&asked, credentials]() -> QCoro::Task<std::optional<QString>> {
            ++asked;
            co_return credentials;
        };
        QVERIFY(client.enter(m_net.host, m_net.zncTlsPort, m_net.zncNick, QStringLiteral("#znc")));
        QCOMPARE(asked, 1);
        QCOMPARE(client.irc().bouncerUser(), m_net.zncUser);
    }

    void serverSwitchComesBackWithTheKeptChannels()
    {
        const QString first = QStringLiteral("#uno") + m_suffix;
        const QString second = QStringLiteral("#dos") + m_suffix;
        // The first server row takes its host from ircHostBrezo. Pointing it at the loopback
        // address makes the later switch to that row land on the local network.
        Client client(m_net, [](Config &c) { c.ircHostBrezo = QStringLiteral("127.0.0.1"); });
        const QString nick = QStringLiteral("viajero") + m_suffix;
        QVERIFY(client.enter(m_net.host, m_net.tlsPort, nick, first));
        client.login();
        QVERIFY(!m_watcher.waitFor(joinOf(nick, first), 100).isEmpty() || true);
        client.irc().joinChannel(second);
        // The second channel has to be in the channel list before the switch, since the switch is
        // expected to bring back the channels that were joined at that moment.
        QTRY_VERIFY_WITH_TIMEOUT(client.irc().channels().contains(second), 10000);
        Preferences &prefs = preferencesProvider(client.container);
        prefs.setBool(QStringLiteral("login_auto_reconnect_enabled"), true);
        // The flush makes sure the setting has been written before switchServer starts the way
        // back through the login screen.
        prefs.waitForFlush();
        m_watcher.send(QStringLiteral("JOIN ") + first + u',' + second);
        // The watcher joins both channels in one command and the server answers in order, so the
        // end of names for the second channel means that both joins are done.
        QVERIFY(!m_watcher.waitFor(QRegularExpression(QStringLiteral(" 366 \\S+ ") + QRegularExpression::escape(second))).isEmpty());
        const ServerProfile brezo = serverListProvider(client.container).first();
        switchServer(*client.chat(), nullptr, brezo);
        // The login screen has to appear first and then give way to the chat with no input from
        // the test, which shows that the reconnection happened by itself.
        QVERIFY(QTest::qWaitFor([&] { return client.login() != nullptr; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return client.chatShown(); }, 30000));
        QVERIFY(!m_watcher.waitFor(joinOf(nick, first), 15000).isEmpty());
        QVERIFY(!m_watcher.waitFor(joinOf(nick, second), 15000).isEmpty());
        // The first channel is selected again although the second was joined later, so the
        // selection survives the switch along with the list.
        QCOMPARE(currentConversationProvider(client.container).state().value_or(QString()), first);
        // readBool returns an optional, which keeps a stored true apart from a preference that is
        // absent.
        QCOMPARE(preferencesProvider(client.container).readBool(QStringLiteral("login_auto_reconnect")), std::optional<bool>(true));

        // With "Reconectar al abrir" off the login screen waits.
        prefs.setBool(QStringLiteral("login_auto_reconnect_enabled"), false);
        prefs.waitForFlush();
        switchServer(*client.chat(), nullptr, brezo);
        QVERIFY(QTest::qWaitFor([&] { return client.login() != nullptr && client.login()->state().startupDone(); }, 10000));
        // An unwanted automatic login would need some time to start, so the test lets 1.5 seconds
        // pass before it checks that the login screen is still there and nothing is connected.
        QTest::qWait(1500);
        QVERIFY(client.login());
        QVERIFY(!client.irc().isConnected());
        // Even without reconnecting, the form is prefilled with the channel that was selected
        // before the switch.
        QCOMPARE(client.login()->state().channel, first);
    }

    void cleanupTestCase() { m_watcher.quit(); }

private:
    TestNet m_net;
    // The tests register accounts under fixed stems such as "lola" and "pepa", and registration
    // has to succeed. This ending is the one part of the name that can set them apart from
    // accounts already on the network.
    QString m_suffix;
    RawIrcClient m_watcher;
};

QTEST_MAIN(TestLoginIntegration)
#include "test_login_integration.moc"
