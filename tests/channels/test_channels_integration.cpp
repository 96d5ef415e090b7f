// The channel screens against the local test network: refused joins with
// their titles, /list and /who, the browser's search, and the modes screen
// as operator and as a plain member, with keys that stay out of the log and
// bring us back in after a KILL.

#include "channels/ChannelBrowser.h"
#include "channels/ChannelModesScreen.h"
#include "channels/ChannelResultDialogs.h"
#include "channels/ChannelRowViews.h"
#include "channels/ChannelScreens.h"
#include "channels/ChannelSettingsSheet.h"
#include "channels/JoinRefusals.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/IrcChannelRules.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatCommandHost.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"

#include "ChannelDialogProbe.h"
#include "SpinWait.h"
#include "TestNetCase.h"
#include "TestNetScreen.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// A peer with operator rights prepares channels that refuse us, and the app under test then meets
// them through its own screens and slash commands. Outcomes are checked on both sides: dialogs and
// switches here, raw lines at the peer or a guest. Test functions run in declaration order, and
// the refusals come before the founder test because that one identifies our nick, which would open
// the +R channel. The KILL closes the last test, since it drops the connection.
class TestChannelsIntegration : public TestNetCase
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this after each test function, also after a failed one, so a dialog left open
    // cannot be taken for the next test's.
    void cleanup() { closeDialogs(); }
    void refusedJoinsExplainThemselves();
    void listAndWhoShowTheirRows();
    void browserFindsTheTopic();
    void founderWithOnlyTheOwnerSymbolModerates();
    void modesAsOperatorAndAsMember();

private:
    void setUp() override;
    void tearDown() override;
    // The peer's line reached the server (its own echo of a channel line).
    bool peerDid(const QString &line, const QString &pattern)
    {
        m_peer->send(line);
        // waitFor() gives an empty result when nothing matched. Waiting for the answer before the
        // next command keeps the peer's setup in order; case is ignored.
        return !m_peer->waitFor(QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption)).isEmpty();
    }
    ChatScreenState &state() { return m_screen->state(); }
    SlashCommands &commands() { return state().commandHost()->commands(); }
    // The suffix is shared with the nicks, so ch("casa") is "#casa" followed by it and names
    // differ as the suffix does.
    QString ch(const QString &base) const { return QStringLiteral("#") + base + m_suffix; }

    // Declared before the screen, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<AppContainer> m_container;
    IRCService *m_irc = nullptr;
    std::unique_ptr<ChatScreen> m_screen;
    std::unique_ptr<RawIrcClient> m_peer;
    // Filled by the log observer from setUp() on; the modes test searches it for the channel key.
    QStringList m_logged;
    // 0 means no observer is registered, and tearDown() relies on that.
    int m_observer = 0;
    QString m_nick, m_peerNick, m_home;
};

// The order matters: the peer's channels and their modes must stand before our screen connects and
// tries to enter them. A failed check returns at once and leaves the rest undone, so tearDown()
// may meet a half-built fixture.
void TestChannelsIntegration::setUp()
{
    m_nick = QStringLiteral("canal") + m_suffix;
    m_peerNick = QStringLiteral("duena") + m_suffix;
    m_home = ch(QStringLiteral("casa"));
    // Registered before the container is prepared, so lines logged from there on are caught. The
    // lambda holds this, which is why tearDown() has to remove it.
    m_observer = Log::addObserver([this](const QString &line) { m_logged << line; });

    m_irc = &prepareTestNetContainer(m_container, m_net, [](AppContainer &c) { installChannelScreens(c); });

    // The peer owns five channels we may not enter, and our home channel.
    m_peer = client(m_peerNick, true);
    QVERIFY(m_peer);
    // Escaped because the nick becomes part of a regular expression.
    const QString me = QRegularExpression::escape(m_peerNick);
    // 366 ends the names list, so the peer is inside the channel, and as its creator an operator,
    // before the MODE lines go out.
    for (const QString &base : {QStringLiteral("inv"), QStringLiteral("key"), QStringLiteral("ban"), QStringLiteral("full"),
                                QStringLiteral("reg"), QStringLiteral("casa")})
        QVERIFY(peerDid(QStringLiteral("JOIN ") + ch(base), QStringLiteral(" 366 ") + me));
    // The optional colon accepts the mode as a middle or as a trailing parameter, since servers
    // write both.
    QVERIFY(peerDid(QStringLiteral("MODE %1 +i").arg(ch(QStringLiteral("inv"))), QStringLiteral("MODE \\S+ :?\\+i")));
    QVERIFY(peerDid(QStringLiteral("MODE %1 +k puerta").arg(ch(QStringLiteral("key"))), QStringLiteral("MODE \\S+ :?\\+k")));
    // The mask names our nick with any user and host, so the ban holds wherever we connect from.
    QVERIFY(peerDid(QStringLiteral("MODE %1 +b %2!*@*").arg(ch(QStringLiteral("ban")), m_nick), QStringLiteral("MODE \\S+ :?\\+b")));
    // The peer itself takes the one place, so the next to come finds the channel full.
    QVERIFY(peerDid(QStringLiteral("MODE %1 +l 1").arg(ch(QStringLiteral("full"))), QStringLiteral("MODE \\S+ :?\\+l")));
    QVERIFY(peerDid(QStringLiteral("MODE %1 +R").arg(ch(QStringLiteral("reg"))), QStringLiteral("MODE \\S+ :?\\+R")));
    // The list test compares this topic whole, and the browser test searches for its first
    // letters.
    QVERIFY(peerDid(QStringLiteral("TOPIC %1 :Música en directo").arg(ch(QStringLiteral("casa"))), QStringLiteral(" TOPIC ")));

    // A registered nick, so ChanServ takes our channel later (identified then, not now: +R must refuse us).
    QCOMPARE(m_net.registerAccount(m_nick, QStringLiteral("clave") + m_suffix), QString());
    // The return value is the reason of a failure; empty means the screen is open.
    const QString failed = openTestNetScreen(*m_container, m_net, m_nick, m_home, m_screen);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(m_home); }, 10000));
    // The cast is unchecked: it relies on the services being the kind that installChannelScreens()
    // provides.
    QVERIFY(static_cast<ChannelScreenServices &>(state().services()).listensForRefusals(*m_screen));
}

void TestChannelsIntegration::refusedJoinsExplainThemselves()
{
    // Each base names a channel that setUp() closed in one way, paired with the numeric the server
    // answers: +i 473, +k 475, +b 474, +l 471, +R 477.
    const struct {
        const char *base;
        int numeric;
    } cases[] = {{"inv", 473}, {"key", 475}, {"ban", 474}, {"full", 471}, {"reg", 477}};
    for (const auto &c : cases) {
        const QString channel = ch(QString::fromLatin1(c.base));
        // Without this, first() below could return the dialog of the previous case.
        closeDialogs();
        // Selecting the channel beforehand makes the later check mean something: the refusal has
        // to bring the conversation back to m_home.
        state().setCurrentConversation(channel);
        commands().joinChannelFromUi(channel);
        QVERIFY2(spinUntil([&] { return !openDialogs<JoinRefusedDialog>().isEmpty(); }, 10000), c.base);
        JoinRefusedDialog *d = openDialogs<JoinRefusedDialog>().first();
        QCOMPARE(d->titleText(), joinRefusedTitle(c.numeric));
        // Only the start is compared, which leaves room for more text after the explanation.
        QVERIFY(d->bodyText().startsWith(QStringLiteral("No puedes entrar en ") + channel + QStringLiteral(".\n\n") + joinRefusalText(c.numeric)));
        QCOMPARE(state().currentConversation(), std::optional<QString>(m_home));
        QVERIFY(!m_irc->channels().contains(channel));
        // The key field exists for 475 and is null for the other four.
        QCOMPARE(bool(d->keyField()), c.numeric == 475);
    }
    // 475: an empty field only closes; the key gets in.
    const QString locked = ch(QStringLiteral("key"));
    closeDialogs();
    commands().joinChannelFromUi(locked);
    QVERIFY(spinUntil([&] { return !openDialogs<JoinRefusedDialog>().isEmpty(); }, 10000));
    JoinRefusedDialog *d = openDialogs<JoinRefusedDialog>().first();
    d->retryButton()->click();
    QVERIFY(!d->isVisible());
    // An absence cannot be waited for, so this leaves half a second for a stray JOIN to be
    // answered before checking that none was.
    QTest::qWait(500);
    QVERIFY(!m_irc->isChannelJoined(locked));
    commands().joinChannelFromUi(locked);
    QVERIFY(spinUntil([&] { return !openDialogs<JoinRefusedDialog>().isEmpty(); }, 10000));
    d = openDialogs<JoinRefusedDialog>().first();
    // The key the peer set with +k in setUp().
    d->keyField()->setText(QStringLiteral("puerta"));
    d->retryButton()->click();
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(locked); }, 10000));
}

void TestChannelsIntegration::listAndWhoShowTheirRows()
{
    commands().handleSlashCommand(QStringLiteral("/list"));
    QVERIFY(spinUntil([&] { return !openDialogs<ChannelListDialog>().isEmpty(); }, 15000));
    ChannelListDialog *list = openDialogs<ChannelListDialog>().first();
    // -1 stands for not found, so the check after the loop fails before the row is used as an
    // index.
    int row = -1;
    for (int i = 0; i < list->model()->rows().size(); ++i)
        if (list->model()->rows()[i].title.compare(ch(QStringLiteral("casa")), Qt::CaseInsensitive) == 0)
            row = i;
    QVERIFY(row >= 0);
    QCOMPARE(list->model()->rows()[row].subtitle, QStringLiteral("Música en directo"));
    // A tap joins (here: selects the channel we are in).
    const QString other = ch(QStringLiteral("libre"));
    // The peer creates this channel and we are not in it, so the join awaited below can only come
    // from activating the row. It needs a second /list, as the first was made before the channel
    // existed.
    QVERIFY(peerDid(QStringLiteral("JOIN ") + other, QStringLiteral(" 366 ")));
    closeDialogs();
    commands().handleSlashCommand(QStringLiteral("/list"));
    QVERIFY(spinUntil([&] { return !openDialogs<ChannelListDialog>().isEmpty(); }, 15000));
    list = openDialogs<ChannelListDialog>().first();
    // There is no found flag here: if the channel is missing, no row is activated and the wait
    // below runs out.
    for (int i = 0; i < list->model()->rows().size(); ++i)
        if (list->model()->rows()[i].title.compare(other, Qt::CaseInsensitive) == 0)
            list->activateRow(i);
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(other); }, 10000));

    // /who: only its own reply fills the dialog, though another WHO answers first.
    m_irc->sendWho(other);
    commands().handleSlashCommand(QStringLiteral("/who ") + m_home);
    QVERIFY(spinUntil([&] { return !openDialogs<WhoResultsDialog>().isEmpty(); }, 15000));
    WhoResultsDialog *who = openDialogs<WhoResultsDialog>().first();
    QStringList nicks;
    for (const auto &r : who->model()->rows())
        nicks << r.title.toLower();
    // Both lists are sorted because the server may send the members in any order.
    nicks.sort();
    QStringList expected{m_nick.toLower(), m_peerNick.toLower()};
    expected.sort();
    QCOMPARE(nicks, expected);
    // The WHO sent directly must not open a dialog of its own.
    QCOMPARE(openDialogs<WhoResultsDialog>().size(), 1);
}

void TestChannelsIntegration::browserFindsTheTopic()
{
    ChannelBrowser *browser = showChannelBrowser(*m_container, m_screen.get());
    // The search has rows to work on once the channel list has ended.
    QVERIFY(spinUntil([&] { return !browser->state().loading(); }, 15000));
    browser->searchField()->setText(QStringLiteral("mús"));
    QVERIFY(!browser->state().shownRows().isEmpty());
    bool found = false;
    // The term is in the topic and not in the name "casa", so finding the channel shows that
    // topics are searched. Other channels of the network may match as well, so one hit is enough.
    for (const ChannelRow &r : browser->state().shownRows())
        found |= r.nameLower == ch(QStringLiteral("casa")).toLower();
    QVERIFY(found);
    browser->close();
}

// Builds the rare case step by step: identify, create the channel, register it, take ownership,
// then drop the operator mode so that "~" is left alone. The settings sheet must still offer what
// a moderator gets.
void TestChannelsIntegration::founderWithOnlyTheOwnerSymbolModerates()
{
    const QString founded = ch(QStringLiteral("fund"));
    // The same password that setUp() registered. The wait for the account name comes first because
    // ChanServ needs us identified.
    m_irc->identifyNick(QStringLiteral("clave") + m_suffix);
    QVERIFY(spinUntil([&] { return m_irc->accountName().has_value(); }, 10000));
    commands().joinChannelFromUi(founded);
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(founded); }, 10000));
    m_irc->sendRaw(QStringLiteral("PRIVMSG ChanServ :REGISTER ") + founded);
    m_irc->sendRaw(QStringLiteral("PRIVMSG ChanServ :OWNER ") + founded);
    // Looks the channel up on each call and gives an empty text while the channel or the prefix is
    // missing, so the waits can poll it from the start.
    auto prefix = [&] { return m_irc->channel(founded) ? m_irc->channel(founded)->prefixOf(m_nick).value_or(QString()) : QString(); };
    // contains(), because "@" may stand beside "~" at this point; after the -o the comparison is
    // exact.
    QVERIFY2(spinUntil([&] { return prefix().contains(u'~'); }, 15000), qPrintable(prefix()));
    m_irc->sendRaw(QStringLiteral("MODE %1 -o %2").arg(founded, m_nick));
    QVERIFY2(spinUntil([&] { return prefix() == u"~"; }, 10000), qPrintable(prefix()));
    // The sheet is opened from the refreshed channel states, after the prefix has settled.
    channelStatesProvider(*m_container).refresh();
    ChannelSettingsSheet *sheet = openChannelSettings(*m_screen, founded);
    QVERIFY(sheet);
    QVERIFY(sheet->entries().contains(ChannelSettingsSheet::Entry::Modes));
    QVERIFY(sheet->entries().contains(ChannelSettingsSheet::Entry::Topic));
    OverlayHost::find(m_screen.get())->closeBottomSheet();
}

void TestChannelsIntegration::modesAsOperatorAndAsMember()
{
    // Our own fresh channel: we are its operator.
    const QString mine = ch(QStringLiteral("mia"));
    commands().joinChannelFromUi(mine);
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(mine); }, 10000));
    auto *screen = showChannelModesScreen(*m_container, mine, m_screen.get());
    // The text begins with "+" once the server's modes have arrived; before that the switches show
    // nothing reliable.
    QVERIFY(spinUntil([&] { return screen->modesText().startsWith(u'+'); }, 10000));
    screen->modeSwitch(u'm')->click();
    // A click alone does not move the switch: it stays off until the server confirms the mode,
    // which the next line waits for.
    QVERIFY(!screen->modeSwitch(u'm')->isChecked());
    QVERIFY(spinUntil([&] { return screen->modeSwitch(u'm')->isChecked(); }, 10000));

    const QString key = QStringLiteral("zafiro") + m_suffix;
    // +k needs a value, so the click opens a dialog; accepting it is what sends the mode.
    screen->modeSwitch(u'k')->click();
    screen->pendingDialog()->field()->setText(key);
    screen->pendingDialog()->findChild<QPushButton *>(QStringLiteral("accept"))->click();
    QCOMPARE(snackText(screen), QStringLiteral("Clave establecida"));
    QVERIFY(spinUntil([&] { return screen->modeSwitch(u'k')->isChecked(); }, 10000));
    // The remembered key is what lets the automatic re-join in at the end of this test.
    QVERIFY(spinUntil([&] { return m_irc->channelKeys().value(mine) == key; }, 5000));

    // The second client, not invited: 475 without the key, in with it.
    auto guest = client(QStringLiteral("otra") + m_suffix);
    QVERIFY(guest);
    guest->send(QStringLiteral("JOIN ") + mine);
    // Proves that the server holds the key: the same JOIN is refused without it and accepted with
    // it.
    QVERIFY(!guest->waitFor(QRegularExpression(QStringLiteral(" 475 "))).isEmpty());
    guest->send(QStringLiteral("JOIN %1 %2").arg(mine, key));
    QVERIFY(!guest->waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());

    // +l 0 removes the limit.
    screen->modeSwitch(u'l')->click();
    // Zero is taken as removing the limit, and the message confirms that and not a new limit.
    screen->pendingDialog()->field()->setText(QStringLiteral("0"));
    screen->pendingDialog()->findChild<QPushButton *>(QStringLiteral("accept"))->click();
    QCOMPARE(snackText(screen), QStringLiteral("Límite eliminado"));
    screen->close();

    // As a plain member of the peer's channel: the refusal replaces the confirmation.
    auto *member = showChannelModesScreen(*m_container, m_home, m_screen.get());
    QVERIFY(spinUntil([&] { return member->modesText().startsWith(u'+'); }, 10000));
    member->modeSwitch(u'k')->click();
    member->pendingDialog()->field()->setText(QStringLiteral("ajena"));
    member->pendingDialog()->findChild<QPushButton *>(QStringLiteral("accept"))->click();
    // The confirmation may show first, so the wait ends at a message that is neither empty nor
    // that one.
    QVERIFY(spinUntil([&] { return snackText(member) != QStringLiteral("Clave establecida") && !snackText(member).isEmpty(); }, 10000));
    QVERIFY(!member->modeSwitch(u'k')->isChecked());
    // The refused key must not end up in our record of the channel.
    QCOMPARE(m_irc->channel(m_home)->key, std::nullopt);
    member->close();

    // The key was never logged.
    for (const QString &line : std::as_const(m_logged))
        QVERIFY2(!line.contains(key), qPrintable(line));

    // An IRC operator KILLs us: the automatic re-join gets back in with the key.
    m_peer->send(QStringLiteral("KILL %1 :prueba").arg(m_nick));
    // The drop has to be seen first; otherwise the next wait could be met by the old connection,
    // still registered and joined.
    QVERIFY(spinUntil([&] { return !m_irc->isConnected(); }, 10000));
    // The channel still has +k, so being inside again means that the key was sent. The long limit
    // leaves time for the reconnection.
    QVERIFY(spinUntil([&] { return m_irc->isRegistered() && m_irc->isChannelJoined(mine); }, 60000));
}

// Dialogs close before the screen and the connection go. The observer is removed last, so lines
// logged while closing are still collected.
void TestChannelsIntegration::tearDown()
{
    closeDialogs();
    closeTestNetScreen(m_screen, m_irc);
    if (m_observer)
        Log::removeObserver(m_observer);
}

QTEST_MAIN(TestChannelsIntegration)
#include "test_channels_integration.moc"
