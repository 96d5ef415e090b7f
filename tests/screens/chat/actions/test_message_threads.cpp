// Threads and held-back sends on a socketless session in virtual time:
// replies counted per conversation (a private one keeps its nick key), and a
// pending message deleted before it goes never leaves, also after a reconnect.

#include "MessagesSession.h"

#include <QTest>

namespace {

// Each test starts with #sala joined and two messages from bea to answer: "root" in the channel
// and "proot" sent privately to ana.
struct ThreadSession : MessagesSession {
    ThreadSession() : MessagesSession(QStringLiteral("ana"), {QStringLiteral("message-tags")})
    {
        join(QStringLiteral("#sala"), {QStringLiteral("bea")});
        feed(QStringLiteral("@msgid=root :bea!u@h PRIVMSG #sala :pregunta"));
        feed(QStringLiteral("@msgid=proot :bea!u@h PRIVMSG ana :en privado"));
        settle();
        // Clearing comes after settling, so the lines written while joining are gone and sent
        // holds only what the test itself causes.
        sent.clear();
    }
    // Looks for the command anywhere in the line, because a reply has its tags in front of it.
    QStringList privmsgs() const
    {
        QStringList out;
        for (const QString &line : sent)
            if (line.contains(QStringLiteral("PRIVMSG ")))
                out << line;
        return out;
    }
};

} // namespace

class TestMessageThreads : public QObject
{
    Q_OBJECT
private slots:
    void countsRepliesPerConversation_data();
    void countsRepliesPerConversation();
    void privateReplyStaysInTheConversation();
    void deletedBeforeSendingNeverGoes_data();
    void deletedBeforeSendingNeverGoes();
    void writtenMessageIsNoLongerHeld();
};

void TestMessageThreads::countsRepliesPerConversation_data()
{
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("replies");
    QTest::newRow("none") << "#sala" << "root" << 0;
    QTest::newRow("one") << "#sala" << "root" << 1;
    // The lines are fed to "#sala" and counted under "#SALA", so the lookup must ignore case.
    QTest::newRow("two, mixed case channel") << "#SALA" << "root" << 2;
    // These lines are addressed to ana but belong to the conversation with their sender, found
    // here as "Bea" although the nick on the wire is "bea".
    QTest::newRow("private by nick") << "Bea" << "proot" << 2;
}

void TestMessageThreads::countsRepliesPerConversation()
{
    QFETCH(QString, conversation);
    QFETCH(QString, root);
    QFETCH(int, replies);
    ThreadSession s;
    const bool priv = !conversation.startsWith(u'#');
    // The number goes into both the id and the text. For the private row, i = 0 gives
    // "@msgid=r0;+draft/reply-msgid=proot :bea!u@h PRIVMSG ana :respuesta 0".
    for (int i = 0; i < replies; ++i)
        s.feed(QStringLiteral("@msgid=r%1;+draft/reply-msgid=%2 :bea!u@h PRIVMSG %3 :respuesta %1")
                   .arg(i)
                   .arg(root, priv ? QStringLiteral("ana") : QStringLiteral("#sala")));
    s.feed(QStringLiteral("@msgid=x :bea!u@h PRIVMSG #sala :otra cosa"));
    QCOMPARE(s.service->countReplies(conversation, root), replies);
    const QList<ChatMessage> list = s.service->repliesTo(conversation, root);
    QCOMPARE(int(list.size()), replies);
    // Replies come back in the order they arrived.
    for (int i = 0; i < list.size(); ++i)
        QCOMPARE(list[i].message, QStringLiteral("respuesta %1").arg(i));
    QCOMPARE(s.service->countReplies(QStringLiteral("#nadie"), root), 0);
    // An empty root id counts nothing; it must not match messages that have no reply tag, such as
    // "otra cosa".
    QCOMPARE(s.service->countReplies(conversation, QString()), 0);
}

void TestMessageThreads::privateReplyStaysInTheConversation()
{
    ThreadSession s;
    QVERIFY(s.service->sendMessage(QStringLiteral("bea"), QStringLiteral("claro"), QStringLiteral("proot")));
    s.settle();
    // Sending to a nick must not treat it as a channel name, which would show up as a JOIN or a
    // "#bea" target.
    for (const QString &line : std::as_const(s.sent))
        QVERIFY2(!line.contains(QStringLiteral("JOIN")) && !line.contains(QStringLiteral("#bea")), qPrintable(line));
    QCOMPARE(s.privmsgs().size(), 1);
    QVERIFY(s.privmsgs().first().contains(QStringLiteral("+draft/reply-msgid=proot")));
    QVERIFY(s.privmsgs().first().endsWith(QStringLiteral("PRIVMSG bea :claro")));
    // The user's own reply counts in the thread as well, not just those received.
    QCOMPARE(s.service->countReplies(QStringLiteral("bea"), QStringLiteral("proot")), 1);
}

void TestMessageThreads::deletedBeforeSendingNeverGoes_data()
{
    QTest::addColumn<bool>("offline");
    QTest::newRow("delay timer") << false;
    QTest::newRow("offline queue") << true;
}

void TestMessageThreads::deletedBeforeSendingNeverGoes()
{
    QFETCH(bool, offline);
    ThreadSession s;
    s.service->setMessageSendDelayProvider([] { return 5; });
    if (offline)
        s.service->onConnectionLost(QStringLiteral("caída"));
    QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("me arrepiento")));
    // A copy, because the record itself leaves the buffer when it is deleted and its pendingId is
    // needed until the end.
    const ChatMessage held = s.buffer(QStringLiteral("#sala")).last();
    QVERIFY(held.isPending && held.pendingId);
    if (offline)
        s.clock.advance(6000); // the delay ends while offline: the copy waits in the queue
    QVERIFY(s.service->isHeldBack(*held.pendingId));
    const qsizetype before = s.buffer(QStringLiteral("#sala")).size();
    // The deletion is asked for with another case than the message was sent with and must still
    // find it.
    QVERIFY(s.service->deletePendingMessage(QStringLiteral("#SALA"), *held.pendingId));
    QVERIFY(!s.service->isHeldBack(*held.pendingId));
    QVERIFY(s.service->offlineQueue().isEmpty());
    // Only that record was announced as removed; the older ones stay.
    QCOMPARE(s.removed, (QList<std::pair<QString, QString>>{{QStringLiteral("#sala"), *held.pendingId}}));
    QCOMPARE(s.buffer(QStringLiteral("#sala")).size(), before - 1);
    // Connecting again and flushing gives a copy left in the queue its chance to go out, so the
    // empty result below means something.
    if (offline) {
        s.start(QStringLiteral("ana"));
        s.welcome();
        s.service->flushOfflineQueue();
    }
    // Ten seconds is well past the 5 second delay, so a timer that survived the deletion would
    // have fired by now.
    s.settle(10'000);
    QVERIFY(s.privmsgs().isEmpty());
    // A second deletion reports false, since nothing with that id is left.
    QVERIFY(!s.service->deletePendingMessage(QStringLiteral("#sala"), *held.pendingId));
}

void TestMessageThreads::writtenMessageIsNoLongerHeld()
{
    ThreadSession s;
    s.service->setMessageSendDelayProvider([] { return 2; });
    QVERIFY(s.service->sendMessage(QStringLiteral("#sala"), QStringLiteral("va")));
    const QString pendingId = *s.buffer(QStringLiteral("#sala")).last().pendingId;
    // Three seconds pass the 2 second delay, so the line is written and from here on can no longer
    // be taken back.
    s.settle(3000);
    QCOMPARE(s.privmsgs().size(), 1);
    QVERIFY(!s.service->isHeldBack(pendingId));
    QVERIFY(!s.service->deletePendingMessage(QStringLiteral("#sala"), pendingId));
    // Waiting once more shows that the refused deletion did not make the message go out a second
    // time.
    s.settle(3000);
    QCOMPARE(s.privmsgs().size(), 1);
}

QTEST_MAIN(TestMessageThreads)
#include "test_message_threads.moc"
