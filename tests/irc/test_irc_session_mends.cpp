// Session lines as servers send them, fed without a socket: multiline
// batches, STATUSMSG, notice tags, long actions, whispers, host and name
// changes, capability refusals, auto-notices on replays and NAMES.

#include "MessagesSession.h"

#include <QSignalSpy>
#include <QTest>

// Feeds raw server lines to a MessagesSession and checks what comes out at the other end: messages
// heard, conversation records, service signals and lines sent. Each test builds its own session
// with the capabilities it relies on, so no state passes from one test to the next. Order matters
// inside a test: the channel is joined before lines are fed for it, and a batch has to be closed
// before its content counts. Slots ending in _data fill a table, and Qt Test runs the slot of the
// same name once per row.
class TestIrcSessionMends : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void multilineBatchIsOneMessage();
    void multilineInsideHistoryBatch();
    void statusMessageShowsInTheChannel_data();
    void statusMessageShowsInTheChannel();
    void noticeKeepsItsTags();
    void userChangesFollowTheRecords();
    void ownHostChangeMovesTheBudget();
    void autoNoticeNeverAnswersAReplay_data();
    void autoNoticeNeverAnswersAReplay();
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
    // QCOMPARE leaves the function when it fails, so checking the size first also keeps first()
    // from running on an empty list.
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

// The batches are nested: the line that opens m2 carries batch=h1, so closing m2 puts one joined
// message into h1, and closing h1 emits the history. The inner batch has to close first. The id
// "old" comes from the line that opened m2, not from its text lines.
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
    // Argument 1 of the signal is the message list. It holds one entry, not two, because "uno" and
    // "dos" were joined before the history was handed over.
    const ChatMessageList got = batches.first().at(1).value<ChatMessageList>();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().message, QStringLiteral("uno\ndos"));
    QCOMPARE(got.first().messageId, std::optional<QString>(QStringLiteral("old")));
}

void TestIrcSessionMends::statusMessageShowsInTheChannel_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("PRIVMSG @#sala") << QStringLiteral(":bea!u@host.bea PRIVMSG @#sala :solo para ops");
    QTest::newRow("PRIVMSG +#sala") << QStringLiteral(":bea!u@host.bea PRIVMSG +#sala :solo para ops");
    QTest::newRow("NOTICE @#sala") << QStringLiteral(":bea!u@host.bea NOTICE @#sala :solo para ops");
}

// A target such as @#sala addresses only the members with that status, but the text belongs to the
// channel itself. The two lookups at the end rule out a stray conversation named after the whole
// target, with or without another # put in front.
void TestIrcSessionMends::statusMessageShowsInTheChannel()
{
    QFETCH(QString, line);
    MessagesSession s;
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    s.feed(line);
    QCOMPARE(s.heard.size(), 1);
    QCOMPARE(s.heard.first().channel, QStringLiteral("#sala"));
    QCOMPARE(s.heard.first().message, QStringLiteral("solo para ops"));
    QVERIFY(!s.conversation(QStringLiteral("@#sala")));
    QVERIFY(!s.conversation(QStringLiteral("#@#sala")));
}

// A notice has to take its id and time from its tags as other messages do. The same line fed twice
// must leave one entry in the conversation and one heard message.
void TestIrcSessionMends::noticeKeepsItsTags()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("server-time"), QStringLiteral("batch")});
    s.join(QStringLiteral("#sala"), {QStringLiteral("bea")});
    const QString notice = QStringLiteral("@time=2026-01-02T08:00:00.000Z;msgid=n1 :bea!u@host.bea NOTICE #sala :aviso");
    s.feed(notice);
    QCOMPARE(s.heard.size(), 1);
    QCOMPARE(s.heard.first().messageId, std::optional<QString>(QStringLiteral("n1")));
    QCOMPARE(s.heard.first().timestamp.toUTC(), QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC));
    // The bouncer replays it: no second copy.
    s.feed(notice);
    QCOMPARE(s.conversation(QStringLiteral("#sala"))->messages.size(), 1);
    QCOMPARE(s.heard.size(), 1);
    // In a history batch it waits for the batch like a PRIVMSG.
    QSignalSpy batches(s.service.get(), &IRCService::historyBatchReceived);
    s.feed(QStringLiteral(":irc.test BATCH +h chathistory #sala"));
    s.feed(QStringLiteral("@batch=h;time=2026-01-01T08:00:00.000Z;msgid=n0 :bea!u@host.bea NOTICE #sala :viejo"));
    QCOMPARE(s.heard.size(), 1);
    s.feed(QStringLiteral(":irc.test BATCH -h"));
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches.first().at(1).value<ChatMessageList>().first().messageId, std::optional<QString>(QStringLiteral("n0")));
}

// The channel and the WHOIS record know the user as "Bea" while the later lines come from "bea",
// so each change has to find its record whatever the case. The host map keeps the spelling of the
// join as its key.
void TestIrcSessionMends::userChangesFollowTheRecords()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("chghost"), QStringLiteral("setname"), QStringLiteral("away-notify")});
    s.join(QStringLiteral("#sala"), {QStringLiteral("Bea")});
    s.feed(QStringLiteral(":irc.test 311 ana Bea u host.bea * :Bea"));
    s.feed(QStringLiteral(":irc.test 318 ana Bea :End of /WHOIS list."));
    QVERIFY(s.service->whoisCached(QStringLiteral("bea")));
    // Started after the WHOIS replies, so the four signals counted at the end belong to CHGHOST,
    // SETNAME and the two AWAY lines.
    QSignalSpy whois(s.service.get(), &IRCService::whoisReceived);
    s.feed(QStringLiteral(":bea!u@host.bea CHGHOST nuevo casa.example"));
    QCOMPARE(s.conversation(QStringLiteral("#sala"))->hosts.value(QStringLiteral("Bea")), QStringLiteral("casa.example"));
    QCOMPARE(s.service->whoisCached(QStringLiteral("bea"))->host, std::optional<QString>(QStringLiteral("casa.example")));
    QCOMPARE(s.service->whoisCached(QStringLiteral("bea"))->user, std::optional<QString>(QStringLiteral("nuevo")));
    s.feed(QStringLiteral(":bea!nuevo@casa.example SETNAME :Beatriz Gómez"));
    QCOMPARE(s.service->whoisCached(QStringLiteral("bea"))->realName, std::optional<QString>(QStringLiteral("Beatriz Gómez")));
    s.feed(QStringLiteral(":bea!nuevo@casa.example AWAY :comiendo"));
    QVERIFY(s.service->whoisCached(QStringLiteral("bea"))->isAway);
    QCOMPARE(s.service->whoisCached(QStringLiteral("bea"))->awayMessage, std::optional<QString>(QStringLiteral("comiendo")));
    // AWAY without a text means the user is back.
    s.feed(QStringLiteral(":bea!nuevo@casa.example AWAY"));
    QVERIFY(!s.service->whoisCached(QStringLiteral("bea"))->isAway);
    QCOMPARE(whois.size(), 4);
}

void TestIrcSessionMends::ownHostChangeMovesTheBudget()
{
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("chghost")});
    s.join(QStringLiteral("#sala"));
    s.feed(QStringLiteral(":ana!u@h PRIVMSG #sala :yo"));
    QCOMPARE(s.service->ownPrefix(), QStringLiteral("ana!u@h"));
    // The new prefix is 12 + 60 + 8 = 80 characters. A relayed line adds a colon, a space and CR
    // LF, which leaves 512 - 84 = 428 bytes for the command, so 900 letters cannot go out in one
    // line.
    const QString longHost = QString(60, u'h') + QStringLiteral(".example");
    s.feed(QStringLiteral(":ana!u@h CHGHOST usuario ") + longHost);
    QCOMPARE(s.service->ownPrefix(), QStringLiteral("ana!usuario@") + longHost);
    s.sent.clear();
    // The chunk budget follows: every relayed line still fits in 512 bytes.
    QVERIFY(s.service->sendPrivmsgChunks(QStringLiteral("#sala"), QString(900, u'x')));
    s.settle(10'000);
    const QStringList lines = s.sentMatching(QStringLiteral("PRIVMSG #sala :"));
    QVERIFY(lines.size() >= 2);
    for (const QString &line : lines)
        QVERIFY(1 + s.service->ownPrefix().size() + 1 + line.toUtf8().size() + 2 <= 512);
}

void TestIrcSessionMends::autoNoticeNeverAnswersAReplay_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("notices");
    QTest::newRow("live") << QStringLiteral(":bea!u@host.bea PRIVMSG ana :hola") << 1;
    QTest::newRow("in a batch") << QStringLiteral("@batch=p1 :bea!u@host.bea PRIVMSG ana :hola") << 0;
}

// The batch is open in both rows, so only the batch tag on the line tells a replay from live
// traffic: the untagged line gets one notice, the tagged one none. In both rows the ignored text
// itself must not be heard.
void TestIrcSessionMends::autoNoticeNeverAnswersAReplay()
{
    QFETCH(QString, line);
    QFETCH(int, notices);
    MessagesSession s(QStringLiteral("ana"), {QStringLiteral("batch")});
    s.service->setIgnoreAllPrivates(true);
    s.sent.clear();
    s.feed(QStringLiteral(":irc.test BATCH +p1 chathistory ana"));
    s.feed(line);
    s.feed(QStringLiteral(":irc.test BATCH -p1"));
    s.settle(1000);
    QCOMPARE(s.sentMatching(QStringLiteral("NOTICE bea")).size(), notices);
    for (const ChatMessage &m : std::as_const(s.heard))
        QVERIFY(m.nick != u"bea");
}

QTEST_GUILESS_MAIN(TestIrcSessionMends)
#include "test_irc_session_mends.moc"
