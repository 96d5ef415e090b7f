// The help channel joins, from the session's own-join event: the assistant's
// handler raises them a moment after the join; the session alone raises nothing.

#include "assistant/handlers/HelpChannelHandler.h"
#include "irc/IRCService.h"

#include "../irc/MessagesSession.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

// Feeds raw JOIN lines to a session on a virtual clock and counts two signals: the session's
// own-join signal and, when the handler is in place, its help channel signal. Each row goes
// through joins() twice, with the handler and without it, so that the session's share is also
// checked alone. A row pairs a line with the channel to be announced, and an empty channel means
// that no help signal may come.
class TestHelpChannelHandler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void joins_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("channel");   // the channel announced, or empty
        QTest::newRow("own join") << QStringLiteral(":ana!u@h JOIN #ayuda") << QStringLiteral("#ayuda");
        // The name is expected in lower case whatever the line says: "#CAU" is announced as
        // "#cau".
        QTest::newRow("own join of the other help channel") << QStringLiteral(":ana!u@h JOIN #CAU") << QStringLiteral("#cau");
        QTest::newRow("someone else joins") << QStringLiteral(":bea!u@h JOIN #ayuda") << QString();
        // "#ayudantes" begins with "#ayuda", so this row fails if channels are matched by prefix
        // and not by whole name.
        QTest::newRow("another channel") << QStringLiteral(":ana!u@h JOIN #ayudantes") << QString();
        QTest::newRow("the game's channel is not a help one") << QStringLiteral(":ana!u@h JOIN #werewolf") << QString();
    }

    void joins()
    {
        QFETCH(QString, line);
        QFETCH(QString, channel);
        for (const bool installed : {true, false}) {
            MessagesSession s;
            QSignalSpy joined(s.service.get(), &IRCService::ownChannelJoined);
            std::unique_ptr<QSignalSpy> game;
            // of() is called in this pass alone, and before the line is fed, so that the handler
            // sees the join. The other pass ends by checking that the service has no such child.
            if (installed)
                game = std::make_unique<QSignalSpy>(&HelpChannelHandler::of(*s.service),
                                                    &HelpChannelHandler::helpChannelJoined);
            s.feed(line);
            if (installed) {
                // One millisecond short of the delay, then one more, pins the moment exactly.
                s.clock.advance(HelpChannelHandler::signalDelayMs - 1);
                QCOMPARE(game->size(), 0);   // the channel's first lines come first
                s.clock.advance(1);
                QCOMPARE(game->size(), channel.isEmpty() ? 0 : 1);
                if (!channel.isEmpty())
                    QCOMPARE(game->first().at(0).toString(), channel);
                s.clock.advance(5000);
                QCOMPARE(game->size(), channel.isEmpty() ? 0 : 1);
            } else {
                s.clock.advance(5000);
                QVERIFY(!s.service->findChild<HelpChannelHandler *>());
            }
            // The session says only that it joined, whatever the channel.
            QCOMPARE(joined.size(), line.startsWith(u":ana!") ? 1 : 0);
        }
    }

private:
    TestEnv m_env;
};

QTEST_GUILESS_MAIN(TestHelpChannelHandler)
#include "test_help_channel_handler.moc"
