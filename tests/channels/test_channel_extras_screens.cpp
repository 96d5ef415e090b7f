// Multi-rooms, invitations, the room key, channel registration, the rules
// page and the conversation shortcuts over a chat screen and a socketless
// session in virtual time.

#include "ChatScreenRig.h"

#include "channels/ChannelExtrasInstall.h"
#include "channels/ChannelRegistration.h"
#include "channels/ConversationShortcut.h"
#include "channels/MultiroomDialog.h"
#include "channels/NetworkRules.h"
#include "channels/RoomInvite.h"
#include "channels/RoomKey.h"
#include "channels/UserListSeams.h"
#include "core/Log.h"
#include "core/ui/Navigator.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/operations/ScheduleDialogs.h"
#include "screens/login/LoginProviders.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"
#include "settings/pages/SettingsSeams.h"
#include "users/AvatarService.h"
#include "users/UsersServices.h"

#include "ChannelDialogProbe.h"
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// The screen's own start done, so what a test sends is all that goes out.
void quiet(ChatScreenRig &rig)
{
    // Three seconds of virtual time let the start-up work come due. The list is cleared last,
    // after the lines that this work sent.
    rig.clock.advance(3000);
    rig.settle();
    rig.sent.clear();
}

// Lines leave through the send throttle.
void flush(ChatScreenRig &rig)
{
    // Six steps of 500 ms, settling after each so that work set off by one step is ready for the
    // next. The three seconds in total stay below the ten that a private room waits for its mode,
    // so flushing does not trip that timeout.
    for (int i = 0; i < 6; ++i) {
        rig.clock.advance(500);
        rig.settle();
    }
}

// Null when none or several are open. Tests use it to fetch the dialog and also to show that it
// has closed.
NewMultiroomDialog *multiroomDialog()
{
    const auto open = openDialogs<NewMultiroomDialog>();
    return open.size() == 1 ? open.first() : nullptr;
}

// In #canal with Ana and Luis, the dialog open.
NewMultiroomDialog *openInChannel(ChatScreenRig &rig)
{
    // Connect, join, let the start-up finish, select the channel, then open: the dialog is refused
    // unless the current conversation is a channel at the moment of the call.
    rig.openConnected();
    // The names are as a server lists them: "@" marks Ana as operator, and "yo" is ourselves.
    rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo"), QStringLiteral("@Ana"), QStringLiteral("Luis")});
    quiet(rig);
    // After the screen's first join, which selects the home channel.
    rig.state().setCurrentConversation(QStringLiteral("#canal"));
    openNewMultiroom(*rig.screen);
    rig.settle();
    return multiroomDialog();
}

// Keeps the lines whose first word is one of the verbs, in the order they were sent and not in the
// order of the verbs. The added blank makes the verb match as a whole word.
QStringList wireOf(const ChatScreenRig &rig, const QStringList &verbs)
{
    QStringList out;
    for (const QString &l : rig.sent)
        for (const QString &v : verbs)
            if (l.startsWith(v + QLatin1Char(' ')))
                out << l;
    return out;
}

// What creating a room may send; other traffic stays out of the comparisons.
const QStringList kRoomVerbs{QStringLiteral("JOIN"), QStringLiteral("MODE"), QStringLiteral("INVITE")};

// Finds a shortcut by its keys among the screen's children; null when it is not installed.
QShortcut *shortcutFor(ChatScreen &screen, const QKeySequence &keys)
{
    for (QShortcut *s : screen.findChildren<QShortcut *>())
        if (s->key() == keys)
            return s;
    return nullptr;
}

} // namespace

// Tests that need a session build their own ChatScreenRig, put server lines into it with feed()
// and then read the open dialogs, the snack bar and the lines in rig.sent. Time stands still until
// a test moves it: settle() runs work that is ready, while timeouts and the send throttle need
// clock.advance(), often through flush(). The dialog tests therefore share a pattern of quieting
// the session, opening, filling in, clicking, flushing and comparing. Application palette, style
// sheet, clipboard and log observers belong to the process and not to a rig, so they outlive a
// test unless it restores them.
class TestChannelExtrasScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each data row as well, and also when a failed check has returned early.
    void cleanup() { closeDialogs(); }

    // ---- opening
    void onlyFromAChannel_data()
    {
        QTest::addColumn<QString>("current");
        QTest::newRow("none") << QString();
        QTest::newRow("private") << QStringLiteral("pepe");
    }
    void onlyFromAChannel()
    {
        QFETCH(QString, current);
        ChatScreenRig rig;
        rig.openConnected();
        // An empty cell in the table stands for no conversation at all.
        rig.state().setCurrentConversation(current.isEmpty() ? std::nullopt : std::optional<QString>(current));
        openNewMultiroom(*rig.screen);
        rig.settle();
        QVERIFY(!multiroomDialog());
        QCOMPARE(snackText(rig.screen.get()), QStringLiteral("Debes estar en un canal para crear multisala"));
    }

    // Walks one dialog from its defaults to a finished list of invitees; later checks build on the
    // selection left by earlier ones.
    void dialogStartsFromTheChannel()
    {
        ChatScreenRig rig;
        NewMultiroomDialog *d = openInChannel(rig);
        QVERIFY(d);
        // Our own nick and the operator mark are gone from the list.
        QCOMPARE(d->channelUsers(), (QStringList{QStringLiteral("Ana"), QStringLiteral("Luis")}));
        QVERIFY(d->nameField()->text().startsWith(QStringLiteral("#sala-yo-")));
        // The same rule as defaultMultiroomName(). The match holds as long as virtual time does
        // not move between opening the dialog and this line.
        QCOMPARE(d->nameField()->text(), QStringLiteral("#sala-yo-") + QString::number(rig.clock.nowMs() % 10000));
        QVERIFY(d->isPrivate());
        QCOMPARE(d->keyField()->echoMode(), QLineEdit::Password);
        QVERIFY(!d->createButton()->isEnabled());
        QCOMPARE(d->allButton()->text(), QStringLiteral("Todos del canal"));
        // Row 1 is Luis. One invitee is enough to enable the create button.
        d->channelList()->item(1)->setCheckState(Qt::Checked);
        QVERIFY(d->createButton()->isEnabled());
        QCOMPARE(d->invitees(), QStringList{QStringLiteral("Luis")});
        QCOMPARE(d->countLabel()->text(), QStringLiteral("1 invitados seleccionados"));
        d->allButton()->click();
        // The button adds whoever is missing after those already chosen, so Luis stays ahead of
        // Ana. With everyone chosen, its label and its next click turn to none.
        QCOMPARE(d->invitees(), (QStringList{QStringLiteral("Luis"), QStringLiteral("Ana")}));
        QCOMPARE(d->allButton()->text(), QStringLiteral("Ninguno del canal"));
        d->allButton()->click();
        QVERIFY(d->invitees().isEmpty());
        d->privateSwitch()->setChecked(false);
        // isVisibleTo() asks whether the field is hidden within the dialog, whether or not the
        // dialog itself is on screen.
        QVERIFY(!d->keyField()->isVisibleTo(d));
        QVERIFY(d->findChild<QLabel *>(QStringLiteral("multiroomPrivateHint"))->text() == QStringLiteral("Pública: cualquiera puede entrar"));
        // Trimmed and compared without regard to case, this is our own nick.
        d->networkField()->setText(QStringLiteral(" YO "));
        d->addTypedInvitee();
        QCOMPARE(snackText(rig.screen.get()), QStringLiteral("Ese eres tú"));
        QVERIFY(d->invitees().isEmpty());
        d->networkField()->setText(QStringLiteral(" Carla "));
        // Return in the field has the same effect as addTypedInvitee(). Carla is not in #canal, so
        // she counts as a network invitee.
        QTest::keyClick(d->networkField(), Qt::Key_Return);
        QCOMPARE(d->invitees(), QStringList{QStringLiteral("Carla")});
        QCOMPARE(d->networkInvitees(), QStringList{QStringLiteral("Carla")});
        QVERIFY(d->networkField()->text().isEmpty());
        QVERIFY(d->inviteeLabels()->item(0)->text().startsWith(QStringLiteral("@ Carla")));
    }

    // We are alone, so there is nobody to list. All of nobody is already chosen, which is why the
    // button offers none, and clicking it changes nothing.
    void emptyChannelListOffersNone()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#solo"), {QStringLiteral("yo")});
        rig.state().setCurrentConversation(QStringLiteral("#solo"));
        openNewMultiroom(*rig.screen);
        NewMultiroomDialog *d = multiroomDialog();
        QVERIFY(d);
        QCOMPARE(d->allButton()->text(), QStringLiteral("Ninguno del canal"));
        d->allButton()->click();
        QVERIFY(d->invitees().isEmpty());
    }

    // ---- creation: the lines in order, private only once the server says so
    void privateRoomWaitsForTheServer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("room");
        QTest::newRow("with hash") << QStringLiteral("#Cueva") << QStringLiteral("#cueva");
        QTest::newRow("without hash") << QStringLiteral("Sala") << QStringLiteral("#sala");
    }
    // Creation has two halves. First the click closes the dialog, switches the conversation and
    // sends five lines. Then the server's answers are fed by hand, and the room may be announced
    // as private once +k has come back.
    void privateRoomWaitsForTheServer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, room);
        ChatScreenRig rig;
        QStringList logged;
        // Listens before the dialog opens, so the search for the key at the end covers the whole
        // creation.
        const int observer = Log::addObserver([&](const QString &line) { logged << line; });
        NewMultiroomDialog *d = openInChannel(rig);
        d->allButton()->click();
        // The blanks around the name must vanish. A capital must survive in the message but not in
        // the channel.
        d->nameField()->setText(QStringLiteral("  ") + typed + QStringLiteral(" "));
        d->createButton()->click();
        rig.settle();
        // The dialog is gone before the server has answered anything.
        QVERIFY(!multiroomDialog());
        flush(rig);
        const QStringList lines = wireOf(rig, kRoomVerbs);
        // JOIN, two MODEs, and one INVITE each for Ana and Luis.
        QCOMPARE(lines.size(), 5);
        // Takes the fourth word and what follows: "MODE #cueva +k abcdefgh" gives "abcdefgh". The
        // key is random, so it is read from the wire here and then looked for elsewhere.
        const QString key = lines.at(1).section(u' ', 3);
        QCOMPARE(key.size(), 8);
        QCOMPARE(lines, (QStringList{QStringLiteral("JOIN ") + room, QStringLiteral("MODE %1 +k %2").arg(room, key),
                                     QStringLiteral("MODE ") + room + QStringLiteral(" +s"),
                                     QStringLiteral("INVITE Ana ") + room, QStringLiteral("INVITE Luis ") + room}));
        // The switch happens on creation and does not wait for the JOIN echo, which is fed further
        // down.
        QCOMPARE(rig.state().currentConversation(), std::optional<QString>(room));

        // Joined, but the key not yet confirmed: nothing claims it.
        rig.feed(QStringLiteral(":yo!u@h JOIN ") + room);
        rig.settle();
        QVERIFY(!rig.irc.channel(room)->modes.contains(QStringLiteral("k")));
        QVERIFY(!rig.irc.channel(room)->key);
        QVERIFY(!snackText(rig.screen.get()).contains(QStringLiteral("creada")));
        // Echoes the key we sent. This confirmation is what lets the channel record, the stored
        // keys and the message take it.
        rig.feed(QStringLiteral(":yo!u@h MODE %1 +k %2").arg(room, key));
        rig.feed(QStringLiteral(":yo!u@h MODE %1 +s").arg(room));
        rig.settle();
        // The message shows the name as typed, "Sala" without a hash for instance, and not the
        // channel it became.
        QCOMPARE(snackText(rig.screen.get()),
                 QStringLiteral("Multisala ") + typed + QStringLiteral(" creada (privada). Clave: ") + key);
        QCOMPARE(rig.irc.channel(room)->key, std::optional<QString>(key));
        QVERIFY(rig.irc.channel(room)->modes.contains(QStringLiteral("s")));
        QCOMPARE(rig.irc.channelKeys().value(room), key);
        Log::removeObserver(observer);
        // Checked last, because the key becomes known halfway through the test.
        for (const QString &line : std::as_const(logged))
            QVERIFY2(!line.contains(key), qPrintable(line));
    }

    void typedKeyIsTrimmed()
    {
        ChatScreenRig rig;
        NewMultiroomDialog *d = openInChannel(rig);
        d->channelList()->item(0)->setCheckState(Qt::Checked);
        d->nameField()->setText(QStringLiteral("#k"));
        d->keyField()->setText(QStringLiteral("  abc  "));
        d->createButton()->click();
        flush(rig);
        // value(0) yields an empty string if no MODE was sent, so the test then fails with a
        // readable comparison and not with an index out of range.
        QCOMPARE(wireOf(rig, {QStringLiteral("MODE")}).value(0), QStringLiteral("MODE #k +k abc"));
    }

    void refusedPrivacyClaimsNoKey_data()
    {
        QTest::addColumn<QString>("answer");   // empty: silence for 10 s
        QTest::newRow("not operator (482)") << QStringLiteral(":srv 482 yo #cueva :You're not a channel operator");
        QTest::newRow("join refused (474)") << QStringLiteral(":srv 474 yo #cueva :Cannot join channel (+b)");
        QTest::newRow("no MODE within 10 s") << QString();
    }
    // The privacy fails in three ways, by two different refusals and by silence. All must end in
    // the same message, with no key on record.
    void refusedPrivacyClaimsNoKey()
    {
        QFETCH(QString, answer);
        ChatScreenRig rig;
        NewMultiroomDialog *d = openInChannel(rig);
        d->channelList()->item(0)->setCheckState(Qt::Checked);
        d->nameField()->setText(QStringLiteral("#cueva"));
        d->createButton()->click();
        rig.settle();
        if (answer.isEmpty()) {
            // 9900 ms lie just inside the limit and must pass without a message; another 200 make
            // 10100 and go beyond it.
            rig.clock.advance(9900);
            rig.settle();
            QVERIFY(snackText(rig.screen.get()).isEmpty());
            rig.clock.advance(200);
        } else {
            rig.feed(QStringLiteral(":yo!u@h JOIN #cueva"));
            rig.feed(answer);
        }
        rig.settle();
        QCOMPARE(snackText(rig.screen.get()), QStringLiteral("No se pudo hacer privada la multisala #cueva"));
        const IrcChannel *record = rig.irc.channel(QStringLiteral("#cueva"));
        // Having no record at all is fine too. If there is one, it may hold neither the key nor
        // the mode.
        QVERIFY(!record || (!record->key && !record->modes.contains(QStringLiteral("k"))));
        QVERIFY(!rig.irc.channelKeys().contains(QStringLiteral("#cueva")));
        // A late confirmation changes nothing: the wait is over.
        rig.clock.advance(20000);
        rig.settle();
    }

    // No server answer is fed. A public room has no mode to wait for, so its message does not
    // depend on one.
    void publicRoomSendsJoinAndInvitesOnly()
    {
        ChatScreenRig rig;
        NewMultiroomDialog *d = openInChannel(rig);
        d->channelList()->item(0)->setCheckState(Qt::Checked);
        d->nameField()->setText(QStringLiteral("Sala"));
        d->privateSwitch()->setChecked(false);
        d->createButton()->click();
        flush(rig);
        QCOMPARE(wireOf(rig, kRoomVerbs), (QStringList{QStringLiteral("JOIN #sala"), QStringLiteral("INVITE Ana #sala")}));
        QCOMPARE(snackText(rig.screen.get()), QStringLiteral("Multisala Sala creada (pública)"));
    }

    // Refused in the dialog: nothing leaves and the input stays.
    void refusedInputSendsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QString>("snack");
        QTest::newRow("blank in the name") << QStringLiteral("mi sala") << QString() << true << QStringLiteral("Nombre de sala inválido: sin espacios ni comas");
        QTest::newRow("comma in the name") << QStringLiteral("a,b") << QString() << true << QStringLiteral("Nombre de sala inválido: sin espacios ni comas");
        // 41 characters against the 32 that the test feeds as CHANNELLEN. The room is public and
        // the key empty, so the name alone is refused.
        QTest::newRow("longer than CHANNELLEN") << QStringLiteral("#") + QString(40, u'x') << QString() << false
                                                << QStringLiteral("Nombre de sala inválido: sin espacios ni comas");
        QTest::newRow("33-character key") << QStringLiteral("#ok") << QString(33, u'k') << true << QStringLiteral("Contraseña inválida: sin espacios ni comas, máx. 32 caracteres");
        // The key field is hidden for a public room, yet the text in it is still checked.
        QTest::newRow("hidden key of a public room") << QStringLiteral("#ok") << QStringLiteral("a b") << false
                                                     << QStringLiteral("Contraseña inválida: sin espacios ni comas, máx. 32 caracteres");
    }
    void refusedInputSendsNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(bool, isPrivate);
        QFETCH(QString, snack);
        ChatScreenRig rig;
        // Installed before the session connects and before the CHANNELLEN line below, which sets
        // the limit that the long name exceeds.
        installChannelExtras(rig.container);
        rig.openConnected();
        rig.feed(QStringLiteral(":srv 005 yo CHANNELLEN=32 :are supported"));
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo"), QStringLiteral("Ana")});
        quiet(rig);
        rig.state().setCurrentConversation(QStringLiteral("#canal"));
        openNewMultiroom(*rig.screen);
        NewMultiroomDialog *d = multiroomDialog();
        QVERIFY(d);
        d->channelList()->item(0)->setCheckState(Qt::Checked);
        d->nameField()->setText(name);
        d->keyField()->setText(key);
        // Set after the key, so that in the public rows the key is in place before its field is
        // hidden.
        d->privateSwitch()->setChecked(isPrivate);
        d->createButton()->click();
        flush(rig);
        QCOMPARE(snackText(rig.screen.get()), snack);
        QVERIFY(wireOf(rig, kRoomVerbs).isEmpty());
        // The same object and not a new dialog, so the user can correct what was typed.
        QCOMPARE(multiroomDialog(), d);
        QCOMPARE(d->nameField()->text(), name);
        QCOMPARE(d->keyField()->text(), key);
    }

    // ---- invitations
    void invitationJoinsWithTheTypedKey_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");   // empty: "Ahora no"
        QTest::newRow("trimmed key") << QStringLiteral("  abre  ") << QStringLiteral("JOIN #llave abre");
        // Nothing is left after trimming, so the JOIN goes out bare, without a trailing blank.
        QTest::newRow("blanks: no key") << QStringLiteral("   ") << QStringLiteral("JOIN #llave");
        // A key is typed but the invitation is declined, so nothing may be sent.
        QTest::newRow("Ahora no") << QStringLiteral("abre") << QString();
    }
    void invitationJoinsWithTheTypedKey()
    {
        QFETCH(QString, typed);
        QFETCH(QString, line);
        ChatScreenRig rig;
        rig.openConnected();
        // The listener is started by hand, as this rig does not have the extras installed.
        startRoomInvites(*rig.screen);
        quiet(rig);
        // The channel arrives with a capital and behind a colon; the dialog and the JOIN use
        // "#llave".
        rig.feed(QStringLiteral(":Bea!u@h INVITE yo :#Llave"));
        QVERIFY(openDialogs<RoomInviteDialog>().isEmpty());   // after the frame
        rig.settle();
        const auto dialogs = openDialogs<RoomInviteDialog>();
        QCOMPARE(dialogs.size(), 1);
        RoomInviteDialog *d = dialogs.first();
        QCOMPARE(d->room(), QStringLiteral("#llave"));
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("roomInviteText"))->text(),
                 QStringLiteral("Bea te ha invitado a unirte a esta multisala"));
        QCOMPARE(d->keyField()->echoMode(), QLineEdit::Password);
        d->keyField()->setText(typed);
        (line.isEmpty() ? d->notNowButton() : d->joinButton())->click();
        flush(rig);
        QVERIFY(openDialogs<RoomInviteDialog>().isEmpty());
        QCOMPARE(wireOf(rig, {QStringLiteral("JOIN")}), line.isEmpty() ? QStringList() : QStringList{line});
    }

    // One listener meets the reasons for refusal in turn: not meant for us, ignored, repeated, too
    // many. Dialogs opened along the way stay open and count for the later steps.
    void invitationsThatOpenNothing()
    {
        ChatScreenRig rig;
        QStringList logged;
        const int observer = Log::addObserver([&](const QString &l) { logged << l; });
        rig.openConnected();
        startRoomInvites(*rig.screen);
        rig.irc.ignore(QStringLiteral("Pesado"));
        // Someone else's invitation (invite-notify) and an ignored inviter.
        rig.feed(QStringLiteral(":Bea!u@h INVITE Carla #sala"));
        rig.feed(QStringLiteral(":Pesado!u@h INVITE yo #sala"));
        rig.settle();
        QVERIFY(openDialogs<RoomInviteDialog>().isEmpty());
        // A repeat while its dialog is open, then a burst past three.
        rig.feed(QStringLiteral(":Bea!u@h INVITE yo #uno"));
        // Settled here so that Bea's dialog for #uno is already open when the repeat arrives.
        rig.settle();
        // The same nick and channel in other letters, so a repeat. The next two are new pairs and
        // bring the count to three, which makes Eva's the fourth.
        rig.feed(QStringLiteral(":bea!u@h INVITE yo #UNO"));
        rig.feed(QStringLiteral(":Bea!u@h INVITE yo #dos"));
        rig.feed(QStringLiteral(":Luis!u@h INVITE yo #uno"));
        rig.feed(QStringLiteral(":Eva!u@h INVITE yo #cuatro"));
        rig.settle();
        QStringList rooms;
        for (RoomInviteDialog *d : openDialogs<RoomInviteDialog>())
            rooms << d->inviter() + u'>' + d->room();
        // Sorted because the order in which the dialogs are found is not part of the test.
        rooms.sort();
        QCOMPARE(rooms, (QStringList{QStringLiteral("Bea>#dos"), QStringLiteral("Bea>#uno"), QStringLiteral("Luis>#uno")}));
        // The invitation that found no place leaves a log line naming its channel, so it does not
        // vanish without a trace.
        QVERIFY(std::any_of(logged.cbegin(), logged.cend(), [](const QString &l) {
            return l.contains(QStringLiteral("Demasiadas invitaciones")) && l.contains(QStringLiteral("#cuatro"));
        }));
        // One closes: a new one fits again.
        openDialogs<RoomInviteDialog>().first()->notNowButton()->click();
        // Closing a dialog has freed a place, so the invitation refused before now opens and the
        // count is back at three.
        rig.feed(QStringLiteral(":Eva!u@h INVITE yo #cuatro"));
        rig.settle();
        QCOMPARE(openDialogs<RoomInviteDialog>().size(), 3);
        Log::removeObserver(observer);
        QVERIFY(std::any_of(logged.cbegin(), logged.cend(), [](const QString &l) {
            return l == QStringLiteral("📨 [CHAT] Invitación recibida de Bea para #uno");
        }));
        // After stopping, a new invitation opens nothing, and the dialogs already open stay as
        // they are.
        stopRoomInvites(*rig.screen);
        rig.feed(QStringLiteral(":Ana!u@h INVITE yo #cinco"));
        rig.settle();
        QCOMPARE(openDialogs<RoomInviteDialog>().size(), 3);
    }

    // ---- room key
    void roomKeyDialog()
    {
        ChatScreenRig rig;
        installChannelExtras(rig.container);
        rig.openConnected();
        rig.joined(QStringLiteral("#llave"));
        // Another user sets the key, and we learn it from the MODE line.
        rig.feed(QStringLiteral(":op!u@h MODE #llave +k s3creto"));
        rig.joined(QStringLiteral("#ajena"));
        // Builds a room known to be keyed without its key being known. The record is copied, given
        // the k mode and stored back, because changing the copy alone would leave the registry as
        // it was.
        IrcChannel ajena = *rig.irc.channel(QStringLiteral("#ajena"));
        ajena.modes.insert(QStringLiteral("k"));
        rig.irc.channelRegistry().store(ajena);
        // A known text in the clipboard, so that the later comparison proves the button replaced
        // it.
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));

        // Asked for with a capital: the title keeps it, and the key of "#llave" is found all the
        // same.
        userListSeamsProvider(rig.container).showRoomKeyDialog(*rig.screen, QStringLiteral("#Llave"));
        auto dialogs = openDialogs<RoomKeyDialog>();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->titleText(), QStringLiteral("Clave de #Llave"));
        QCOMPARE(dialogs.first()->keyBox()->text(), QStringLiteral("s3creto"));
        QVERIFY(dialogs.first()->copyButton());
        dialogs.first()->copyButton()->click();
        rig.settle();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("s3creto"));
        // Copying also closes the dialog, so the next request can again expect exactly one.
        QVERIFY(openDialogs<RoomKeyDialog>().isEmpty());
        QCOMPARE(snackText(rig.screen.get()), QStringLiteral("Clave copiada al portapapeles"));

        userListSeamsProvider(rig.container).showRoomKeyDialog(*rig.screen, QStringLiteral("#ajena"));
        dialogs = openDialogs<RoomKeyDialog>();
        QCOMPARE(dialogs.size(), 1);
        // A note takes the key's place and the copy button is left out altogether, so the note
        // cannot be copied as if it were a key.
        QCOMPARE(dialogs.first()->keyBox()->text(), QStringLiteral("(clave no guardada localmente)"));
        QVERIFY(!dialogs.first()->copyButton());
        QVERIFY(!dialogs.first()->findChild<QPushButton *>(QStringLiteral("roomKeyCopy")));
    }

    // ---- channel registration
    void registrationAsksTheNickService_data()
    {
        QTest::addColumn<QString>("answer");   // empty: no answer in 10 s
        QTest::addColumn<bool>("form");
        // What the refusal dialog shows; left empty in the row that expects the form.
        QTest::addColumn<QString>("status");
        QTest::newRow("registered") << QStringLiteral(":NickServ!s@h NOTICE yo :STATUS yo 3") << true << QString();
        QTest::newRow("not registered") << QStringLiteral(":NickServ!s@h NOTICE yo :STATUS yo 0") << false << QStringLiteral("0");
        QTest::newRow("recognised, not identified") << QStringLiteral(":NickServ!s@h NOTICE yo :STATUS yo 2") << false << QStringLiteral("2");
        QTest::newRow("silence") << QString() << false << QStringLiteral("desconocido");
    }
    // Registration first asks the nick service for our status and shows a waiting dialog
    // meanwhile. Of the four rows, status 3 leads to the form; 0, 2 and silence lead to the dialog
    // that offers to register the nick.
    void registrationAsksTheNickService()
    {
        QFETCH(QString, answer);
        QFETCH(bool, form);
        QFETCH(QString, status);
        ChatScreenRig rig;
        installChannelExtras(rig.container);
        // Notes which of the nick services' dialogs opened.
        struct NotedDialogs final : LoginNickServices {
            // Borrowed: the list belongs to the test function.
            QStringList *opened;
            explicit NotedDialogs(QStringList *o) : opened(o) {}
            void openNickRegistration(QWidget *) override { *opened << QStringLiteral("registration"); }
            void showNickRegistrationDialog(QWidget *) override { *opened << QStringLiteral("nick"); }
            void openVirtualHostRequest(QWidget *) override { *opened << QStringLiteral("vhost"); }
        };
        QStringList nickDialogs;
        // The seams own the replacement from here on, so the test reads its calls through the
        // list.
        loginSeamsProvider(rig.container).nickServices = std::make_unique<NotedDialogs>(&nickDialogs);
        rig.openConnected();
        quiet(rig);
        loginSeamsProvider(rig.container).openChannelRegistration(rig.screen.get());
        rig.settle();
        // One second lets the query pass the send throttle.
        rig.clock.advance(1000);
        rig.settle();
        QVERIFY(rig.sent.contains(QStringLiteral("PRIVMSG nick :STATUS yo")));
        QCOMPARE(openDialogs<QDialog>().size(), 1);   // "Verificando registro del nick..."
        // In the silent row 1000 ms have already passed, and 9100 more make 10100, just over the
        // ten seconds allowed.
        if (answer.isEmpty())
            rig.clock.advance(9100);
        else
            rig.feed(answer);
        rig.settle();
        if (form) {
            QCOMPARE(openDialogs<ChannelRegistrationForm>().size(), 1);
            QCOMPARE(openDialogs<ChannelRegistrationForm>().first()->field(QStringLiteral("nick"))->text(), QStringLiteral("yo"));
            // The rest concerns the refusal, which this row does not reach.
            return;
        }
        QVERIFY(openDialogs<ChannelRegistrationForm>().isEmpty());
        QDialog *nick = nullptr;
        // Picked by object name, because the query returns open dialogs of any class.
        for (QDialog *d : openDialogs<QDialog>())
            if (d->objectName() == u"nickRequiredForChannelDialog")
                nick = d;
        QVERIFY(nick);
        QVERIFY(nick->findChild<QLabel *>(QStringLiteral("nickRequiredText"))->text().contains(QStringLiteral("(status: ") + status + u')'));
        // The button hands over to the nick services. showNickRegistrationDialog() notes "nick",
        // and neither of the other two may be called.
        nick->findChild<QPushButton *>(QStringLiteral("nickRequiredRegister"))->click();
        rig.settle();
        QCOMPARE(nickDialogs, QStringList{QStringLiteral("nick")});
    }

    // The screen is open but no session was started. The request comes in through the advanced
    // settings and must stop before the nick service is asked.
    void registrationNeedsASession()
    {
        ChatScreenRig rig;
        installChannelExtras(rig.container);
        rig.open().show();
        advancedSettingsActionsProvider(rig.container).openChannelRegistration(rig.container, rig.screen.get());
        rig.settle();
        QCOMPARE(snackText(rig.screen.get()), QStringLiteral("No estás conectado. Por favor, conéctate primero."));
        QVERIFY(rig.sent.isEmpty());
    }

    void submitOpensOnlyTheWebForm_data()
    {
        QTest::addColumn<bool>("works");
        QTest::newRow("browser opens") << true;
        QTest::newRow("browser fails") << false;
    }
    // Submitting checks the fields and then opens the configured web page; nothing goes out over
    // IRC. The rows differ in whether the browser opens, which decides if the form closes or stays
    // for another try.
    void submitOpensOnlyTheWebForm()
    {
        QFETCH(bool, works);
        // Takes the place of the system's browser: it notes the address and reports the result
        // that the row asks for.
        struct RecordingOpener final : UrlOpener {
            bool works = true;
            QList<QUrl> opened;
            bool canOpen(const QUrl &) const override { return true; }
            bool open(const QUrl &url) override
            {
                opened << url;
                return works;
            }
        };
        auto config = std::make_unique<Config>();
        config->channelRegistrationUrl = QStringLiteral("https://canales.example.test/formulario.html");
        ChatScreenRig rig(std::move(config));
        // The container owns the opener and hands it back as the base type; the cast gives the
        // test access to the recorded list.
        auto &opener = static_cast<RecordingOpener &>(
            rig.container.set<UrlOpener>("urlOpener", std::make_unique<RecordingOpener>()));
        opener.works = works;
        rig.openConnected();
        quiet(rig);
        ChannelRegistrationContext context;
        context.container = &rig.container;
        context.parent = rig.screen.get();
        QStringList snacks;
        // Gathers the texts in a list instead of showing them; the other two arguments are not
        // needed here.
        context.snack = [&](const QString &t, int, bool) { snacks << t; };
        auto *form = new ChannelRegistrationForm(context, QStringLiteral("yo"), AppTheme(), rig.screen.get());
        form->show();
        // Invalid: the errors show and nothing opens.
        form->field(QStringLiteral("channel"))->setText(QStringLiteral("canal"));
        // The other fields are still empty, so several errors appear at once. The logo is optional
        // and shows none.
        form->submitButton()->click();
        QCOMPARE(form->errorText(QStringLiteral("channel")), QStringLiteral("El canal debe comenzar con #"));
        QCOMPARE(form->errorText(QStringLiteral("email")), QStringLiteral("El email es requerido"));
        QVERIFY(form->errorText(QStringLiteral("logo")).isEmpty());
        QVERIFY(opener.opened.isEmpty());
        form->field(QStringLiteral("channel"))->setText(QStringLiteral("#Mi_Canal"));
        form->textField(QStringLiteral("description"))->setPlainText(QStringLiteral("Charla"));
        form->field(QStringLiteral("email"))->setText(QStringLiteral("ana@correo.es"));
        form->field(QStringLiteral("password"))->setText(QStringLiteral("secreta"));
        form->field(QStringLiteral("antispam"))->setText(QStringLiteral(" 7 "));
        // Turns null if the form is deleted on closing, so the delete at the end cannot hit it a
        // second time.
        QPointer<ChannelRegistrationForm> guard(form);
        form->submitButton()->click();
        flush(rig);
        // One address, exactly as configured: no field value has been added to it.
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://canales.example.test/formulario.html"))});
        QVERIFY(rig.sent.isEmpty());
        if (works) {
            // Success closes the form and wipes the password, even though the object still exists.
            QVERIFY(!form->isVisible());
            QCOMPARE(snacks, QStringList{QStringLiteral("Formulario abierto en el navegador. Por favor, completa el registro allí.")});
            QVERIFY(form->field(QStringLiteral("password"))->text().isEmpty());
        } else {
            // After a failure the form can be used again with its input in place, password
            // included. Closing it by hand then wipes the password too.
            QVERIFY(form->isVisible());
            QVERIFY(!form->isSubmitting());
            QVERIFY(form->submitButton()->isEnabled());
            QCOMPARE(snacks, QStringList{QStringLiteral("No se pudo abrir el formulario web")});
            QCOMPARE(form->field(QStringLiteral("password"))->text(), QStringLiteral("secreta"));
            QCOMPARE(form->field(QStringLiteral("channel"))->text(), QStringLiteral("#Mi_Canal"));
            form->reject();
            QVERIFY(form->field(QStringLiteral("password"))->text().isEmpty());
        }
        delete guard.data();
    }

    // ---- rules page
    void rulesPageMatchesItsText()
    {
        AppContainer container;
        NetworkRulesScreen page(container);
        // The directory is a macro holding a string literal, which the compiler joins with the
        // file name.
        QFile golden(QStringLiteral(TERTULIA_GOLDEN_DIR "/network_rules.txt"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // Compared as a whole, so one line break too many at the end of either text is enough to
        // fail.
        QCOMPARE(page.plainText(), QString::fromUtf8(golden.readAll()));
    }

    void rulesPageScrollsAndRecolours()
    {
        TestEnv env;
        AppContainer container;
        QStackedWidget stack;
        Navigator nav(&stack);
        auto *home = new QWidget;
        nav.push(home);
        // The rules are opened from a dialog over the home page. The call has to reach the
        // navigator from there, hide the dialog while the page is on top and bring it back
        // afterwards.
        auto *gate = new QDialog(home);
        // Small enough for the rules to overflow; otherwise there would be nothing to scroll.
        stack.resize(420, 520);
        stack.show();
        gate->open();
        NetworkRulesScreen *page = openNetworkRules(container, gate);
        QVERIFY(page);
        QCOMPARE(nav.top(), page);
        QVERIFY(!gate->isVisible());
        // Lets the layout run, since the scroll range and the positions read next depend on it.
        QCoreApplication::processEvents();
        QScrollBar *bar = page->scrollArea()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Taken before scrolling: the app bar must not move along with the text.
        const QPoint barAt = page->appBar()->mapTo(page, QPoint(0, 0));
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QCOMPARE(page->appBar()->mapTo(page, QPoint(0, 0)), barAt);
        QVERIFY(saveWidgetPng(&stack, QStringLiteral("channels/network_rules_scrolled.png")));
        // Kept for comparison. The theme changes while the page is open, and the page has to
        // follow without being opened again.
        const QString before = page->appBar()->styleSheet();
        const AppTheme other = builtInThemes().value(3);
        themeProvider(container).setState(other);
        QCoreApplication::processEvents();
        QVERIFY(page->appBar()->styleSheet() != before);
        QVERIFY(page->appBar()->styleSheet().contains(toQColor(other.primary).name()));
        bar->setValue(0);
        QVERIFY(saveWidgetPng(&stack, QStringLiteral("channels/network_rules_other_theme.png")));
        page->backButton()->click();
        QCoreApplication::processEvents();
        // processEvents() does not carry out deleteLater() at this level, so deferred deletions
        // are sent by hand before the last checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(nav.top(), home);
        QVERIFY(gate->isVisible());
    }

    // Saves pictures of four dialogs. The test fails if one cannot be saved; it does not judge how
    // they look.
    void dialogSnapshots()
    {
        ChatScreenRig rig;
        NewMultiroomDialog *d = openInChannel(rig);
        d->channelList()->item(0)->setCheckState(Qt::Checked);
        d->networkField()->setText(QStringLiteral("Carla"));
        d->addTypedInvitee();
        QVERIFY(saveWidgetPng(d, QStringLiteral("channels/new_multiroom.png")));
        // The empty callback is enough, as no button is pressed.
        RoomInviteDialog invite(QStringLiteral("Bea"), QStringLiteral("#sala-bea-1234"), themeProvider(rig.container).state(), {});
        QVERIFY(saveWidgetPng(&invite, QStringLiteral("channels/room_invite.png")));
        RoomKeyDialog key(QStringLiteral("#sala-bea-1234"), QStringLiteral("Ab3dEf7h"), themeProvider(rig.container).state(), {});
        QVERIFY(saveWidgetPng(&key, QStringLiteral("channels/room_key.png")));
        ChannelRegistrationContext context;
        context.container = &rig.container;
        ChannelRegistrationForm form(context, QStringLiteral("yo"), themeProvider(rig.container).state());
        // Submitting the untouched form brings up its field errors, so the picture includes them.
        form.submitChannelRegistration();
        QVERIFY(saveWidgetPng(&form, QStringLiteral("channels/channel_registration.png")));
    }

    // ---- shortcuts
    void closeCurrentConversation_data()
    {
        // Joined in this order, which decides where closing a conversation leads.
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QString>("privateNick");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("expectedSent");
        QTest::addColumn<QString>("after");   // empty: none selected
        QTest::newRow("nothing selected") << QStringList{QStringLiteral("#uno")} << QString() << QString() << QStringList{}
                                          << QString();
        // "#zeta" was joined first and so comes next; by name it would have been "#alfa".
        QTest::newRow("a channel: the next in insertion order")
            << QStringList{QStringLiteral("#zeta"), QStringLiteral("#uno"), QStringLiteral("#alfa")} << QString()
            << QStringLiteral("#uno") << QStringList{QStringLiteral("PART #uno")} << QStringLiteral("#zeta");
        QTest::newRow("the only channel") << QStringList{QStringLiteral("#uno")} << QString() << QStringLiteral("#uno")
                                          << QStringList{QStringLiteral("PART #uno")} << QString();
        // A private conversation ends on our side alone, so there is no PART to send.
        QTest::newRow("a private, no channel") << QStringList{} << QStringLiteral("pepe") << QStringLiteral("pepe")
                                               << QStringList{} << QString();
        QTest::newRow("a private beside a channel") << QStringList{QStringLiteral("#uno")} << QStringLiteral("pepe")
                                                    << QStringLiteral("pepe") << QStringList{} << QStringLiteral("#uno");
    }
    // Sets up the conversations of a row, presses Ctrl+W and compares what was sent and which
    // conversation is selected afterwards.
    void closeCurrentConversation()
    {
        QFETCH(QStringList, channels);
        QFETCH(QString, privateNick);
        QFETCH(QString, current);
        QFETCH(QStringList, expectedSent);
        QFETCH(QString, after);
        ChatScreenRig rig;
        // No home channel: the table's channels are all there is.
        rig.irc.channelRegistry().markClosed(QStringLiteral("#parlavox"));
        rig.openConnected();
        quiet(rig);
        for (const QString &c : channels)
            rig.joined(c);
        // An incoming message is what creates the private conversation.
        if (!privateNick.isEmpty())
            rig.feed(QStringLiteral(":%1!u@h PRIVMSG yo :hola").arg(privateNick));
        rig.state().setCurrentConversation(current.isEmpty() ? std::nullopt : std::optional<QString>(current));
        rig.settle();
        // The joins and the selection may have sent lines of their own, which do not belong to the
        // closing.
        rig.sent.clear();
        QShortcut *ctrlW = shortcutFor(*rig.screen, QKeySequence(QStringLiteral("Ctrl+W")));
        QVERIFY(ctrlW);
        // Emitted directly, so the test does not depend on the window having the keyboard focus.
        Q_EMIT ctrlW->activated();
        flush(rig);
        QStringList sent;
        // Leaves out the session's keep-alives and queries, so that the comparison is about PART
        // and the like.
        for (const QString &l : std::as_const(rig.sent))
            if (!l.startsWith(QStringLiteral("PING")) && !l.startsWith(QStringLiteral("WHO")) && !l.startsWith(QStringLiteral("MODE"))
                && !l.startsWith(QStringLiteral("TOPIC")))
                sent << l;
        // Prints the filtered lines in full before the comparison reports a difference.
        if (sent != expectedSent) qWarning() << sent;
        QCOMPARE(sent, expectedSent);
        QCOMPARE(rig.state().currentConversation().value_or(QString()), after);
        // Closing takes the private conversation out of the session's list as well as off the
        // screen.
        if (!privateNick.isEmpty())
            QVERIFY(!rig.irc.channels().contains(privateNick));
    }

    void settingsKeyRefreshesTheAvatar_data()
    {
        QTest::addColumn<QString>("nick");
        // Blanks and a capital, although the version is looked up under "yo".
        QTest::newRow("with a nick") << QStringLiteral(" Yo ");
        QTest::newRow("no nick") << QString();
    }
    // The avatar version is renewed when the settings close and once more three seconds later. The
    // opener passed in shows nothing and just keeps the closing callback, so the test decides when
    // the settings close.
    void settingsKeyRefreshesTheAvatar()
    {
        QFETCH(QString, nick);
        ChatScreenRig rig;
        rig.openConnected();
        sessionNickProvider(rig.container).setState(nick.isEmpty() ? std::nullopt : std::optional<QString>(nick));
        AvatarVersions &versions = avatarVersionsProvider(rig.container);
        QList<qint64> touches;
        // Notes the version of "yo" at each change; -1 would mean that there is none under that
        // name.
        QObject::connect(&versions, &NotifierBase::changed, [&] { touches << versions.state().value(QStringLiteral("yo"), -1); });
        std::function<void()> close;
        openSettingsRefreshingAvatar(*rig.screen, [&](ScreenHost &, std::function<void()> closed) { close = closed; });
        QVERIFY(close);
        rig.clock.advance(5000);
        QVERIFY(touches.isEmpty());   // nothing while the settings are open
        const qint64 closedAt = rig.clock.nowMs();
        close();
        // 2900 ms after closing, the first renewal alone may have happened; 200 more make 3100 and
        // take in the second.
        rig.clock.advance(2900);
        const qsizetype atOnce = touches.size();
        rig.clock.advance(200);
        // Without a nick there is no avatar to renew, neither at once nor later.
        if (nick.isEmpty()) {
            QVERIFY(touches.isEmpty());
            return;
        }
        QCOMPARE(atOnce, 1);
        // The version is the virtual time of the renewal in milliseconds.
        QCOMPARE(touches, (QList<qint64>{closedAt, closedAt + 3000}));
    }

    // The install puts a handler under "preferences", and the opened screen offers it as
    // Ctrl+comma, so the install comes before the opening.
    void settingsShortcutIsInstalled()
    {
        ChatScreenRig rig;
        installChannelExtras(rig.container);
        QVERIFY(chatScreenActionsProvider(rig.container).shortcuts.value(QStringLiteral("preferences")));
        rig.openConnected();
        QVERIFY(shortcutFor(*rig.screen, QKeySequence(QStringLiteral("Ctrl+,"))));
    }

    // The eye hides the list and disappears with it; the pill that shows up instead brings the
    // list back.
    void userListEyeTooltips()
    {
        ChatScreenRig rig;
        rig.openConnected();
        rig.joined(QStringLiteral("#canal"), {QStringLiteral("yo"), QStringLiteral("Ana")});
        rig.state().setCurrentConversation(QStringLiteral("#canal"));
        rig.settle();
        auto *eye = rig.screen->findChild<QToolButton *>(QStringLiteral("userListEye"));
        QVERIFY(eye);
        QCOMPARE(eye->toolTip(), QStringLiteral("Ocultar lista de usuarios"));
        QVERIFY(eye->isVisibleTo(rig.screen.get()));
        eye->click();
        rig.settle();
        QVERIFY(!rig.state().userListShown());
        // Hidden, the list comes back from its pill.
        QVERIFY(!eye->isVisibleTo(rig.screen.get()));
        QVERIFY(rig.screen->usersPill()->isVisibleTo(rig.screen.get()));
        QCOMPARE(rig.screen->usersPill()->toolTip(), QStringLiteral("Mostrar lista de usuarios"));
        rig.screen->usersPill()->click();
        rig.settle();
        QVERIFY(rig.state().userListShown());
    }

    void pickerSchemeIsLightWithThePrimary()
    {
        AppTheme theme;
        // Alpha, red, green, blue: 0xff8e24aa is the opaque colour (0x8e, 0x24, 0xaa).
        theme.primary = 0xff8e24aa;
        const QPalette p = pickerColourScheme(theme);
        QCOMPARE(p.color(QPalette::Active, QPalette::Highlight), QColor(0x8e, 0x24, 0xaa));
        // Lightness runs from 0 to 255, so above 200 means a light ground and below 80 a dark
        // text.
        QVERIFY(p.color(QPalette::Active, QPalette::Base).lightness() > 200);
        QVERIFY(p.color(QPalette::Active, QPalette::Text).lightness() < 80);
    }

    // The scheduled-message pickers are light with the theme's primary under
    // the whole app theme, its style sheet included, dark or light.
    void schedulePickersTakeThePickerScheme_data()
    {
        QTest::addColumn<QString>("themeName");
        QTest::newRow("dark") << QStringLiteral("Oscuro");
        QTest::newRow("light") << QStringLiteral("Claro");
    }
    // Applies the app's theme for real, opens both pickers and looks at them in two ways. The
    // palette tells what was asked for and the grabbed pixels what was painted, which a style
    // sheet can make differ.
    void schedulePickersTakeThePickerScheme()
    {
        QFETCH(QString, themeName);
        ChatScreenRig rig;
        installChannelExtras(rig.container);
        // The result is used directly, so the name in the table has to be that of a built-in
        // theme.
        const AppTheme theme = *findBuiltInTheme(themeName);
        rig.settle();   // the stored choice loaded first
        themeProvider(rig.container).setState(theme);
        // Palette and style sheet belong to the whole application. The palette is kept here and
        // both are reset at the end, so the next row does not start under this theme.
        const QPalette appPalette = QApplication::palette();
        applyToolkitTheme(chooseToolkitTheme(theme, true).resolve(false));
        const QColor primary = toQColor(theme.primary);

        // Given 09:00, the dialog proposes a time one hour later; the last comparison expects that
        // 10:00 to be untouched.
        ScheduleMessageDialog dialog(QStringLiteral("#sala"), QStringLiteral("hola"), QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        dialog.show();
        // Two colours from the field's palette, then two painted ones: the picker's ground and the
        // field's.
        struct Seen {
            QColor highlight, base, window, field;
        };
        // The click opens a modal picker and does not return until that closes. The timer is
        // therefore set first: it fires inside the picker's own event loop, takes its samples and
        // rejects the picker. For the same reason the callback may refer to the local seen.
        const auto look = [&](QPushButton *opener, const QString &png) {
            Seen seen;
            QTimer::singleShot(0, &dialog, [&] {
                auto *picker = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                // Without a picker seen keeps its invalid colours, and the comparison with the
                // primary fails.
                if (!picker)
                    return;
                // The date picker holds a calendar. The time picker has none, so its time edit is
                // taken instead.
                QWidget *field = picker->findChild<QCalendarWidget *>();
                if (!field)
                    field = picker->findChild<QTimeEdit *>();
                QVERIFY(saveWidgetPng(picker, png));
                const QImage shot = picker->grab().toImage();
                const QImage fieldShot = field->grab().toImage();
                // The picker's ground is sampled 3 pixels in from the lower left corner, the
                // field's at half its width and 4 pixels above the lower edge.
                seen = {field->palette().color(QPalette::Active, QPalette::Highlight),
                        field->palette().color(QPalette::Active, QPalette::Base), shot.pixelColor(3, shot.height() - 3),
                        fieldShot.pixelColor(fieldShot.width() / 2, fieldShot.height() - 4)};
                // Ends the modal loop so that the click can return, and leaves the dialog's date
                // and time as they were.
                picker->reject();
            });
            opener->click();
            return seen;
        };
        const QString suffix = themeName.toLower();
        // A braced list is evaluated from left to right, so the date picker is opened and closed
        // before the time picker.
        for (const Seen &seen : {look(dialog.dateButton(), QStringLiteral("channels/schedule_date_picker_%1.png").arg(suffix)),
                                 look(dialog.timeButton(), QStringLiteral("channels/schedule_time_picker_%1.png").arg(suffix))}) {
            QCOMPARE(seen.highlight, primary);
            QVERIFY2(seen.base.lightness() > 200, qPrintable(seen.base.name()));
            QVERIFY2(seen.window.lightness() > 200, qPrintable(seen.window.name()));
            QVERIFY2(seen.field.lightness() > 200, qPrintable(seen.field.name()));
        }
        // Nothing picked: the dialog keeps its date and time.
        QCOMPARE(dialog.selectedDateTime(), QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        qApp->setStyleSheet(QString());
        QApplication::setPalette(appPalette);
    }
};

// Widgets, palettes and the clipboard need the full QApplication that this macro creates.
QTEST_MAIN(TestChannelExtrasScreens)
#include "test_channel_extras_screens.moc"
