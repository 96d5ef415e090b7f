// The sidebar of the real window on the local network, with a second client
// watching: a row's close button parts its channel, "Cerrar todos los
// canales" parts fifty of them, and closing a private sends nothing.

#include "../../login/LoginThroughScreen.h"
#include "app/ChatApp.h"
#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/ui/Navigator.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ChatStandIns.h"
#include "screens/chat/sidebar/ConversationSidebar.h"
#include "store/ConversationNotifiers.h"

#include "TestEnv.h"
#include "TestNet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// One complete app with its own environment, container and window, plus helpers that find sidebar
// rows and click them by their geometry. Log in first: the helpers use sidebar() without a null
// check, and it is null until a chat screen is on top.
struct Client {
    TestEnv env;
    AppContainer container;
    std::unique_ptr<ChatApp> window;

    Client(const TestNet &net, const QString &home)
    {
        Config config = net.sessionConfig();
        config.ircHostBrezo = net.host;
        config.homeChannel = home;
        closeWebServices(config);
        // The window is built from the container, so the finished configuration has to be in place
        // before ChatApp is created.
        container.set<Config>("config", std::make_unique<Config>(config));
        window = std::make_unique<ChatApp>(container);
        window->resize(1200, 900);
        window->show();
    }
    // The window goes first, while the container and environment it was built on still exist.
    ~Client() { window.reset(); }
    // The cast gives null while some other screen, such as the login, is on top of the navigator,
    // and sidebar() passes that null on.
    ChatScreen *screen() const { return qobject_cast<ChatScreen *>(window->navigator().top()); }
    bool logIn(const QString &nick) { return logInThroughScreen(window->navigator(), nick); }
    ConversationSidebar *sidebar() const { return screen() ? screen()->findChild<ConversationSidebar *>() : nullptr; }
    // Clicks a row's part (or a button row) as the mouse would.
    void click(int row, const QPoint &inRow)
    {
        SidebarListView *list = sidebar()->list();
        // Scrolling comes before rowRect() is read, because it moves the rows within the viewport.
        // The offset inside the row is not affected by that.
        list->scrollTo(sidebar()->model().index(row));
        list->clickAt(list->rowRect(row).topLeft() + inRow);
    }
    int rowOf(const QString &name) const
    {
        // Compares the name exactly, so a private has to be asked for in lower case. Headers and
        // button rows are skipped by their kind; the first match wins and -1 means there is none.
        const QList<SidebarItem> &items = sidebar()->items();
        for (int i = 0; i < items.size(); ++i)
            if (items.at(i).kind == SidebarItemKind::Row && items.at(i).name == name)
                return i;
        return -1;
    }
    int rowOfKind(SidebarItemKind kind) const
    {
        const QList<SidebarItem> &items = sidebar()->items();
        for (int i = 0; i < items.size(); ++i)
            if (items.at(i).kind == kind)
                return i;
        return -1;
    }
    void clickClose(const QString &name)
    {
        // A conversation that has just arrived may not have its row yet, so the list is rebuilt
        // before the search. The name must have a row by then.
        sidebar()->rebuildNow();
        const int row = rowOf(name);
        const QRect r = sidebar()->list()->rowRect(row);
        // Turns the button's centre into an offset from the row's corner, which stays right when
        // click() scrolls. A row at y 400 with its button centred at y 418 gives 18; scrolled to y
        // 100, the click lands at y 118.
        click(row, SidebarDelegate::closeRect(r).center().toPoint() - r.topLeft());
    }
};

// Matches a line the server relays from this nick, such as ":sb1!u@h PART #x". The nick is escaped
// and taken literally, while rest is a piece of pattern. The anchor keeps out lines that only
// mention the nick in their text.
QRegularExpression from(const QString &nick, const QString &rest)
{
    return QRegularExpression(QStringLiteral("^:%1!\\S+ %2").arg(QRegularExpression::escape(nick), rest),
                              QRegularExpression::CaseInsensitiveOption);
}

} // namespace

// A raw client sits in the same channels as the app, so what the app sends is judged by what the
// server passes on and not by the app's own state. One long case goes through a single channel, a
// private and then fifty channels, and the later steps build on the private contact made earlier.
class SidebarTestnetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closeButtonsOnTheNetwork();
};

void SidebarTestnetTest::closeButtonsOnTheNetwork()
{
    const TestNet net = TestNet::load();
    QVERIFY2(net.valid(), qPrintable(net.error));
    // Every channel and nick of the run carries this suffix, so that runs on the same server do
    // not meet in one channel or fight over a nick.
    const QString suffix = TestNet::runSuffix();
    const QString home = QStringLiteral("#sbcasa") + suffix;
    const QString one = QStringLiteral("#sbuno") + suffix;
    const QString nick = QStringLiteral("sb") + suffix;
    RawIrcClient watcher;
    QVERIFY(watcher.connect(net.host, net.tlsPort, true, net.caFile));
    const QString watcherNick = QStringLiteral("sbmira") + suffix;
    QVERIFY2(watcher.registerAs(watcherNick), qPrintable(watcher.registrationError()));
    watcher.send(QStringLiteral("JOIN ") + one);
    // Numeric 366 ends the list of names that follows a join. Only after it is the watcher surely
    // in the channel and able to see the app's own JOIN.
    QVERIFY(!watcher.waitFor(QRegularExpression(QStringLiteral(" 366 \\S+ ") + one)).isEmpty());

    Client client(net, home);
    QVERIFY(client.logIn(nick));
    ChatScreen *screen = client.screen();
    QVERIFY(client.sidebar());
    QTRY_COMPARE_WITH_TIMEOUT(currentConversationProvider(client.container).state().value_or(QString()), home, 10000);
    IRCService &irc = screen->state().irc();

    // A channel's close button sends PART and clears its unread count.
    irc.joinChannel(one);
    // The colon is optional because a server may or may not put one before the last parameter.
    QVERIFY(!watcher.waitFor(from(nick, QStringLiteral("JOIN :?") + one)).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(irc.isChannelJoined(one), 10000);
    // The channel must be out of view when the message arrives, or it would not be counted as
    // unread.
    screen->state().setCurrentConversation(home);
    watcher.send(QStringLiteral("PRIVMSG %1 :hola a todos").arg(one));
    QTRY_VERIFY_WITH_TIMEOUT(unreadCountsProvider(client.container).countFor(one) > 0, 10000);
    client.clickClose(one);
    QVERIFY(!watcher.waitFor(from(nick, QStringLiteral("PART :?") + one)).isEmpty());
    QCOMPARE(unreadCountsProvider(client.container).countFor(one), 0);
    client.sidebar()->rebuildNow();
    QCOMPARE(client.rowOf(one), -1);

    // A private's close button sends nothing.
    watcher.send(QStringLiteral("PRIVMSG %1 :¿hablamos?").arg(nick));
    // The session keeps privates beside the channels, under the lower-case nick.
    QTRY_VERIFY_WITH_TIMEOUT(irc.channels().contains(watcherNick.toLower()), 10000);
    client.clickClose(watcherNick.toLower());
    QVERIFY(!irc.channels().contains(watcherNick.toLower()));
    // Proving silence takes time: the watcher listens for 1.5 seconds for any command from this
    // nick, and an empty result is the success.
    QVERIFY(watcher.waitFor(from(nick, QStringLiteral("\\S+")), 1500).isEmpty());

    // Fifty channels, one button: fifty PARTs, and the first private is selected.
    QStringList channels;
    // The x keeps the index apart from the run's suffix, so that the two cannot run together into
    // another name.
    for (int i = 0; i < 50; ++i)
        channels << QStringLiteral("#sb%1x").arg(i) + suffix;
    // Opered, neither client is held back by the server's fake lag.
    watcher.send(QStringLiteral("OPER testoper testpass"));
    irc.sendRawCommand(QStringLiteral("OPER testoper testpass"));
    // Ten channels to a line keep each JOIN short, as IRC limits the length of a line. The server
    // answers in order, so the end of names for the last channel shows that the other 49 are done
    // too.
    for (int i = 0; i < channels.size(); i += 10)
        watcher.send(QStringLiteral("JOIN ") + channels.mid(i, 10).join(u','));
    QVERIFY(!watcher.waitFor(QRegularExpression(QStringLiteral(" 366 \\S+ ") + QRegularExpression::escape(channels.last())),
                             20000)
                 .isEmpty());
    for (const QString &c : channels)
        irc.joinChannel(c);
    // The button is pressed only when the session counts all fifty as joined; one still on its way
    // would not be there to be parted.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(channels.cbegin(), channels.cend(), [&](const QString &c) { return irc.isChannelJoined(c); }),
                             60000);
    // The private was closed earlier, so a new message opens it again. It is the one the selection
    // has to fall to afterwards.
    watcher.send(QStringLiteral("PRIVMSG %1 :sigo aquí").arg(nick));
    QTRY_VERIFY_WITH_TIMEOUT(irc.channels().contains(watcherNick.toLower()), 10000);
    // Selects one of the channels about to close, so that the selection is forced to move.
    screen->state().setCurrentConversation(channels.at(3));
    client.sidebar()->rebuildNow();
    const int button = client.rowOfKind(SidebarItemKind::CloseAllChannels);
    QVERIFY(button >= 0);
    client.click(button, QPoint(40, SidebarDelegate::buttonHeight / 2));
    QSet<QString> parted;
    // The PARTs may come in any order, so they are gathered in a set and compared afterwards. An
    // empty wait ends the loop early.
    for (int i = 0; i < 51 && parted.size() < 51; ++i) {
        const QString line = watcher.waitFor(from(nick, QStringLiteral("PART")), 30000);
        if (line.isEmpty())
            break;
        // Field 2, counted from zero, is the channel: ":sb1!u@h PART :#SB3x9" gives ":#SB3x9" and,
        // without the colon and in lower case, "#sb3x9".
        parted.insert(line.section(u' ', 2, 2).remove(u':').toLower());
    }
    for (const QString &c : channels)
        QVERIFY2(parted.contains(c.toLower()), qPrintable(c));
    QCOMPARE(currentConversationProvider(client.container).state(), std::optional<QString>(watcherNick.toLower()));
}

QTEST_MAIN(SidebarTestnetTest)
#include "test_sidebar_testnet.moc"
