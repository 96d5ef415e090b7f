// Pins kept in the history: read back once per conversation once the host
// is known, reapplied to each incoming line, saved after pin and unpin, and
// the log lines when the history fails.

#include "TestEnv.h"

#include "FakeIrcServer.h"
#include "LoopbackConnect.h"
#include "SpinWait.h"
#include "core/Log.h"

#include <QTest>

#include <stdexcept>

namespace {

// Gathers the log lines written while it is in scope. The observer keeps a pointer to this object,
// so it has to stay where it was built: a copy or a move would leave the observer writing to the
// old address.
struct LogLines {
    // Declared before id because members are initialised in that order: the list must exist before
    // the observer can add to it.
    QStringList lines;
    int id = Log::addObserver([this](const QString &l) { lines << l; });
    // Without this the log would go on calling a lambda whose object is gone.
    ~LogLines() { Log::removeObserver(id); }
    bool has(const QString &part) const { return !lines.filter(part).isEmpty(); }
};

// The history as the session sees it: what a conversation's file holds.
struct FakeHistory final : IrcHistoryHooks {
    QList<ChatMessage> stored;
    QStringList searches;   // "host|key"
    // Both failure flags are read at each call, so a test can switch them in the middle of a
    // session.
    bool readFails = false;
    bool saveFails = false;
    QList<std::pair<QString, ChatMessage>> saved;
    void saveMessage(const QString &host, const ChatMessage &m) override
    {
        // Thrown before the append, so saved holds just the records that were accepted.
        if (saveFails)
            throw std::runtime_error("disco lleno");
        saved.append({host, m});
    }
    QList<ChatMessage> searchConversation(const QString &host, const QString &key, int limit) override
    {
        // Noted before the possible failure, so a read that throws still counts as a try.
        searches << host + u'|' + key;
        if (readFails)
            throw std::runtime_error("disco roto");
        QList<ChatMessage> out;
        // The key is compared exactly, case included, and the first matches in stored order win
        // once limit is reached.
        for (const ChatMessage &m : stored)
            if (m.channel == key && out.size() < limit)
                out << m;
        return out;
    }
};

// Gives the same values at each call, so a test can compare against a fresh copy. The pinner,
// carlos, is neither the author, bea, nor the session's own nick, ana, which shows whether the
// stored name was kept.
ChatMessage pinnedRecord(const QString &id)
{
    ChatMessage m;
    m.nick = QStringLiteral("bea");
    m.channel = QStringLiteral("#sala");
    m.message = QStringLiteral("para fijar");
    m.messageId = id;
    m.isPinned = true;
    m.pinnedBy = QStringLiteral("carlos");
    m.pinnedAt = QDateTime::fromString(QStringLiteral("2026-01-01T10:00:00Z"), Qt::ISODate);
    return m;
}

// One client joined to a local server. The service is built from clock, so clock is declared first
// and outlives it on destruction.
struct PinSession {
    FakeIrcServer server;
    VirtualClock clock;
    IRCService service{clock, loopbackConfig()};
    std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
    PinSession() { service.setHistoryHooks(history); }
    bool connect()
    {
        // Done before connecting. The tests compare the whole list of searches with #sala alone,
        // so a second conversation read along the way would make them fail.
        service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
        // The server has to be listening before its port is handed to the client below.
        if (!server.listen())
            return false;
        server.acceptRegistration(QStringLiteral("message-tags"));
        return connectOnLoopback(clock, service, server.port(), [this] { return service.isReadyToSend(); });
    }
    // Sends a raw line and waits until a message with that id is in #sala, so later checks see the
    // line already handled. The id must match the msgid tag and be new to the session; one already
    // buffered would end the wait at once.
    bool receive(const QString &line, const QString &id)
    {
        server.send(line);
        return runUntil(clock, [&] { return service.findChannelMessageById(QStringLiteral("#sala"), id).has_value(); }, 5'000);
    }
    ChatMessage record(const QString &id) const
    {
        // An unknown id gives a blank record, so the tests call receive() first to prove that the
        // message is there.
        return service.findChannelMessageById(QStringLiteral("#sala"), id).value_or(ChatMessage{});
    }
};

} // namespace

class TestIrcPins : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pinsAreReadOnceTheHostIsKnown();
    void aJoinedChannelReadsItsPins();
    void readErrorIsLoggedAndTriedAgain();
    void pinAndUnpinAreSaved();

private:
    TestEnv m_env;
};

void TestIrcPins::pinsAreReadOnceTheHostIsKnown()
{
    PinSession s;
    s.history->stored = {pinnedRecord(QStringLiteral("m1"))};
    // Before any connection there is no host: nothing is read, and it is tried later.
    s.service.openConversation(QStringLiteral("#sala"));
    QVERIFY(s.history->searches.isEmpty());
    QVERIFY(s.connect());
    QVERIFY(s.receive(QStringLiteral("@msgid=m0 :bea!u@h PRIVMSG #sala :antes"), QStringLiteral("m0")));
    QCOMPARE(s.history->searches, QStringList{QStringLiteral("127.0.0.1|#sala")});
    // The id counts as pinned although message m1 itself has not arrived in this session yet.
    QCOMPARE(s.service.pinnedIdsByChannel().value(QStringLiteral("#sala")), QSet<QString>{QStringLiteral("m1")});
    // m0 is absent from the stored pins, so reading them must not mark it.
    QVERIFY(!s.record(QStringLiteral("m0")).isPinned);
    // The pinned record arrives again: pinned as it was, by whom it was.
    QVERIFY(s.receive(QStringLiteral("@msgid=m1 :bea!u@h PRIVMSG #sala :para fijar"), QStringLiteral("m1")));
    const ChatMessage m1 = s.record(QStringLiteral("m1"));
    QVERIFY(m1.isPinned);
    QCOMPARE(m1.pinnedBy.value_or(QString()), QStringLiteral("carlos"));
    QCOMPARE(m1.pinnedAt, pinnedRecord(QStringLiteral("m1")).pinnedAt);
    QVERIFY(s.service.channel(QStringLiteral("#sala"))->pinnedMessageIds.contains(QStringLiteral("m1")));
    // Read once per conversation.
    QCOMPARE(s.history->searches.size(), 1);
    s.service.disconnectFromServer();
}

void TestIrcPins::aJoinedChannelReadsItsPins()
{
    PinSession s;
    s.history->stored = {pinnedRecord(QStringLiteral("m1"))};
    QVERIFY(s.connect());
    // The session's own nick is ana, so this is its own join: the read has to start without any
    // message in the channel.
    s.server.send(QStringLiteral(":ana!u@h JOIN #sala"));
    // No message is due here, so the wait is on the search itself.
    QVERIFY(runUntil(s.clock, [&] { return !s.history->searches.isEmpty(); }, 5'000));
    QCOMPARE(s.history->searches, QStringList{QStringLiteral("127.0.0.1|#sala")});
    QVERIFY(s.receive(QStringLiteral("@msgid=m1 :bea!u@h PRIVMSG #sala :para fijar"), QStringLiteral("m1")));
    QVERIFY(s.record(QStringLiteral("m1")).isPinned);
    QCOMPARE(s.history->searches.size(), 1);
    s.service.disconnectFromServer();
}

void TestIrcPins::readErrorIsLoggedAndTriedAgain()
{
    PinSession s;
    s.history->stored = {pinnedRecord(QStringLiteral("m1"))};
    s.history->readFails = true;
    LogLines log;
    QVERIFY(s.connect());
    // The line is still delivered while the history throws: the failed read must not cost the
    // message.
    QVERIFY(s.receive(QStringLiteral("@msgid=m1 :bea!u@h PRIVMSG #sala :para fijar"), QStringLiteral("m1")));
    QVERIFY2(log.has(QStringLiteral("⚠️ [IRC] No se pudieron leer los fijados del historial: disco roto")),
             qPrintable(log.lines.join(u'\n')));
    QVERIFY(!s.record(QStringLiteral("m1")).isPinned);
    // The key was forgotten: the next line reads again and pins what is buffered.
    s.history->readFails = false;
    // Counted here instead of assuming a number, since the join and the line may each have tried
    // while reads failed.
    const qsizetype tries = s.history->searches.size();
    QVERIFY(s.receive(QStringLiteral("@msgid=m2 :bea!u@h PRIVMSG #sala :otra"), QStringLiteral("m2")));
    QCOMPARE(s.history->searches.size(), tries + 1);
    // m1 came in before the pins could be read, so the late read has to mark messages already
    // buffered as well.
    QVERIFY(s.record(QStringLiteral("m1")).isPinned);
    s.service.disconnectFromServer();
}

void TestIrcPins::pinAndUnpinAreSaved()
{
    PinSession s;
    QVERIFY(s.connect());
    QVERIFY(s.receive(QStringLiteral("@msgid=m1 :bea!u@h PRIVMSG #sala :hola"), QStringLiteral("m1")));
    // Drops whatever the arriving line saved, so the sizes below count pin changes alone.
    s.history->saved.clear();
    QVERIFY(s.service.pinMessage(QStringLiteral("#sala"), QStringLiteral("m1")));
    QCOMPARE(s.history->saved.size(), 1);
    QCOMPARE(s.history->saved.last().first, QStringLiteral("127.0.0.1"));
    QVERIFY(s.history->saved.last().second.isPinned);
    QCOMPARE(s.history->saved.last().second.pinnedBy.value_or(QString()), QStringLiteral("ana"));
    QCOMPARE(s.service.pinnedIdsByChannel().value(QStringLiteral("#sala")), QSet<QString>{QStringLiteral("m1")});
    QVERIFY(s.service.unpinMessage(QStringLiteral("#sala"), QStringLiteral("m1")));
    QCOMPARE(s.history->saved.size(), 2);
    // Unpinning saves the record again with the flag off, as a second entry; the history is told
    // of the change and not asked to delete.
    QVERIFY(!s.history->saved.last().second.isPinned);
    QVERIFY(s.service.pinnedIdsByChannel().value(QStringLiteral("#sala")).isEmpty());
    // A failing history is logged; the pin holds in the session.
    s.history->saveFails = true;
    LogLines log;
    QVERIFY(s.service.pinMessage(QStringLiteral("#sala"), QStringLiteral("m1")));
    QVERIFY2(log.has(QStringLiteral("⚠️ [IRC] No se pudo guardar el fijado en el historial: disco lleno")),
             qPrintable(log.lines.join(u'\n')));
    // The save threw after the pin was requested, yet pinMessage returned true and the record
    // stays pinned.
    QVERIFY(s.record(QStringLiteral("m1")).isPinned);
    s.service.disconnectFromServer();
}

QTEST_GUILESS_MAIN(TestIrcPins)
#include "test_irc_pins.moc"
