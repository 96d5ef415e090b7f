// The notification side on a real chat screen: attached when the screen
// becomes the window's page, fed by the session's message list, asking
// before a call and opening the conversation sheet.

#include "core/ui/Navigator.h"
#include "services/DesktopNotifications.h"
#include "services/notifications/CallInvitationPrompt.h"
#include "services/notifications/ConversationNotificationSheet.h"
#include "services/notifications/NotificationSeams.h"
#include "services/notifications/NotificationsInstall.h"
#include "services/SoundSystemSounds.h"
#include "settings/NotificationSettingsNotifier.h"

#include "../screens/chat/ChatScreenRig.h"
#include "FakeAudio.h"

#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

namespace {

// Stands in for the code that would join a call and keeps each request as text. The two bools
// print as 0 or 1, so joining room sala7 with voice and microphone off is stored as "sala7 0 0".
class RecordingCalls final : public CallInvitationHandler
{
public:
    QStringList joins;
    void joinRoom(const QString &room, bool voice, bool microphone) override
    {
        joins << QStringLiteral("%1 %2 %3").arg(room).arg(voice).arg(microphone);
    }
};

struct Rig : ChatScreenRig {
    // The container owns the three fakes and the references only borrow them for the checks. These
    // initializers run after the base's, so the fakes are in the container before showInWindow()
    // installs anything that looks them up.
    RecordingDesktopNotifier &desktop =
        container.set<DesktopNotifier>("desktopNotifier", std::make_unique<RecordingDesktopNotifier>());
    RecordingSystemSounds &system = container.set<SystemSounds>("systemSounds", std::make_unique<RecordingSystemSounds>());
    RecordingCalls &calls = container.set<CallInvitationHandler>("callInvitationHandler", std::make_unique<RecordingCalls>());
    QWidget window;
    // The stack and the navigator are children of the window and are deleted with it. The window
    // goes before the base's container, because members of a derived struct are destroyed before
    // its base.
    QStackedWidget *stack = new QStackedWidget(&window);
    Navigator *navigator = new Navigator(stack, &window);

    ChatScreen &showInWindow()
    {
        connectAs();
        // Parented to the window, which deletes it, and later looked up with OverlayHost::find().
        // It shares the rig's virtual clock.
        new OverlayHost(&window, clock, &window);
        installNotifications(container, &window);
        window.resize(1000, 700);
        window.show();
        // No layout manages the stack, so it gets the window's size by hand.
        stack->resize(window.size());
        auto *page = new ChatScreen(container);
        // The page goes in last: the notification side attaches when the screen becomes the
        // window's page, so the installation has to come first.
        navigator->replaceAll(page);
        return *page;
    }
};

} // namespace

class TestChatScreenNotifications : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attachedOnceWhenTheScreenIsShown()
    {
        Rig rig;
        ChatScreen &screen = rig.showInWindow();
        QVERIFY(ChatScreenNotifications::of(screen));
        // A second attach on the same screen must find the first one: there is still one child
        // object and the notifier was initialized once, so a later line is notified once and not
        // twice.
        attachNotifications(screen);
        QCOMPARE(screen.findChildren<ChatScreenNotifications *>().size(), 1);
        QCOMPARE(rig.desktop.initializeCalls, 1);
        rig.feed(QStringLiteral(":ana!u@h PRIVMSG yo :hola"));
        QCOMPARE(rig.desktop.shown.size(), 1);
        QCOMPARE(rig.desktop.shown.first().title, QStringLiteral("Mensaje privado"));
        // The nick and the text are each wrapped in U+2068 and U+2069, with the ": " between them
        // left outside both runs.
        QCOMPARE(rig.desktop.shown.first().body, QString::fromUtf16(u"\u2068ana\u2069: \u2068hola\u2069"));
        // Our own line through the session is never judged.
        rig.irc.sendPrivateMessage(QStringLiteral("ana"), QStringLiteral("hola ana"));
        QCOMPARE(rig.desktop.shown.size(), 1);
    }

    // What others wrote reaches the notification as isolated runs: an
    // override in a nick or a line ends where that piece ends, and neither
    // colour digits nor other control characters are shown.
    void notificationTextIsIsolated_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("body");
        // The override U+202E left open in the nick gets its U+202C before the isolate closes, so
        // the separator and the text after it keep their own direction.
        QTest::newRow("override in the nick") << QString::fromUtf16(u":usuario_\u202Egnp.exe!u@h PRIVMSG yo :hola")
                                              << QString::fromUtf16(u"\u2068usuario_\u202Egnp.exe\u202C\u2069: \u2068hola\u2069");
        QTest::newRow("override and colour in the text")
            << QString::fromUtf16(u":ana!u@h PRIVMSG yo :\u0003" u"04rojo \u202Eal reves")
            << QString::fromUtf16(u"\u2068ana\u2069: \u2068rojo \u202Eal reves\u202C\u2069");
        // A stray U+2069 in the text would end the isolate early, so it is dropped together with
        // the bell character: a, b and c come out as "abc".
        QTest::newRow("stray closer and C0") << QString::fromUtf16(u":ana!u@h PRIVMSG yo :a\u2069b\u0007c")
                                             << QString::fromUtf16(u"\u2068ana\u2069: \u2068abc\u2069");
    }
    void notificationTextIsIsolated()
    {
        QFETCH(QString, line);
        QFETCH(QString, body);
        Rig rig;
        rig.showInWindow();
        rig.feed(line);
        QCOMPARE(rig.desktop.shown.size(), 1);
        QCOMPARE(rig.desktop.shown.first().body, body);
    }

    void anInvitationAsksAndJoinsWithTheMicrophoneOff()
    {
        Rig rig;
        rig.showInWindow();
        rig.feed(QStringLiteral(":ana!u@h PRIVMSG yo :Te invita a una videollamada: https://web.example/#/video?room=sala7"));
        OverlayHost *host = OverlayHost::find(&rig.window);
        QVERIFY(host);
        QVERIFY(!host->bottomSheet());
        // Nothing is asked until the whole delay has passed on the virtual clock, which is why the
        // sheet is absent just before this step.
        rig.clock.advance(IncomingMessageDecision::invitationDelayMs);
        auto *prompt = qobject_cast<CallInvitationPrompt *>(host->bottomSheet());
        QVERIFY(prompt);
        QVERIFY(rig.calls.joins.isEmpty());
        prompt->joinButton()->click();
        // The room comes from the link's room parameter, and the first 0 from the wording, which
        // names a video call.
        QCOMPARE(rig.calls.joins, QStringList{QStringLiteral("sala7 0 0")});
    }

    void theSheetOpensOverTheWindow()
    {
        Rig rig;
        ChatScreen &screen = rig.showInWindow();
        showConversationNotificationDialog(screen, QStringLiteral("#Canal"), false);
        OverlayHost *host = OverlayHost::find(&rig.window);
        auto *sheet = qobject_cast<ConversationNotificationSheet *>(host->bottomSheet());
        QVERIFY(sheet);
        sheet->levelButton(2)->click();
        // The sheet was opened for "#Canal" and the level is read back for "#canal", so both
        // spellings share one setting. Button 2 stands for muted.
        QCOMPARE(notificationSettingsProvider(rig.container).state().levelFor(QStringLiteral("#canal")),
                 NotificationLevel::muted);
        QTRY_VERIFY(!host->bottomSheet());
    }
};

QTEST_MAIN(TestChatScreenNotifications)
#include "test_chat_screen_notifications.moc"
