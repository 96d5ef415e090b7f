/*
 * Drives RawIrcClient against an in-process FakeIrcServer over loopback, and checks
 * IrcTestLine::parse() and ircCapabilityName() on plain strings. Each socket test builds its own
 * server, calls listen() before it reads port(), connects a client, and then pairs what one side
 * sends with what the other side reports. The class holds no fields, so lines and handlers can't
 * leak from one test or data row into the next. Waits that expect nothing are kept short, because
 * they run to their full timeout whenever the test passes.
 */
#include "FakeIrcServer.h"
#include "IrcTestLine.h"
#include "TestNet.h"

#include <QSignalSpy>
#include <QTest>

class TestFakeIrcServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tlsHandshake_data();
    void tlsHandshake();
    void framing_data();
    void framing();
    void expectConsumesEachLineOnce();
    void registrationWaitsForCapEnd();
    void capReq_data();
    void capReq();
    void scriptedRepliesAndNick();
    void sendGoesToNewestClient();
    void lineParts_data();
    void lineParts();
    void capabilityNames();
};

// The first and third rows differ only in the CA the client is given, so the refusal in the third
// can be put down to trust alone. The first two need a certificate that the client accepts for the
// name as well as for the address.
void TestFakeIrcServer::tlsHandshake_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("ok");
    QTest::newRow("localhost, test CA") << QStringLiteral("localhost") << true << true;
    QTest::newRow("127.0.0.1, test CA") << QStringLiteral("127.0.0.1") << true << true;
    QTest::newRow("localhost, other CA") << QStringLiteral("localhost") << false << false;
}

void TestFakeIrcServer::tlsHandshake()
{
    QFETCH(QString, host);
    QFETCH(bool, trusted);
    QFETCH(bool, ok);
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    QVERIFY(QFile::exists(server.caFile()));
    // Were both paths the same file, the "other CA" row would be handed the right CA and the
    // refusal could not be tested.
    QVERIFY(server.caFile() != server.untrustedCaFile());

    RawIrcClient client;
    const bool connected =
        client.connect(host, server.port(), true, trusted ? server.caFile() : server.untrustedCaFile(), 5000);
    QCOMPARE(connected, ok);
    // Checked in both outcomes: a client is reported once it has connected, even if its TLS
    // handshake then fails.
    QVERIFY(server.waitForClient());
    if (ok) {
        // Sent before the server side has finished its handshake: held until then.
        server.send(QStringLiteral(":srv NOTICE * :hola"));
        QVERIFY(server.waitForEncrypted());
        client.send(QStringLiteral("NICK ana"));
        QCOMPARE(server.expectLine(QStringLiteral("NICK ")), QStringLiteral("NICK ana"));
        QVERIFY(!client.waitFor(QRegularExpression(QStringLiteral("NOTICE \\* :hola$")), 3000).isEmpty());
        QVERIFY(server.lastTlsError().isEmpty());
    } else {
        // A false result from connect() could also mean a refused port or a timeout. A recorded
        // TLS error shows that the handshake was reached and failed there.
        QVERIFY2(!client.tlsErrors().isEmpty(), qPrintable(client.errorString()));
        QVERIFY(!server.waitForEncrypted(300));
        // The server hears of the failure through its own socket, possibly later than the client,
        // so this is polled while events are processed.
        QTRY_VERIFY(!server.lastTlsError().isEmpty());
    }
}

// Each row pairs the writes, in order, with the complete lines they must produce. In "split across
// writes" the four chunks join to "PRIVMSG #c :hi\r\nQUIT\r\n": the command is cut in the middle
// and the CR arrives in an earlier write than its LF.
void TestFakeIrcServer::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("crlf") << QList<QByteArray>{"NICK a\r\nUSER u 0 * :r\r\n"}
                          << QList<QByteArray>{"NICK a", "USER u 0 * :r"};
    QTest::newRow("bare lf") << QList<QByteArray>{"NICK a\nPING x\n"} << QList<QByteArray>{"NICK a", "PING x"};
    QTest::newRow("split across writes") << QList<QByteArray>{"PRIV", "MSG #c :h", "i\r", "\nQUIT\r\n"}
                                         << QList<QByteArray>{"PRIVMSG #c :hi", "QUIT"};
    QTest::newRow("empty line kept") << QList<QByteArray>{"\r\nPING y\r\n"} << QList<QByteArray>{"", "PING y"};
    // The lone byte e9 is not valid UTF-8. It must survive in receivedRaw(), so framing has to
    // work on bytes before any decoding.
    QTest::newRow("invalid utf-8 kept raw") << QList<QByteArray>{"PRIVMSG #c :caf\xe9\r\n"}
                                            << QList<QByteArray>{"PRIVMSG #c :caf\xe9"};
    // "PING b" has no line end, so it must stay buffered and only "PING a" may be reported.
    QTest::newRow("no terminator yet") << QList<QByteArray>{"PING a\r\nPING b"} << QList<QByteArray>{"PING a"};
}

void TestFakeIrcServer::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, lines);
    FakeIrcServer server;
    QVERIFY(server.listen());
    RawIrcClient client;
    QVERIFY(client.connect(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(server.waitForClient());
    for (const QByteArray &c : chunks) {
        client.sendRaw(c);
        // Processing events between writes lets the server read the chunks separately. Sent back
        // to back they could arrive as one block, and reassembly would go untested.
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.receivedRaw().size(), lines.size(), 3000);
    QTest::qWait(50); // nothing more may show up
    QCOMPARE(server.receivedRaw(), lines);
    QStringList text;
    // received() must equal the UTF-8 decoding of the raw lines. For the invalid row both sides
    // hold the replacement character where the bad byte was.
    for (const QByteArray &l : lines)
        text.append(QString::fromUtf8(l));
    QCOMPARE(server.received(), text);
}

void TestFakeIrcServer::expectConsumesEachLineOnce()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    RawIrcClient client;
    QVERIFY(client.connect(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(server.waitForClient());
    client.sendRaw("JOIN #a\r\nPRIVMSG #a :uno\r\nJOIN #a\r\n");
    // Out of order: the later line first, then both JOINs, then nothing.
    QCOMPARE(server.expectLine(QStringLiteral("PRIVMSG")), QStringLiteral("PRIVMSG #a :uno"));
    // Equal lines are separate entries: each call uses up one JOIN, so the third call finds none
    // and returns an empty string after its timeout.
    QCOMPARE(server.expectLine(QStringLiteral("JOIN")), QStringLiteral("JOIN #a"));
    QCOMPARE(server.expectLine(QStringLiteral("JOIN")), QStringLiteral("JOIN #a"));
    QVERIFY(server.expectLine(QStringLiteral("JOIN"), 100).isEmpty());
    // Both JOINs are still in received(), yet this must hold, so only lines that expectLine() has
    // not taken count here.
    QVERIFY(server.noLineMatching(QRegularExpression(QStringLiteral("^JOIN")), 50));
    client.send(QStringLiteral("JOIN #b"));
    QVERIFY(!server.noLineMatching(QRegularExpression(QStringLiteral("^JOIN")), 2000));
    // Three lines from the first write plus "JOIN #b": consuming a line does not remove it from
    // the history.
    QCOMPARE(server.received().size(), 4);
    server.clearReceived();
    QVERIFY(server.received().isEmpty());
    // expectLine() never returned "JOIN #b", so this shows that clearing drops waiting lines as
    // well as the history.
    QVERIFY(server.expectLine(QStringLiteral("JOIN #b"), 50).isEmpty());
}

// CAP LS puts registration on hold: NICK and USER alone must not bring the 001 until CAP END
// arrives. The replies are then read in the order 001, 005, 422.
void TestFakeIrcServer::registrationWaitsForCapEnd()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    server.acceptRegistration(QStringLiteral("message-tags sasl=PLAIN server-time"),
                              {QStringLiteral("NETWORK=Prueba CHANTYPES=#")});
    RawIrcClient client;
    QVERIFY(client.connect(QStringLiteral("127.0.0.1"), server.port()));
    client.send(QStringLiteral("CAP LS 302"));
    client.send(QStringLiteral("NICK ana"));
    client.send(QStringLiteral("USER ana 0 * :Ana"));
    QCOMPARE(client.waitFor(QRegularExpression(QStringLiteral(" CAP \\* LS ")), 3000),
             QStringLiteral(":irc.fake.test CAP * LS :message-tags sasl=PLAIN server-time"));
    // Proves an absence, so the full 200 ms pass on every good run. A longer wait would only slow
    // the test.
    QVERIFY(client.waitFor(QRegularExpression(QStringLiteral(" 001 ")), 200).isEmpty());
    client.send(QStringLiteral("CAP END"));
    QVERIFY(!client.waitFor(QRegularExpression(QStringLiteral("^:irc.fake.test 001 ana :")), 3000).isEmpty());
    QCOMPARE(client.waitFor(QRegularExpression(QStringLiteral(" 005 ")), 3000),
             QStringLiteral(":irc.fake.test 005 ana NETWORK=Prueba CHANTYPES=# :are supported by this server"));
    QVERIFY(!client.waitFor(QRegularExpression(QStringLiteral(" 422 ")), 3000).isEmpty());
    QCOMPARE(server.clientNick(), QStringLiteral("ana"));
    client.send(QStringLiteral("PING :abc"));
    QCOMPARE(client.waitFor(QRegularExpression(QStringLiteral(" PONG ")), 3000),
             QStringLiteral(":irc.fake.test PONG irc.fake.test :abc"));

    // Without CAP LS the welcome follows NICK/USER at once.
    RawIrcClient plain;
    QVERIFY(plain.connect(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(plain.registerAs(QStringLiteral("beto")));
    // The first client is still connected as "ana", so clientNick() has to follow the client that
    // registered last.
    QCOMPARE(server.clientNick(), QStringLiteral("beto"));
}

// The server offers message-tags and sasl. "batch sasl" is therefore acknowledged as "sasl" alone,
// while "batch chghost" has nothing in common with the offer and is refused with the whole request
// echoed. A leading "-" is kept in the reply.
void TestFakeIrcServer::capReq_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");
    QTest::newRow("all offered") << QStringLiteral("message-tags sasl") << QStringLiteral("ACK :message-tags sasl");
    QTest::newRow("intersection") << QStringLiteral("batch sasl") << QStringLiteral("ACK :sasl");
    QTest::newRow("none offered") << QStringLiteral("batch chghost") << QStringLiteral("NAK :batch chghost");
    QTest::newRow("removal") << QStringLiteral("-message-tags") << QStringLiteral("ACK :-message-tags");
}

void TestFakeIrcServer::capReq()
{
    QFETCH(QString, request);
    QFETCH(QString, reply);
    FakeIrcServer server;
    QVERIFY(server.listen());
    // Offered with a value but requested as plain "sasl", so the comparison has to be made on
    // names without the "=..." part.
    server.acceptRegistration(QStringLiteral("message-tags sasl=PLAIN,EXTERNAL"));
    RawIrcClient client;
    QVERIFY(client.connect(QStringLiteral("127.0.0.1"), server.port()));
    client.send(QStringLiteral("CAP REQ :%1").arg(request));
    // No NICK has been sent, so the reply is addressed to "*" instead of a nick.
    QCOMPARE(client.waitFor(QRegularExpression(QStringLiteral(" CAP ")), 3000),
             QStringLiteral(":irc.fake.test CAP * %1").arg(reply));
}

void TestFakeIrcServer::scriptedRepliesAndNick()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    server.acceptRegistration();
    // Replies given as a list are templates: "$nick" becomes the client's nick and "$server" the
    // server's name. The second onLine() uses the same pattern, and one JOIN must set off both.
    server.onLine(QRegularExpression(QStringLiteral("^JOIN ")),
                  {QStringLiteral(":$nick!u@h JOIN #sala"), QStringLiteral(":$server 366 $nick #sala :End")});
    int handled = 0;
    server.onLine(QRegularExpression(QStringLiteral("^JOIN ")), [&](const QString &line, FakeIrcServer &s) {
        ++handled;
        s.send(QStringLiteral(":x NOTICE $nick :%1").arg(line));
    });
    RawIrcClient client;
    QVERIFY(client.connect(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(client.registerAs(QStringLiteral("carla")));
    // acceptRegistration() was called without tokens, so the 005 line has to carry the default
    // PREFIX and CHANMODES.
    QVERIFY(!client.waitFor(QRegularExpression(QStringLiteral(
                                " 005 carla PREFIX=\\(qaohv\\)~&@%\\+ CHANMODES=beI,k,l,imnpst :")),
                            3000)
                 .isEmpty());
    client.send(QStringLiteral("JOIN #sala"));
    QVERIFY(!client.waitFor(QRegularExpression(QStringLiteral("^:carla!u@h JOIN #sala$")), 3000).isEmpty());
    QVERIFY(!client.waitFor(QRegularExpression(QStringLiteral("^:irc.fake.test 366 carla #sala")), 3000).isEmpty());
    // A handler's own send() is verbatim: no "$nick" expansion.
    QVERIFY(!client.waitFor(QRegularExpression(QStringLiteral("^:x NOTICE \\$nick :JOIN #sala$")), 3000).isEmpty());
    QCOMPARE(handled, 1);
}

void TestFakeIrcServer::sendGoesToNewestClient()
{
    FakeIrcServer server;
    QVERIFY(server.listen());
    // The spy has to exist before disconnectClient(), or the signal could be missed.
    QSignalSpy gone(&server, &FakeIrcServer::clientDisconnected);
    RawIrcClient first;
    QVERIFY(first.connect(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(server.waitForClient());
    server.disconnectClient();
    QVERIFY(first.waitForDisconnected(3000));
    QTRY_COMPARE(gone.count(), 1);
    QVERIFY(!server.waitForClient(100)); // the first one was already reported

    RawIrcClient second;
    QVERIFY(second.connect(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(server.waitForClient());
    // The first client is gone by now, so this counts connections made so far, not those still
    // open.
    QCOMPARE(server.connectionCount(), 2);
    server.send(QStringLiteral("PING :dos"));
    QVERIFY(!second.waitFor(QRegularExpression(QStringLiteral("^PING :dos$")), 3000).isEmpty());
}

// Expected values hold the source without its colon, the command in upper case, and the trailing
// text as the last parameter. "@time=x;id=1 :a!b@c PRIVMSG #p :hi" loses its tags and gives
// "a!b@c", "PRIVMSG" and {"#p", "hi"}.
void TestFakeIrcServer::lineParts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("params");
    QTest::newRow("bare") << "nick pepe" << "" << "NICK" << QStringList{"pepe"};
    QTest::newRow("source and trailing") << ":srv 001 pepe :Hola a todos" << "srv" << "001"
                                         << QStringList{"pepe", "Hola a todos"};
    QTest::newRow("tags dropped") << "@time=x;id=1 :a!b@c PRIVMSG #p :hi" << "a!b@c" << "PRIVMSG"
                                  << QStringList{"#p", "hi"};
    QTest::newRow("extra blanks") << "@t=1  :srv   PING   :tok" << "srv" << "PING" << QStringList{"tok"};
    QTest::newRow("trailing only") << "PING :x y" << "" << "PING" << QStringList{"x y"};
    // A colon with nothing after it still adds a parameter, an empty one, so the list has three
    // entries and not two.
    QTest::newRow("empty trailing") << "CAP * LS :" << "" << "CAP" << QStringList{"*", "LS", ""};
    // Only the colon that opens the word is removed; the one inside "b:c" is data.
    QTest::newRow("colon inside a word") << "USER a 0 * :b:c" << "" << "USER" << QStringList{"a", "0", "*", "b:c"};
    QTest::newRow("tags alone") << "@t=1" << "" << "" << QStringList{};
    QTest::newRow("empty") << "" << "" << "" << QStringList{};
}

void TestFakeIrcServer::lineParts()
{
    QFETCH(QString, line);
    QFETCH(QString, source);
    QFETCH(QString, command);
    QFETCH(QStringList, params);
    const IrcTestLine p = IrcTestLine::parse(line);
    QCOMPARE(p.source, source);
    QCOMPARE(p.command, command);
    QCOMPARE(p.params, params);
}

void TestFakeIrcServer::capabilityNames()
{
    // Both the removal sign in front and the value from "=" on are stripped.
    QCOMPARE(ircCapabilityName(QStringLiteral("-sasl=PLAIN")), QStringLiteral("sasl"));
    QCOMPARE(ircCapabilityName(QStringLiteral("server-time")), QStringLiteral("server-time"));
}

QTEST_GUILESS_MAIN(TestFakeIrcServer)
#include "test_fake_irc_server.moc"
