// The offline queue in virtual time: bound, age limit, 3 s retry, waiting
// for the JOIN, one copy per message whether or not the server echoes.

#include "MessagesSession.h"
#include "TestEnv.h"

#include <QTest>

class TestOfflineQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fiftyOneQueuedKeepFifty();
    void emptyTextIsNotQueued();
    void ageLimit_data();
    void ageLimit();
    void retriesEveryThreeSeconds();
    void channelEntryWaitsForJoin();
    void closedChannelEntryIsDropped();
    void oneCopyPerMessage_data();
    void oneCopyPerMessage();
    void entryWithoutCopyGetsOneWhenSent();
    void privateNoticeQueuedAndFlushed();

private:
    TestEnv m_env;
};

namespace {
int pendingCount(const QList<ChatMessage> &buffer)
{
    return int(std::count_if(buffer.begin(), buffer.end(), [](const ChatMessage &m) { return m.isPending; }));
}
} // namespace

void TestOfflineQueue::fiftyOneQueuedKeepFifty()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->ensureChannel(QStringLiteral("#sala"));
    for (int i = 1; i <= 51; ++i)
        s.service->queueOfflineMessage(true, QStringLiteral("m%1").arg(i), QStringLiteral("#Sala"));
    const QList<OfflineQueuedMessage> &entries = s.service->offlineQueue().entries();
    QCOMPARE(entries.size(), 50);
    QCOMPARE(entries.first().text, QStringLiteral("m2"));
    QCOMPARE(entries.last().text, QStringLiteral("m51"));
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("#sala"));
    QCOMPARE(buffer.size(), 50);
    QCOMPARE(pendingCount(buffer), 50);
    QCOMPARE(buffer.first().message, QStringLiteral("m2"));
    // The dropped one is said, not lost silently.
    QCOMPARE(s.removed.size(), 1);
    QVERIFY(std::any_of(s.heard.begin(), s.heard.end(), [](const ChatMessage &m) {
        return m.isSystem && m.message.contains(QStringLiteral("«m1»"));
    }));
}

void TestOfflineQueue::emptyTextIsNotQueued()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->queueOfflineMessage(false, QStringLiteral("   "), QStringLiteral("bea"));
    QVERIFY(s.service->offlineQueue().isEmpty());
}

void TestOfflineQueue::ageLimit_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("sent");
    QTest::newRow("601 s") << qint64(601'000) << false;
    QTest::newRow("599 s") << qint64(599'000) << true;
}

void TestOfflineQueue::ageLimit()
{
    QFETCH(qint64, age);
    QFETCH(bool, sent);
    m_env.clearLog();
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->ensureChannel(QStringLiteral("bea"));
    s.service->queueOfflineMessage(false, QStringLiteral("¿sigues ahí?"), QStringLiteral("Bea"));
    s.clock.advance(age - 1000);
    s.welcome(false);
    s.clock.advance(1000);
    s.service->flushOfflineQueue();
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG Bea :¿sigues ahí?")).size(), sent ? 1 : 0);
    QVERIFY(s.service->offlineQueue().isEmpty());
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), sent ? 1 : 0);
    QCOMPARE(m_env.countLog(QStringLiteral("mensaje obsoleto descartado (Bea)")), sent ? 0 : 1);
}

void TestOfflineQueue::retriesEveryThreeSeconds()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->queueOfflineMessage(false, QStringLiteral("hola"), QStringLiteral("bea"));
    s.clock.advance(2900);
    s.welcome(false);
    s.clock.advance(50);
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    s.clock.advance(3000);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG bea :hola")).size(), 1);
    QVERIFY(s.service->offlineQueue().isEmpty());
    QCOMPARE(m_env.countLog(QStringLiteral("Cola offline: mensaje reenviado a bea")), 1);
    // The timer ends with the queue.
    s.sent.clear();
    s.clock.advance(10'000);
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
}

void TestOfflineQueue::channelEntryWaitsForJoin()
{
    MessagesSession s;
    QVERIFY(s.service->sendMessage(QStringLiteral("#nueva"), QStringLiteral("ya estoy")));
    s.clock.advance(6100);
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    QCOMPARE(s.service->offlineQueue().size(), 1);
    s.feed(QStringLiteral(":ana!u@h JOIN #nueva"));
    s.clock.advance(3100);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG #nueva :ya estoy")).size(), 1);
    QVERIFY(s.service->offlineQueue().isEmpty());
}

void TestOfflineQueue::closedChannelEntryIsDropped()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->ensureChannel(QStringLiteral("#vieja"));
    s.service->queueOfflineMessage(true, QStringLiteral("adiós"), QStringLiteral("#vieja"));
    s.service->closedChannels().insert(QStringLiteral("#vieja"));
    s.welcome();
    s.service->flushOfflineQueue();
    s.settle(100);
    QVERIFY(s.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
    QVERIFY(s.service->offlineQueue().isEmpty());
    QVERIFY(s.buffer(QStringLiteral("#vieja")).isEmpty());
    QCOMPARE(m_env.countLog(QStringLiteral("canal cerrado, mensaje descartado (#vieja)")), 1);
}

void TestOfflineQueue::oneCopyPerMessage_data()
{
    QTest::addColumn<bool>("echo");
    QTest::newRow("server echoes") << true;
    QTest::newRow("no echo-message") << false;
}

void TestOfflineQueue::oneCopyPerMessage()
{
    QFETCH(bool, echo);
    MessagesSession s(QStringLiteral("ana"), echo ? QStringList{QStringLiteral("echo-message")} : QStringList{}, false);
    s.service->ensureChannel(QStringLiteral("bea"));
    const QStringList texts{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")};
    for (const QString &t : texts)
        QVERIFY(s.service->sendPrivateMessage(QStringLiteral("bea"), t));
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 3);
    // Sent well after the 30 s in which an exact duplicate would have been suppressed.
    s.clock.advance(45'000);
    s.welcome();
    s.service->flushOfflineQueue();
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("PRIVMSG bea")).size(), 3);
    QVERIFY(s.service->offlineQueue().isEmpty());
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 3);
    QCOMPARE(pendingCount(s.buffer(QStringLiteral("bea"))), echo ? 3 : 0);
    if (echo) {
        for (int i = 0; i < texts.size(); ++i)
            s.feed(QStringLiteral("@msgid=srv%1 :ana!u@h PRIVMSG bea :").arg(i) + texts[i]);
        const QList<ChatMessage> buffer = s.buffer(QStringLiteral("bea"));
        QCOMPARE(buffer.size(), 3);
        QCOMPARE(pendingCount(buffer), 0);
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(buffer[i].messageId.value_or(QString()), QStringLiteral("srv%1").arg(i));
    }
}

void TestOfflineQueue::entryWithoutCopyGetsOneWhenSent()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->queueOfflineMessage(false, QStringLiteral("hola"), QStringLiteral("Bea"));
    QVERIFY(!s.conversation(QStringLiteral("bea")));
    s.welcome();
    s.service->flushOfflineQueue();
    const QList<ChatMessage> buffer = s.buffer(QStringLiteral("bea"));
    QCOMPARE(buffer.size(), 1);
    QVERIFY(!buffer[0].isPending);
    QCOMPARE(buffer[0].nick, QStringLiteral("ana"));
}

void TestOfflineQueue::privateNoticeQueuedAndFlushed()
{
    MessagesSession s(QStringLiteral("ana"), {}, false);
    s.service->sendPrivateNotice(QStringLiteral("Bea"), QStringLiteral("aviso"));
    QCOMPARE(s.service->offlineQueue().size(), 1);
    QVERIFY(s.service->offlineQueue().entries().first().isNotice);
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
    s.welcome();
    s.service->flushOfflineQueue();
    s.settle(100);
    QCOMPARE(s.sentMatching(QStringLiteral("NOTICE Bea :aviso")).size(), 1);
    QCOMPARE(s.buffer(QStringLiteral("bea")).size(), 1);
    QVERIFY(!s.buffer(QStringLiteral("bea"))[0].isPending);
}

QTEST_GUILESS_MAIN(TestOfflineQueue)
#include "test_offline_queue.moc"
