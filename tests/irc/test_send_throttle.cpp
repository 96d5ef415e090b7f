/*
 * Checks a token bucket for outgoing IRC lines on a virtual clock, so that waiting times are exact
 * and no test sleeps. Each test builds its own Fixture, in most cases registers the throttle and
 * empties its burst, then sends lines and moves the clock to see what the writer got and when. The
 * numbers used throughout are a burst of five lines and then one line every 400 ms. Lines that
 * cannot be kept are followed through the userLineDropped signal, which covers user lines but not
 * background ones.
 */
#include "core/Clock.h"
#include "irc/SendThrottle.h"

#include <QSignalSpy>
#include <QTest>

namespace {

struct Sent {
    QString line;
    // Virtual milliseconds at the moment of writing. A new fixture's clock starts at 0, so the
    // value is also the time since the test began.
    qint64 at;
};

// A throttle over a virtual clock that records what was written and when.
struct Fixture {
    // The order of these members matters: the throttle is built from the clock, and its writer
    // uses sent and writerOk. Declared last, the throttle is built after them and destroyed before
    // them.
    VirtualClock clock;
    QList<Sent> sent;
    bool writerOk = true;
    // The writer captures this, so a Fixture must stay where it was built; in a copy, the lambda
    // would still write into the first object.
    SendThrottle throttle{clock, [this](const QString &line) {
                              // A refused write returns false and records nothing, so sent holds
                              // only lines that really went out.
                              if (!writerOk)
                                  return false;
                              sent.append({line, clock.monotonicMs()});
                              return true;
                          }};
    QStringList lines() const
    {
        QStringList out;
        for (const Sent &s : sent)
            out.append(s.line);
        return out;
    }
    // Call it after setRegistered(true): before registration nothing is held back, and the lines
    // sent afterwards would not wait. The record is cleared at the end, so later checks on sent
    // see only what followed the burst.
    void burn() // uses up the burst with five lines
    {
        for (int i = 0; i < SendThrottle::burstTokens; ++i)
            throttle.send(QStringLiteral("PRIVMSG #c :burst %1").arg(i));
        sent.clear();
    }
};

} // namespace

class TestSendThrottle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sevenLines();
    void nothingThrottledBeforeRegistration();
    void bypass_data();
    void bypass();
    void bypassSpendsNoToken();
    void userLinesPassBackground();
    void backgroundDroppedFirstAtCap();
    void userLineDroppedAtCapIsReported();
    void backgroundIntoFullUserQueueIsDropped();
    void clearReportsWaitingUserLines();
    void failedDrainWriteReportsAndClears();
    void idleBucketRefills();
};

void TestSendThrottle::sevenLines()
{
    Fixture f;
    f.throttle.setRegistered(true);
    for (int i = 1; i <= 7; ++i)
        f.throttle.send(QStringLiteral("PRIVMSG #c :%1").arg(i));
    QCOMPARE(f.sent.size(), 5);
    for (const Sent &s : f.sent)
        QCOMPARE(s.at, 0);
    QCOMPARE(f.throttle.queued(), 2);
    // 399 ms is the last moment at which the sixth line must still be waiting, so a refill that
    // came early would show here.
    f.clock.advance(399);
    QCOMPARE(f.sent.size(), 5);
    f.clock.advance(1);
    QCOMPARE(f.sent.size(), 6);
    QCOMPARE(f.sent.last().line, QStringLiteral("PRIVMSG #c :6"));
    QCOMPARE(f.sent.last().at, 400);
    f.clock.advance(400);
    QCOMPARE(f.sent.size(), 7);
    QCOMPARE(f.sent.last().line, QStringLiteral("PRIVMSG #c :7"));
    QCOMPARE(f.sent.last().at, 800);
    QCOMPARE(f.throttle.queued(), 0);
    // With the queue empty no timer may stay active, or an idle connection would keep waking up
    // for nothing.
    QCOMPARE(f.clock.activeTimerCount(), 0);
}

void TestSendThrottle::nothingThrottledBeforeRegistration()
{
    Fixture f;
    // Twenty lines are well beyond the burst of five, so they can pass at once only if no limit
    // applies yet.
    for (int i = 0; i < 20; ++i)
        f.throttle.send(QStringLiteral("CAP REQ :x%1").arg(i));
    QCOMPARE(f.sent.size(), 20);
    QCOMPARE(f.throttle.queued(), 0);
}

void TestSendThrottle::bypass_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("immediate");
    QTest::newRow("ping") << "PING :lag-1" << true;
    QTest::newRow("pong") << "PONG :irc.x" << true;
    QTest::newRow("quit") << "QUIT :adiós" << true;
    // The command is matched whatever its case.
    QTest::newRow("lower case") << "pong :x" << true;
    // The message tag in front has to be skipped before the command is read; here the line begins
    // with @label and not with PING.
    QTest::newRow("tagged") << "@label=1 PING :x" << true;
    // Only the command word decides. The same word inside the message text must not let a chat
    // line jump the queue.
    QTest::newRow("word in the text") << "PRIVMSG #c :PING" << false;
    // The command has to match as a whole word, not by its first four letters.
    QTest::newRow("longer command") << "PINGALL x" << false;
}

void TestSendThrottle::bypass()
{
    QFETCH(QString, line);
    QFETCH(bool, immediate);
    Fixture f;
    f.throttle.setRegistered(true);
    // Seven lines spend the five tokens and leave two waiting. A line that shows up after this
    // without moving the clock can only have gone past the queue.
    for (int i = 0; i < 7; ++i)
        f.throttle.send(QStringLiteral("PRIVMSG #c :%1").arg(i));
    f.sent.clear();
    f.throttle.send(line);
    QCOMPARE(f.lines().contains(line), immediate);
}

void TestSendThrottle::bypassSpendsNoToken()
{
    Fixture f;
    f.throttle.setRegistered(true);
    // These go first, while the bucket is full. Had they cost tokens, three of the five lines that
    // follow would be left waiting, and the total would be 5 and not 8.
    for (const QString &line : {QStringLiteral("PONG :a"), QStringLiteral("PING :b"), QStringLiteral("PONG :c")})
        f.throttle.send(line);
    for (int i = 0; i < SendThrottle::burstTokens; ++i)
        f.throttle.send(QStringLiteral("PRIVMSG #c :%1").arg(i));
    QCOMPARE(f.sent.size(), 3 + SendThrottle::burstTokens);
    QCOMPARE(f.throttle.queued(), 0);
}

void TestSendThrottle::userLinesPassBackground()
{
    Fixture f;
    f.throttle.setRegistered(true);
    f.burn();
    f.throttle.send(QStringLiteral("WHO #c"), SendThrottle::Priority::Background);
    f.throttle.send(QStringLiteral("NAMES #c"), SendThrottle::Priority::Background);
    f.throttle.send(QStringLiteral("PRIVMSG #c :mía"));
    // Three periods release three lines. The user line was queued last but leaves first at 400,
    // then WHO at 800 and NAMES at 1200, so background lines keep their own order.
    f.clock.advance(1200);
    QCOMPARE(f.lines(), (QStringList{"PRIVMSG #c :mía", "WHO #c", "NAMES #c"}));
    QCOMPARE(f.sent.at(0).at, 400);
    QCOMPARE(f.sent.at(2).at, 1200);
}

void TestSendThrottle::backgroundDroppedFirstAtCap()
{
    Fixture f;
    f.throttle.setRegistered(true);
    QSignalSpy dropped(&f.throttle, &SendThrottle::userLineDropped);
    f.burn();
    f.throttle.send(QStringLiteral("WHOIS bob"), SendThrottle::Priority::Background);
    // One background line and maxQueued - 1 user lines fill the queue exactly, so the next send
    // has to push something out.
    for (int i = 0; i < SendThrottle::maxQueued - 1; ++i)
        f.throttle.send(QStringLiteral("PRIVMSG #c :%1").arg(i), SendThrottle::Priority::User, QStringLiteral("#c"));
    QCOMPARE(f.throttle.queued(), SendThrottle::maxQueued);
    f.throttle.send(QStringLiteral("PRIVMSG #c :última"), SendThrottle::Priority::User, QStringLiteral("#c"));
    QCOMPARE(f.throttle.queued(), SendThrottle::maxQueued);
    QCOMPARE(dropped.count(), 0);
    // Five periods more than the queue needs, so that a line missing from the result was dropped
    // and is not merely late.
    f.clock.advance(SendThrottle::refillMs * (SendThrottle::maxQueued + 5));
    QCOMPARE(f.sent.size(), SendThrottle::maxQueued);
    QVERIFY(!f.lines().contains(QStringLiteral("WHOIS bob")));
    QCOMPARE(f.sent.last().line, QStringLiteral("PRIVMSG #c :última"));
}

void TestSendThrottle::userLineDroppedAtCapIsReported()
{
    Fixture f;
    f.throttle.setRegistered(true);
    QSignalSpy dropped(&f.throttle, &SendThrottle::userLineDropped);
    f.burn();
    for (int i = 0; i < SendThrottle::maxQueued; ++i)
        f.throttle.send(QStringLiteral("PRIVMSG #c :%1").arg(i), SendThrottle::Priority::User, QStringLiteral("#c"));
    // In a queue holding nothing but user lines the oldest one gives way, not the newcomer. The
    // signal carries the lost line and the target given to send(), so the report names #c although
    // bob's line caused the drop.
    f.throttle.send(QStringLiteral("PRIVMSG bob :hola"), SendThrottle::Priority::User, QStringLiteral("bob"));
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.at(0).at(0).toString(), QStringLiteral("PRIVMSG #c :0"));
    QCOMPARE(dropped.at(0).at(1).toString(), QStringLiteral("#c"));
    QCOMPARE(f.throttle.queued(), SendThrottle::maxQueued);
}

void TestSendThrottle::backgroundIntoFullUserQueueIsDropped()
{
    Fixture f;
    f.throttle.setRegistered(true);
    QSignalSpy dropped(&f.throttle, &SendThrottle::userLineDropped);
    f.burn();
    for (int i = 0; i < SendThrottle::maxQueued; ++i)
        f.throttle.send(QStringLiteral("PRIVMSG #c :%1").arg(i));
    // The newcomer is the one lost this time, since a background line may not displace a user
    // line. It goes without a signal, and the first user line is still at the head.
    f.throttle.send(QStringLiteral("TOPIC #c"), SendThrottle::Priority::Background);
    QCOMPARE(dropped.count(), 0);
    f.clock.advance(SendThrottle::refillMs * (SendThrottle::maxQueued + 5));
    QCOMPARE(f.sent.size(), SendThrottle::maxQueued);
    QCOMPARE(f.sent.first().line, QStringLiteral("PRIVMSG #c :0"));
}

void TestSendThrottle::clearReportsWaitingUserLines()
{
    Fixture f;
    f.throttle.setRegistered(true);
    QSignalSpy dropped(&f.throttle, &SendThrottle::userLineDropped);
    f.burn();
    f.throttle.send(QStringLiteral("PRIVMSG #a :uno"), SendThrottle::Priority::User, QStringLiteral("#a"));
    f.throttle.send(QStringLiteral("WHO #a"), SendThrottle::Priority::Background);
    f.throttle.send(QStringLiteral("PRIVMSG bob :dos"), SendThrottle::Priority::User, QStringLiteral("bob"));
    f.throttle.clear();
    QCOMPARE(f.throttle.queued(), 0);
    // Two of the three waiting lines are reported, in the order they were queued. WHO is
    // background and vanishes silently.
    QCOMPARE(dropped.count(), 2);
    QCOMPARE(dropped.at(1).at(1).toString(), QStringLiteral("bob"));
    // Enough time for five periods, so a line or timer surviving clear() would put something into
    // sent.
    f.clock.advance(2000);
    QVERIFY(f.sent.isEmpty());
}

void TestSendThrottle::failedDrainWriteReportsAndClears()
{
    Fixture f;
    f.throttle.setRegistered(true);
    QSignalSpy dropped(&f.throttle, &SendThrottle::userLineDropped);
    f.burn();
    f.throttle.send(QStringLiteral("PRIVMSG #a :uno"), SendThrottle::Priority::User, QStringLiteral("#a"));
    f.throttle.send(QStringLiteral("PRIVMSG #a :dos"), SendThrottle::Priority::User, QStringLiteral("#a"));
    f.writerOk = false;
    // The first drain comes at 400 ms and its write fails. The line being written and the one
    // still behind it are both reported, which gives two signals and an empty queue.
    f.clock.advance(400);
    QCOMPARE(dropped.count(), 2);
    QCOMPARE(f.throttle.queued(), 0);
}

void TestSendThrottle::idleBucketRefills()
{
    Fixture f;
    f.throttle.setRegistered(true);
    f.burn();
    // Tokens build up while nothing is queued: 800 ms after the burst there are two, so two of the
    // next three lines leave at once and the third waits.
    f.clock.advance(2 * SendThrottle::refillMs);
    for (int i = 0; i < 3; ++i)
        f.throttle.send(QStringLiteral("PRIVMSG #c :%1").arg(i));
    QCOMPARE(f.sent.size(), 2); // two periods gave two tokens
    f.clock.advance(5 * SendThrottle::refillMs);
    for (int i = 0; i < 5; ++i)
        f.throttle.send(QStringLiteral("PRIVMSG #c :again %1").arg(i));
    QCOMPARE(f.sent.size(), 3 + 5);
}

QTEST_GUILESS_MAIN(TestSendThrottle)
#include "test_send_throttle.moc"
