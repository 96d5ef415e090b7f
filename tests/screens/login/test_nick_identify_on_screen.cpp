// The chat screen's incoming-message path drives the login's identify
// controller: the not-registered prompt, the answer while the dialog waits,
// and the nick service's conversation closed once identified.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/login/LoginScreen.h"
#include "screens/login/NickIdentify.h"
#include "services/DesktopNotifications.h"
#include "services/notifications/NotificationSeams.h"
#include "services/notifications/NotificationsInstall.h"
#include "store/ConversationNotifiers.h"

#include "../../services/FakeAudio.h"
#include "FakeIrcServer.h"
#include "TestEnv.h"

#include <QDialog>
#include <QTest>

namespace {
// Builds a chat screen on a session without a socket, so a test can feed raw server lines in and
// read from sent what the client would have written. A line goes through feed() into IRCService,
// the screen's message path reacts to it, and settle() lets the posted work finish before anything
// is checked. The tests then compare three views of the result: the dialog of the identify
// controller, the state of the screen, and the identification slot held in the container. Time
// moves only when a test advances the clock.
struct Rig {
    TestEnv env;
    AppContainer container;
    // Member order matters: the container has to exist before these initializers register their
    // fakes in it. The screen is declared last, so it is destroyed first, while the container and
    // the fakes it uses are still alive.
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    RecordingDesktopNotifier &desktop =
        container.set<DesktopNotifier>("desktopNotifier", std::make_unique<RecordingDesktopNotifier>());
    RecordingSystemSounds &sounds = container.set<SystemSounds>("systemSounds", std::make_unique<RecordingSystemSounds>());
    IRCService *irc = nullptr;
    QStringList sent;
    std::unique_ptr<ChatScreen> screen;

    // The session is started, welcomed with 001, given its nick and announced as connected before
    // open() runs, so the screen finds a live session from its first moment. The config comes
    // first because the IRC service is obtained after it.
    Rig()
    {
        container.set<Config>("config", std::make_unique<Config>(loopbackConfig()));
        installLoginScreen(container);
        irc = &ircServiceProvider(container);
        // This callback stands where the socket would be: it records the line and returns true, so
        // each send counts as delivered.
        irc->startSessionWithoutSocket(QStringLiteral("yo"), [this](const QString &line) {
            sent << line;
            return true;
        });
        feed(QStringLiteral(":srv 001 yo :Bienvenido"));
        sessionNickProvider(container).setState(QStringLiteral("yo"));
        Q_EMIT irc->connected();
        open();
    }
    // The new screen is constructed before the assignment destroys the old one. A test that needs
    // the old one gone first calls screen.reset() beforehand, as the last test does.
    ChatScreen &open()
    {
        screen = std::make_unique<ChatScreen>(container);
        new OverlayHost(screen.get(), clock, screen.get());
        screen->resize(900, 700);
        screen->show();
        attachNotifications(*screen);
        settle();
        return *screen;
    }
    void feed(const QString &line) { irc->processIncoming(line); }
    void fromService(const QString &text) { feed(QStringLiteral(":nick!s@services NOTICE yo :") + text); }
    // Work posted while one pass runs may be left for the next, hence several passes. This does
    // not move the virtual clock, so timers on it stay where they are.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Looked up again on each call, so after open() it gives the controller of the current screen.
    // A reference kept from an earlier screen must not be reused.
    NickIdentifyController &controller() { return nickIdentifyControllerFor(container, screen.get()); }
    ChatScreenState &state() { return screen->state(); }
};
} // namespace

class TestNickIdentifyOnScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The prompt needs three things together: the pending flag set, the nick service as sender,
    // and a text saying the nick is not registered. Each negative row takes away exactly one of
    // them, and the row without accent shows that "esta" counts as well as "está".
    void notRegisteredNoticeOpensTheRealPrompt_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("opens");
        const QString service = QStringLiteral(":nick!s@services NOTICE yo :");
        QTest::newRow("not registered") << true << service + QStringLiteral("Tu nick yo no está registrado.") << true;
        QTest::newRow("without accent") << true << service + QStringLiteral("El nick no esta registrado") << true;
        QTest::newRow("prompt not offered") << false << service + QStringLiteral("Tu nick yo no está registrado.") << false;
        QTest::newRow("another sender") << true << QStringLiteral(":ana!u@h NOTICE yo :tu nick no está registrado") << false;
        QTest::newRow("another answer") << true << service + QStringLiteral("Contraseña aceptada") << false;
    }
    void notRegisteredNoticeOpensTheRealPrompt()
    {
        QFETCH(bool, allowed);
        QFETCH(QString, line);
        QFETCH(bool, opens);
        Rig rig;
        identifyPromptPendingProvider(rig.container).setState(allowed);
        rig.feed(line);
        rig.settle();
        // The controller and the screen state are checked separately, since both have to agree on
        // whether the dialog is open.
        QCOMPARE(rig.controller().dialog() != nullptr, opens);
        QCOMPARE(rig.state().identifyDialogOpen(), opens);
        if (!opens)
            return;
        QVERIFY(rig.state().identifyPromptShown());
        // Opening the prompt uses up the pending flag and sets the shown flag.
        QVERIFY(!identifyPromptPendingProvider(rig.container).state());
        // Once per screen: closed, the same notice opens nothing again.
        rig.controller().dialog()->reject();
        rig.settle();
        QVERIFY(!rig.controller().dialog());
        // The pending flag is raised again on purpose. Otherwise the second notice would be
        // stopped by the used-up flag, and the once-per-screen rule would not be tested at all.
        identifyPromptPendingProvider(rig.container).setState(true);
        rig.feed(line);
        rig.settle();
        QVERIFY(!rig.controller().dialog());
    }

    // Follows one identification from start to end: a service line before it, the dialog, the
    // password, the accepted answer, the automatic close, and a service line after it. The same
    // kind of line keeps its conversation at the beginning and loses it at the end; only the
    // identified state has changed between them.
    void identifiedThroughTheScreenClosesTheServiceConversation()
    {
        Rig rig;
        NickIdentificationSlot &identify = nickIdentificationProvider(rig.container);
        QVERIFY(identify.identification);
        // Not identified yet: the service's lines keep their conversation.
        rig.fromService(QStringLiteral("Bienvenido a la red"));
        rig.settle();
        QVERIFY(rig.irc->channels().contains(QStringLiteral("nick")));
        QVERIFY(!identify.identification->identifyPending());

        rig.state().services().showNickIdentifyDialog(*rig.screen);
        QVERIFY(rig.controller().dialog());
        // The identification is pending as soon as the dialog is up, before a password has been
        // sent.
        QVERIFY(identify.identification->identifyPending());
        rig.controller().submitNickIdentify(QStringLiteral("clave"));
        QVERIFY(rig.sent.contains(QStringLiteral("PRIVMSG nick :identify clave")));
        rig.fromService(QStringLiteral("Contraseña aceptada - Has sido reconocido."));
        rig.settle();
        QCOMPARE(rig.controller().identifyState, int(NickIdentifyController::Succeeded));
        QVERIFY(identify.identification->nickIdentified());
        // A successful dialog stays for autoCloseMs of clock time and then closes itself, which
        // also ends the pending state.
        rig.clock.advance(NickIdentifyController::autoCloseMs);
        rig.settle();
        QVERIFY(!rig.controller().dialog());
        QVERIFY(!identify.identification->identifyPending());

        // Identified: a later line of the service closes its conversation unheard.
        rig.fromService(QStringLiteral("Recuerda cambiar tu contraseña"));
        rig.settle();
        QVERIFY(!rig.irc->channels().contains(QStringLiteral("nick")));
        // Closing the conversation is not enough: the line must leave no unread count and play no
        // alert either.
        QCOMPARE(unreadCountsProvider(rig.container).countFor(QStringLiteral("nick")), 0);
        QVERIFY(!rig.sounds.played.contains(QStringLiteral("alert")));
    }

    // The slot lives in the container and outlasts the screens, while the flags it reports belong
    // to the controller of the current screen. The same slot reference is therefore read with the
    // first screen, with none, and with the second.
    void theIdentificationFollowsTheStartedScreen()
    {
        Rig rig;
        NickIdentificationSlot &identify = nickIdentificationProvider(rig.container);
        QVERIFY(identify.identification);
        rig.controller().nickIdentified = true;
        QVERIFY(identify.identification->nickIdentified());
        // A new screen (after a logout) starts unidentified with its own controller.
        rig.screen.reset();
        // With no screen there is no controller to ask, and both questions have to answer false
        // instead of repeating the last known state.
        QVERIFY(!identify.identification->nickIdentified());
        QVERIFY(!identify.identification->identifyPending());
        rig.open();
        QVERIFY(!identify.identification->nickIdentified());
        // Shows that the slot now follows the second controller and is not merely stuck at false.
        rig.controller().nickIdentified = true;
        QVERIFY(identify.identification->nickIdentified());
    }
};

QTEST_MAIN(TestNickIdentifyOnScreen)
#include "test_nick_identify_on_screen.moc"
