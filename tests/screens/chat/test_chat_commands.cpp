// The chat screen's input against a scripted server: slash lines reach the
// command handler, the join routine is the real one, and the dialogs the
// commands and the top bar open are there.

#include "commands/JoinChannelDialog.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ChatStandIns.h"
#include "store/ConversationNotifiers.h"
#include "store/ScheduledMessages.h"

#include "FakeIrcServer.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroTask>

namespace {

// Declaration order matters. `clock` is a reference to the object that `container` owns, so
// `container` must come before it. `start()` can fail half way, so a test must check its result
// before it uses `screen`.
struct WiredScreen {
    TestEnv env;
    AppContainer container;
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    FakeIrcServer server;
    std::unique_ptr<ChatScreen> screen;

    // The body of a destructor runs before any member is destroyed, so the screen goes while the
    // container, clock and server still exist. Dialogs that are still top-level after that are
    // deleted here, so that openDialog() in the next test cannot find one left from this test.
    ~WiredScreen()
    {
        screen.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                delete w;
    }

    // Reports failure through its result because QVERIFY returns without a value and so does not
    // fit a bool function. Callers wrap the call in QVERIFY. True means that the session is
    // registered and the screen already shows its full face.
    bool start()
    {
        if (!server.listen(true))
            return false;
        server.acceptRegistration(QStringLiteral("server-time"));
        Config config = loopbackConfig();
        config.ircCaFile = server.caFile();
        config.homeChannel = QStringLiteral("#parlavox");
        // The config, with the server's CA file and the home channel, goes into the container
        // before the service is fetched on the next line, so whatever the service reads when it is
        // created is already this test's.
        container.set<Config>("config", std::make_unique<Config>(config));
        IRCService &irc = ircServiceProvider(container);
        if (!QCoro::waitFor(irc.connect(QStringLiteral("127.0.0.1"), QStringLiteral("yo"), server.port(), true)).ok)
            return false;
        if (!QCoro::waitFor(irc.waitForRegistration(5000)).ok)
            return false;
        sessionNickProvider(container).setState(QStringLiteral("yo"));
        // The input line that hands "/" lines to the screen's services.
        chatScreenSlotsProvider(container).centreColumn = [](ScreenHost &s) -> QWidget * {
            return new CentreColumnStandIn(s);
        };
        screen = std::make_unique<ChatScreen>(container);
        new OverlayHost(screen.get(), clock, screen.get());
        screen->resize(1100, 720);
        screen->show();
        pump();
        return screen->face() == ChatScreen::Face::Full;
    }

    // Virtual time and the socket's events together.
    void pump(int steps = 12)
    {
        // The default of 12 steps gives 12 x 250 ms = 3 s of virtual time. Small steps let socket
        // replies arrive between timers, which one big advance would not do.
        for (int i = 0; i < steps; ++i) {
            clock.advance(250);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // Runs the same path as a user: text in the field, then Return. The pump afterwards means that
    // about 3 s of virtual time have passed when the call returns.
    void type(const QString &line)
    {
        auto *centre = screen->findChild<CentreColumnStandIn *>();
        QVERIFY(centre);
        centre->input()->setText(line);
        QTest::keyClick(centre->input(), Qt::Key_Return);
        pump();
    }

    // Only a visible dialog with exactly this title counts. Null stands for "not open", so the
    // result serves both for polling with QTRY_VERIFY and for checking that nothing is open.
    QDialog *openDialog(const QString &title) const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->windowTitle() == title)
                return d;
        return nullptr;
    }

    // Counts whole lines only. The text is escaped and anchored at both ends, so "JOIN #x" does
    // not count "JOIN #xy".
    int sentLines(const QString &line) const
    {
        return server.countLines(QRegularExpression(u'^' + QRegularExpression::escape(line) + u'$'));
    }
};

} // namespace

// Each test slot makes its own WiredScreen, with its own server and container, so no joined
// channel or open dialog is carried from one test to the next.
class TestChatCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initialJoinAfterFirstFrame()
    {
        WiredScreen w;
        QVERIFY(w.start());
        // The home channel is joined once, through the commands' routine, after the first frame.
        QCOMPARE(w.server.expectLine(QStringLiteral("JOIN #parlavox")), QStringLiteral("JOIN #parlavox"));
        // The test plays the server's confirmation of the join. The pump then covers 3 s, in which
        // a repeated JOIN would show up in the count.
        w.server.send(QStringLiteral(":yo!y@h JOIN #parlavox"));
        w.pump(12);
        QVERIFY2(w.sentLines(QStringLiteral("JOIN #parlavox")) == 1, qPrintable(w.server.received().join(u'|')));
        QCOMPARE(currentConversationProvider(w.container).state(), std::optional<QString>(QStringLiteral("#parlavox")));
    }

    void typedJoinSendsOneJoinAndSelects()
    {
        WiredScreen w;
        QVERIFY(w.start());
        w.type(QStringLiteral("/join #x"));
        QCOMPARE(w.server.expectLine(QStringLiteral("JOIN #x")), QStringLiteral("JOIN #x"));
        w.server.send(QStringLiteral(":yo!y@h JOIN #x"));
        // Past the routine's delayed refreshes (800 ms, 2 s): still one JOIN.
        w.pump(16);
        // 16 steps of 250 ms are 4 s, so both refreshes have had their turn before the count.
        QCOMPARE(w.sentLines(QStringLiteral("JOIN #x")), 1);
        QCOMPARE(currentConversationProvider(w.container).state(), std::optional<QString>(QStringLiteral("#x")));
        QVERIFY(w.screen->state().irc().isJoined(QStringLiteral("#x")));

        // A nick from the screen's own controls is only selected, never joined as "#bea".
        w.screen->state().services().joinChannelFromUi(*w.screen, QStringLiteral("bea"));
        w.pump();
        QCOMPARE(currentConversationProvider(w.container).state(), std::optional<QString>(QStringLiteral("bea")));
        // The pattern has no end anchor, so a JOIN with a key after the name would be counted as
        // well.
        QCOMPARE(w.server.countLines(QRegularExpression(QStringLiteral("^JOIN #bea"))), 0);
    }

    // The screen's scheduled messages go out through the session, and none after tear-down.
    void scheduledMessagesLiveWithTheScreen()
    {
        WiredScreen w;
        QVERIFY(w.start());
        QCOMPARE(w.server.expectLine(QStringLiteral("JOIN #parlavox")), QStringLiteral("JOIN #parlavox"));
        w.server.send(QStringLiteral(":yo!y@h JOIN #parlavox"));
        w.pump();
        ScheduledMessagesService *scheduled = w.screen->state().scheduledMessages();
        QVERIFY(scheduled);
        // Scheduling waits until the stored messages are loaded, so that the load cannot interfere
        // with the two entries added below.
        QCoro::waitFor(scheduled->whenLoaded());
        // Both due times are measured from this one instant: 60 s for the first message, 600 s for
        // the second.
        const QDateTime now = w.clock.now();
        QVERIFY(!QCoro::waitFor(scheduled->schedule(QStringLiteral("#parlavox"), QStringLiteral("a su hora"),
                                                    now.addSecs(60), false)).isEmpty());
        QVERIFY(!QCoro::waitFor(scheduled->schedule(QStringLiteral("#parlavox"), QStringLiteral("nunca"),
                                                    now.addSecs(600), false)).isEmpty());
        // 61 s passes the first due time and stays far from the second, so only the first message
        // may go out.
        w.clock.advance(61'000);
        w.pump();
        QCOMPARE(w.server.expectLine(QStringLiteral("PRIVMSG #parlavox")), QStringLiteral("PRIVMSG #parlavox :a su hora"));

        w.screen->state().dispose();
        // After dispose() the state hands out no service any more, so the pointer taken earlier is
        // not used again.
        QVERIFY(!w.screen->state().scheduledMessages());
        // Together with the 61 s and the pump before it, this goes well past the 600 s mark. A
        // timer that had outlived the screen would send the second message here.
        w.clock.advance(600'000);
        w.pump();
        QCOMPARE(w.sentLines(QStringLiteral("PRIVMSG #parlavox :nunca")), 0);
    }

    void dialogsOpen_data()
    {
        // `before` is a line typed ahead of the tested one, and empty for none. The alias row uses
        // it to define an alias before the bare command asks for the list.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("title");
        QTest::newRow("help") << QString() << QStringLiteral("/help") << QStringLiteral("Comandos disponibles");
        QTest::newRow("translator status") << QString() << QStringLiteral("/tradstatus") << QStringLiteral("AutoTraductor");
        QTest::newRow("alias list") << QStringLiteral("/alias hola /join #hola") << QStringLiteral("/alias")
                                    << QStringLiteral("Alias de comandos (/alias)");
    }
    void dialogsOpen()
    {
        QFETCH(QString, before);
        QFETCH(QString, line);
        QFETCH(QString, title);
        WiredScreen w;
        QVERIFY(w.start());
        if (!before.isEmpty())
            w.type(before);
        // Checked after the preparing line and before the tested one, so the dialog found below
        // must come from the tested line.
        QVERIFY(!w.openDialog(title));
        w.type(line);
        QTRY_VERIFY(w.openDialog(title));
        // A known command never reaches the server as it was typed.
        QCOMPARE(w.server.countLines(QRegularExpression(QStringLiteral("^(HELP|TRADSTATUS|ALIAS)"),
                                                        QRegularExpression::CaseInsensitiveOption)),
                 0);
    }

    void topBarAndJoinButtonOpenTheRealDialogs()
    {
        WiredScreen w;
        QVERIFY(w.start());
        auto *star = w.screen->findChild<QToolButton *>(QStringLiteral("favouritesButton"));
        QVERIFY(star);
        star->click();
        QTRY_VERIFY(w.openDialog(QStringLiteral("Mis favoritos")));

        w.screen->state().services().showJoinDialog(*w.screen);
        QDialog *join = nullptr;
        // The macro evaluates its expression again on each poll, so `join` ends up with the dialog
        // of the successful try. The extra parentheses mark the assignment as intended.
        QTRY_VERIFY((join = w.openDialog(QStringLiteral("Unirse a canal"))));
        auto *dialog = qobject_cast<JoinChannelDialog *>(join);
        QVERIFY(dialog);
        // The name is entered without "#", and the JOIN expected below carries it: "sala" becomes
        // "#sala" on the way.
        dialog->channelField()->setText(QStringLiteral("sala"));
        dialog->joinDialogSubmit();
        w.pump();
        QCOMPARE(w.server.expectLine(QStringLiteral("JOIN #sala")), QStringLiteral("JOIN #sala"));
    }
};

QTEST_MAIN(TestChatCommands)
#include "test_chat_commands.moc"
