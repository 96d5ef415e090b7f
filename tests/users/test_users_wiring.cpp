/*
 * Checks what installing the users subsystem adds to a session container: the robot rule, the user
 * list icons, the avatar flush on resume and the roles for row avatars. Channels are written
 * straight into the service's registry, so no server takes part. The tests then ask the same free
 * functions and providers that read the container.
 */
#include "users/UsersServices.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "users/NickAvatarRows.h"
#include "users/RobotRule.h"
#include "irc/SessionNotifiers.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QTest>

namespace {
// A session with the users subsystem installed over its own preferences.
struct WiredSession {
    TestEnv env;
    AppContainer container;
    WiredSession()
    {
        // Config and preferences are placed in the container before the install step, which
        // receives nothing but the container.
        container.set<Config>("config", std::make_unique<Config>());
        container.set<Preferences>("preferences", std::make_unique<Preferences>(env.path(QStringLiteral("p.ini"))));
        installUsersIntoSession(container);
    }
};
} // namespace

class TestUsersWiring : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theSessionGetsTheRuleAndTheResumeFlush()
    {
        WiredSession wired;
        AppContainer &container = wired.container;
        TestEnv &env = wired.env;
        IRCService &irc = ircServiceProvider(container);

        IrcChannel sala(QStringLiteral("#sala"));
        // Vigia counts as a robot through its host. ChanBot is not in the channel, so its nick
        // alone decides, and ana matches neither way.
        sala.upsertUser(QStringLiteral("Vigia"), Config{}.robotHost);
        sala.upsertUser(QStringLiteral("ana"), QStringLiteral("casa.example"), QStringLiteral("@"));
        irc.channelRegistry().store(sala);
        irc.setCurrentChannel(QStringLiteral("#sala"));
        QVERIFY(isRobotNick(container, QStringLiteral("Vigia")));
        QVERIFY(isRobotNick(container, QStringLiteral("ChanBot")));
        QVERIFY(!isRobotNick(container, QStringLiteral("ana")));
        // The "@" prefix gives ana the lightning icon, and "vigia" finds the user stored as
        // "Vigia".
        QCOMPARE(userListIconFor(container, QStringLiteral("#sala"), QStringLiteral("ana")), QStringLiteral("⚡"));
        QCOMPARE(userListIconFor(container, QStringLiteral("#sala"), QStringLiteral("vigia")), QStringLiteral("🤖"));
        // The default robots arrive once the store has loaded.
        QVERIFY(spinUntil([&] { return customRobotsProvider(container).isLoaded(); }));
        QVERIFY(isRobotNick(container, QStringLiteral("chanserv")));

        // One pause and resume must log the avatar cache flush exactly once; a count of 2 would
        // mean a doubled subscription or flush.
        irc.onAppLifecycle(AppLifecycleState::Paused);
        irc.onAppLifecycle(AppLifecycleState::Resumed);
        QCOMPARE(env.countLog(QStringLiteral("Toda la caché de avatares invalidada")), 1);
    }

    // Row avatars take the role from the shown conversation's user list, by
    // the server's PREFIX, and none elsewhere.
    void rowAvatarsReadTheRoleOfTheShownConversation()
    {
        WiredSession wired;
        AppContainer &container = wired.container;
        IRCService &irc = ircServiceProvider(container);
        IrcChannel sala(QStringLiteral("#sala"));
        sala.upsertUser(QStringLiteral("Ana"), QStringLiteral("casa.example"), QStringLiteral("~"));
        sala.upsertUser(QStringLiteral("bea"), QStringLiteral("casa.example"), QStringLiteral("+"));
        irc.channelRegistry().store(sala);
        // The channel was stored directly in the registry, so the channel states are refreshed by
        // hand before any role is read.
        channelStatesProvider(container).refresh();
        QString shown = QStringLiteral("#Sala");
        // The source asks the lambda for the conversation, which is captured by reference.
        // Changing shown later redirects the same source, and shown must outlive it.
        const NickAvatarRowSource source = nickAvatarRowSource(container, [&shown] { return shown; });
        QCOMPARE(source.roleOf(QStringLiteral("ana")), IrcRole::Owner);
        QCOMPARE(source.roleOf(QStringLiteral("bea")), IrcRole::Voice);
        // eva is not in the channel, so she has no role.
        QCOMPARE(source.roleOf(QStringLiteral("eva")), IrcRole::None);
        QVERIFY(!source.auraColourOf(QStringLiteral("ana")));
        // A private conversation has no user list: ana loses the Owner role here though she still
        // holds it in #sala.
        shown = QStringLiteral("ana");
        QCOMPARE(source.roleOf(QStringLiteral("ana")), IrcRole::None);
    }
};

// No widgets are created, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestUsersWiring)
#include "test_users_wiring.moc"
