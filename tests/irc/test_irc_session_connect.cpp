// The session against scripted loopback servers: registration lines, CAP and
// SASL, fail-over and its refusals, the bouncer login, nick retries, timers in
// virtual time and the user's disconnect.

#include "core/Clock.h"
#include "core/Config.h"
#include "irc/IRCService.h"

#include "FakeIrcServer.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The scripted servers are reached at this address, so a host set to it answers as long as the
// port matches too.
const QString kLoop = QStringLiteral("127.0.0.1");
// Nothing listens on these loopback addresses: a connect there is refused at once.
const QString kDeadA = QStringLiteral("127.0.0.2");
const QString kDeadB = QStringLiteral("127.0.0.3");

// Runs the Qt event loop until the task completes, so socket events are served while the test
// waits. The task is move-only: a caller that kept it in a variable has to std::move it in.
IrcResult await(QCoro::Task<IrcResult> task)
{
    return QCoro::waitFor(std::move(task));
}

// Escaping makes characters such as "*" and "+" literal, which "AUTHENTICATE *" depends on, and
// the anchors stop a longer line with the same start from matching.
QRegularExpression exact(const QString &line)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(line) + QLatin1Char('$'));
}

// Answers AUTHENTICATE PLAIN with "+", collects the pieces and, once the last
// one came, replies with `numerics` (the account replies and the outcome).
struct SaslPeer {
    // The arguments as they arrived, in order and with a closing "+" included. The tests check the
    // sizes here; payload() leaves the "+" out.
    QStringList pieces;
    // Set once the closing piece has come, just before the numerics go out.
    bool finished = false;

    // The handler keeps a pointer to this peer, so the peer must stay alive and in place for as
    // long as the server can deliver lines.
    void install(FakeIrcServer &server, const QStringList &numerics)
    {
        server.onLine(exact(QStringLiteral("AUTHENTICATE PLAIN")), QStringList{QStringLiteral("AUTHENTICATE +")});
        // The lookahead leaves out the line that names the mechanism; without it "PLAIN" would be
        // collected as a piece of five characters and taken for the last one.
        server.onLine(QRegularExpression(QStringLiteral("^AUTHENTICATE (?!PLAIN$)(\\S+)$")),
                      [this, numerics](const QString &line, FakeIrcServer &s) {
                          // "AUTHENTICATE " is 13 characters long, so the rest is the bare
                          // argument.
                          const QString piece = line.mid(13);
                          pieces.append(piece);
                          // A piece of exactly 400 characters means that more follows. Any shorter
                          // piece ends the payload, and so does "+", which is sent when the last
                          // full piece used it up.
                          if (piece == u"+" || piece.size() < 400) {
                              finished = true;
                              // "$nick" is filled in when the reply is sent, because the nick is
                              // not known yet when install() runs. The copy is needed since
                              // replace() edits in place and the captured list is const.
                              for (const QString &n : numerics)
                                  s.send(QString(n).replace(QStringLiteral("$nick"), s.clientNick()));
                          }
                      });
    }
    // Joins all pieces before decoding, so the result does not depend on where the payload was
    // cut.
    QByteArray payload() const
    {
        QByteArray all;
        for (const QString &p : pieces) {
            // "+" is also a Base64 digit: joined in with the rest, the closing marker would be
            // decoded as data.
            if (p != u"+")
                all += p.toLatin1();
        }
        return QByteArray::fromBase64(all);
    }
};

} // namespace

// Each slot sets up its own server, clock and service, in that order. The server has to listen
// first because its port goes into the Config, and the service is destroyed before the clock it
// was given.
class TestIrcSessionConnect : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void registrationLines_data();
    void registrationLines();
    void capLsContinuationSendsOneRequest();
    void capAckMatchesOfferedAndRequested();
    void saslOfferedMechanisms_data();
    void saslOfferedMechanisms();
    void saslPiecesOf400_data();
    void saslPiecesOf400();
    void saslFailureStillRegisters();
    void saslAbortAfter8s();
    void capLsWait500ms();
    void homeChannelJoined300msAfterWelcome();
    void homeChannelNotJoinedWhenClosed();
    void nickInUseWhileRegistering();
    void nickInUseWithBouncerTakesBouncerUser();

    void failoverOrderForGuests_data();
    void failoverOrderForGuests();
    void noPlainTextWithSecrets_data();
    void noPlainTextWithSecrets();
    void bouncerLoginGoesOnlyToBouncer();
    void bouncerPassLine();
    void twoConnectsOpenOneSocket();
    void quitIsNotLostBehindAQueuedBurst();
    void disconnectSendsQuitAndClearsSecrets();
    void connectionLostBeforeWelcomeFailsTheWait();
    void registrationWaitTimesOut();
    void secretsNeverLogged();
    void avatarChecksFollowTheSession_data();
    void avatarChecksFollowTheSession();

private:
    Config configFor(const FakeIrcServer *tlsServer, const FakeIrcServer *plainServer) const;

    // Shared by all slots, so the log can still hold lines of an earlier test. Slots that draw an
    // order of events from it call clearLog() first.
    TestEnv m_env;
};

// Points all three fail-over hosts at dead addresses, so by default just the host passed to
// connect() can answer. A test that wants fail-over to succeed has to set a config host to kLoop
// itself. Either server may be null.
Config TestIrcSessionConnect::configFor(const FakeIrcServer *tlsServer, const FakeIrcServer *plainServer) const
{
    Config c;
    c.ircHostBrezo = kDeadA;
    c.ircHostJunco = kDeadB;
    c.ircHostPlain = kDeadA;
    // A null server gives port 1, where nothing is expected to listen.
    c.ircTlsPort = tlsServer ? tlsServer->port() : 1;
    c.ircPlainPort = plainServer ? plainServer->port() : 1;
    c.ircCaFile = tlsServer ? tlsServer->caFile() : QString();
    c.nickServiceNick = QStringLiteral("NickServ");
    return c;
}

void TestIrcSessionConnect::registrationLines_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("nickLine");
    QTest::addColumn<QString>("userLine");
    // The nick is trimmed for NICK and for the real name. The user name keeps just the letters, in
    // lower case: "Ana_99" gives "ana".
    QTest::newRow("blanks around") << QStringLiteral("  Ana_99 ") << QStringLiteral("NICK Ana_99")
                                   << QStringLiteral("USER ana 0 * :Ana_99 - Tertulia");
    // "X1" has a single letter, too few for a user name, so the fixed "tertulia" takes its place
    // while NICK still sends "X1".
    QTest::newRow("too few letters") << QStringLiteral("X1") << QStringLiteral("NICK X1")
                                     << QStringLiteral("USER tertulia 0 * :X1 - Tertulia");
    // The user name is cut to 8 letters, "abcdefgh"; the nick itself goes out with all 21.
    QTest::newRow("21 letters") << QStringLiteral("Abcdefghijklmnopqrstu") << QStringLiteral("NICK Abcdefghijklmnopqrstu")
                                << QStringLiteral("USER abcdefgh 0 * :Abcdefghijklmnopqrstu - Tertulia");
}

void TestIrcSessionConnect::registrationLines()
{
    QFETCH(QString, nick);
    QFETCH(QString, nickLine);
    QFETCH(QString, userLine);
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration(QStringLiteral("server-time"));
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    QSignalSpy connectedSpy(&service, &IRCService::connected);
    // connect() completes before the server's welcome, which is why the registered state is waited
    // for separately further down.
    const IrcResult r = await(service.connect(kLoop, nick, server.port(), true));
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(service.isConnected());
    // The signal has already been emitted, exactly once, by the time the awaited connect()
    // returns.
    QCOMPARE(connectedSpy.size(), 1);
    QCOMPARE(service.currentHost(), kLoop);
    QVERIFY(!server.expectLine(exact(userLine)).isEmpty());
    const QStringList lines = server.received();
    // CAP LS has to come first: it makes the server hold the registration open until CAP END.
    // value(0) gives an empty string on an empty list, so a silent session fails the comparison
    // instead of reading out of range.
    QCOMPARE(lines.value(0), QStringLiteral("CAP LS 302"));
    // Greater than 0 rules out both a missing line (-1) and a NICK sent ahead of CAP LS.
    QVERIFY(lines.indexOf(nickLine) > 0);
    QVERIFY(lines.indexOf(nickLine) < lines.indexOf(userLine));
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    QVERIFY(await(service.waitForRegistration(1000)).ok);
    QVERIFY(!service.capNegotiating());
}

void TestIrcSessionConnect::capLsContinuationSendsOneRequest()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    // Scripts the first half of the list alone. The "*" before the colon says that more lines
    // follow, so the session has to hold its request back.
    server.onLine(exact(QStringLiteral("CAP LS 302")), [](const QString &, FakeIrcServer &s) {
        s.send(QStringLiteral(":irc.fake.test CAP * LS * :multi-prefix unknown-cap sasl=PLAIN"));
    });
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    // Without a password sasl would be left out of the request, and the expected line below would
    // not match.
    service.setSaslPassword(QStringLiteral("clave"));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(spinUntil([&] { return service.capLsReceived(); }));
    // The 200 ms are real time. The virtual clock stands still, so the session's own limit on
    // waiting for the CAP list cannot run out meanwhile.
    QVERIFY(server.noLineMatching(QRegularExpression(QStringLiteral("^CAP REQ")), 200));
    QVERIFY(service.capNegotiating());
    // No "*" here, so this line closes the list and releases the one CAP REQ.
    server.send(QStringLiteral(":irc.fake.test CAP * LS :echo-message server-time draft/metadata-2 foo=bar"));
    const QString req = server.expectLine(QStringLiteral("CAP REQ"));
    // The Part's order, only what was offered over both lines, sasl last.
    QCOMPARE(req, QStringLiteral("CAP REQ :server-time echo-message multi-prefix draft/metadata-2 sasl"));
    QCOMPARE(server.countLines(QRegularExpression(QStringLiteral("^CAP REQ"))), 1);
    // An offered capability is recorded with its value even if the session never asks for it:
    // "foo" is missing from the request above.
    QCOMPARE(service.offeredCaps().value(QStringLiteral("foo")), std::optional<QString>(QStringLiteral("bar")));
    QCOMPARE(service.offeredCaps().value(QStringLiteral("sasl")), std::optional<QString>(QStringLiteral("PLAIN")));
}

void TestIrcSessionConnect::capAckMatchesOfferedAndRequested()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    // The offer goes beyond what ends up enabled: znc.in/playback and sasl are both missing from
    // the expected set.
    server.acceptRegistration(QStringLiteral("server-time message-tags batch znc.in/playback account-tag sasl=PLAIN"));
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    const QSet<QString> expected{QStringLiteral("server-time"), QStringLiteral("message-tags"), QStringLiteral("batch"),
                                 QStringLiteral("account-tag")};
    QCOMPARE(service.enabledCaps(), expected);
    QVERIFY(service.messageTagsEnabled());
    // The server offers PLAIN, but no password was set, so sasl is not requested.
    QVERIFY(!service.isCapEnabled(u"sasl"));
    QCOMPARE(server.countLines(exact(QStringLiteral("CAP END"))), 1);
}

void TestIrcSessionConnect::saslOfferedMechanisms_data()
{
    QTest::addColumn<QString>("offer");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("requested");
    // The session can log in with PLAIN alone, so an offer that lists other mechanisms without it
    // is passed over despite the password.
    QTest::newRow("EXTERNAL alone") << QStringLiteral("sasl=EXTERNAL") << QStringLiteral("clave") << false;
    QTest::newRow("PLAIN,EXTERNAL") << QStringLiteral("sasl=PLAIN,EXTERNAL") << QStringLiteral("clave") << true;
    // A bare "sasl" does not say which mechanisms exist, so the session goes ahead and tries.
    QTest::newRow("no value") << QStringLiteral("sasl") << QStringLiteral("clave") << true;
    QTest::newRow("no password") << QStringLiteral("sasl=PLAIN") << QString() << false;
}

void TestIrcSessionConnect::saslOfferedMechanisms()
{
    QFETCH(QString, offer);
    QFETCH(QString, password);
    QFETCH(bool, requested);
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    // server-time comes first in the request and takes the leading colon. If sasl stood alone its
    // token would be ":sasl", and the split below would not find "sasl".
    server.acceptRegistration(QStringLiteral("server-time ") + offer);
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    service.setSaslPassword(password);
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    const QString req = server.expectLine(QStringLiteral("CAP REQ"));
    QCOMPARE(req.split(u' ').contains(QStringLiteral("sasl")), requested);
    // The other rows stop at the request: nothing here is scripted to answer AUTHENTICATE, so the
    // login would stay open.
    if (!requested) {
        // An ACK without sasl ends the negotiation at once.
        QVERIFY(!server.expectLine(exact(QStringLiteral("CAP END"))).isEmpty());
        QVERIFY(spinUntil([&] { return service.isRegistered(); }));
        QCOMPARE(server.countLines(QRegularExpression(QStringLiteral("^AUTHENTICATE"))), 0);
    }
}

void TestIrcSessionConnect::saslPiecesOf400_data()
{
    QTest::addColumn<int>("passwordBytes");
    QTest::addColumn<QStringList>("pieceSizes");   // lengths, "+" for the closing piece
    // The payload is "ana\0ana\0" (8 bytes) and the password; Base64 gives 4 per 3 bytes.
    QTest::newRow("short") << 4 << QStringList{QStringLiteral("16")};
    // 8 + 292 = 300 bytes give 400 characters. A full piece looks as if more were coming, so an
    // explicit "+" has to close it.
    QTest::newRow("exactly 400") << 292 << QStringList{QStringLiteral("400"), QStringLiteral("+")};
    // One byte more: 301 bytes need 101 groups of 4, or 404 characters, sent as 400 and 4. The
    // short second piece ends the payload without a "+".
    QTest::newRow("just over 400") << 293 << QStringList{QStringLiteral("400"), QStringLiteral("4")};
    // 8 + 592 = 600 bytes give 800 characters: two full pieces, and again the closing "+".
    QTest::newRow("exactly 800") << 592 << QStringList{QStringLiteral("400"), QStringLiteral("400"), QStringLiteral("+")};
}

void TestIrcSessionConnect::saslPiecesOf400()
{
    QFETCH(int, passwordBytes);
    QFETCH(QStringList, pieceSizes);
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration(QStringLiteral("server-time sasl=PLAIN"));
    SaslPeer peer;
    // 900 carries the account name checked below; 903 reports the success that lets the session go
    // on to CAP END.
    peer.install(server, {QStringLiteral(":irc.fake.test 900 $nick $nick!ana@127.0.0.1 ana :You are now logged in as ana"),
                          QStringLiteral(":irc.fake.test 903 $nick :SASL authentication successful")});
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    // An ASCII letter takes one byte in UTF-8, so the number of characters equals the byte count
    // the row asks for.
    const QString password = QString(passwordBytes, u'k');
    service.setSaslPassword(password);
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    // CAP END waits for the SASL outcome, so once the session is registered the peer has all its
    // pieces and no further wait is needed.
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    QVERIFY(peer.finished);
    QStringList sizes;
    for (const QString &p : std::as_const(peer.pieces))
        sizes.append(p == u"+" ? QStringLiteral("+") : QString::number(p.size()));
    QCOMPARE(sizes, pieceSizes);
    // The explicit length of 8 is required: the literal contains NUL bytes, and without a length
    // the QByteArray would end at the first one, after "ana".
    QCOMPARE(peer.payload(), QByteArray("ana\0ana\0", 8) + password.toUtf8());
    QVERIFY(service.saslSucceeded());
    QVERIFY(!service.saslInProgress());
    QCOMPARE(service.accountName(), std::optional<QString>(QStringLiteral("ana")));
    // CAP END follows the outcome, never comes before it.
    const QStringList lines = server.received();
    // Compares the last AUTHENTICATE line, not the first, so a CAP END slipped in between two
    // pieces would be caught as well.
    QVERIFY(lines.lastIndexOf(QRegularExpression(QStringLiteral("^AUTHENTICATE"))) < lines.indexOf(QStringLiteral("CAP END")));
}

// A rejected password costs the account but not the connection: the 904 ends the login, CAP END
// goes out once and the welcome still arrives.
void TestIrcSessionConnect::saslFailureStillRegisters()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration(QStringLiteral("server-time sasl"));
    SaslPeer peer;
    peer.install(server, {QStringLiteral(":irc.fake.test 904 $nick :SASL authentication failed")});
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    service.setSaslPassword(QStringLiteral("equivocada"));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    QVERIFY(!service.saslSucceeded());
    QVERIFY(!service.saslInProgress());
    // No 900 was sent, so there is no account name to report.
    QCOMPARE(service.accountName(), std::nullopt);
    QCOMPARE(server.countLines(exact(QStringLiteral("CAP END"))), 1);
}

void TestIrcSessionConnect::saslAbortAfter8s()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration(QStringLiteral("sasl=PLAIN"));   // and never answers AUTHENTICATE
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    service.setSaslPassword(QStringLiteral("clave"));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(!server.expectLine(exact(QStringLiteral("AUTHENTICATE PLAIN"))).isEmpty());
    // Confirms that the login is really pending; otherwise the silence checked next would prove
    // nothing.
    QVERIFY(service.saslInProgress());
    // 7999 and then 1 pin the limit to exactly 8000 ms. Virtual time has not moved before this, so
    // it counts from when the login began.
    clock.advance(7999);
    QVERIFY(server.noLineMatching(exact(QStringLiteral("AUTHENTICATE *")), 100));
    clock.advance(1);
    // "AUTHENTICATE *" cancels the login. CAP END has to follow, or the server would keep holding
    // the registration back.
    QVERIFY(!server.expectLine(exact(QStringLiteral("AUTHENTICATE *"))).isEmpty());
    QVERIFY(!server.expectLine(exact(QStringLiteral("CAP END"))).isEmpty());
    QVERIFY(!service.saslInProgress());
    QVERIFY(!service.saslSucceeded());
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
}

// Covers a server that never answers CAP LS: after 500 ms the session stops negotiating and goes
// on without capabilities.
void TestIrcSessionConnect::capLsWait500ms()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(!server.expectLine(QStringLiteral("USER ")).isEmpty());
    QVERIFY(service.capNegotiating());
    // At 499 ms the negotiation is still open, and the next millisecond ends it.
    clock.advance(499);
    QVERIFY(service.capNegotiating());
    clock.advance(1);
    QVERIFY(!service.capNegotiating());
    // Giving up is silent: with no CAP answer there is nothing to request and no negotiation to
    // close.
    QVERIFY(server.noLineMatching(QRegularExpression(QStringLiteral("^CAP (END|REQ)")), 100));
    // The server has no registration script here, so the welcome is sent by hand.
    server.send(QStringLiteral(":irc.fake.test 001 ana :Welcome"));
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    QVERIFY(service.enabledCaps().isEmpty());
}

void TestIrcSessionConnect::homeChannelJoined300msAfterWelcome()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration(QStringLiteral("server-time"));
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    // The flag is already set at the welcome, although the JOIN line does not go out for another
    // 300 ms. It does not prove that the server has seen the JOIN.
    QVERIFY(service.homeChannelJoined());
    clock.advance(299);
    QVERIFY(server.noLineMatching(QRegularExpression(QStringLiteral("^JOIN")), 100));
    clock.advance(1);
    QVERIFY(!server.expectLine(exact(QStringLiteral("JOIN #parlavox"))).isEmpty());
    QVERIFY(service.channel(QStringLiteral("#parlavox")));
}

void TestIrcSessionConnect::homeChannelNotJoinedWhenClosed()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration();
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    // Has to be marked before connecting, so that the welcome already finds the channel closed.
    service.channelRegistry().markClosed(QStringLiteral("#parlavox"));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    // Well past the 300 ms after which the JOIN would otherwise be sent.
    clock.advance(1000);
    QVERIFY(server.noLineMatching(QRegularExpression(QStringLiteral("^JOIN")), 150));
    QVERIFY(!service.homeChannelJoined());
}

// Follows the retries one refusal at a time: numbers 1 to 10 on the base nick, then up to two
// underscores on the last numbered one, 12 attempts in all.
void TestIrcSessionConnect::nickInUseWhileRegistering()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    // Created before connect(), so the count checked below also shows that connecting itself
    // reports no nick change.
    QSignalSpy nick(&service, &IRCService::nickChanged);
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(!server.expectLine(QStringLiteral("USER ")).isEmpty());
    QSignalSpy errors(&service, &IRCService::serverError);
    QStringList expected;
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("ana%1").arg(i);
    expected << QStringLiteral("ana10_") << QStringLiteral("ana10__");
    for (const QString &next : std::as_const(expected)) {
        // Refuses whatever nick the session holds now, so each round depends on the one before:
        // refusing "ana" brings "ana1", refusing "ana1" brings "ana2".
        server.send(QStringLiteral(":irc.fake.test 433 * %1 :Nickname is already in use.").arg(service.currentNick()));
        QVERIFY2(!server.expectLine(exact(QStringLiteral("NICK ") + next)).isEmpty(), qPrintable(next));
        QCOMPARE(service.currentNick(), next);
        QCOMPARE(service.lastNick(), next);
    }
    QCOMPARE(nick.size(), expected.size());
    // The nick the user asked for survives all the retries; just the current and last nick move
    // on.
    QCOMPARE(service.requestedNick(), QStringLiteral("ana"));
    // The run is bounded: the next refusal ends the attempt.
    QCOMPARE(errors.size(), 0);
    server.send(QStringLiteral(":irc.fake.test 433 * ana10__ :Nickname is already in use."));
    QVERIFY(spinUntil([&] { return !errors.isEmpty(); }));
    // A third underscore would be the next name in the series, so its absence shows that the run
    // has ended.
    QVERIFY(server.noLineMatching(QRegularExpression(QStringLiteral("^NICK ana10___")), 100));
}

void TestIrcSessionConnect::nickInUseWithBouncerTakesBouncerUser()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    // A login makes the session wait 100 ms around the PASS line. Real time lets that pass by
    // itself, while a virtual clock would have to be advanced during the awaited connect().
    SystemClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    // The user part of the login replaces the requested nick: "otro" is dropped for "maria".
    QVERIFY(await(service.connect(kLoop, QStringLiteral("otro"), server.port(), true, QStringLiteral("maria:clave"))).ok);
    QVERIFY(!server.expectLine(QStringLiteral("USER ")).isEmpty());
    QCOMPARE(service.currentNick(), QStringLiteral("maria"));
    server.send(QStringLiteral(":irc.fake.test 433 * maria :Nickname is already in use"));
    // The first NICK maria belongs to the registration, so the retry shows up as a second
    // identical line. Waiting for just one match would succeed too early.
    QVERIFY(spinUntil([&] { return server.countLines(exact(QStringLiteral("NICK maria"))) == 2; }));
    QCOMPARE(service.currentNick(), QStringLiteral("maria"));
}

void TestIrcSessionConnect::failoverOrderForGuests_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("live");
    QTest::addColumn<QString>("tried");
    // A host that fails is tried twice before the next one, and the host that answers appears
    // once: two refusals at junco, then brezo.
    QTest::newRow("second TLS fails, first TLS answers") << QStringLiteral("junco") << QStringLiteral("brezo") << QStringLiteral("junco junco brezo");
    QTest::newRow("first TLS fails, second TLS answers") << QStringLiteral("brezo") << QStringLiteral("junco") << QStringLiteral("brezo brezo junco");
    // Plain text comes last, after both TLS hosts have failed twice.
    QTest::newRow("both TLS fail, plain text answers") << QStringLiteral("brezo") << QStringLiteral("plano") << QStringLiteral("brezo brezo junco junco plano");
    // A host outside the configured list gets its two tries as well, then the list starts from its
    // first entry.
    QTest::newRow("another host falls over to the first TLS") << QStringLiteral("otro") << QStringLiteral("brezo") << QStringLiteral("otro otro brezo");
}

void TestIrcSessionConnect::failoverOrderForGuests()
{
    QFETCH(QString, start);
    QFETCH(QString, live);
    QFETCH(QString, tried);
    FakeIrcServer tlsServer;
    FakeIrcServer plainServer;
    QVERIFY(tlsServer.listen(true));
    QVERIFY(plainServer.listen(false));
    tlsServer.acceptRegistration();
    plainServer.acceptRegistration();

    // Each name gets its own loopback address; only the live one is 127.0.0.1.
    QHash<QString, QString> address{{QStringLiteral("brezo"), QStringLiteral("127.0.0.2")},
                                    {QStringLiteral("junco"), QStringLiteral("127.0.0.3")},
                                    {QStringLiteral("plano"), QStringLiteral("127.0.0.4")},
                                    {QStringLiteral("otro"), QStringLiteral("127.0.0.5")}};
    // Both servers share this address and differ by port, so the live name reaches the TLS or the
    // plain server depending on which port the session uses for it.
    address[live] = kLoop;
    Config config = configFor(&tlsServer, &plainServer);
    config.ircHostBrezo = address.value(QStringLiteral("brezo"));
    config.ircHostJunco = address.value(QStringLiteral("junco"));
    config.ircHostPlain = address.value(QStringLiteral("plano"));
    SystemClock clock;
    IRCService service(clock, config);
    // Lines left by an earlier row would otherwise be counted as tries of this one.
    m_env.clearLog();
    const IrcResult r = await(service.connect(address.value(start), QStringLiteral("invitado"), tlsServer.port(), true));
    QVERIFY2(r.ok, qPrintable(r.error));

    // The hosts tried, in order, from the per-try log lines.
    QHash<QString, QString> nameOf;
    // Turns the map round so that log addresses can be read as names. This works because the
    // addresses stay distinct: the live name gives up its own for 127.0.0.1.
    for (auto it = address.constBegin(); it != address.constEnd(); ++it)
        nameOf.insert(it.value(), it.key());
    QStringList seen;
    // Matches failed and successful tries alike, and the "(intento" at the end keeps out
    // connection lines that do not belong to a single try.
    const QRegularExpression attempt(QStringLiteral("Connection (?:failed to|established to) (\\S+):\\d+ \\(intento"));
    for (const QString &line : m_env.logLines()) {
        const auto m = attempt.match(line);
        if (m.hasMatch())
            seen << nameOf.value(m.captured(1), m.captured(1));
    }
    QCOMPARE(seen.join(u' '), tried);
    FakeIrcServer &reached = live == u"plano" ? plainServer : tlsServer;
    QVERIFY(!reached.expectLine(QStringLiteral("USER ")).isEmpty());
    QCOMPARE(service.currentHost(), kLoop);
    QCOMPARE(service.isDowngraded(), live == u"plano");
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
}

void TestIrcSessionConnect::noPlainTextWithSecrets_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("SASL password") << QStringLiteral("sasl");
    QTest::newRow("nick service password") << QStringLiteral("identify");
}

// The plain server is up and would accept, while both TLS hosts are dead. With either password set
// the session must fail rather than fall back to it.
void TestIrcSessionConnect::noPlainTextWithSecrets()
{
    QFETCH(QString, secret);
    FakeIrcServer plainServer;
    QVERIFY(plainServer.listen(false));
    plainServer.acceptRegistration();
    Config config = configFor(nullptr, &plainServer);
    config.ircHostPlain = kLoop;
    SystemClock clock;
    IRCService service(clock, config);
    if (secret == u"sasl")
        service.setSaslPassword(QStringLiteral("clave"));
    else
        service.setIdentifyPassword(QStringLiteral("clave"));
    const IrcResult r = await(service.connect(kDeadA, QStringLiteral("ana"), 1, true));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QStringLiteral("sin cifrar")), qPrintable(r.error));
    // No connection at all, not merely no password sent: the refusal comes before a socket to the
    // plain server is opened.
    QCOMPARE(plainServer.connectionCount(), 0);
    QVERIFY(!service.isConnected());
    // The failure path has to lower this flag too, not just the successful one.
    QVERIFY(!service.isConnectInFlight());
}

void TestIrcSessionConnect::bouncerLoginGoesOnlyToBouncer()
{
    FakeIrcServer tlsServer;
    FakeIrcServer plainServer;
    QVERIFY(tlsServer.listen(true));
    QVERIFY(plainServer.listen(false));
    Config config = configFor(&tlsServer, &plainServer);
    config.ircHostBrezo = kLoop;   // would answer, but must not be asked
    config.ircHostPlain = kLoop;
    SystemClock clock;
    IRCService service(clock, config);
    // The login belongs to the host named here. That host is dead, so the attempt has to end in an
    // error although two other servers are listening.
    const IrcResult r = await(service.connect(kDeadB, QStringLiteral("maria"), tlsServer.port(), true, QStringLiteral("maria:clave")));
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    // Gives a late connection attempt time to reach a server before the counts are read.
    QTest::qWait(50);
    QCOMPARE(tlsServer.connectionCount(), 0);
    QCOMPARE(plainServer.connectionCount(), 0);
}

void TestIrcSessionConnect::bouncerPassLine()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration();
    SystemClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    // The login is split at its first colon: the user is "maria" and the password "se:creta",
    // colon included. PASS sends the whole text unchanged.
    QVERIFY(await(service.connect(kLoop, QStringLiteral("cualquiera"), server.port(), true, QStringLiteral("maria:se:creta"))).ok);
    QVERIFY(!server.expectLine(QStringLiteral("USER ")).isEmpty());
    QStringList lines = server.received();
    // The server's answer to CAP LS may come while PASS waits its 100 ms.
    lines.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("CAP ")) && l != u"CAP LS 302"; });
    // The order matters: PASS has to arrive before NICK and USER complete the registration. mid()
    // returns fewer entries if lines are missing, so the comparison fails cleanly.
    QCOMPARE(lines.mid(0, 4),
             (QStringList{QStringLiteral("CAP LS 302"), QStringLiteral("PASS maria:se:creta"), QStringLiteral("NICK maria"),
                          QStringLiteral("USER maria 0 * :maria - Tertulia")}));
    QCOMPARE(service.currentNick(), QStringLiteral("maria"));
    QCOMPARE(service.bouncerUser(), QStringLiteral("maria"));
    for (const QString &line : m_env.logLines())
        QVERIFY2(!line.contains(QStringLiteral("se:creta")), qPrintable(line));
}

void TestIrcSessionConnect::twoConnectsOpenOneSocket()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration();
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    // A QCoro task starts running when it is created, so both calls are under way before either
    // one is awaited.
    QCoro::Task<IrcResult> first = service.connect(kLoop, QStringLiteral("ana"), server.port(), true);
    QCoro::Task<IrcResult> second = service.connect(kLoop, QStringLiteral("ana"), server.port(), true);
    // The second is awaited first, to show that it completes with the shared attempt and needs no
    // socket of its own.
    QVERIFY(await(std::move(second)).ok);
    QVERIFY(await(std::move(first)).ok);
    QTest::qWait(50);
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.countLines(exact(QStringLiteral("CAP LS 302"))), 1);
}

void TestIrcSessionConnect::quitIsNotLostBehindAQueuedBurst()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration();
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    // The throttle lets a few through and holds the rest while time stands still.
    for (int i = 0; i < 30; ++i)
        service.sendRawCommand(QStringLiteral("PRIVMSG #sala :linea %1").arg(i));
    // The clock is not advanced after the burst, so the held lines cannot drain. QUIT arrives only
    // if it does not wait its turn behind them.
    service.disconnectFromServer(QStringLiteral("Goodbye"));
    QVERIFY(!server.expectLine(exact(QStringLiteral("QUIT :Goodbye"))).isEmpty());
    QVERIFY(server.waitForDisconnect());
}

void TestIrcSessionConnect::disconnectSendsQuitAndClearsSecrets()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration(QStringLiteral("server-time"));
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    // The server does not offer sasl, so this password goes unused, yet it must still be gone
    // after the disconnect.
    service.setSaslPassword(QStringLiteral("sasl-clave"));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    service.identifyNick(QStringLiteral("nick-clave"));
    QVERIFY(!server.expectLine(exact(QStringLiteral("PRIVMSG NickServ :identify nick-clave"))).isEmpty());
    QSignalSpy lost(&service, &IRCService::disconnected);
    service.disconnectFromServer(QStringLiteral("Goodbye"));
    QVERIFY(!server.expectLine(exact(QStringLiteral("QUIT :Goodbye"))).isEmpty());
    QVERIFY(server.waitForDisconnect());
    QVERIFY(!service.isConnected());
    QVERIFY(!service.isSocketOpen());
    QVERIFY(!service.hasSaslPassword());
    QVERIFY(!service.hasIdentifyPassword());
    QCOMPARE(service.accountName(), std::nullopt);
    // The signal stays silent when the user asked for the disconnect.
    QCOMPARE(lost.size(), 0);
}

void TestIrcSessionConnect::connectionLostBeforeWelcomeFailsTheWait()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(!server.expectLine(QStringLiteral("USER ")).isEmpty());
    // The wait starts before the connection is cut, so this tests a wait that is already pending.
    QCoro::Task<IrcResult> wait = service.waitForRegistration(15000);
    server.disconnectClient();
    const IrcResult r = await(std::move(wait));
    QVERIFY(!r.ok);
    // Just the opening is compared, because the text in the brackets gives the cause and may
    // differ.
    QVERIFY2(r.error.startsWith(QStringLiteral("Conexión cerrada antes del registro IRC (")), qPrintable(r.error));
    QVERIFY(!service.isConnected());
}

void TestIrcSessionConnect::registrationWaitTimesOut()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));   // answers nothing: no 001 ever comes
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(!server.expectLine(QStringLiteral("USER ")).isEmpty());
    QCoro::Task<IrcResult> wait = service.waitForRegistration(15000);
    // The deadline runs on the virtual clock: 14999 ms leave the wait open and one more ends it.
    clock.advance(14999);
    // Lets the event loop run, so a task that had finished early would be seen as ready.
    QTest::qWait(20);
    QVERIFY(!wait.isReady());
    clock.advance(1);
    const IrcResult r = await(std::move(wait));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("El servidor no confirmó el registro IRC (001) a tiempo"));
    // The login flow decides what comes next: the connection stays.
    QVERIFY(service.isSocketOpen());
    QVERIFY(service.isConnected());
    // Once 001 arrives, a later wait completes at once.
    server.send(QStringLiteral(":irc.fake.test 001 ana :Welcome"));
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    // Virtual time no longer moves, so this 1 ms limit cannot expire; the wait succeeds because
    // the session is already registered.
    QVERIFY(await(service.waitForRegistration(1)).ok);
}

void TestIrcSessionConnect::secretsNeverLogged()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration(QStringLiteral("sasl=PLAIN"));
    SaslPeer peer;
    peer.install(server, {QStringLiteral(":irc.fake.test 903 $nick :SASL authentication successful")});
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    QStringList connectionLog;
    // The signal is a second way out for log text, so its lines are checked together with those of
    // the log.
    QObject::connect(&service, &IRCService::connectionLog, &service, [&](const QString &l) { connectionLog.append(l); });
    const QString password = QStringLiteral("MuySecreta-2026");
    service.setSaslPassword(password);
    m_env.clearLog();
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    QVERIFY(spinUntil([&] { return service.isRegistered(); }));
    service.identifyNick(password);
    QVERIFY(!server.expectLine(QStringLiteral("PRIVMSG NickServ :identify")).isEmpty());
    // A server that echoes secrets back does not get them into the log either.
    server.send(QStringLiteral(":ana!a@h PRIVMSG NickServ :identify ") + password);
    // The payload is 8 bytes plus a 15-character password: 23 bytes, or 32 characters of Base64.
    // It fits in one piece, so the first piece is the whole encoded secret.
    server.send(QStringLiteral("AUTHENTICATE ") + QString::fromLatin1(peer.pieces.value(0).toLatin1()));
    // The echoed lines bring no answer that could be waited for, so the test allows a fixed time
    // for them to be read.
    QTest::qWait(100);
    const QString b64 = peer.pieces.value(0);
    QVERIFY(!b64.isEmpty());
    // With an empty log the loop below would have nothing to check and would prove nothing.
    QVERIFY(!m_env.logLines().isEmpty());
    for (const QString &l : m_env.logLines() + connectionLog) {
        QVERIFY2(!l.contains(password), qPrintable(l));
        QVERIFY2(!l.contains(b64), qPrintable(l));
    }
}

void TestIrcSessionConnect::avatarChecksFollowTheSession_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("the user disconnects") << QStringLiteral("disconnect");
    QTest::newRow("the server closes") << QStringLiteral("lost");
}

void TestIrcSessionConnect::avatarChecksFollowTheSession()
{
    QFETCH(QString, end);
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    server.acceptRegistration();
    VirtualClock clock;
    IRCService service(clock, configFor(&server, nullptr));
    int checks = 0;
    int cleared = 0;
    // The first callback runs on each check, the second when the session ends.
    service.setAvatarVersionCheck([&checks] { ++checks; }, [&cleared] { ++cleared; });
    QVERIFY(await(service.connect(kLoop, QStringLiteral("ana"), server.port(), true)).ok);
    // The first check comes 10 seconds after connecting, and the steps of 9999 and 1 pin that
    // down. The welcome is not waited for here.
    clock.advance(9999);
    QCOMPARE(checks, 0);
    clock.advance(1);
    QCOMPARE(checks, 1);
    // From then on the interval is 300 000 ms, counted from the check before.
    clock.advance(299'999);
    QCOMPARE(checks, 1);
    clock.advance(1);
    QCOMPARE(checks, 2);
    clock.advance(300'000);
    QCOMPARE(checks, 3);

    // The second callback may already have run during the connect, so the test looks for an
    // increase rather than a fixed count.
    const int clearedBefore = cleared;
    if (end == u"disconnect") {
        service.disconnectFromServer(QStringLiteral("Goodbye"));
    } else {
        server.disconnectClient();
        // A close by the server is noticed through the event loop, whereas disconnectFromServer()
        // must have done the clearing by the time it returns.
        QVERIFY(spinUntil([&] { return !service.isConnected(); }));
    }
    QVERIFY(cleared > clearedBefore);
    // Three full intervals with no further check show that the timer has stopped, not just been
    // delayed.
    clock.advance(3 * 300'000);
    QCOMPARE(checks, 3);
}

// Runs the slots under a QCoreApplication, which gives the sockets an event loop without needing a
// display. The moc output is included below because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestIrcSessionConnect)
#include "test_irc_session_connect.moc"
