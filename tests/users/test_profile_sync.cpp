// The profile sync: a 500-user channel for ten virtual minutes asks WHOIS
// only within the session's bound and never for robots, services or the own
// nick. The session runs without a socket; the lines it sends are counted.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"
#include "users/LocalProfile.h"
#include "users/ProfileSync.h"

#include "FakeIrcServer.h"
#include "TestEnv.h"

#include <QSet>
#include <QTest>

class TestProfileSync : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void boundedOverTenMinutes()
    {
        TestEnv env;
        AppContainer container;
        container.set<Config>("config", std::make_unique<Config>(loopbackConfig()));
        // The reference is kept because the test moves time itself; the cast holds since the
        // object just stored is a VirtualClock.
        auto &clock = static_cast<VirtualClock &>(container.set<Clock>("clock", std::make_unique<VirtualClock>()));
        IRCService &irc = ircServiceProvider(container);
        // Stands in for the real robot rule: a nick ending in "bot", in any case, is a robot.
        irc.setRobotRule([](const QString &nick) { return nick.toLower().endsWith(QStringLiteral("bot")); });
        QStringList sent;
        irc.startSessionWithoutSocket(QStringLiteral("yo"), [&](const QString &line) {
            sent << line;
            return true;
        });
        irc.processIncoming(QStringLiteral(":srv 001 yo :Bienvenido"));
        irc.processIncoming(QStringLiteral(":yo!u@h JOIN #grande"));
        QStringList users{QStringLiteral("yo"), QStringLiteral("ChanServ"), QStringLiteral("NickServ")};
        // Multiples of ten from 0 to 490 give 50 robots, the other 447 are people; with the three
        // nicks above that makes 500.
        for (int i = 0; i < 497; ++i)
            users << (i % 10 == 0 ? QStringLiteral("robot%1bot").arg(i) : QStringLiteral("user%1").arg(i));
        // Ten NAMES lines of 50 nicks each; the 366 after them ends the list.
        for (int i = 0; i < users.size(); i += 50)
            irc.processIncoming(QStringLiteral(":srv 353 yo = #grande :") + users.mid(i, 50).join(u' '));
        irc.processIncoming(QStringLiteral(":srv 366 yo #grande :End"));
        QCOMPARE(irc.channel(QStringLiteral("#grande"))->users.size(), 500);
        irc.setCurrentChannel(QStringLiteral("#grande"));
        // Drops what joining the channel sent, so only the sync's own lines are counted.
        sent.clear();

        LocalProfileDatabase db(env.path(QStringLiteral("local_profiles.json")));
        ProfileSyncService sync(irc, db, clock);
        sync.start();
        // Goes second by second instead of in one jump of ten minutes, so the clock passes through
        // the times between.
        for (int s = 0; s < 600; ++s)
            clock.advance(1000);
        QStringList whois;
        // "WHOIS " is six characters long, so mid(6) leaves what follows the command.
        for (const QString &line : std::as_const(sent))
            if (line.startsWith(QStringLiteral("WHOIS ")))
                whois << line.mid(6);
        // Without this a sync that asks nothing would pass every check below.
        QVERIFY(!whois.isEmpty());
        // Two ticks of at most four each.
        QVERIFY2(whois.size() <= 2 * ProfileSyncService::perTick, qPrintable(whois.join(u',')));
        // A set drops duplicates; equal sizes mean that no WHOIS was repeated.
        QCOMPARE(QSet<QString>(whois.begin(), whois.end()).size(), whois.size());
        for (const QString &nick : std::as_const(whois)) {
            QVERIFY(!nick.endsWith(QStringLiteral("bot")));
            QVERIFY(nick != u"yo" && nick != u"ChanServ" && nick != u"NickServ");
        }
    }
};

QTEST_GUILESS_MAIN(TestProfileSync)
#include "test_profile_sync.moc"
