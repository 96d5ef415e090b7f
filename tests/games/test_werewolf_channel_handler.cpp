// The werewolf channel join, from the session's own-join event: the games'
// handler raises it a moment after the join; the session alone raises nothing.

#include "games/handlers/WerewolfChannelHandler.h"
#include "irc/IRCService.h"

#include "../irc/MessagesSession.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

class TestWerewolfChannelHandler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void joins_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("channel");   // the channel announced, or empty
        QTest::newRow("own join") << QStringLiteral(":ana!u@h JOIN #werewolf") << QStringLiteral("#werewolf");
        // The announced name is in lower case however the server spells it, so listeners can
        // compare it directly.
        QTest::newRow("own join in capitals") << QStringLiteral(":ana!u@h JOIN #WereWolf") << QStringLiteral("#werewolf");
        QTest::newRow("someone else joins") << QStringLiteral(":bea!u@h JOIN #werewolf") << QString();
        QTest::newRow("another channel") << QStringLiteral(":ana!u@h JOIN #lobos") << QString();
        QTest::newRow("a help channel is not the game's") << QStringLiteral(":ana!u@h JOIN #ayuda") << QString();
    }

    void joins()
    {
        QFETCH(QString, line);
        QFETCH(QString, channel);
        for (const bool installed : {true, false}) {
            MessagesSession s;
            // Both spies must exist before the line is fed, or they would miss what it raises.
            QSignalSpy joined(s.service.get(), &IRCService::ownChannelJoined);
            std::unique_ptr<QSignalSpy> game;
            // Creating this spy also installs the handler, through of(). The pointer stays null in
            // the other run, which must not touch it.
            if (installed)
                game = std::make_unique<QSignalSpy>(&WerewolfChannelHandler::of(*s.service),
                                                    &WerewolfChannelHandler::werewolfChannelJoined);
            s.feed(line);
            if (installed) {
                // Stops one millisecond short of the delay, so the next single step proves the
                // exact moment and not just that the signal comes at some time.
                s.clock.advance(WerewolfChannelHandler::signalDelayMs - 1);
                QCOMPARE(game->size(), 0);   // the channel's first lines come first
                s.clock.advance(1);
                QCOMPARE(game->size(), channel.isEmpty() ? 0 : 1);
                if (!channel.isEmpty())
                    QCOMPARE(game->first().at(0).toString(), channel);
                // A long wait afterwards shows that the signal is raised once and does not repeat.
                s.clock.advance(5000);
                QCOMPARE(game->size(), channel.isEmpty() ? 0 : 1);
            } else {
                s.clock.advance(5000);
                // The handler is a child object of the service, so finding none proves that the
                // session does not create one by itself.
                QVERIFY(!s.service->findChild<WerewolfChannelHandler *>());
            }
            // The session says only that it joined, whatever the channel.
            QCOMPARE(joined.size(), line.startsWith(u":ana!") ? 1 : 0);
        }
    }

private:
    TestEnv m_env;
};

QTEST_GUILESS_MAIN(TestWerewolfChannelHandler)
#include "test_werewolf_channel_handler.moc"
