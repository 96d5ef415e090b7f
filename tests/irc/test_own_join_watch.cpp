// The channels a feature wakes on, from the session's own-join event: the
// games' werewolf channel and the assistant's help channels are raised a
// moment after the join; the session alone raises nothing.

#include "assistant/handlers/HelpChannelHandler.h"
#include "games/handlers/WerewolfChannelHandler.h"
#include "irc/IRCService.h"
#include "irc/OwnJoinWatch.h"

#include "MessagesSession.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The handler's spy once it is installed on the session; its class found on the session otherwise.
std::unique_ptr<QSignalSpy> install(const QString &feature, IRCService &service)
{
    // A spy records only emissions made after it was built, so this has to run before the line is
    // fed. Both classes are reached through of(), and the spy is tied to the handler it returns,
    // not to the service.
    if (feature == u"werewolf")
        return std::make_unique<QSignalSpy>(&WerewolfChannelHandler::of(service), &WerewolfChannelHandler::werewolfChannelJoined);
    return std::make_unique<QSignalSpy>(&HelpChannelHandler::of(service), &HelpChannelHandler::helpChannelJoined);
}

// Tells whether the session carries the feature's handler. The pointer from findChild turns into
// true when a child of that class exists, and into false when it is null.
bool hasHandler(const QString &feature, IRCService &service)
{
    // The lookup goes through findChild and not of(), because findChild only searches and so
    // cannot bring into being the handler whose absence is being checked.
    if (feature == u"werewolf")
        return service.findChild<WerewolfChannelHandler *>();
    return service.findChild<HelpChannelHandler *>();
}

} // namespace

class TestOwnJoinWatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void joins_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("channel");   // the channel announced, or empty
        const QString werewolf = QStringLiteral("werewolf");
        const QString help = QStringLiteral("help");
        QTest::newRow("werewolf: own join") << werewolf << QStringLiteral(":ana!u@h JOIN #werewolf") << QStringLiteral("#werewolf");
        // The server's spelling differs from the expected one: #WereWolf comes in and #werewolf
        // must be announced, so a handler that passed the name through unchanged fails here.
        QTest::newRow("werewolf: own join in capitals") << werewolf << QStringLiteral(":ana!u@h JOIN #WereWolf") << QStringLiteral("#werewolf");
        QTest::newRow("werewolf: someone else joins") << werewolf << QStringLiteral(":bea!u@h JOIN #werewolf") << QString();
        QTest::newRow("werewolf: another channel") << werewolf << QStringLiteral(":ana!u@h JOIN #lobos") << QString();
        QTest::newRow("werewolf: a help channel is not the game's") << werewolf << QStringLiteral(":ana!u@h JOIN #ayuda") << QString();
        QTest::newRow("help: own join") << help << QStringLiteral(":ana!u@h JOIN #ayuda") << QStringLiteral("#ayuda");
        QTest::newRow("help: own join of the other help channel") << help << QStringLiteral(":ana!u@h JOIN #CAU") << QStringLiteral("#cau");
        QTest::newRow("help: someone else joins") << help << QStringLiteral(":bea!u@h JOIN #ayuda") << QString();
        // #ayudantes starts with the letters of #ayuda, so a handler matching on a prefix would
        // raise wrongly in this row.
        QTest::newRow("help: another channel") << help << QStringLiteral(":ana!u@h JOIN #ayudantes") << QString();
        QTest::newRow("help: the game's channel is not a help one") << help << QStringLiteral(":ana!u@h JOIN #werewolf") << QString();
    }

    void joins()
    {
        QFETCH(QString, feature);
        QFETCH(QString, line);
        QFETCH(QString, channel);
        // Each row runs twice, each time on a fresh session, so that a handler installed in the
        // first round cannot be found in the second.
        for (const bool installed : {true, false}) {
            MessagesSession s;
            QSignalSpy joined(s.service.get(), &IRCService::ownChannelJoined);
            std::unique_ptr<QSignalSpy> raised;
            if (installed)
                raised = install(feature, *s.service);
            s.feed(line);
            if (installed) {
                // Stops one millisecond short of the delay, where even a row that expects an
                // announcement must still show none. The next single millisecond reaches the delay
                // exactly.
                s.clock.advance(OwnJoinWatch::delayMs - 1);
                QCOMPARE(raised->size(), 0);   // the channel's first lines come first
                s.clock.advance(1);
                QCOMPARE(raised->size(), channel.isEmpty() ? 0 : 1);
                if (!channel.isEmpty())
                    QCOMPARE(raised->first().at(0).toString(), channel);
                // A long further wait proves that the announcement comes once and is not repeated,
                // and that a row expecting nothing does not get it late.
                s.clock.advance(5000);
                QCOMPARE(raised->size(), channel.isEmpty() ? 0 : 1);
            } else {
                s.clock.advance(5000);
                // Without install() the same line and wait must leave no handler on the session,
                // which shows that the join alone does not create one.
                QVERIFY(!hasHandler(feature, *s.service));
            }
            // The session says only that it joined, whatever the channel.
            QCOMPARE(joined.size(), line.startsWith(u":ana!") ? 1 : 0);
        }
    }

private:
    TestEnv m_env;
};

QTEST_GUILESS_MAIN(TestOwnJoinWatch)
#include "test_own_join_watch.moc"
