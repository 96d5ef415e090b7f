// Song tags over client tags, from the song social's own handler on the
// session's dispatcher; a session without it needs none of it.

#include "irc/IRCService.h"
#include "radio/SongTagHandler.h"

#include "../irc/SocketlessSession.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A registered session as "ana" without a socket; lines are fed by hand.
struct Session : SocketlessSession {
    Session()
    {
        create();
        start(QStringLiteral("ana"));
        // 001 is the welcome reply that completes registration. The nick in it matters to the rows
        // below, where "ana" is both the target of a private line and the sender of an ignored
        // one.
        feed(QStringLiteral(":irc.test 001 ana :Bienvenida"));
    }
};

} // namespace

class TestSongTagHandler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void songTags_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("song");     // the song tag the song social hears ("" for none)
        QTest::addColumn<bool>("heard");       // the song social heard the line
        QTest::addColumn<int>("typing");       // typing notices the session's own handling gave
        // The line carries a song tag and a typing tag together, which shows who takes it: with
        // the handler the typing notice is not given (0), without it the session gives one (1).
        const QString channelSong = QStringLiteral("@+parlavox/song=Canción;+typing=active :radio!u@h TAGMSG #Sala");
        QTest::newRow("channel song goes to the song social alone") << true << channelSong << QStringLiteral("Canción") << true << 0;
        QTest::newRow("a session without it handles its own tags") << false << channelSong << QString() << false << 1;
        QTest::newRow("any song tag counts") << true << QStringLiteral("@+parlavox/songlike=1 :bea!u@h TAGMSG #sala")
                                             << QString() << true << 0;
        // The target is the user's own nick, not a channel, so the handler leaves the whole line
        // to the session, typing notice included.
        QTest::newRow("private song tag stays the session's") << true
                                                              << QStringLiteral("@+parlavox/song=X;+typing=active :bea!u@h TAGMSG ana")
                                                              << QString() << false << 1;
        QTest::newRow("own song tag ignored") << true << QStringLiteral("@+parlavox/song=X :ana!u@h TAGMSG #sala") << QString() << false << 0;
        QTest::newRow("no song tag passes") << true << QStringLiteral("@+typing=active :bea!u@h TAGMSG #sala") << QString() << false << 1;
    }

    void songTags()
    {
        QFETCH(bool, installed);
        QFETCH(QString, line);
        QFETCH(QString, song);
        QFETCH(bool, heard);
        QFETCH(int, typing);
        Session s;
        std::unique_ptr<QSignalSpy> tags;
        if (installed) {
            // Asking for the handler is what installs it, so the rows marked as not installed must
            // not call of() at all.
            SongTagHandler &handler = SongTagHandler::of(*s.service);
            QCOMPARE(&SongTagHandler::of(*s.service), &handler);   // one per session
            tags = std::make_unique<QSignalSpy>(&handler, &SongTagHandler::songTagsReceived);
        }
        QSignalSpy typed(s.service.get(), &IRCService::typingReceived);
        s.service->processIncoming(line);
        QCOMPARE(typed.size(), typing);
        if (!tags)
            return;
        QCOMPARE(tags->size(), heard ? 1 : 0);
        if (!heard)
            return;
        // The line says #Sala, but the signal gives the channel in lower case.
        QCOMPARE(tags->at(0).at(0).toString(), QStringLiteral("#sala"));
        // The signal's arguments are the channel, the sender and the full tag map. The map keeps
        // the typing tag too, although no typing notice was given for it.
        const IrcTagMap map = tags->at(0).at(2).value<IrcTagMap>();
        if (!song.isEmpty()) {
            QCOMPARE(tags->at(0).at(1).toString(), QStringLiteral("radio"));
            QCOMPARE(map.value(QStringLiteral("+parlavox/song")), song);
            QCOMPARE(map.value(QStringLiteral("+typing")), QStringLiteral("active"));
        }
    }

private:
    // Held as a member, the environment is in place before the first row and lasts until the final
    // one.
    TestEnv m_env;
};

QTEST_GUILESS_MAIN(TestSongTagHandler)
#include "test_song_tag_handler.moc"
