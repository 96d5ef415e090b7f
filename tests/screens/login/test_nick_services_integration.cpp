// The nick services through the real window on the local network, whose
// services answer in Spanish: REGISTER from the dialog and its card, the
// protected-nick warning as one card, the virtual-host request reaching the
// host service and the robot, the refusal for a guest, recover; and no
// password left anywhere afterwards.
#include "app/ChatApp.h"
#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"
#include "core/ui/Navigator.h"
#include "irc/ConnectionLog.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "screens/login/LoginProviders.h"
#include "screens/login/LoginScreen.h"
#include "screens/login/LoginScreenState.h"
#include "screens/login/NickRegistration.h"
#include "screens/login/NickServiceCard.h"
#include "screens/login/RecoverNick.h"
#include "screens/login/VirtualHost.h"
#include "store/MessagesNotifier.h"

#include "TestEnv.h"
#include "TestNet.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// The members build on each other: the container is filled with config and secret store, the
// window is made on the container, and the log observer runs alongside and collects lines for
// secretFoundIn. Each test makes its own Client, so messages and files from one test don't reach
// the next.
struct Client {
    TestEnv env;
    AppContainer container;
    std::unique_ptr<ChatApp> window;
    QStringList logLines;
    int observer = 0;

    Client(const TestNet &net, const QString &robot)
    {
        // The config starts as the test network's and is then changed: web services closed, and
        // the virtual IP robot replaced by the nick the test passes in.
        Config config = net.sessionConfig();
        closeWebServices(config);
        config.virtualIpRobotNick = robot;
        container.set<Config>("config", std::make_unique<Config>(config));
        // A memory store takes the place of the secret store, and it has to be in the container
        // before ChatApp is built on that container.
        container.set<SecretStore>("secretStore", std::make_unique<MemorySecretStore>());
        // Added before the window exists, so lines logged during startup are kept too. The lambda
        // holds this, which is sound because the declared destructor and the unique_ptr keep a
        // Client from being moved or copied.
        observer = Log::addObserver([this](const QString &line) { logLines << line; });
        window = std::make_unique<ChatApp>(container);
        window->resize(1200, 760);
        window->show();
    }
    ~Client()
    {
        // The window goes first, since it was built on the container, and the observer is still
        // there to receive what is logged while it closes. Removing the observer then ends the use
        // of this before the members are destroyed.
        window.reset();
        Log::removeObserver(observer);
    }
    IRCService &irc() { return ircServiceProvider(container); }
    // The cast gives null while another kind of screen is on top, so login() and chat() also tell
    // which screen is showing. enter() relies on that in both of its waits.
    LoginScreen *login() const { return qobject_cast<LoginScreen *>(window->navigator().top()); }
    ChatScreen *chat() const { return qobject_cast<ChatScreen *>(window->navigator().top()); }

    // Goes from the start screen to the full chat and returns false if either wait runs out.
    // Without a password the login mode is left as it is, and the tests use that to come in as a
    // guest.
    bool enter(const TestNet &net, const QString &nick, const QString &channel, const QString &password = {})
    {
        if (!QTest::qWaitFor([this] { return login() && login()->state().startupDone(); }, 10000))
            return false;
        LoginScreenState &s = login()->state();
        s.ageConfirmed = s.rulesAccepted = true;
        s.host = net.host;
        s.port = QString::number(net.tlsPort);
        s.nick = nick;
        s.channel = channel;
        if (!password.isEmpty()) {
            s.selectLoginMode(1);
            s.password = password;
        }
        // The fields were assigned straight into the state, so the signal is sent by hand before
        // the click to let its listeners see the new values.
        Q_EMIT s.changed();
        login()->findChild<QPushButton *>(QStringLiteral("loginConnect"))->click();
        // Having a ChatScreen on top is not enough: its face must be Full too, and the tests start
        // working only after that.
        return QTest::qWaitFor([this] { return chat() && chat()->face() == ChatScreen::Face::Full; }, 30000);
    }

    QList<ChatMessage> serviceMessages(const QString &service) const
    {
        QList<ChatMessage> out;
        for (const ChatMessage &m : messagesNotifierProvider(const_cast<AppContainer &>(container)).state())
            if (m.nick.compare(service, Qt::CaseInsensitive) == 0)
                out << m;
        return out;
    }
    // The sender is matched in any case, but the words must appear exactly as written, capitals
    // and accents included.
    bool serviceSaid(const QString &service, const QString &words) const
    {
        for (const ChatMessage &m : serviceMessages(service))
            if (m.message.contains(words))
                return true;
        return false;
    }
    // Rows of the nick service the list draws as cards, by kind.
    QList<NickServiceReplyKind> cards()
    {
        // Asks the same seam that decides whether a row becomes a card, so lines shown as plain
        // text are left out. With no seam the list is empty.
        QList<NickServiceReplyKind> out;
        const NickServiceCards *seam = nickServiceCardProvider(container).cards.get();
        for (const ChatMessage &m : serviceMessages(QStringLiteral("NickServ")))
            if (seam && seam->usesCard(m, irc().currentNick()))
                out << classifyNickServiceReply(m.message);
        return out;
    }
    // Where the password might have been left: conversations, files under
    // the test's folder (history, preferences), log lines, the debug log.
    QString secretFoundIn(const QString &secret)
    {
        // The result names the first place where the secret turned up and is empty if there is
        // none. Tests compare it with an empty QString, so a failure prints the place.
        for (const ChatMessage &m : messagesNotifierProvider(container).state())
            if (m.message.contains(secret))
                return QStringLiteral("conversación ") + m.channel;
        // Pending preferences must be on disk before the files are read, or a password still
        // waiting to be written would be missed.
        preferencesProvider(container).waitForFlush();
        QDirIterator files(env.dir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret.toUtf8()))
                return f.fileName();
        }
        for (const QString &line : std::as_const(logLines))
            if (line.contains(secret))
                return QStringLiteral("log: ") + line;
        for (const QString &entry : connectionLogProvider(container).entries())
            if (entry.contains(secret))
                return QStringLiteral("debug: ") + entry;
        return QString();
    }
};
} // namespace

class TestNickServicesIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests; if the network settings don't load, the failed check here stops
    // the whole class. The suffix is added to the nicks, channels and passwords used below.
    void initTestCase()
    {
        m_net = TestNet::load();
        QVERIFY2(m_net.valid(), qPrintable(m_net.error));
        m_suffix = TestNet::runSuffix();
        Log::setDebugOutput(false);
    }

    void freshNickRegistersFromTheDialog()
    {
        Client client(m_net, QStringLiteral("robotip") + m_suffix);
        const QString nick = QStringLiteral("nuevo") + m_suffix;
        QVERIFY(client.enter(m_net, nick, QStringLiteral("#reg") + m_suffix));
        const QString password = QStringLiteral("Clave") + m_suffix;
        loginSeamsProvider(client.container).nickServices->showNickRegistrationDialog(client.chat());
        auto *dialog = client.chat()->findChild<NickRegistrationDialog *>();
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("regPassword"))->setText(password);
        dialog->findChild<QLineEdit *>(QStringLiteral("regEmail"))->setText(nick + QStringLiteral("@example.net"));
        dialog->findChild<QPushButton *>(QStringLiteral("regAccept"))->click();
        // The text " registrado" would also match "no está registrado", so this wait only shows
        // that an answer came. The two checks on the cards tell success from refusal.
        QTRY_VERIFY_WITH_TIMEOUT(client.serviceSaid(QStringLiteral("NickServ"), QStringLiteral(" registrado")), 10000);
        QVERIFY(client.cards().contains(NickServiceReplyKind::registeredNow));
        QVERIFY(!client.cards().contains(NickServiceReplyKind::notRegistered));
        // Gives late writes to logs and files a moment to land before the search.
        QTest::qWait(300);
        QCOMPARE(client.secretFoundIn(password), QString());
    }

    void guestOnARegisteredNickSeesOneProtectedCard()
    {
        const QString account = QStringLiteral("prot") + m_suffix;
        // registerAccount returns the error text, empty on success. The account is made outside
        // the client, which then enters with its nick but no password and so draws the warning.
        QCOMPARE(m_net.registerAccount(account, QStringLiteral("Segura") + m_suffix), QString());
        Client client(m_net, QStringLiteral("robotip") + m_suffix);
        QVERIFY(client.enter(m_net, account, QStringLiteral("#prot") + m_suffix));
        QTRY_VERIFY_WITH_TIMEOUT(client.serviceSaid(QStringLiteral("NickServ"), QStringLiteral("registrado y protegido")), 10000);
        // The warning's other lines arrive right behind it.
        QTest::qWait(1000);
        // The whole list is compared, so a second card of any kind fails the test, even another
        // protectedNick.
        QCOMPARE(client.cards(), QList<NickServiceReplyKind>{NickServiceReplyKind::protectedNick});
    }

    void vhostRequestReachesTheServiceAndTheRobot()
    {
        const QString account = QStringLiteral("vhost") + m_suffix;
        const QString password = QStringLiteral("Segura") + m_suffix;
        QCOMPARE(m_net.registerAccount(account, password), QString());
        const QString robotNick = QStringLiteral("robotip") + m_suffix;
        RawIrcClient robot;
        // The robot must be connected under the configured nick before the client sends its
        // request, or nobody would be there to receive the private message.
        QVERIFY(robot.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
        QVERIFY2(robot.registerAs(robotNick), qPrintable(robot.registrationError()));
        Client client(m_net, robotNick);
        QVERIFY(client.enter(m_net, account, QStringLiteral("#vh") + m_suffix, password));
        // Reaching the chat doesn't prove that the password was accepted, and the request form is
        // refused to an unregistered nick, so this is settled first.
        QTRY_VERIFY_WITH_TIMEOUT(client.irc().saslSucceeded(), 5000);
        openVirtualHostRequest(client.container, client.chat());
        VirtualHostDialog *dialog = nullptr;
        // The assignment runs again on each try, so dialog holds the pointer once the form
        // appears. It is not expected at once, unlike the registration dialog.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = client.chat()->findChild<VirtualHostDialog *>()), 12000);
        const QString host = QStringLiteral("vh") + m_suffix + QStringLiteral(".tertulia.test");
        dialog->findChild<QLineEdit *>(QStringLiteral("vhostField"))->setText(host);
        dialog->findChild<QPushButton *>(QStringLiteral("vhostSend"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(client.serviceSaid(QStringLiteral("HostServ"), QStringLiteral("Tu vHost ha sido solicitado.")), 10000);
        // The host is escaped so its dots match only dots, and the final $ refuses anything after
        // it. Filling both places in one arg call keeps a percent sign in one value from being
        // replaced by the other.
        const QString atRobot = robot.waitFor(QRegularExpression(QStringLiteral("PRIVMSG %1 :REQUEST %2$").arg(robotNick, QRegularExpression::escape(host))));
        QVERIFY2(!atRobot.isEmpty(), qPrintable(robot.lines().join(u'\n')));
        // The prefix ":account!" shows that the message came from the logged-in user's own nick.
        QVERIFY(atRobot.startsWith(QChar(':') + account + QChar('!')));
        QCOMPARE(client.secretFoundIn(password), QString());
    }

    void guestGetsTheRefusalWithItsStatus()
    {
        Client client(m_net, QStringLiteral("robotip") + m_suffix);
        QVERIFY(client.enter(m_net, QStringLiteral("visita") + m_suffix, QStringLiteral("#vis") + m_suffix));
        advancedSettingsRequest(client);
        QDialog *refusal = nullptr;
        // Found by object name because its type here is plain QDialog. Once it is up, the last
        // check makes sure the request form was not opened as well.
        QTRY_VERIFY_WITH_TIMEOUT((refusal = client.chat()->findChild<QDialog *>(QStringLiteral("nickNotRegisteredDialog"))), 12000);
        QVERIFY(refusal->findChild<QLabel *>(QStringLiteral("nickNotRegisteredText"))->text().contains(QStringLiteral("(status: 0)")));
        QVERIFY(!client.chat()->findChild<VirtualHostDialog *>());
    }

    void recoverSendsItsLine()
    {
        const QString account = QStringLiteral("recu") + m_suffix;
        const QString password = QStringLiteral("Segura") + m_suffix;
        QCOMPARE(m_net.registerAccount(account, password), QString());
        Client client(m_net, QStringLiteral("robotip") + m_suffix);
        QVERIFY(client.enter(m_net, QStringLiteral("otro") + m_suffix, QStringLiteral("#rec") + m_suffix));
        // NickServ may already have spoken during login, so the answer is recognised by the count
        // growing and not by its words, which depend on the state of the nick.
        const int before = int(client.serviceMessages(QStringLiteral("NickServ")).size());
        showRecoverNickDialog(client.container, client.chat());
        auto *dialog = client.chat()->findChild<RecoverNickDialog *>();
        dialog->findChild<QLineEdit *>(QStringLiteral("recoverNick"))->setText(account);
        dialog->findChild<QLineEdit *>(QStringLiteral("recoverPassword"))->setText(password);
        dialog->findChild<QPushButton *>(QStringLiteral("recoverSend"))->click();
        // The service answers the command (the nick is not in use, or recovered).
        QTRY_VERIFY_WITH_TIMEOUT(client.serviceMessages(QStringLiteral("NickServ")).size() > before, 10000);
        QTest::qWait(300);
        QCOMPARE(client.secretFoundIn(password), QString());
    }

private:
    static void advancedSettingsRequest(Client &client)
    {
        // The "IP Virtual" row of "Servicios" runs the gated request.
        loginSeamsProvider(client.container).nickServices->openVirtualHostRequest(client.chat());
    }

    TestNet m_net;
    QString m_suffix;
};

// QTEST_MAIN creates the application object that the widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestNickServicesIntegration)
#include "test_nick_services_integration.moc"
