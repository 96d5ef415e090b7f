// The chat screen over a socketless session in virtual time: start-up and
// tear-down, faces, leaving, jumps, panels, handlers and the quick switcher.

#include "ChatScreenRig.h"
#include "services/notifications/NotificationsInstall.h"
#include "ChatRecords.h"

#include "assistant/handlers/HelpChannelHandler.h"
#include "core/ui/OverlayHost.h"
#include "core/SharedTicker.h"
#include "effects/handlers/InteractionHandler.h"
#include "games/handlers/WerewolfChannelHandler.h"
#include "screens/chat/ChatScreenWidgets.h"
#include "screens/chat/ChatStandIns.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

namespace {
// Receivers of every signal of the session, by signature.
struct SignalPeek : QObject {
    // Starts after QObject's own methods, so `destroyed` and the like are left out, while signals
    // from classes between QObject and the object's own are included. Signals with no receiver are
    // stored with 0, which lets two snapshots be compared as whole hashes.
    static QHash<QByteArray, int> receiversOf(const QObject *o)
    {
        QHash<QByteArray, int> out;
        const QMetaObject *mo = o->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() != QMetaMethod::Signal)
                continue;
            // The "2" is the prefix that the SIGNAL() macro puts before a signature, and
            // receivers() expects it there.
            const QByteArray sig = QByteArray("2") + m.methodSignature();
            // Through a member pointer of QObject's own: the session is no SignalPeek to cast to.
            int (QObject::*count)(const char *) const = &SignalPeek::receivers;
            // receivers() is protected in QObject. Naming it through the derived class gives
            // access, and the resulting pointer can be called on any QObject.
            out.insert(m.methodSignature(), (o->*count)(sig.constData()));
        }
        return out;
    }
};

// The screen's listeners on the session and on the features' handlers of it.
QHash<QByteArray, int> sessionReceivers(IRCService &irc)
{
    QHash<QByteArray, int> out;
    const QObject *senders[] = {&irc, &InteractionHandler::of(irc), &HelpChannelHandler::of(irc),
                                &WerewolfChannelHandler::of(irc)};
    for (const QObject *sender : senders) {
        // The class name goes before each signature in the key, so signals with the same signature
        // on two senders do not overwrite each other.
        const QHash<QByteArray, int> own = SignalPeek::receiversOf(sender);
        for (auto it = own.begin(); it != own.end(); ++it)
            out.insert(sender->metaObject()->className() + QByteArray("::") + it.key(), it.value());
    }
    return out;
}

// Connected, in "#a" and "#b", the screen (not yet shown) open on "#a".
ChatScreen &openInAWithB(ChatScreenRig &rig)
{
    rig.connectAs();
    rig.joined(QStringLiteral("#a"));
    rig.joined(QStringLiteral("#b"));
    // Selected explicitly, and before the screen is opened, so the start does not depend on which
    // of the two joins came last.
    currentConversationProvider(rig.container).setState(QStringLiteral("#a"));
    return rig.open();
}

// Gives the event loop up to 50 turns for a widget that is created later. Virtual time does not
// move here, so a widget that waits for the clock will not appear. Returns null when nothing turns
// up, and callers check that before using it.
template <typename T>
T *waitForChild(QWidget *parent, const QString &name)
{
    T *found = nullptr;
    for (int i = 0; i < 50 && !found; ++i) {
        QCoreApplication::processEvents();
        found = parent->findChild<T *>(name);
    }
    return found;
}
} // namespace

// Each test builds its own ChatScreenRig. The tests feed raw server lines in, read what the
// session sent from `rig.sent`, and move time by hand through `rig.clock`, so delays can be
// checked to the millisecond.
class TestChatScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initialJoinRunsOnceAfterTheFirstFrame_data()
    {
        // `joined` is the full line expected on the wire. An empty `selected` leaves the current
        // conversation unset, which makes the home channel the target.
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("joined");
        QTest::newRow("none: home channel") << "" << "JOIN #parlavox";
        QTest::newRow("selected channel") << "#foo" << "JOIN #foo";
    }
    void initialJoinRunsOnceAfterTheFirstFrame()
    {
        QFETCH(QString, selected);
        QFETCH(QString, joined);
        ChatScreenRig rig;
        rig.connectAs();
        if (!selected.isEmpty())
            currentConversationProvider(rig.container).setState(selected);
        rig.open().show();
        rig.settle();
        // The join is due 50 ms after the first frame. Stopping at 49 shows that nothing goes out
        // early, and the one millisecond further down brings it.
        rig.clock.advance(49);
        QVERIFY(rig.sentStarting(QStringLiteral("JOIN")).isEmpty());
        rig.clock.advance(1);
        QCOMPARE(rig.sentStarting(QStringLiteral("JOIN")), QStringList{joined});
        // Makes the server's confirmation from the same text, for example ":yo!u@h JOIN #foo".
        rig.feed(QStringLiteral(":yo!u@h ") + joined);
        // Hiding and showing gives the screen a second first frame. The full second after it
        // leaves ample time for a wrong second join.
        rig.screen->hide();
        rig.screen->show();
        rig.settle();
        rig.clock.advance(1000);
        QVERIFY2(rig.sent.count(joined) == 1, qPrintable(rig.sent.join(u'|')));
        QVERIFY(rig.state().initialChannelJoined());
    }

    void facesFollowTheConnectionGate()
    {
        ChatScreenRig rig;
        ChatScreen &screen = rig.open();
        // With no session and no conversation there is nothing to connect to, so the login is
        // shown. Choosing a conversation alone, still without a connection, moves the screen on to
        // the connecting face.
        QCOMPARE(screen.face(), ChatScreen::Face::Login);
        QVERIFY(screen.findChild<LoginStandIn *>());
        currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
        QCOMPARE(screen.face(), ChatScreen::Face::Connecting);
        QCOMPARE(screen.connectingView()->titleText(), QStringLiteral("Conectando a #sala..."));
        // Slow connections offer a retry and a way out.
        screen.show();
        QVERIFY(!screen.connectingView()->isSlow());
        rig.clock.advance(ConnectingView::slowAfterMs);
        QVERIFY(screen.connectingView()->isSlow());
        rig.connectAs();
        QCOMPARE(screen.face(), ChatScreen::Face::Full);
        // isVisibleTo() asks whether the strip would show if the screen did, so the answer does
        // not depend on the window itself being on display.
        QVERIFY(!screen.reconnectStrip()->isVisibleTo(&screen));
        // A session that has shown messages keeps the full screen while it reconnects.
        rig.clock.advance(100);
        rig.feed(QStringLiteral(":ana!u@h PRIVMSG #sala :hola"));
        rig.state().skipInitialJoin();
        // There is no socket to drop, so the loss is reported to the session directly.
        rig.irc.onConnectionLost(QStringLiteral("prueba"));
        rig.settle();
        // The line from ana is what keeps this face.
        // firstLineElsewhereStillLeavesTheConnectingFace() covers a loss with no messages at all,
        // where the connecting face comes back.
        QCOMPARE(screen.face(), ChatScreen::Face::Full);
        QVERIFY(screen.reconnectStrip()->isVisibleTo(&screen));
    }

    void identifyPromptOpensOnceForRegisteredNicks_data()
    {
        // Status 1 and 2 open the prompt and 3 does not. A missing answer counts as no reason to
        // ask, and without `pending` even a registered nick is left alone.
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("status");   // -1: no answer
        QTest::addColumn<int>("prompts");
        QTest::newRow("registered") << true << 1 << 1;
        QTest::newRow("registered, other level") << true << 2 << 1;
        QTest::newRow("identified") << true << 3 << 0;
        QTest::newRow("no answer") << true << -1 << 0;
        QTest::newRow("not asked by the login") << false << 1 << 0;
    }
    void identifyPromptOpensOnceForRegisteredNicks()
    {
        QFETCH(bool, pending);
        QFETCH(int, status);
        QFETCH(int, prompts);
        ChatScreenRig rig;
        // The table cannot hold an empty optional, so a negative number stands for it.
        rig.services.nickStatus = status < 0 ? std::nullopt : std::optional<int>(status);
        identifyPromptPendingProvider(rig.container).setState(pending);
        rig.open().show();
        rig.connectAs(QStringLiteral("Registrado"));
        // The nick's status is asked for 6000 ms after connecting. At 5999 no request may have
        // been made, and the next millisecond triggers it.
        rig.clock.advance(5999);
        QCOMPARE(rig.services.count(QStringLiteral("status:Registrado")), 0);
        rig.clock.advance(1);
        rig.settle();
        QCOMPARE(rig.services.count(QStringLiteral("identify")), prompts);
        // A second connection in the same screen opens nothing more.
        identifyPromptPendingProvider(rig.container).setState(pending);
        // The pending flag has just been set again, so in the rows where it is true an unchanged
        // count shows that the screen itself remembers having asked, not that a cleared flag held
        // it back.
        Q_EMIT rig.irc.connected();
        rig.clock.advance(6000);
        rig.settle();
        QCOMPARE(rig.services.count(QStringLiteral("identify")), prompts);
    }

    void backPressesWithoutConversation_data()
    {
        // The two gaps lie on either side of the 2 s window in which a second press counts as
        // confirmation.
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("logsOut");
        QTest::newRow("within 2 s") << 1000 << true;
        QTest::newRow("2.5 s apart") << 2500 << false;
    }
    void backPressesWithoutConversation()
    {
        QFETCH(int, gapMs);
        QFETCH(bool, logsOut);
        ChatScreenRig rig;
        rig.connectAs();
        ChatScreen &screen = rig.open();
        rig.state().skipInitialJoin();   // nothing gets selected meanwhile
        screen.show();
        OverlayHost *host = OverlayHost::of(&screen);
        rig.state().handleBackPress();
        QVERIFY(host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->text(), QStringLiteral("Pulsa atrás 1 vez más para salir"));
        QCOMPARE(host->currentSnackBar()->durationMs(), 1500);
        rig.clock.advance(gapMs);
        rig.state().handleBackPress();
        rig.settle();
        // Logging out takes some event turns, so the QUIT is polled for. In the late row the
        // condition already holds at the first look.
        QTRY_COMPARE(rig.sentStarting(QStringLiteral("QUIT")).isEmpty(), !logsOut);
        if (logsOut)
            QCOMPARE(rig.sentStarting(QStringLiteral("QUIT")).first(), QStringLiteral("QUIT :Goodbye"));
        // The first snack bar lasts 1500 ms and 2500 have passed, so the one found here was put up
        // by the second press. A late press starts the count over.
        if (!logsOut)
            QCOMPARE(host->currentSnackBar()->text(), QStringLiteral("Pulsa atrás 1 vez más para salir"));
    }

    // A back press is handled in order: an open panel is closed and nothing else happens; with a
    // conversation selected, a confirmation is asked for; with neither, the double press of the
    // previous test applies.
    void backPressClosesPanelsOrAsksOnce()
    {
        ChatScreenRig rig;
        ChatScreen &screen = rig.openConnected();
        rig.state().showPickerPanel(PickerPanel::Emoji);
        rig.state().handleBackPress();
        QVERIFY(!rig.state().anyPickerPanelOpen());
        // The press was used up by the panel, so no hint about leaving may appear.
        QVERIFY(!OverlayHost::of(&screen)->currentSnackBar());
        currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
        rig.state().handleBackPress();
        rig.state().handleBackPress();
        // Two presses in a row leave one dialog, because the second finds the question already
        // open.
        QCOMPARE(screen.findChildren<QDialog *>(QStringLiteral("leaveConfirmation")).size(), 1);
        auto *dialog = screen.findChild<QDialog *>(QStringLiteral("leaveConfirmation"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Salir de la app"));
        dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        rig.settle();
        // Cancelling must clear this flag, otherwise the next back press would be taken for a
        // repeat and ask nothing.
        QVERIFY(!rig.state().exitDialogOpen());
        QVERIFY(rig.sentStarting(QStringLiteral("QUIT")).isEmpty());
        rig.state().handleBackPress();
        // The lookup goes by object name, which the cancelled dialog shared, so that one has to be
        // gone by now for the click below to reach the new one.
        dialog = waitForChild<QDialog>(&screen, QStringLiteral("leaveConfirmation"));
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        QTRY_VERIFY(!rig.sentStarting(QStringLiteral("QUIT")).isEmpty());
        QCOMPARE(rig.sentStarting(QStringLiteral("QUIT")).first(), QStringLiteral("QUIT :Goodbye"));
    }

    // The emoji, GIF and gift pickers share one place; the toolbar shows
    // beside them. Steps: e/g toggle emoji/GIF, G shows and x hides the
    // gift picker, t toggles the toolbar, c closes everything.
    void pickerPanelsTakeTurns_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("toolbar");
        QTest::addColumn<int>("changes");
        QTest::newRow("the gift takes the emoji's place") << "eG" << "gift" << false << 2;
        QTest::newRow("the emoji takes the gift's place") << "Ge" << "emoji" << false << 2;
        // G shows the gift (1 change), e replaces it with the emoji picker (2), and the second e
        // closes that (3). The gift is not remembered as something to return to.
        QTest::newRow("closing the emoji brings no gift back") << "Gee" << "" << false << 3;
        QTest::newRow("GIF and emoji exclude each other") << "eg" << "gif" << false << 2;
        QTest::newRow("toolbar beside a picker") << "te" << "emoji" << true << 2;
        // The toolbar and the emoji picker make two changes. Closing both at once is told as a
        // single third one.
        QTest::newRow("close takes the toolbar too") << "tec" << "" << false << 3;
        // Only e changes anything. x is aimed at the gift picker, which is not open, and must
        // leave the emoji picker alone.
        QTest::newRow("hiding what is not shown tells nothing") << "ex" << "emoji" << false << 1;
        QTest::newRow("showing the shown one tells nothing") << "GG" << "gift" << false << 1;
        QTest::newRow("closing nothing tells nothing") << "c" << "" << false << 0;
    }
    void pickerPanelsTakeTurns()
    {
        QFETCH(QString, steps);
        QFETCH(QString, shown);
        QFETCH(bool, toolbar);
        QFETCH(int, changes);
        ChatScreenRig rig;
        rig.openConnected();
        ChatScreenState &state = rig.state();
        // The spy is attached after the screen has opened, so signals from start-up are not in the
        // count.
        QSignalSpy told(&state, &ChatScreenState::composerPanelsChanged);
        for (QChar step : steps) {
            switch (step.unicode()) {
            case u'e': state.togglePickerPanel(PickerPanel::Emoji); break;
            case u'g': state.togglePickerPanel(PickerPanel::Gif); break;
            case u'G': state.showPickerPanel(PickerPanel::Gift); break;
            case u'x': state.hidePickerPanel(PickerPanel::Gift); break;
            case u't': state.toggleFormattingToolbar(); break;
            default: state.closePickerPanels(); break;
            }
        }
        // Holds at most one picker, which is how the pickers exclude each other. The toolbar is
        // kept apart from it.
        const std::optional<PickerPanel> open = state.pickerPanels().shown();
        const QString name = !open                       ? QString()
                             : *open == PickerPanel::Emoji ? QStringLiteral("emoji")
                             : *open == PickerPanel::Gif   ? QStringLiteral("gif")
                                                           : QStringLiteral("gift");
        QCOMPARE(name, shown);
        QCOMPARE(state.pickerPanels().toolbarShown(), toolbar);
        // The toolbar alone is enough for this to be true, even with no picker shown.
        QCOMPARE(state.anyPickerPanelOpen(), !shown.isEmpty() || toolbar);
        QCOMPARE(int(told.size()), changes);
    }

    void identifyDialogCountsUntilItFinishes()
    {
        ChatScreenRig rig;
        ChatScreen &screen = rig.openConnected();
        ChatScreenState &state = rig.state();
        // Null is accepted and counts as no dialog, so a caller can pass on the result of an
        // attempt that opened nothing.
        state.watchIdentifyDialog(nullptr);
        QVERIFY(!state.identifyDialogOpen());
        auto *dialog = new QDialog(&screen);
        state.watchIdentifyDialog(dialog);
        dialog->open();
        QVERIFY(state.identifyDialogOpen());
        dialog->reject();
        // The flag falls when the dialog finishes, while the object still exists. It does not wait
        // for the deletion below.
        QVERIFY(!state.identifyDialogOpen());
        delete dialog;
    }

    void seasonLevelTellsOnlyChanges()
    {
        ChatScreenRig rig;
        rig.openConnected();
        QSignalSpy told(&rig.state(), &ChatScreenState::seasonLevelChanged);
        // From no level to 2 is one change and from 2 to 3 another. The repeated 2 and 3 are
        // silent, which gives the 2 signals expected below.
        for (int level : {2, 2, 3, 3})
            rig.state().setSeasonLevel(level);
        QCOMPARE(rig.state().seasonLevel(), std::optional<int>(3));
        QCOMPARE(int(told.size()), 2);
    }

    void jumpsTryEightTimesAndOneTimerClearsTheHighlight()
    {
        ChatScreenRig rig;
        rig.connectAs();
        rig.joined(QStringLiteral("#sala"));
        const qint64 t0 = rig.clock.nowMs();
        // All three records carry the same time, so only the id in the last argument tells them
        // apart. That id is the key the scroller and the highlight use.
        const ChatMessage a = record(QStringLiteral("#sala"), QStringLiteral("A"), t0, QStringLiteral("ana"), QStringLiteral("idA"));
        const ChatMessage b = record(QStringLiteral("#sala"), QStringLiteral("B"), t0, QStringLiteral("bea"), QStringLiteral("idB"));
        const ChatMessage lost = record(QStringLiteral("#sala"), QStringLiteral("viejo"), t0, QStringLiteral("eva"), QStringLiteral("idX"));
        rig.open();
        rig.state().skipInitialJoin();
        rig.screen->show();
        QStringList scrolls;
        // Stands in for the message list. False means that the message is not there yet and makes
        // the jump try again; true ends the tries. Only "idX" is refused.
        rig.state().setHighlightScroller([&scrolls](const QString &key) {
            scrolls << key;
            return key != u"idX";
        });
        // Never in the list: 8 tries over 6.4 s, then nothing.
        rig.state().jumpToMessage(lost);
        // Eight tries 800 ms apart end at 6.4 s. The remaining 3.6 s show that no ninth follows.
        rig.clock.advance(10000);
        QCOMPARE(scrolls.size(), 8);
        scrolls.clear();
        // Two jumps 3 s apart: the second keeps its highlight for 6 s after its first scroll.
        rig.state().jumpToMessage(a);
        // The highlight is set at once, before the first scroll, which comes 800 ms later.
        QCOMPARE(rig.state().highlightKey(), std::optional<QString>(QStringLiteral("idA")));
        rig.clock.advance(3000);
        // Replaces the jump to A. A scrolled at 0.8 s, so a timer of its own would end at 6.8 s,
        // in the middle of B's highlight.
        rig.state().jumpToMessage(b);
        rig.clock.advance(800);   // B scrolls at 3.8 s
        QCOMPARE(scrolls.last(), QStringLiteral("idB"));
        rig.clock.advance(4999);  // past the 6.8 s at which A's timer would have fired
        // The clock stands at 3.8 + 4.999 = 8.799 s. Had A's timer survived, B's highlight would
        // have been cleared two seconds ago.
        QCOMPARE(rig.state().highlightKey(), std::optional<QString>(QStringLiteral("idB")));
        QVERIFY(rig.state().highlightPending());
        rig.clock.advance(1000);  // 9.799 s: still B's
        QVERIFY(rig.state().highlightKey());
        rig.clock.advance(1);     // 6 s after B's first scroll
        QVERIFY(!rig.state().highlightKey());
        QVERIFY(!rig.state().highlightPending());
        // A may or may not have scrolled. If it did, its first scroll has to come before B's.
        QVERIFY(!scrolls.contains(QStringLiteral("idA")) || scrolls.indexOf(QStringLiteral("idA")) < scrolls.indexOf(QStringLiteral("idB")));
        // A conversation change ends a jump.
        rig.state().jumpToMessage(a);
        currentConversationProvider(rig.container).setState(QStringLiteral("#otra"));
        const int before = int(scrolls.size());
        // Two seconds would be enough for tries at 800 and 1600 ms, so an unchanged count means
        // that the pending jump was dropped.
        rig.clock.advance(2000);
        QCOMPARE(scrolls.size(), before);
    }

    void draggedPanelKeepsItsWidth()
    {
        ChatScreenRig rig;
        rig.connectAs();
        rig.joined(QStringLiteral("#sala"), {QStringLiteral("@ana"), QStringLiteral("bea")});
        currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
        ChatScreen &screen = rig.open(1600, 800);
        screen.show();
        rig.settle();
        // The width the layout picks by itself, taken as the base for the drag.
        const int automatic = screen.channelPanel()->width();
        rig.state().dragChannelPanelBy(60, screen.width());
        // The result of this drag is measured below and not calculated, since the test only needs
        // to know that it survives the resize.
        rig.state().dragUserPanelBy(-40, screen.width());
        const int dragged = screen.channelPanel()->width();
        const int draggedUsers = screen.userPanel()->width();
        // An exact sum also shows that the bound does not yet take effect at a width of 1600.
        QCOMPARE(dragged, automatic + 60);
        screen.resize(1700, 800);
        rig.settle();
        QCOMPARE(screen.channelPanel()->width(), dragged);
        QCOMPARE(screen.userPanel()->width(), draggedUsers);
        // A narrower window clamps the dragged width to its bound.
        screen.resize(900, 800);
        rig.settle();
        // The bound is cut down to whole pixels by the cast, as widget widths are integers.
        QCOMPARE(screen.channelPanel()->width(), int(channelPanelBound(900)));
    }

    void nickChangeTopicAndUsersHandlers()
    {
        ChatScreenRig rig;
        ChatScreen &screen = rig.openConnected();
        rig.settle();
        Q_EMIT rig.irc.nickChanged(QStringLiteral("nuevo"));
        // The signal alone changes nothing yet. The new nick is taken over in a later event turn,
        // and nickChangeWhileClosingDoesNothing() relies on this gap.
        QCOMPARE(sessionNickProvider(rig.container).state(), std::optional<QString>(QStringLiteral("yo")));
        rig.settle();
        QCOMPARE(sessionNickProvider(rig.container).state(), std::optional<QString>(QStringLiteral("nuevo")));
        SnackBar *snack = OverlayHost::of(&screen)->currentSnackBar();
        QVERIFY(snack);
        QCOMPARE(snack->text(), QStringLiteral("Nick cambiado a nuevo"));
        QCOMPARE(snack->kind(), SnackBar::Kind::Success);
        QCOMPARE(snack->durationMs(), 2000);
        const int before = rig.state().handledCount(QStringLiteral("channelRefresh"));
        // 40 signals in one turn, 20 of each kind, must end in a single refresh. Without this
        // merging, a burst of changes would rebuild the channel data once per signal.
        for (int i = 0; i < 20; ++i) {
            Q_EMIT rig.irc.topicChanged(QStringLiteral("#sala"));
            Q_EMIT rig.irc.usersChanged(QStringLiteral("#sala"));
        }
        rig.settle();
        QCOMPARE(rig.state().handledCount(QStringLiteral("channelRefresh")), before + 1);
        rig.services.notifyStaffResult(true);
        QVERIFY(staffStatusProvider(rig.container).state());
    }

    // A peer's NICK takes its private conversation along: the lines, the
    // sidebar row and the header follow, whether the conversation is shown or not.
    void privateConversationFollowsThePeersNick_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("in the background") << false;
    }
    void privateConversationFollowsThePeersNick()
    {
        QFETCH(bool, shown);
        ChatScreenRig rig;
        ChatScreen &screen = rig.openConnected();
        rig.joined(QStringLiteral("#sala"), {QStringLiteral("yo"), QStringLiteral("bea")});
        rig.feed(QStringLiteral(":bea!u@h PRIVMSG yo :hola"));
        // In the background row "#sala" stays selected, so the rename has to work on a
        // conversation the screen is not showing.
        currentConversationProvider(rig.container).setState(shown ? QStringLiteral("bea") : QStringLiteral("#sala"));
        rig.settle();
        rig.feed(QStringLiteral(":bea!u@h NICK bea_casa"));
        // Has the sidebar's source read the session's conversations again before its rows are
        // checked.
        channelStatesProvider(rig.container).refresh();
        rig.settle();

        QVERIFY(!rig.irc.channels().contains(QStringLiteral("bea")));
        QVERIFY(rig.irc.channels().contains(QStringLiteral("bea_casa")));
        QStringList lines;
        for (const ChatMessage &m : messagesNotifierProvider(rig.container).state())
            if (m.channel == QLatin1String("bea_casa"))
                lines << m.message;
        // The line received under the old nick has moved to the new name, and the notice of the
        // change comes after it in the same conversation.
        QCOMPARE(lines, (QStringList{QStringLiteral("hola"), QStringLiteral("ahora es bea_casa")}));
        // The sidebar's rows are the session's conversations.
        const QStringList rows = channelStatesProvider(rig.container).state().keys();
        QVERIFY2(rows.contains(QStringLiteral("bea_casa")) && !rows.contains(QStringLiteral("bea")), qPrintable(rows.join(u',')));
        // The selection moves along only if it pointed at the renamed conversation. Otherwise the
        // user must stay where they were.
        QCOMPARE(currentConversationProvider(rig.container).state().value_or(QString()),
                 shown ? QStringLiteral("bea_casa") : QStringLiteral("#sala"));
        if (shown) {
            rig.settle();
            QCOMPARE(screen.topBar()->titleText(), QStringLiteral("bea_casa"));
        }
    }

    void nickChangeWhileClosingDoesNothing()
    {
        ChatScreenRig rig;
        rig.connectAs();
        rig.open().show();
        Q_EMIT rig.irc.nickChanged(QStringLiteral("tarde"));
        // Comes between the signal and the turn that would apply it. The postponed update must
        // notice that the state is disposed and leave the nick alone.
        rig.state().dispose();
        rig.settle();
        QCOMPARE(sessionNickProvider(rig.container).state(), std::optional<QString>(QStringLiteral("yo")));
        // A staff result that arrives late finds no listener, so the provider keeps its unset
        // value.
        rig.services.notifyStaffResult(true);
        QVERIFY(!staffStatusProvider(rig.container).state());
        QCOMPARE(rig.services.staffListenerCount(), 0);
    }

    void closingPrivatesPicksTheFirstConversation_data()
    {
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QString>("next");
        // With channels known, the first one is chosen. With none, the selection becomes empty,
        // which value_or() below turns into the empty string of the second row.
        QTest::newRow("channels known") << QStringList{QStringLiteral("#a"), QStringLiteral("#b")} << "#a";
        QTest::newRow("nothing else") << QStringList{} << "";
    }
    void closingPrivatesPicksTheFirstConversation()
    {
        QFETCH(QStringList, channels);
        QFETCH(QString, next);
        // Both ways of closing must behave the same. Each pass gets a fresh rig, so the second
        // does not start from what the first left behind.
        for (const bool fromTitle : {false, true}) {
            ChatScreenRig rig;
            rig.connectAs();
            rig.open();
            for (const QString &c : channels)
                rig.joined(c);
            const QString priv = fromTitle ? QStringLiteral("bob") : QStringLiteral("nick");
            // An incoming private line is what makes the conversation exist in the session, so
            // that closing it has something to remove.
            rig.feed(QStringLiteral(":%1!u@h PRIVMSG yo :hola").arg(priv));
            currentConversationProvider(rig.container).setState(priv);
            // Raised by hand so that the zero checked below proves that closing clears the count.
            unreadCountsProvider(rig.container).increment(priv);
            if (fromTitle)
                rig.state().closePrivateFromTitle();
            else
                rig.state().closeNickServicePrivate();
            QCOMPARE(currentConversationProvider(rig.container).state().value_or(QString()), next);
            QVERIFY(!rig.irc.channels().contains(priv));
            QCOMPARE(unreadCountsProvider(rig.container).countFor(priv), 0);
            if (next.isEmpty() && fromTitle)
                QCOMPARE(rig.screen->topBar()->titleText(), QStringLiteral("Cliente IRC"));
        }
    }

    void quickSwitcherOpensPrivatesAndJoinsChannels()
    {
        ChatScreenRig rig;
        rig.connectAs();
        rig.joined(QStringLiteral("#general"));
        ChatScreen &screen = rig.open();
        screen.show();
        // "bob" is only listed as open, with no message behind it. That is enough for the switcher
        // to offer him.
        openConversationsProvider(rig.container).touch(QStringLiteral("bob"));
        unreadCountsProvider(rig.container).increment(QStringLiteral("bob"));
        // Drops the lines sent while connecting and joining, so the check after the choice covers
        // only what the switcher caused.
        rig.sent.clear();
        screen.runShortcut(QStringLiteral("quickSwitcher"));
        auto *dialog = waitForChild<QuickSwitcherDialog>(&screen, QStringLiteral("quickSwitcher"));
        QVERIFY(dialog);
        QCOMPARE(dialog->results().first(), QStringLiteral("bob"));   // unread first
        QTest::keyClicks(dialog->filterField(), QStringLiteral("bo"));
        QCOMPARE(dialog->results(), QStringList{QStringLiteral("bob")});
        QTest::keyClick(dialog->filterField(), Qt::Key_Return);
        rig.settle();
        QCOMPARE(currentConversationProvider(rig.container).state(), std::optional<QString>(QStringLiteral("bob")));
        QCOMPARE(unreadCountsProvider(rig.container).countFor(QStringLiteral("bob")), 0);
        // Opening a private conversation is purely local. A JOIN here would mean that the nick had
        // been treated as a channel.
        QVERIFY(rig.sent.isEmpty());
        // A channel goes through the join routine.
        screen.runShortcut(QStringLiteral("quickSwitcher"));
        dialog = waitForChild<QuickSwitcherDialog>(&screen, QStringLiteral("quickSwitcher"));
        QTest::keyClicks(dialog->filterField(), QStringLiteral("nuev"));
        QVERIFY(dialog->results().isEmpty());
        // Leaving with Escape must keep the earlier selection, even though the filter matched
        // nothing.
        QTest::keyClick(dialog->filterField(), Qt::Key_Escape);
        rig.settle();
        QCOMPARE(currentConversationProvider(rig.container).state(), std::optional<QString>(QStringLiteral("bob")));
        rig.state().applyQuickSwitcherChoice(QStringLiteral("#sala"));
        // The choice is applied directly, without the dialog. "#sala" has not been joined, so one
        // JOIN goes out, and the channel is selected right away, before any answer from the
        // server.
        QCOMPARE(rig.sentStarting(QStringLiteral("JOIN")), QStringList{QStringLiteral("JOIN #sala")});
        QCOMPARE(currentConversationProvider(rig.container).state(), std::optional<QString>(QStringLiteral("#sala")));
    }

    void closeShortcutPartsAndSelectsTheNextChannel()
    {
        ChatScreenRig rig;
        ChatScreen &screen = openInAWithB(rig);
        screen.show();
        QShortcut *close = screen.findChild<QShortcut *>(QStringLiteral("closeConversation"));
        QVERIFY(close);
        QCOMPARE(close->key(), QKeySequence(QStringLiteral("Ctrl+W")));
        // Emitting the signal runs the shortcut's action without a key press, which would need the
        // window to be active.
        Q_EMIT close->activated();
        rig.settle();
        QVERIFY(rig.sentStarting(QStringLiteral("PART #a")).size() == 1);
        QCOMPARE(currentConversationProvider(rig.container).state(), std::optional<QString>(QStringLiteral("#b")));
        // Ctrl+G while the search is open does nothing; Ctrl+N never does anything.
        screen.runShortcut(QStringLiteral("search"));
        screen.runShortcut(QStringLiteral("searchAgain"));
        screen.runShortcut(QStringLiteral("none"));
        // Of the three shortcuts, only the first opened a search. The count stays at 1 until the
        // services report that it was closed, after which searchAgain works.
        QCOMPARE(rig.services.count(QStringLiteral("search")), 1);
        rig.services.searchClosed();
        screen.runShortcut(QStringLiteral("searchAgain"));
        QCOMPARE(rig.services.count(QStringLiteral("search")), 2);
    }

    void otherConversationsCountUnreadForTheBadge()
    {
        ChatScreenRig rig;
        ChatScreen &screen = openInAWithB(rig);
        // The counts come from the incoming-message decision the window attaches.
        attachNotifications(screen);
        screen.show();
        rig.feed(QStringLiteral(":ana!u@h PRIVMSG #a :aquí"));
        rig.feed(QStringLiteral(":ana!u@h PRIVMSG #b :allí"));
        rig.feed(QStringLiteral(":ana!u@h PRIVMSG yo :en privado"));
        rig.irc.postSystemMessage(QStringLiteral("#b"), QStringLiteral("sistema"));
        rig.settle();
        UnreadCountsNotifier &unread = unreadCountsProvider(rig.container);
        // The conversation on display gathers no unread count.
        QCOMPARE(unread.countFor(QStringLiteral("#a")), 0);
        // Only ana's line counts. The system message to the same channel does not.
        QCOMPARE(unread.countFor(QStringLiteral("#b")), 1);
        // A private message is counted under its sender's nick, not under the own nick it was
        // addressed to.
        QCOMPARE(unread.countFor(QStringLiteral("ana")), 1);
        // The badge adds up the conversations: 1 for "#b" and 1 for "ana".
        QCOMPARE(screen.topBar()->badgeText(), QStringLiteral("2"));
        rig.irc.sendMessage(QStringLiteral("#b"), QStringLiteral("mío"));
        rig.settle();
        // The user's own line to another conversation is not unread.
        QCOMPARE(unread.countFor(QStringLiteral("#b")), 1);
        // Many lines in one turn repaint the bar once, and leave the open
        // conversation's list as it was: nothing of it is laid out again.
        QSignalSpy listChanges(&rig.state(), &ChatScreenState::messagesChanged);
        const int before = screen.topBar()->refreshCount();
        for (int i = 0; i < 200; ++i)
            rig.feed(QStringLiteral(":bea!u@h PRIVMSG #b :%1").arg(i));
        rig.settle();
        // All 200 lines arrive before the event loop turns, so their updates merge into one
        // repaint.
        QCOMPARE(screen.topBar()->refreshCount(), before + 1);
        QCOMPARE(listChanges.count(), 0);
        rig.feed(QStringLiteral(":bea!u@h PRIVMSG #a :aquí también"));
        rig.settle();
        // The counterpart of the zero above: a line for the open conversation does announce a
        // change of the list, and exactly one.
        QCOMPARE(listChanges.count(), 1);
        QCOMPARE(rig.state().preparedMessages().last()->message, QStringLiteral("aquí también"));
    }

    void firstLineElsewhereStillLeavesTheConnectingFace()
    {
        // Disconnected with nothing to show: the connecting face. A line for
        // another conversation leaves the open list empty, yet there is now
        // something to show.
        ChatScreenRig rig;
        ChatScreen &screen = openInAWithB(rig);
        rig.state().skipInitialJoin();
        screen.show();
        rig.irc.onConnectionLost(QStringLiteral("prueba"));
        rig.settle();
        // The store is empty as a whole, not just for the open conversation. That is the condition
        // for the connecting face after a loss.
        QVERIFY(messagesNotifierProvider(rig.container).state().isEmpty());
        QCOMPARE(screen.face(), ChatScreen::Face::Connecting);
        rig.feed(QStringLiteral(":ana!u@h PRIVMSG #b :allí"));
        rig.settle();
        // The open list has not changed, so a face that was recalculated only on messagesChanged
        // would stay on connecting. The decision has to follow the whole store.
        QVERIFY(rig.state().preparedMessages().isEmpty());
        QCOMPARE(screen.face(), ChatScreen::Face::Full);
    }

    void logoAndStripFollowTheirCycles()
    {
        // The logo's cycle lasts 2000 ms: half a turn at 1000 and back to 0 at the end, while the
        // scale goes from 1.0 to 1.2 and back. The tolerance here is wider because pi is written
        // with five decimals.
        QVERIFY(qAbs(AnimatedAppLogo::rotationAt(1000) - 3.14159) < 1e-3);
        QVERIFY(qAbs(AnimatedAppLogo::scaleAt(1000) - 1.2) < 1e-6);
        QVERIFY(qAbs(AnimatedAppLogo::scaleAt(2000) - 1.0) < 1e-6);
        QVERIFY(qAbs(AnimatedAppLogo::rotationAt(2000)) < 1e-6);
        QCOMPARE(AnimatedProgressStrip::fillAt(0), 0.0);
        // The end of the 1500 ms cycle counts as full and does not wrap round to empty. Between
        // the ends the fill is linear: 750 / 1500 = 0.5.
        QCOMPARE(AnimatedProgressStrip::fillAt(1500), 1.0);
        QCOMPARE(AnimatedProgressStrip::fillAt(750), 0.5);
        // The connecting view ticks only while it is on screen.
        ChatScreenRig rig;
        SharedTicker &ticker = animationTickerProvider(rig.container);
        currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
        ChatScreen &screen = rig.open();
        QCOMPARE(ticker.listenerCount(), 0);
        screen.show();
        QCOMPARE(screen.face(), ChatScreen::Face::Connecting);
        // The listeners depend on the view being on screen, so the test waits for the window to be
        // exposed before it counts them.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_COMPARE(ticker.listenerCount(), 2);
        rig.connectAs();
        QCOMPARE(screen.face(), ChatScreen::Face::Full);
        // Checked without another event turn: leaving the connecting face takes the listeners off
        // at once, so no animation runs behind the full screen.
        QCOMPARE(ticker.listenerCount(), 0);
    }

    void topBarTitleNickAndLag()
    {
        ChatScreenRig rig;
        ChatScreen &screen = rig.open();
        ChatTopBar *bar = screen.topBar();
        QCOMPARE(bar->titleText(), QStringLiteral("Cliente IRC"));
        // Without a session there is no nick, and so neither a profile button nor a nick text.
        QVERIFY(!bar->hasProfileButton());
        QVERIFY(bar->nickText().isEmpty());
        QVERIFY(!bar->closePrivateButton()->isVisibleTo(bar));
        rig.connectAs();
        rig.settle();
        QCOMPARE(bar->nickText(), QStringLiteral("yo"));
        currentConversationProvider(rig.container).setState(QStringLiteral("bob"));
        rig.settle();
        // The button belongs to private conversations, so it appears once one is selected.
        QVERIFY(bar->closePrivateButton()->isVisibleTo(bar));
        QCOMPARE(bar->lagRow()->lagText(), QStringLiteral("..."));
        Q_EMIT rig.irc.latencyMeasured(120);
        // The text follows the signal directly, with no settling in between.
        QCOMPARE(bar->lagRow()->lagText(), QStringLiteral("120ms"));
        Q_EMIT rig.irc.latencyMeasured(0);
        // A latency of 0 is treated as "not measured" and brings the placeholder back instead of
        // "0ms".
        QCOMPARE(bar->lagRow()->lagText(), QStringLiteral("..."));
    }

    void failedAccountLoginShownOncePerConnection()
    {
        ChatScreenRig rig;
        QStringList guestLines;
        // Declared after `guestLines`, so it is destroyed first. That ends the connection before
        // the list captured by the lambda goes away.
        QObject context;
        QObject::connect(&rig.irc, &IRCService::messageReceived, &context, [&guestLines](const ChatMessage &m) {
            if (m.isSystem && m.message.contains(QStringLiteral("estás conectado como invitado")))
                guestLines << m.channel;
        });
        // Plays a login whose account password is refused but whose registration still succeeds.
        // The 904 line comes twice on purpose: one connection may produce only one notice.
        auto registerRefused = [&rig] {
            rig.irc.setSaslPassword(QStringLiteral("mala"));
            rig.irc.startSessionWithoutSocket(QStringLiteral("yo"), [&rig](const QString &line) {
                rig.sent << line;
                return true;
            });
            rig.feed(QStringLiteral(":srv CAP * ACK :sasl"));
            rig.feed(QStringLiteral(":srv 904 yo :SASL authentication failed"));
            rig.feed(QStringLiteral(":srv 904 yo :SASL authentication failed"));
            rig.feed(QStringLiteral(":srv 001 yo :Bienvenido"));
        };
        // Refused during the login, before the chat screen exists: said when it opens.
        registerRefused();
        // The session was started by hand here, so the nick and the conversation are set by hand
        // too.
        sessionNickProvider(rig.container).setState(QStringLiteral("yo"));
        currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
        rig.open().show();
        Q_EMIT rig.irc.connected();
        rig.settle();
        // The refusal happened before any screen existed, so the notice comes from state the
        // session kept. It goes to the conversation that is selected when the screen opens.
        QCOMPARE(guestLines, QStringList{QStringLiteral("#sala")});
        // The next connection refused again while the screen is open: said again, once.
        registerRefused();
        rig.settle();
        // The entry from the first connection plus one new one. A notice remembered for the whole
        // life of the screen would leave the list at one, and one per 904 line would make it
        // three.
        QCOMPARE(guestLines, (QStringList{QStringLiteral("#sala"), QStringLiteral("#sala")}));
    }

    void idlePromptAfterFifteenMinutes()
    {
        ChatScreenRig rig;
        ChatScreen &screen = rig.openConnected();
        OverlayHost *host = OverlayHost::of(&screen);
        rig.clock.advance(ChatScreenState::idlePromptMs - 1);
        // Another snack bar may be up at this moment. Only the idle text would be too early.
        QVERIFY(!host->currentSnackBar() || host->currentSnackBar()->text() != ChatScreenState::idlePromptText);
        rig.clock.advance(1);
        QVERIFY(host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->text(), ChatScreenState::idlePromptText);
        QCOMPARE(host->currentSnackBar()->durationMs(), 4000);
        // Sending restarts it; the background stops it.
        rig.clock.advance(4000);
        // The 4000 ms before this are the prompt's full duration, so it has gone and the null
        // checks below are meaningful.
        rig.state().restartInactivityReminder();
        rig.clock.advance(ChatScreenState::idlePromptMs - 1);
        QVERIFY(!host->currentSnackBar());
        rig.state().onAppLifecycle(false);
        // Only one millisecond was left on the timer when the app went to the background. Twice
        // the full delay without a prompt shows that it was really stopped.
        rig.clock.advance(ChatScreenState::idlePromptMs * 2);
        QVERIFY(!host->currentSnackBar());
    }

    void everyListenerGoesWithTheScreen()
    {
        ChatScreenRig rig;
        rig.connectAs();
        // The providers the screen reads exist once it has lived.
        rig.open().show();
        rig.settle();
        rig.screen.reset();
        rig.settle();
        // Taken after one complete life of the screen. Providers created during that life may keep
        // their own connections to the session, and those belong in the baseline and are not
        // leaks.
        const QHash<QByteArray, int> baseline = sessionReceivers(rig.irc);
        // The second round shows that reopening starts clean, as any listener left by the first
        // would be counted on top.
        for (int round = 0; round < 2; ++round) {
            rig.open().show();
            rig.settle();
            // Guards the comparison at the end of the round: if the screen added no listeners,
            // finding the baseline again would prove nothing.
            QVERIFY(sessionReceivers(rig.irc) != baseline);
            ChatMessage m = record(QStringLiteral("#x"), QStringLiteral("hola"), rig.clock.nowMs(), QStringLiteral("ana"));
            Q_EMIT rig.irc.typingReceived(QStringLiteral("ana"), QStringLiteral("#x"), true);
            Q_EMIT rig.irc.avatarChanged(QStringLiteral("ana"));
            Q_EMIT rig.irc.usersChanged(QStringLiteral("#x"));
            Q_EMIT rig.irc.topicChanged(QStringLiteral("#x"));
            Q_EMIT rig.irc.messageReceived(m);
            Q_EMIT rig.irc.kicked(QStringLiteral("#x"), QStringLiteral("fuera"));
            Q_EMIT rig.irc.joinRefused(QStringLiteral("#x"), QStringLiteral("no"), 474);
            Q_EMIT rig.irc.inviteReceived(QStringLiteral("ana"), QStringLiteral("#y"));
            Q_EMIT rig.irc.operatorGranted();
            Q_EMIT rig.irc.latencyMeasured(50);
            Q_EMIT InteractionHandler::of(rig.irc).effectReceived(QStringLiteral("buzz"));
            Q_EMIT InteractionHandler::of(rig.irc).interactionNoticeReceived(QStringLiteral("beso"));
            Q_EMIT InteractionHandler::of(rig.irc).interactionReceived(QStringLiteral("ana"), QStringLiteral("abrazo"));
            Q_EMIT rig.irc.awayChanged(true, QStringLiteral("fuera"));
            Q_EMIT rig.irc.connectionLog(QStringLiteral("línea"));
            Q_EMIT HelpChannelHandler::of(rig.irc).helpChannelJoined(QStringLiteral("#ayuda"));
            Q_EMIT WerewolfChannelHandler::of(rig.irc).werewolfChannelJoined(QStringLiteral("#lobo"));
            // The result differs between the rounds, true and then false, so both values pass
            // through the listener.
            rig.services.notifyStaffResult(round == 0);
            rig.settle();
            const QHash<QString, int> &h = rig.state().handledCounts();
            // Each handler must have run exactly once: 0 means that a connection is missing, 2
            // that it was made twice. The name doubles as the failure message, so the report says
            // which one it was.
            for (const char *name : {"typing", "avatar", "users", "topic", "message", "kicked", "joinRefused", "invite",
                                     "ircOpLogin", "latency", "buzz", "kiss", "interaction", "away", "connectionLog",
                                     "helpChannel", "werewolfChannel", "staff"})
                QVERIFY2(h.value(QString::fromLatin1(name)) == 1, name);
            rig.screen.reset();
            rig.settle();
            QCOMPARE(sessionReceivers(rig.irc), baseline);
            QCOMPARE(rig.services.staffListenerCount(), 0);
        }
    }

    void menuDispatchAndQuitLogsOutFirst()
    {
        ChatScreenRig rig;
        rig.connectAs();
        // Set to true beforehand so that the logout visibly has something to switch off.
        preferencesProvider(rig.container).setBool(QStringLiteral("login_auto_reconnect"), true);
        ChatScreen &screen = rig.open();
        screen.show();
        rig.state().handleMainMenuSelection(QStringLiteral("credits"));
        QVERIFY(OverlayHost::of(&screen)->currentToast());
        // An unknown entry is ignored. The test simply goes on to the next selection.
        rig.state().handleMainMenuSelection(QStringLiteral("no-existe"));
        rig.state().handleMainMenuSelection(QStringLiteral("exit"));
        auto *dialog = waitForChild<QDialog>(&screen, QStringLiteral("quitConfirmation"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("¿Salir de la aplicación?"));
        dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        // The QUIT line goes out during the click itself, while the rest of the logout still needs
        // event turns.
        QVERIFY(!rig.sentStarting(QStringLiteral("QUIT")).isEmpty());
        QCOMPARE(rig.sentStarting(QStringLiteral("QUIT")).first(), QStringLiteral("QUIT :Goodbye"));
        // The process is asked to end only once the logout has finished.
        QCOMPARE(rig.services.quits, 0);
        QTRY_COMPARE(rig.services.quits, 1);
        // The fallback passed here is true, so a false result can only come from a stored value
        // and not from a missing key.
        QVERIFY(!preferencesProvider(rig.container).getBool(QStringLiteral("login_auto_reconnect"), true));
        QVERIFY(!sessionNickProvider(rig.container).state());
    }
};

QTEST_MAIN(TestChatScreen)
#include "test_chat_screen.moc"
