#include "users/UsersServices.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "users/RobotRule.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QTest>

class TestUsersWiring : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theSessionGetsTheRuleAndTheResumeFlush()
    {
        TestEnv env;
        AppContainer container;
        container.set<Config>("config", std::make_unique<Config>());
        container.set<Preferences>("preferences", std::make_unique<Preferences>(env.path(QStringLiteral("p.ini"))));
        installUsersIntoSession(container);
        IRCService &irc = ircServiceProvider(container);

        IrcChannel sala(QStringLiteral("#sala"));
        sala.upsertUser(QStringLiteral("Vigia"), Config{}.robotHost);
        sala.upsertUser(QStringLiteral("ana"), QStringLiteral("casa.example"), QStringLiteral("@"));
        irc.channels().insert(sala.name, sala);
        irc.setCurrentChannel(QStringLiteral("#sala"));
        QVERIFY(isRobotNick(container, QStringLiteral("Vigia")));
        QVERIFY(isRobotNick(container, QStringLiteral("ChanBot")));
        QVERIFY(!isRobotNick(container, QStringLiteral("ana")));
        QCOMPARE(userListIconFor(container, QStringLiteral("#sala"), QStringLiteral("ana")), QStringLiteral("⚡"));
        QCOMPARE(userListIconFor(container, QStringLiteral("#sala"), QStringLiteral("vigia")), QStringLiteral("🤖"));
        // The default robots arrive once the store has loaded.
        QVERIFY(spinUntil([&] { return customRobotsProvider(container).isLoaded(); }));
        QVERIFY(isRobotNick(container, QStringLiteral("chanserv")));

        irc.onAppLifecycle(AppLifecycleState::Paused);
        irc.onAppLifecycle(AppLifecycleState::Resumed);
        QCOMPARE(env.countLog(QStringLiteral("Toda la caché de avatares invalidada")), 1);
    }
};

QTEST_GUILESS_MAIN(TestUsersWiring)
#include "test_users_wiring.moc"
