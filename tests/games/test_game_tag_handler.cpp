// Game payloads over client tags, from the games' own handler on the
// session's dispatcher; a session without the games needs none of it.

#include "games/GameTagHandler.h"
#include "irc/IRCService.h"
#include "irc/IrcRecords.h"

#include "../irc/SocketlessSession.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A registered session as "ana" without a socket; lines are fed by hand.
struct Session : SocketlessSession {
    // The order matters: the configuration is filled before create, and the 001 welcome is fed
    // only after start has given the nick, since that reply completes the registration.
    Session()
    {
        config.nickServiceNick = QStringLiteral("NickServ");
        create();
        start(QStringLiteral("ana"));
        feed(QStringLiteral(":irc.test 001 ana :Bienvenida"));
    }
};

} // namespace

class TestGameTagHandler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An empty gameKey means no game signal is expected, and an empty move means no tic-tac-toe
    // signal; rows with both empty must be ignored altogether.
    void gamePayloads_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("gameKey");
        QTest::addColumn<QString>("gameValue");
        QTest::addColumn<QString>("move");
        // The payload travels as a tag value, so it is escaped: a raw semicolon or blank would end
        // the tag. "pv" selects the kind, and "d" is what the receiver gets, as compact JSON text.
        const QString game = escapeTagValue(QStringLiteral("{\"pv\":\"g\",\"d\":{\"carta\":3}}"));
        const QString action = escapeTagValue(QStringLiteral("{\"pv\":\"ga\",\"d\":[1,2]}"));
        const QString ttt = escapeTagValue(QStringLiteral("{\"pv\":\"ttt\",\"v\":\"X4\"}"));
        QTest::newRow("game message in channel") << QStringLiteral("@+data=") + game + QStringLiteral(" :bea!u@h TAGMSG #sala")
                                                 << QStringLiteral("+parlavox/game") << QStringLiteral("{\"carta\":3}") << QString();
        QTest::newRow("game action in channel") << QStringLiteral("@+data=") + action + QStringLiteral(" :bea!u@h TAGMSG #sala")
                                                << QStringLiteral("+parlavox/gact") << QStringLiteral("[1,2]") << QString();
        // Tic-tac-toe carries its move in "v" and is a game between two people, so it counts only
        // when the target is the own nick.
        QTest::newRow("tic-tac-toe in private") << QStringLiteral("@+data=") + ttt + QStringLiteral(" :bea!u@h TAGMSG ana")
                                                << QString() << QString() << QStringLiteral("X4");
        QTest::newRow("tic-tac-toe in channel ignored") << QStringLiteral("@+data=") + ttt + QStringLiteral(" :bea!u@h TAGMSG #sala")
                                                        << QString() << QString() << QString();
        // The move may also come in a tag of its own, without JSON, and must raise the same
        // signal.
        QTest::newRow("tic-tac-toe tag in private") << QStringLiteral("@+parlavox/ttt=O1 :bea!u@h TAGMSG ana") << QString()
                                                    << QString() << QStringLiteral("O1");
        QTest::newRow("tic-tac-toe tag in channel ignored") << QStringLiteral("@+parlavox/ttt=O1 :bea!u@h TAGMSG #sala")
                                                            << QString() << QString() << QString();
        // The rule is the reverse of tic-tac-toe: these payloads count only in a channel.
        QTest::newRow("game message in private ignored") << QStringLiteral("@+data=") + game + QStringLiteral(" :bea!u@h TAGMSG ana")
                                                         << QString() << QString() << QString();
        QTest::newRow("tic-tac-toe to another nick ignored") << QStringLiteral("@+data=") + ttt + QStringLiteral(" :bea!u@h TAGMSG carlos")
                                                             << QString() << QString() << QString();
        // A line whose sender is the own nick is an echo and must not be played again.
        QTest::newRow("own game message ignored") << QStringLiteral("@+data=") + game + QStringLiteral(" :ana!u@h TAGMSG #sala")
                                                  << QString() << QString() << QString();
    }

    void gamePayloads()
    {
        QFETCH(QString, line);
        QFETCH(QString, gameKey);
        QFETCH(QString, gameValue);
        QFETCH(QString, move);
        Session s;
        // The first call attaches the handler to the session, so it comes before the line is fed,
        // and the spies are set up in between.
        GameTagHandler &handler = GameTagHandler::of(*s.service);
        QCOMPARE(&GameTagHandler::of(*s.service), &handler);   // one per session
        QSignalSpy games(&handler, &GameTagHandler::gameTagsReceived);
        QSignalSpy moves(&handler, &GameTagHandler::ticTacToeReceived);
        s.feed(line);
        QCOMPARE(games.size(), gameKey.isEmpty() ? 0 : 1);
        // games[0] exists only if a signal was expected and the count above matched.
        if (!gameKey.isEmpty()) {
            QCOMPARE(games[0].at(0).toString(), QStringLiteral("#sala"));
            QCOMPARE(games[0].at(1).toString(), QStringLiteral("bea"));
            const IrcTagMap tags = games[0].at(2).value<IrcTagMap>();
            // Only the translated tag is passed on; the raw +data tag it came from is not in the
            // map.
            QCOMPARE(tags.size(), 1);
            QCOMPARE(tags.value(gameKey), gameValue);
        }
        QCOMPARE(moves.size(), move.isEmpty() ? 0 : 1);
        if (!move.isEmpty())
            QCOMPARE(moves[0], (QVariantList{QStringLiteral("bea"), move}));
    }

    void gameLineIsTheGamesAlone_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("with the games: the session's tags never see the line") << true;
        QTest::newRow("a session without the games handles its own tags") << false;
    }

    // The same line carries a game payload and a typing tag. With the handler installed it is
    // consumed whole, so typing stays at 0 and the later plain line makes it 1. Without the
    // handler both lines reach the session's own tags, which gives 1 and then 2.
    void gameLineIsTheGamesAlone()
    {
        QFETCH(bool, installed);
        Session s;
        // The call is made for its effect alone: asking for the handler installs it.
        if (installed)
            GameTagHandler::of(*s.service);
        QSignalSpy typing(s.service.get(), &IRCService::typingReceived);
        // The payload comes first and the typing tag second, so a pass here shows that the rest of
        // the line is dropped too.
        const QString game = escapeTagValue(QStringLiteral("{\"pv\":\"g\",\"d\":{\"carta\":3}}"));
        s.feed(QStringLiteral("@+data=") + game + QStringLiteral(";+typing=active :bea!u@h TAGMSG #sala"));
        QCOMPARE(typing.size(), installed ? 0 : 1);
        // Lines that are no game pass the filter untouched.
        s.feed(QStringLiteral("@+typing=paused :bea!u@h TAGMSG #sala"));
        QCOMPARE(typing.size(), installed ? 1 : 2);
    }

private:
    TestEnv m_env;
};

QTEST_GUILESS_MAIN(TestGameTagHandler)
#include "test_game_tag_handler.moc"
