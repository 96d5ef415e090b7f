// What the channel screens ask of the session: the MODE senders, records that
// follow only the server, refusals of a change, confirmed keys, WHO replies
// with their own mask, and keys kept out of the log.

#include "ChannelTestSession.h"

#include "core/Log.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// In this map each mode letter pairs with the symbol at the same position, so o is @ and v is +.
// The "@me" and "H@" in the fed lines rely on it.
const QString kUsual = QStringLiteral("PREFIX=(qaohv)~&@%+");

// Plays the server's side of a join: the JOIN echo, a names list with "me" as operator, then the
// end of that list. The channel goes into the lines as given, so it must already carry its "#".
void joinAsOp(ChannelTestSession &t, const QString &channel)
{
    t.feed(QStringLiteral(":me!u@h JOIN %1").arg(channel));
    t.feed(QStringLiteral(":irc.test 353 me = %1 :@me ana").arg(channel));
    t.feed(QStringLiteral(":irc.test 366 me %1 :End").arg(channel));
}
} // namespace

// Each test builds its own ChannelTestSession, so no channel, key or pending request passes from
// one test or row to the next. Calls go in through s(), server lines through feed(), and the
// checks read what was sent, recorded, signalled or logged.
class TestChannelSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The first column is a shorthand that senders() turns into a call. A shorthand it doesn't
    // recognise falls through to its last branch, key removal, so a new kind of row needs a branch
    // of its own.
    void senders_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("line");
        QTest::newRow("query") << QStringLiteral("modes") << QStringLiteral("MODE #canal");
        QTest::newRow("flag on") << QStringLiteral("+m") << QStringLiteral("MODE #canal +m");
        QTest::newRow("flag off") << QStringLiteral("-m") << QStringLiteral("MODE #canal -m");
        QTest::newRow("limit") << QStringLiteral("l20") << QStringLiteral("MODE #canal +l 20");
        QTest::newRow("limit 0 removes") << QStringLiteral("l0") << QStringLiteral("MODE #canal -l");
        QTest::newRow("no limit") << QStringLiteral("l") << QStringLiteral("MODE #canal -l");
        QTest::newRow("key") << QStringLiteral("k") << QStringLiteral("MODE #canal +k llave");
        // Nothing was joined and no key was confirmed, so the line ends at -k. With a known key
        // the same call sends it as a parameter, as keyAndLimitFollowTheServer checks.
        QTest::newRow("key removed, none known") << QStringLiteral("-k") << QStringLiteral("MODE #canal -k");
    }
    void senders()
    {
        QFETCH(QString, call);
        QFETCH(QString, line);
        ChannelTestSession t({kUsual});
        // Drops whatever was sent before the call under test, since the check below compares the
        // whole list.
        t.sent.clear();
        IRCService &s = t.s();
        const QString typed = QStringLiteral("Canal");   // capitals and no "#": sent normalised
        if (call == u"modes")
            s.requestChannelModes(typed);
        else if (call == u"+m" || call == u"-m")
            s.setChannelModeFlag(typed, u'm', call == u"+m");
        else if (call == u"l20")
            s.setChannelLimit(typed, 20);
        else if (call == u"l0")
            s.setChannelLimit(typed, 0);
        else if (call == u"l")
            s.setChannelLimit(typed, std::nullopt);
        else if (call == u"k")
            s.setChannelKey(typed, QStringLiteral("llave"));
        else
            s.setChannelKey(typed, std::nullopt);
        t.run(2000);
        // Comparing the full list also fails a row when a second or repeated line goes out.
        QCOMPARE(t.sent, QStringList{line});
    }

    // The record holds what the server says, not what was asked.
    void keyAndLimitFollowTheServer()
    {
        ChannelTestSession t({kUsual});
        joinAsOp(t, QStringLiteral("#canal"));
        IRCService &s = t.s();
        s.setChannelKey(QStringLiteral("#canal"), QStringLiteral("llave"));
        s.setChannelLimit(QStringLiteral("#canal"), 5);
        t.run(2000);
        // No MODE has been fed back yet, so both fields must still be empty although the two
        // requests were made.
        QCOMPARE(t.channel(QStringLiteral("#canal"))->key, std::nullopt);
        QCOMPARE(t.channel(QStringLiteral("#canal"))->userLimit, std::nullopt);
        QVERIFY(!s.channelKeys().contains(QStringLiteral("#canal")));

        // Parameters follow the order of the letters: k takes "llave" and l takes 5.
        t.feed(QStringLiteral(":me!u@h MODE #canal +kl llave 5"));
        QCOMPARE(t.channel(QStringLiteral("#canal"))->key, std::optional<QString>(QStringLiteral("llave")));
        QCOMPARE(t.channel(QStringLiteral("#canal"))->userLimit, std::optional<int>(5));
        QCOMPARE(s.channelKeys().value(QStringLiteral("#canal")), QStringLiteral("llave"));

        // Removing sends the known key; the record keeps it until the server's MODE.
        t.sent.clear();
        s.setChannelKey(QStringLiteral("#canal"), std::nullopt);
        t.run(2000);
        QCOMPARE(t.sent, QStringList{QStringLiteral("MODE #canal -k llave")});
        QCOMPARE(t.channel(QStringLiteral("#canal"))->key, std::optional<QString>(QStringLiteral("llave")));
        t.feed(QStringLiteral(":me!u@h MODE #canal -k llave"));
        QCOMPARE(t.channel(QStringLiteral("#canal"))->key, std::nullopt);
        QVERIFY(!s.channelKeys().contains(QStringLiteral("#canal")));
    }

    void refusedChangeIsTold_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("482") << QStringLiteral(":irc.test 482 me #canal :You must be a channel op")
                             << QStringLiteral("You must be a channel op");
        QTest::newRow("467") << QStringLiteral(":irc.test 467 me #canal :Channel key already set")
                             << QStringLiteral("Channel key already set");
        // This reply has the mode letter where the others have the channel. The test still expects
        // "#canal", which here can only come from the change just requested, and the letter is put
        // in front of the server's text.
        QTest::newRow("472 names the letter") << QStringLiteral(":irc.test 472 me X :is not a recognised channel mode.")
                                              << QStringLiteral("X is not a recognised channel mode.");
        QTest::newRow("525") << QStringLiteral(":irc.test 525 me #canal :Key is not well-formed")
                             << QStringLiteral("Key is not well-formed");
        // Only the trailing text is expected; the extra parameters "l" and "abc" stay out of it.
        QTest::newRow("696") << QStringLiteral(":irc.test 696 me #canal l abc :Invalid limit")
                             << QStringLiteral("Invalid limit");
    }
    void refusedChangeIsTold()
    {
        QFETCH(QString, line);
        QFETCH(QString, text);
        ChannelTestSession t({kUsual});
        joinAsOp(t, QStringLiteral("#canal"));
        QSignalSpy refused(&t.s(), &IRCService::channelChangeRefused);
        // Gives the refusal a request to answer. Every row uses this same key change, even the one
        // about a limit, and the capital C checks that the signal reports the channel as "#canal".
        t.s().setChannelKey(QStringLiteral("#Canal"), QStringLiteral("llave"));
        t.feed(line);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().at(0).toString(), QStringLiteral("#canal"));
        QCOMPARE(refused.first().at(1).toString(), text);
        QVERIFY(t.texts().contains(QStringLiteral("System|") + text));
        QCOMPARE(t.lines.last().channel, QStringLiteral("#canal"));
        // A refused +k never becomes a key for re-joins, even if a later MODE sets one.
        t.feed(QStringLiteral(":ana!u@h MODE #canal +k otra"));
        QVERIFY(!t.s().channelKeys().contains(QStringLiteral("#canal")));
    }

    // Every WHO reply carries the mask of its end, so a request can pick its own.
    void whoRepliesCarryTheirMask()
    {
        ChannelTestSession t({kUsual});
        QSignalSpy results(&t.s(), &IRCService::whoResultsReceived);
        t.feedAll({QStringLiteral(":irc.test 352 me #otra u1 h1 irc.test pepe H :0 Pepe"),
                   QStringLiteral(":irc.test 315 me #otra :End of /WHO list."),
                   QStringLiteral(":irc.test 352 me #canal u2 h2 irc.test ana H@ :0 Ana"),
                   QStringLiteral(":irc.test 315 me #canal :End of /WHO list.")});
        // One signal per 315, not per 352 row.
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.at(0).at(0).toString(), QStringLiteral("#otra"));
        QCOMPARE(results.at(1).at(0).toString(), QStringLiteral("#canal"));
        const auto rows = results.at(1).at(1).value<WhoRowList>();
        // A single row shows that pepe, from the first reply, was not carried into the second. It
        // also catches a failed conversion, because value() would then return an empty list.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().nick, QStringLiteral("ana"));
    }

    // A MODE +k or 324 line, sent or received, never shows its key in the log.
    void keysStayOutOfTheLog()
    {
        QStringList logged;
        // The observer holds a reference to the local list, so it must be removed before this
        // function returns. Keep checks that can fail out of the stretch up to removeObserver: a
        // failing QVERIFY or QCOMPARE returns at once and would skip the removal.
        const int id = Log::addObserver([&logged](const QString &line) { logged << line; });
        {
            // The inner scope destroys the session while the observer is still attached, so
            // anything logged during teardown is checked too.
            ChannelTestSession t({kUsual});
            joinAsOp(t, QStringLiteral("#canal"));
            t.s().setChannelKey(QStringLiteral("#canal"), QStringLiteral("zafiro77"));
            t.run(2000);
            t.feed(QStringLiteral(":me!u@h MODE #canal +k zafiro77"));
            t.feed(QStringLiteral(":irc.test 324 me #canal +kn zafiro77"));
            // The key is known by now, so this removal is a further sent line that carries it.
            t.s().setChannelKey(QStringLiteral("#canal"), std::nullopt);
            t.run(2000);
        }
        Log::removeObserver(id);
        // Without this, an empty log would pass the loop below without checking anything.
        QVERIFY(!logged.isEmpty());
        for (const QString &line : logged)
            QVERIFY2(!line.contains(QStringLiteral("zafiro77")), qPrintable(line));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestChannelSession)
#include "test_channel_session.moc"
