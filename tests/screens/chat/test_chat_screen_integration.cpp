// The window against the local network: log in through the login page,
// talk with a second client, close, switch, identify prompt, log out, quit.

#include "app/ChatApp.h"
#include "composer/ChatCentreColumn.h"
#include "screens/chat/messagelist/MessageArea.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ChatScreenWidgets.h"
#include "screens/chat/ChatStandIns.h"
#include "screens/login/LoginScreen.h"
#include "../login/LoginThroughScreen.h"
#include "screens/login/LoginScreenState.h"
#include "store/ConversationNotifiers.h"

#include "TestEnv.h"
#include "TestNet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {
// Stands in for the real services so that an exit request is counted instead of ending the test
// process; everything else keeps the base class behaviour.
class QuitRecorder final : public ChatScreenServices
{
public:
    int quits = 0;
    void quitApplication() override { ++quits; }
};

// One running application. Member order matters: the recorder is registered in the container
// before the constructor body builds the window from that container, and the window goes away
// before the container it was given.
struct Client {
    TestEnv env;
    AppContainer container;
    QuitRecorder &services = container.set<ChatScreenServices>("chatScreenServices", std::make_unique<QuitRecorder>());
    std::unique_ptr<ChatApp> window;

    Client(const TestNet &net, const QString &home)
    {
        // The settings must be complete before they are stored, because the container receives its
        // own copy, and they must be stored before ChatApp is built from that container.
        Config config = net.sessionConfig();
        config.ircHostBrezo = net.host;
        config.homeChannel = home;
        // The window's nick identity fetches avatars and styles: none leave the machine.
        closeWebServices(config);
        container.set<Config>("config", std::make_unique<Config>(config));
        window = std::make_unique<ChatApp>(container);
        window->resize(1200, 760);
        window->show();
    }
    ~Client() { window.reset(); }
    // The cast yields null when another kind of page is on top, so screen() and login() also tell
    // which page is showing.
    ChatScreen *screen() const { return qobject_cast<ChatScreen *>(window->navigator().top()); }
    LoginScreen *login() const { return qobject_cast<LoginScreen *>(window->navigator().top()); }
    bool logIn(const QString &nick) { return logInThroughScreen(window->navigator(), nick); }
};

// Matches a line the server relays from a given nick. The nick is escaped, but rest is used as a
// pattern, so callers can pass pieces such as "JOIN :?". For nick "ana" and rest "PART",
// ":ana!u@host PART #x" matches.
QRegularExpression from(const QString &nick, const QString &rest)
{
    return QRegularExpression(QStringLiteral("^:%1!\\S+ %2").arg(QRegularExpression::escape(nick), rest),
                              QRegularExpression::CaseInsensitiveOption);
}
} // namespace

// Both tests use the same server, so they take different nicks and channels, all ending in the
// suffix of this run.
class TestChatScreenIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the tests below, so they can rely on a valid network
        // and a set suffix.
        m_net = TestNet::load();
        QVERIFY2(m_net.valid(), qPrintable(m_net.error));
        m_suffix = TestNet::runSuffix();
    }

    void sessionThroughTheWindow()
    {
        const QString home = QStringLiteral("#casa") + m_suffix;
        const QString other = QStringLiteral("#otro") + m_suffix;
        const QString nick = QStringLiteral("tt") + m_suffix;
        RawIrcClient watcher;
        QVERIFY(watcher.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
        const QString watcherNick = QStringLiteral("mira") + m_suffix;
        QVERIFY2(watcher.registerAs(watcherNick), qPrintable(watcher.registrationError()));
        // The watcher joins before the client exists, since a server shows JOIN and PART only to
        // those already in the channel.
        watcher.send(QStringLiteral("JOIN ") + home);
        watcher.send(QStringLiteral("JOIN ") + other);
        // 366 ends the names list sent after a join. The second channel is the one awaited, so by
        // then the first join has been handled too.
        QVERIFY(!watcher.waitFor(QRegularExpression(QStringLiteral(" 366 \\S+ ") + other)).isEmpty());

        Client client(m_net, home);
        QVERIFY(client.login());
        QVERIFY(client.logIn(nick));
        ChatScreen *screen = client.screen();
        // Page and state are used only up to the logout, which takes the chat page off the
        // navigator.
        ChatScreenState &state = screen->state();

        // One JOIN of the home channel.
        QVERIFY(!watcher.waitFor(from(nick, QStringLiteral("JOIN :?") + home)).isEmpty());
        // Only the actual value is lowered, so the comparison needs a suffix without capitals.
        QTRY_COMPARE_WITH_TIMEOUT(currentConversationProvider(client.container).state().value_or(QString()).toLower(),
                                  home, 10000);
        // Leaves time for a second JOIN to arrive; the short wait after it then expects none. This
        // relies on the JOIN matched above not being reported again.
        QTest::qWait(1500);
        QVERIFY(watcher.waitFor(from(nick, QStringLiteral("JOIN")), 10).isEmpty());

        // The window's centre column is the real message list: a home line lands in it.
        auto *column = screen->findChild<ChatCentreColumn *>();
        QVERIFY(column);
        watcher.send(QStringLiteral("PRIVMSG %1 :en la lista").arg(home));
        // The lambda is called inside the macro, so each retry reads the model afresh.
        QTRY_VERIFY_WITH_TIMEOUT(
            [column] {
                for (const ChatMessage &m : column->area()->list()->messageModel().messages())
                    if (m.message == QStringLiteral("en la lista"))
                        return true;
                return false;
            }(),
            10000);

        // A line elsewhere counts for the badge.
        watcher.send(QStringLiteral("PRIVMSG %1 :hola desde fuera").arg(nick));
        // Exactly 1 also shows that the earlier line in the home channel, the current
        // conversation, did not count.
        QTRY_COMPARE_WITH_TIMEOUT(screen->topBar()->badgeText(), QStringLiteral("1"), 10000);

        // A nick change is confirmed.
        const QString renamed = QStringLiteral("tn") + m_suffix;
        state.irc().changeNick(renamed);
        // The null check comes first because the snack bar may not exist yet on the early retries.
        // From here on the server relays the client's lines under the new nick, so later patterns
        // use it.
        QTRY_VERIFY_WITH_TIMEOUT(OverlayHost::of(screen)->currentSnackBar() &&
                                     OverlayHost::of(screen)->currentSnackBar()->text() ==
                                         QStringLiteral("Nick cambiado a ") + renamed,
                                 10000);

        // Ctrl+W parts the channel and selects the next one.
        state.services().joinChannelFromUi(*screen, other);
        QVERIFY(!watcher.waitFor(from(renamed, QStringLiteral("JOIN :?") + other)).isEmpty());
        // The watcher seeing the JOIN does not prove the client has processed its own, so both are
        // awaited.
        QTRY_VERIFY_WITH_TIMEOUT(state.irc().isJoined(other), 10000);
        // The shortcut closes the current conversation, so home is selected explicitly rather than
        // trusting where the join left the selection.
        state.setCurrentConversation(home);
        screen->runShortcut(QStringLiteral("closeConversation"));
        QVERIFY(!watcher.waitFor(from(renamed, QStringLiteral("PART :?") + home)).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(currentConversationProvider(client.container).state().value_or(QString()).toLower(),
                                  other, 10000);

        // The switcher opens a private without sending anything.
        state.openQuickSwitcher();
        QuickSwitcherDialog *switcher = nullptr;
        // The assignment inside the condition retries until the dialog exists and keeps the
        // pointer for the key presses below.
        QTRY_VERIFY((switcher = screen->findChild<QuickSwitcherDialog *>(QStringLiteral("quickSwitcher"))));
        QTest::keyClicks(switcher->filterField(), QStringLiteral("mira"));
        QTest::keyClick(switcher->filterField(), Qt::Key_Return);
        QTRY_COMPARE(currentConversationProvider(client.container).state().value_or(QString()).toLower(),
                     watcherNick.toLower());
        // The private line sent for the badge test came from this nick, so zero means that opening
        // the conversation cleared it.
        QCOMPARE(unreadCountsProvider(client.container).countFor(watcherNick), 0);
        // Proving silence takes the full second. It has to come before the deliberate PRIVMSG
        // below, which would match the same pattern.
        QVERIFY(watcher.waitFor(from(renamed, QStringLiteral("PRIVMSG")), 1000).isEmpty());

        // Logging out: QUIT "Goodbye", no reconnect at the next start, the login page only.
        QVERIFY(state.irc().isSocketOpen());
        // The server holds a busy client's lines for a while; once this one
        // arrives the logout's QUIT is not stuck behind the others.
        state.irc().sendRaw(QStringLiteral("PRIVMSG %1 :antes de salir").arg(watcherNick));
        QVERIFY2(!watcher.waitFor(from(renamed, QStringLiteral("PRIVMSG \\S+ :antes"))).isEmpty(),
                 qPrintable(watcher.lines().mid(watcher.lines().size() - 3).join(u'\n')));
        state.disconnectAndLogout();
        QVERIFY2(!watcher.waitFor(from(renamed, QStringLiteral("QUIT :.*Goodbye"))).isEmpty(),
                 qPrintable(watcher.lines().mid(watcher.lines().size() - 8).join(u'\n')));
        QTRY_VERIFY(client.login());
        // Depth 1 means no chat page is left underneath to go back to.
        QCOMPARE(client.window->navigator().depth(), 1);
        QSettings disk(Preferences::defaultFilePath(), QSettings::IniFormat);
        // A missing key would read as an empty string and fail as well, so the value must really
        // have been written.
        QCOMPARE(disk.value(QStringLiteral("login_auto_reconnect")).toString(), QStringLiteral("false"));
        watcher.quit();
    }

    void registeredNickWithoutPasswordIsPromptedAndExitLogsOut()
    {
        const QString nick = QStringLiteral("reg") + m_suffix;
        RawIrcClient registrar;
        QVERIFY(registrar.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
        QVERIFY2(registrar.registerAs(nick), qPrintable(registrar.registrationError()));
        registrar.send(QStringLiteral("PRIVMSG NickServ :REGISTER clave-%1 %2@example.invalid").arg(m_suffix, nick));
        // The notice is accepted in English or Spanish, in any letter case.
        QVERIFY(!registrar.waitFor(QRegularExpression(QStringLiteral("NOTICE %1 :.*regist(ered|rado)").arg(nick),
                                                      QRegularExpression::CaseInsensitiveOption))
                     .isEmpty());
        registrar.quit();
        // The nick must be free again before the client logs in with it.
        QVERIFY(registrar.waitForDisconnected());

        RawIrcClient watcher;
        QVERIFY(watcher.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
        QVERIFY(watcher.registerAs(QStringLiteral("ve") + m_suffix));
        const QString home = QStringLiteral("#reg") + m_suffix;
        // Sharing a channel with the client is what lets the watcher see its QUIT later.
        watcher.send(QStringLiteral("JOIN ") + home);
        QVERIFY(!watcher.waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());

        Client client(m_net, home);
        // Set before the login, so the flag is already in place while the session comes up.
        identifyPromptPendingProvider(client.container).setState(true);
        QVERIFY(client.logIn(nick));
        ChatScreen *screen = client.screen();
        QTRY_VERIFY_WITH_TIMEOUT(screen->findChild<QWidget *>(QStringLiteral("nickIdentifyDialog")), 20000);
        QVERIFY(screen->state().identifyPromptShown());

        // "Salir": the logout runs to its end before the process is asked to go.
        screen->state().handleMainMenuSelection(QStringLiteral("exit"));
        QDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = screen->findChild<QDialog *>(QStringLiteral("quitConfirmation"))));
        confirm->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        QVERIFY(!watcher.waitFor(from(nick, QStringLiteral("QUIT :.*Goodbye"))).isEmpty());
        // The recorder takes the quit request, so the test goes on and can still check the stored
        // setting.
        QTRY_COMPARE(client.services.quits, 1);
        QSettings disk(Preferences::defaultFilePath(), QSettings::IniFormat);
        QCOMPARE(disk.value(QStringLiteral("login_auto_reconnect")).toString(), QStringLiteral("false"));
        watcher.quit();
    }

private:
    TestNet m_net;
    QString m_suffix;
};

QTEST_MAIN(TestChatScreenIntegration)
#include "test_chat_screen_integration.moc"
