// Session lines as servers send them, fed without a socket: multiline
// batches, STATUSMSG, notice tags, long actions, whispers, host and name
// changes, capability refusals, auto-notices on replays and NAMES.

#include "MessagesSession.h"

#include <QSignalSpy>
#include <QTest>

class TestIrcSessionMends : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void multilineBatchIsOneMessage();
    void multilineInsideHistoryBatch();
};

void TestIrcSessionMends::multilineBatchIsOneMessage()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("batch"), QStringLiteral("draft/multiline"),
                                             QStringLiteral("server-time"), QStringLiteral("message-tags")});
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    s.feed(QStringLiteral("@time=2026-01-02T10:00:00.000Z;msgid=ml1 :bea!u@host.bea BATCH +m1 draft/multiline #sala"));
    s.feed(QStringLiteral("@batch=m1 :bea!u@host.bea PRIVMSG #sala :Hola a to"));
    s.feed(QStringLiteral("@batch=m1;draft/multiline-concat :bea!u@host.bea PRIVMSG #sala :dos,"));
    s.feed(QStringLiteral("@batch=m1 :bea!u@host.bea PRIVMSG #sala :"));
    s.feed(QStringLiteral("@batch=m1 :bea!u@host.bea PRIVMSG #sala :¿qué tal?"));
    // Nothing is shown while the batch is open.
    QCOMPARE(s.heard.size(), 0);
    s.feed(QStringLiteral(":bea!u@host.bea BATCH -m1"));
    QCOMPARE(s.heard.size(), 1);
    const ChatMessage m = s.heard.first();
    QCOMPARE(m.message, QStringLiteral("Hola a todos,\n\n¿qué tal?"));
    QCOMPARE(m.nick, QStringLiteral("bea"));
    QCOMPARE(m.messageId, std::optional<QString>(QStringLiteral("ml1")));
    QCOMPARE(m.timestamp.toUTC(), QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC));
    QCOMPARE(s.conversation(QStringLiteral("#sala"))->messages.size(), 1);
    // A line of a batch that is not open is an ordinary message.
    s.feed(QStringLiteral("@batch=otro :bea!u@host.bea PRIVMSG #sala :suelto"));
    QCOMPARE(s.heard.size(), 2);
}

void TestIrcSessionMends::multilineInsideHistoryBatch()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("batch"), QStringLiteral("draft/multiline"),
                                             QStringLiteral("server-time"), QStringLiteral("draft/chathistory")});
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    QSignalSpy batches(s.service.get(), &IRCService::historyBatchReceived);
    s.feed(QStringLiteral(":irc.test BATCH +h1 chathistory #sala"));
    s.feed(QStringLiteral("@batch=h1;time=2026-01-02T09:00:00.000Z;msgid=old :bea!u@host.bea BATCH +m2 draft/multiline #sala"));
    s.feed(QStringLiteral("@batch=m2 :bea!u@host.bea PRIVMSG #sala :uno"));
    s.feed(QStringLiteral("@batch=m2 :bea!u@host.bea PRIVMSG #sala :dos"));
    s.feed(QStringLiteral(":bea!u@host.bea BATCH -m2"));
    s.feed(QStringLiteral(":irc.test BATCH -h1"));
    QCOMPARE(batches.size(), 1);
    const ChatMessageList got = batches.first().at(1).value<ChatMessageList>();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().message, QStringLiteral("uno\ndos"));
    QCOMPARE(got.first().messageId, std::optional<QString>(QStringLiteral("old")));
}

QTEST_GUILESS_MAIN(TestIrcSessionMends)
#include "test_irc_session_mends.moc"
