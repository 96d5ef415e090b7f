// Multi-rooms, invitations, the room key and channel registration against
// the local test network: our session, Bea in the current channel (its
// operator), Carla elsewhere, and Dani who is never invited.

#include "channels/ChannelExtrasInstall.h"
#include "channels/ChannelRegistration.h"
#include "channels/ChannelScreens.h"
#include "channels/Multiroom.h"
#include "channels/MultiroomDialog.h"
#include "channels/RoomInvite.h"
#include "channels/RoomKey.h"
#include "channels/UserListSeams.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatCommandHost.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/login/LoginProviders.h"

#include "ChannelDialogProbe.h"
#include "SpinWait.h"
#include "TestNetCase.h"
#include "TestNetScreen.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

// One object serves the whole run: Qt Test calls the slots in the order they are declared, and
// what one leaves behind is there for the next. The dialogs are driven through their widgets.
// Results are then checked in what Bea and Carla receive on their raw connections, in what our
// IRCService records and in the lines the log observer gathers. The private-room test stores the
// room and its key, which the kill test needs. Registration comes last because it changes our nick
// and account.
class TestChannelExtrasIntegration : public TestNetCase
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function, passed or failed. openDialog() expects exactly
    // one dialog of its type, so one left open would upset the next test.
    void cleanup() { closeDialogs(); }
    void searchFindsANickByPart();
    void privateRoomInOrderWithItsKey();
    void roomOverAChannelWeDoNotRun();
    void publicRoomSendsNoMode();
    void invitationsFromTheNetwork();
    void keyedRoomSurvivesAKill();
    void registrationAsksNickServ();

private:
    void setUp() override;
    void tearDown() override;
    ChatScreenState &state() { return m_screen->state(); }
    // Base "priv" with suffix "7f" gives "#priv7f". publicRoomSendsNoMode() types such a name in
    // capitals and expects it back in lower case, so the suffix may hold no capitals.
    QString ch(const QString &base) const { return QStringLiteral("#") + base + m_suffix; }
    NewMultiroomDialog *openDialog()
    {
        // Creating a room moves the current conversation to it, so the shared channel is selected
        // again before each opening.
        state().setCurrentConversation(m_base);
        state().services().openNewMultiroom(*m_screen);
        const auto open = openDialogs<NewMultiroomDialog>();
        return open.size() == 1 ? open.first() : nullptr;
    }
    // Our lines for `room` as the log shows them, in order.
    QStringList roomLines(const QString &room) const
    {
        QStringList out;
        for (const QString &l : m_logged) {
            // Sent lines carry an arrow and a blank in the log. Both are single QChars, so the
            // line itself starts two further on.
            const qsizetype at = l.indexOf(QStringLiteral("→ "));
            if (at < 0)
                continue;
            const QString line = l.mid(at + 2);
            // The room must be a whole word among the first four, so a longer name with the same
            // beginning does not count. Three words are kept: "MODE #priv +k x" becomes "MODE
            // #priv +k", and whatever the log writes in the key's place drops out.
            if ((line.startsWith(QStringLiteral("JOIN ")) || line.startsWith(QStringLiteral("MODE ")) || line.startsWith(QStringLiteral("INVITE ")))
                && line.section(u' ', 0, 3).split(u' ').contains(room))
                out << line.section(u' ', 0, 2);
        }
        return out;
    }
    // Ticks Bea's row in the list of channel users. If she is missing nothing is ticked, and with
    // no invitee at all the create button stays disabled.
    void checkBee(NewMultiroomDialog *d)
    {
        for (int i = 0; i < d->channelList()->count(); ++i)
            if (d->channelList()->item(i)->text() == m_bea)
                d->channelList()->item(i)->setCheckState(Qt::Checked);
    }

    // Declared before the screen and the clients, so it is destroyed after them.
    std::unique_ptr<AppContainer> m_container;
    IRCService *m_irc = nullptr;
    std::unique_ptr<ChatScreen> m_screen;
    std::unique_ptr<RawIrcClient> m_bee, m_carla;
    // Grows from setUp() on and is not emptied between tests, so the checks for keys and passwords
    // reach back over the earlier ones.
    QStringList m_logged;
    int m_observer = 0;
    // The private-room test fills the last two; setUp() fills the others.
    QString m_nick, m_bea, m_carlaNick, m_base, m_privateRoom, m_privateKey;
};

// The order matters. The observer is in place before the container is prepared, and Bea is in the
// base channel before our session joins, so that she and not we holds operator status there.
// roomOverAChannelWeDoNotRun() rests on that.
void TestChannelExtrasIntegration::setUp()
{
    m_nick = QStringLiteral("multi") + m_suffix;
    m_bea = QStringLiteral("bea") + m_suffix;
    m_carlaNick = QStringLiteral("carla") + m_suffix;
    m_base = ch(QStringLiteral("base"));
    m_observer = Log::addObserver([this](const QString &line) { m_logged << line; });

    m_irc = &prepareTestNetContainer(m_container, m_net, [](AppContainer &c) {
        installChannelScreens(c);
        installChannelExtras(c);
    });

    // Bea runs the current channel; Carla sits elsewhere.
    m_bee = client(m_bea, true);
    QVERIFY(m_bee);
    m_bee->send(QStringLiteral("JOIN ") + m_base);
    // 366 ends the list of names that answers a JOIN, so Bea is inside from here on.
    QVERIFY(!m_bee->waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());
    m_carla = client(m_carlaNick);
    QVERIFY(m_carla);
    m_carla->send(QStringLiteral("JOIN ") + ch(QStringLiteral("otro")));
    QVERIFY(!m_carla->waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());

    const QString failed = openTestNetScreen(*m_container, m_net, m_nick, m_base, m_screen);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(m_base); }, 10000));
    // Our own JOIN can be confirmed before the names have arrived, so this waits for Bea in the
    // member list too: checkBee() needs her row.
    QVERIFY(spinUntil([&] {
        channelStatesProvider(*m_container).refresh();
        const IrcChannel *c = m_irc->channel(m_base);
        return c && c->hasUser(m_bea);
    }, 10000));
    QVERIFY(roomInviteListenerOf(*m_screen));
}

void TestChannelExtrasIntegration::searchFindsANickByPart()
{
    NewMultiroomDialog *d = openDialog();
    QVERIFY(d);
    QVERIFY(d->channelUsers().contains(m_bea));
    // A capital fragment from inside "carla": the match must ignore case and need not start at the
    // nick's first letter.
    d->networkField()->setText(QStringLiteral("ARLA") + m_suffix);
    d->searchNetworkForInvitees();
    QVERIFY(spinUntil([&] { return !d->search().isSearching(); }, 10000));
    QStringList found;
    for (int i = 0; i < d->resultsList()->count(); ++i)
        found << d->resultsList()->item(i)->data(Qt::UserRole).toString();
    QCOMPARE(found, QStringList{m_carlaNick});
    d->reject();
}

// Creates a private room with one invitee ticked and one typed, then follows it from the wire to
// the other clients and into our own records. It leaves m_privateRoom and m_privateKey for
// keyedRoomSurvivesAKill().
void TestChannelExtrasIntegration::privateRoomInOrderWithItsKey()
{
    NewMultiroomDialog *d = openDialog();
    QVERIFY(d);
    checkBee(d);
    d->networkField()->setText(m_carlaNick);
    d->addTypedInvitee();
    m_privateRoom = ch(QStringLiteral("priv"));
    d->nameField()->setText(m_privateRoom);
    d->createButton()->click();
    // IRC allows the last parameter with or without a colon, so the pattern takes both forms.
    QVERIFY(!m_bee->waitFor(QRegularExpression(QStringLiteral(" INVITE %1 :?%2").arg(m_bea, m_privateRoom))).isEmpty());
    QVERIFY(!m_carla->waitFor(QRegularExpression(QStringLiteral(" INVITE %1 :?%2").arg(m_carlaNick, m_privateRoom))).isEmpty());
    const QString prefix = QStringLiteral("Multisala ") + m_privateRoom + QStringLiteral(" creada (privada). Clave: ");
    // Snack bars queue: under load the key's may wait behind an earlier one.
    QVERIFY(spinUntil([&] { return snackText(m_screen.get()).startsWith(prefix); }, 20000));
    // The key field was left empty, so what follows the prefix is a generated key.
    m_privateKey = snackText(m_screen.get()).mid(prefix.size());
    QCOMPARE(m_privateKey.size(), 8);
    for (const QChar c : m_privateKey)
        QVERIFY(multiroomKeyAlphabet.contains(c));
    // The message appears after the server has confirmed the mode, so the channel record exists by
    // now and holds the key.
    QCOMPARE(m_irc->channel(m_privateRoom)->key, std::optional<QString>(m_privateKey));
    QVERIFY(m_irc->channel(m_privateRoom)->modes.contains(QStringLiteral("k")));
    QCOMPARE(m_irc->channelKeys().value(m_privateRoom), m_privateKey);
    // Key and secrecy go out before the invitations, and Bea comes before Carla because she was
    // picked first.
    QCOMPARE(roomLines(m_privateRoom),
             (QStringList{QStringLiteral("JOIN ") + m_privateRoom, QStringLiteral("MODE %1 +k").arg(m_privateRoom),
                          QStringLiteral("MODE %1 +s").arg(m_privateRoom), QStringLiteral("INVITE %1 %2").arg(m_bea, m_privateRoom),
                          QStringLiteral("INVITE %1 %2").arg(m_carlaNick, m_privateRoom)}));

    // Someone not invited: refused without the key, in with it; the invited enter without it.
    auto dani = client(QStringLiteral("dani") + m_suffix);
    QVERIFY(dani);
    dani->send(QStringLiteral("JOIN ") + m_privateRoom);
    // 475 is the refusal for a missing or wrong key.
    QVERIFY(!dani->waitFor(QRegularExpression(QStringLiteral(" 475 "))).isEmpty());
    dani->send(QStringLiteral("JOIN %1 %2").arg(m_privateRoom, m_privateKey));
    QVERIFY(!dani->waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());
    m_carla->send(QStringLiteral("JOIN ") + m_privateRoom);
    // The pattern names the room because Carla's earlier join elsewhere also ended in a 366.
    QVERIFY(!m_carla->waitFor(QRegularExpression(QStringLiteral(" 366 \\S+ %1").arg(m_privateRoom))).isEmpty());

    // The key dialog shows it.
    userListSeamsProvider(*m_container).showRoomKeyDialog(*m_screen, m_privateRoom);
    const auto keys = openDialogs<RoomKeyDialog>();
    QCOMPARE(keys.size(), 1);
    QCOMPARE(keys.first()->keyBox()->text(), m_privateKey);
}

// Names a channel we are already in without operator status. The server refuses +k, so the attempt
// has to end in the failure message and leave no trace of a key.
void TestChannelExtrasIntegration::roomOverAChannelWeDoNotRun()
{
    NewMultiroomDialog *d = openDialog();
    QVERIFY(d);
    checkBee(d);
    d->nameField()->setText(m_base);
    d->createButton()->click();
    // Twelve seconds outlast the ten that a private room waits for its mode, so a timeout would
    // still be reported in time.
    QVERIFY(spinUntil([&] { return snackText(m_screen.get()) == QStringLiteral("No se pudo hacer privada la multisala ") + m_base; },
                      12000));
    QVERIFY(!m_irc->channel(m_base)->modes.contains(QStringLiteral("k")));
    QVERIFY(!m_irc->channel(m_base)->key);
    QVERIFY(!m_irc->channelKeys().contains(m_base));
}

void TestChannelExtrasIntegration::publicRoomSendsNoMode()
{
    NewMultiroomDialog *d = openDialog();
    QVERIFY(d);
    checkBee(d);
    const QString room = ch(QStringLiteral("pub"));
    d->nameField()->setText(room.mid(1).toUpper());   // no "#": the room is "#pub…"
    d->privateSwitch()->setChecked(false);
    d->createButton()->click();
    QVERIFY(!m_bee->waitFor(QRegularExpression(QStringLiteral(" INVITE %1 :?%2").arg(m_bea, room))).isEmpty());
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(room); }, 10000));
    // Time for a stray MODE to go out before the lines are compared.
    QTest::qWait(300);
    QCOMPARE(roomLines(room), (QStringList{QStringLiteral("JOIN ") + room, QStringLiteral("INVITE %1 %2").arg(m_bea, room)}));
    // The message keeps the name as typed, in capitals and without the hash, while the wire
    // carried the lower-case channel.
    QCOMPARE(snackText(m_screen.get()), QStringLiteral("Multisala ") + room.mid(1).toUpper() + QStringLiteral(" creada (pública)"));
}

void TestChannelExtrasIntegration::invitationsFromTheNetwork()
{
    // Bea's keyed channel: her invitation opens the dialog, the key gets us in.
    const QString keyed = ch(QStringLiteral("llave"));
    m_bee->send(QStringLiteral("JOIN ") + keyed);
    QVERIFY(!m_bee->waitFor(QRegularExpression(QStringLiteral(" 366 "))).isEmpty());
    m_bee->send(QStringLiteral("MODE %1 +k puerta").arg(keyed));
    // Waits for the server to confirm +k, so that the key is set before we are invited.
    QVERIFY(!m_bee->waitFor(QRegularExpression(QStringLiteral("MODE \\S+ :?\\+k"))).isEmpty());
    m_bee->send(QStringLiteral("INVITE %1 %2").arg(m_nick, keyed));
    QVERIFY(spinUntil([&] { return openDialogs<RoomInviteDialog>().size() == 1; }, 10000));
    RoomInviteDialog *d = openDialogs<RoomInviteDialog>().first();
    QCOMPARE(d->room(), keyed);
    QCOMPARE(d->inviter(), m_bea);
    d->keyField()->setText(QStringLiteral("  puerta "));
    d->joinButton()->click();
    QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(keyed); }, 10000));

    // Bea invites Carla to a channel we share: nothing opens for us.
    m_bee->send(QStringLiteral("INVITE %1 %2").arg(m_carlaNick, m_base));
    // Once Carla has the invitation the server has dealt with it; the pause that follows lets a
    // copy reach us as well.
    QVERIFY(!m_carla->waitFor(QRegularExpression(QStringLiteral(" INVITE %1 :?%2").arg(m_carlaNick, m_base))).isEmpty());
    QTest::qWait(500);
    QVERIFY(openDialogs<RoomInviteDialog>().isEmpty());
}

void TestChannelExtrasIntegration::keyedRoomSurvivesAKill()
{
    // Empty if privateRoomInOrderWithItsKey() did not run or stopped early, as when this test is
    // run by itself.
    QVERIFY(!m_privateKey.isEmpty());
    // No line of the whole flow held a room key.
    for (const QString &line : std::as_const(m_logged)) {
        QVERIFY2(!line.contains(m_privateKey), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("puerta")), qPrintable(line));
    }
    // Dani and Carla stay inside, so the room and its key outlive our absence.
    m_bee->send(QStringLiteral("KILL %1 :prueba").arg(m_nick));
    // The drop has to be seen first, or the next wait could pass on the session that is about to
    // end.
    QVERIFY(spinUntil([&] { return !m_irc->isConnected(); }, 10000));
    QVERIFY(spinUntil([&] { return m_irc->isRegistered() && m_irc->isChannelJoined(m_privateRoom); }, 60000));
}

void TestChannelExtrasIntegration::registrationAsksNickServ()
{
    // The kill in the previous test cut the session, so this one starts from a registered
    // connection and asks for the nick in use instead of assuming m_nick.
    QVERIFY(spinUntil([&] { return m_irc->isRegistered(); }, 30000));
    const QString nick = m_irc->currentNick();
    sessionNickProvider(*m_container).setState(nick);
    LoginSeams &login = loginSeamsProvider(*m_container);
    // A guest: status 0.
    login.openChannelRegistration(m_screen.get());
    QDialog *required = nullptr;
    // Searched by object name, since a query for plain QDialog also returns any other dialog that
    // is open.
    QVERIFY(spinUntil([&] {
        for (QDialog *d : openDialogs<QDialog>())
            if (d->objectName() == u"nickRequiredForChannelDialog")
                required = d;
        return required != nullptr;
    }, 15000));
    QVERIFY(required->findChild<QLabel *>(QStringLiteral("nickRequiredText"))->text().contains(QStringLiteral("(status: 0)")));
    required->reject();

    // Registered and identified: status 3 opens the form.
    const QString password = QStringLiteral("clave") + m_suffix;
    const QString account = QStringLiteral("dueno") + m_suffix;
    QCOMPARE(m_net.registerAccount(account, password), QString());
    // The form needs status 3. The new nick is confirmed before IDENTIFY goes out, and the login
    // before the second request.
    m_irc->sendRaw(QStringLiteral("NICK ") + account);
    QVERIFY(spinUntil([&] { return m_irc->currentNick() == account; }, 10000));
    m_irc->sendRaw(QStringLiteral("PRIVMSG NickServ :IDENTIFY %1 %2").arg(account, password));
    QVERIFY(spinUntil([&] { return m_irc->accountName() == std::optional<QString>(account); }, 15000));
    sessionNickProvider(*m_container).setState(account);
    login.openChannelRegistration(m_screen.get());
    QVERIFY(spinUntil([&] { return openDialogs<ChannelRegistrationForm>().size() == 1; }, 15000));
    QCOMPARE(openDialogs<ChannelRegistrationForm>().first()->field(QStringLiteral("nick"))->text(), account);
    // IDENTIFY took the password through sendRaw(), which must not bring it into the log.
    for (const QString &line : std::as_const(m_logged))
        QVERIFY2(!line.contains(password), qPrintable(line));
}

// The observer goes last, because closing the screen may still log lines and the callback writes
// into this object.
void TestChannelExtrasIntegration::tearDown()
{
    closeDialogs();
    closeTestNetScreen(m_screen, m_irc);
    if (m_observer)
        Log::removeObserver(m_observer);
}

QTEST_MAIN(TestChannelExtrasIntegration)
#include "test_channel_extras_integration.moc"
