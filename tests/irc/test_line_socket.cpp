/*
 * Checks how bytes become lines, first on the framer alone and then on a real socket over
 * loopback. The framer tests feed byte pieces by hand and drain it after each one, while the
 * socket tests talk to a scripted server, or to a listener that stays silent, and watch the
 * signals. A server has to listen before the socket's options are built, since they carry its
 * port. What arrives is awaited by running the event loop, so each check on received data follows
 * a wait. The burst tests measure how often that loop gets a turn while many lines are handed on.
 */
#include "irc/IrcLineSocket.h"

#include "FakeIrcServer.h"
#include "TestEnv.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// The open timeout keeps its default here; a test that needs a shorter one changes the returned
// options. An empty caFile names no CA of its own.
IrcLineSocket::Options loopbackOptions(quint16 port, bool tls, const QString &caFile = QString())
{
    IrcLineSocket::Options o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.tls = tls;
    o.caFile = caFile;
    return o;
}

// Reads the port at the time of the call, so the server must already be listening.
IrcLineSocket::Options optionsFor(const FakeIrcServer &server, const QString &caFile = QString())
{
    return loopbackOptions(server.port(), server.isTls(), caFile);
}

QStringList spyLines(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out.append(args.at(0).toString());
    return out;
}

// A socket open to a plain-text scripted server, its lines and closes watched
// from before the open.
struct PlainPair {
    // The order of the members matters: the spies are built from the socket's address, so it comes
    // before them, and they are destroyed ahead of it.
    FakeIrcServer server;
    IrcLineSocket socket;
    QSignalSpy lines{&socket, &IrcLineSocket::lineReceived};
    QSignalSpy closed{&socket, &IrcLineSocket::closed};

    // Stops at the first step that fails. It also waits for the server to see the client, because
    // the tests go on to send from the server's side at once.
    bool open() { return server.listen(false) && QCoro::waitFor(socket.open(optionsFor(server))) && server.waitForClient(); }
};

} // namespace

class TestLineSocket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void framer_data();
    void framer();
    void framerCap_data();
    void framerCap();

    void receivesLines();
    void notUtf8ReadsAsLatin1_data();
    void notUtf8ReadsAsLatin1();
    void longTaggedLineArrivesWhole();
    void longLineCutAndLogged();
    void writeIsOneSanitizedLine();
    void writeWhenNotOpen();
    void remoteCloseDeliversRestAndSignals();
    void burstLeavesTurnsToTheLoop_data();
    void burstLeavesTurnsToTheLoop();
    void timersRunBetweenEveryTwoShares();
    void closeFlushesQuit();
    void refused();
    void openTimesOut();
    void trustedTls();
    void untrustedTlsSendsNothing_data();
    void untrustedTlsSendsNothing();
    void unreadableCaFile();
    void destroyedWhileOpening();
    void abortWhileOpening();

private:
    TestEnv m_env;
};

void TestLineSocket::framer_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<QByteArray>>("lines");
    // What is left in the framer after the last complete line, with no terminator seen yet.
    QTest::addColumn<QByteArray>("rest");

    // The first piece ends in a lone CR and yields no line; the LF that opens the second completes
    // "PING :a", and "PONG" stays as the rest.
    QTest::newRow("cr and lf in two pieces") << QList<QByteArray>{"PING :a\r", "\nPONG"} << QList<QByteArray>{"PING :a"} << QByteArray("PONG");
    QTest::newRow("bare lf stays inside") << QList<QByteArray>{"A\nB\r\n"} << QList<QByteArray>{"A\nB"} << QByteArray();
    QTest::newRow("bare cr stays inside") << QList<QByteArray>{"A\rB\r\n"} << QList<QByteArray>{"A\rB"} << QByteArray();
    QTest::newRow("several in one piece") << QList<QByteArray>{"a\r\nb\r\nc"} << QList<QByteArray>{"a", "b"} << QByteArray("c");
    QTest::newRow("byte by byte") << QList<QByteArray>{"x", "y", "\r", "\n", "z", "\r", "\n"} << QList<QByteArray>{"xy", "z"} << QByteArray();
    QTest::newRow("empty lines") << QList<QByteArray>{"\r\n\r\nq\r\n"} << QList<QByteArray>{"", "", "q"} << QByteArray();
    // Only the last CR belongs to the terminator, so the one before it remains in the line.
    QTest::newRow("cr cr lf") << QList<QByteArray>{"a\r\r\n"} << QList<QByteArray>{"a\r"} << QByteArray();
    // The framer works on bytes: half a character at the end of a piece is kept as it is and
    // joined with its other half.
    QTest::newRow("utf-8 split across pieces") << QList<QByteArray>{"\xC3", "\xB1\r\n"} << QList<QByteArray>{"\xC3\xB1"} << QByteArray();
}

void TestLineSocket::framer()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, rest);
    IrcLineFramer framer;
    QList<QByteArray> got;
    for (const QByteArray &piece : pieces) {
        framer.append(piece);
        QByteArray line;
        qsizetype dropped = 0;
        // Drained after every piece, not once at the end, so the framer has to keep its state
        // between a piece that ends mid-line and the next one.
        while (framer.next(line, dropped)) {
            QCOMPARE(dropped, 0);
            got.append(line);
        }
    }
    QCOMPARE(got, lines);
    QCOMPARE(framer.takeRest(), rest);
}

void TestLineSocket::framerCap_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<qsizetype>("dropped");

    const QByteArray longLine(10000, 'a');
    // Of 10000 bytes the first 8191 are kept and 10000 - 8191 = 1809 are reported as dropped; the
    // terminator isn't counted.
    QTest::newRow("whole in one piece") << QList<QByteArray>{longLine + "\r\nPING :x\r\n"} << QByteArray(8191, 'a') << qsizetype(1809);
    // The CR comes when the line is already past the cap and its LF only in the next piece. The
    // line must still end there, with the same 1809 dropped and the CR not among them.
    QTest::newRow("over many pieces, cr lf split")
        << QList<QByteArray>{longLine.left(5000), longLine.mid(5000) + "\r", "\nPING :x\r\n"} << QByteArray(8191, 'a') << qsizetype(1809);
    // The two-byte character takes bytes 8191 and 8192, so a cut at the cap would split it. The
    // cut moves back to 8190, and the drop is 2 + 100 = 102 bytes.
    QTest::newRow("cut before a two-byte char")
        << QList<QByteArray>{QByteArray(8190, 'a') + "\xC3\xB1" + QByteArray(100, 'b') + "\r\nPING :x\r\n"} << QByteArray(8190, 'a')
        << qsizetype(102);
    // The cap applies to the content alone: 8191 bytes plus CR LF still fit without loss.
    QTest::newRow("exactly at the cap") << QList<QByteArray>{QByteArray(8191, 'a') + "\r\nPING :x\r\n"} << QByteArray(8191, 'a') << qsizetype(0);
}

void TestLineSocket::framerCap()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, first);
    QFETCH(qsizetype, dropped);
    IrcLineFramer framer(8191);
    QList<QByteArray> got;
    QList<qsizetype> drops;
    for (const QByteArray &piece : pieces) {
        framer.append(piece);
        QByteArray line;
        qsizetype d = 0;
        while (framer.next(line, d)) {
            got.append(line);
            drops.append(d);
        }
        // The rest of an overlong line must not pile up while its end is awaited: what stays
        // buffered is bounded by the cap, one byte more and the size of the latest piece.
        QVERIFY(framer.buffered() <= 8192 + piece.size());
    }
    QCOMPARE(got.size(), 2);
    QCOMPARE(got.at(0), first);
    QCOMPARE(drops.at(0), dropped);
    // The line after a cut one comes out whole and with a drop count of 0, so the count belongs to
    // one line and isn't carried over.
    QCOMPARE(got.at(1), QByteArray("PING :x"));
    QCOMPARE(drops.at(1), 0);
}

void TestLineSocket::receivesLines()
{
    PlainPair p;
    QVERIFY(p.open());
    auto &[server, socket, lines, closed] = p;
    QVERIFY(socket.isOpen());
    server.sendRaw("PING :a\r");
    // Gives the lone CR time to arrive in a read of its own, so that the terminator is really
    // split on the wire.
    QTest::qWait(50);
    server.sendRaw("\n:irc.fake.test NOTICE * :hola\r\n\r\n");
    // Three terminators but two signals: the framer returns an empty line as such, and the socket
    // doesn't pass it on.
    QTRY_COMPARE(lines.count(), 2);
    QCOMPARE(spyLines(lines), (QStringList{"PING :a", ":irc.fake.test NOTICE * :hola"}));
}

void TestLineSocket::notUtf8ReadsAsLatin1_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The literal is split after \xF1 because a hex escape takes every hex digit that follows, and
    // "a" is one.
    QTest::newRow("Latin-1") << QByteArray(":n!u@h PRIVMSG #c :Espa\xF1" "a") << QStringLiteral(":n!u@h PRIVMSG #c :España");
    QTest::newRow("valid UTF-8 unchanged") << QByteArray(":n!u@h PRIVMSG #c :Espa\xC3\xB1" "a \xF0\x9F\x98\x80")
                                           << QString::fromUtf8(":n!u@h PRIVMSG #c :Espa\xC3\xB1" "a \xF0\x9F\x98\x80");
    // \xC3 needs a continuation byte and gets a space, and \xFF never occurs in UTF-8. One bad
    // sequence makes the whole line Latin-1, one character per byte.
    QTest::newRow("cut UTF-8 is Latin-1 too") << QByteArray(":n!u@h PRIVMSG #c :caf\xC3 y \xFF")
                                              << QStringLiteral(":n!u@h PRIVMSG #c :caf\u00C3 y \u00FF");
}

void TestLineSocket::notUtf8ReadsAsLatin1()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    PlainPair p;
    QVERIFY(p.open());
    auto &[server, socket, lines, closed] = p;
    // Decided per line: the next UTF-8 line is read as UTF-8.
    server.sendRaw(bytes + "\r\n:n!u@h PRIVMSG #c :ma\xC3\xB1" "ana\r\n");
    QTRY_COMPARE(lines.count(), 2);
    QCOMPARE(lines.at(0).at(0).toString(), text);
    QCOMPARE(lines.at(1).at(0).toString(), QStringLiteral(":n!u@h PRIVMSG #c :mañana"));
    // Bytes that aren't UTF-8 are no reason to drop the connection.
    QVERIFY(socket.isOpen());
    QCOMPARE(closed.count(), 0);
}

void TestLineSocket::longTaggedLineArrivesWhole()
{
    PlainPair p;
    QVERIFY(p.open());
    auto &[server, socket, lines, closed] = p;
    m_env.clearLog();
    const QByteArray tags = "@+x=" + QByteArray(7995, 't') + ' ';
    QCOMPARE(tags.size(), 8000);
    // 8000 bytes of tags, 19 of prefix and command and 400 of text make 8419: more than 8191
    // alone, but within the 8191 + 512 that the socket accepts for tags and message together.
    const QByteArray line = tags + ":n!u@h PRIVMSG #c :" + QByteArray(400, 'm');
    server.sendRaw(line + "\r\nPING :after\r\n");
    QTRY_COMPARE(lines.count(), 2);
    QCOMPARE(lines.at(0).at(0).toString().toUtf8(), line);
    QCOMPARE(m_env.countLog(QStringLiteral("se descartaron")), 0);
}

void TestLineSocket::longLineCutAndLogged()
{
    PlainPair p;
    QVERIFY(p.open());
    auto &[server, socket, lines, closed] = p;
    m_env.clearLog();
    server.sendRaw(":n PRIVMSG #c :" + QByteArray(20000, 'x') + "\r\nPING :after\r\n");
    QTRY_COMPARE(lines.count(), 2);
    // The line has 15 + 20000 bytes and is cut at 8703. It is all ASCII, so the cut needn't move
    // back to a character boundary.
    QCOMPARE(lines.at(0).at(0).toString().toUtf8().size(), 8191 + 512);
    QCOMPARE(lines.at(1).at(0).toString(), QStringLiteral("PING :after"));
    // One log entry for the whole line, however many reads its dropped bytes came in.
    QCOMPARE(m_env.countLog(QStringLiteral("se descartaron")), 1);
}

void TestLineSocket::writeIsOneSanitizedLine()
{
    PlainPair p;
    QVERIFY(p.open());
    auto &[server, socket, lines, closed] = p;
    // CR and LF are taken out wherever they stand and the text after them is kept, so the QUIT
    // part travels as text of the PRIVMSG and not as a command of its own.
    QVERIFY(socket.writeLine(u"PRIVMSG #c :hola\r\nQUIT :inyectado"));
    QVERIFY(socket.writeLine(u"PRIVMSG #c :ñ\r\n"));
    // Waiting for the second line means the first has arrived too, so the raw list below is
    // complete.
    QVERIFY(!server.expectLine(QStringLiteral("PRIVMSG #c :ñ")).isEmpty());
    QCOMPARE(server.receivedRaw(), (QList<QByteArray>{"PRIVMSG #c :holaQUIT :inyectado", "PRIVMSG #c :\xC3\xB1"}));
}

void TestLineSocket::writeWhenNotOpen()
{
    IrcLineSocket socket;
    QVERIFY(!socket.isOpen());
    QVERIFY(!socket.writeLine(u"PING :x"));
}

void TestLineSocket::remoteCloseDeliversRestAndSignals()
{
    PlainPair p;
    QVERIFY(p.open());
    auto &[server, socket, lines, closed] = p;
    // The last bytes have no terminator. The close must hand them on as a line of their own before
    // closed is signalled, or the end of what the server said would be lost.
    server.sendRaw("ERROR :Closing link\r\nsin fin");
    server.disconnectClient();
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(spyLines(lines), (QStringList{"ERROR :Closing link", "sin fin"}));
    QVERIFY(!socket.isOpen());
    QVERIFY(!socket.writeLine(u"PING :x"));
    // Leaves room for a second closed signal, which a bare check of the count right after the
    // first would miss.
    QTest::qWait(50);
    QCOMPARE(closed.count(), 1);
}

// A burst already read is handed on a slice at a time: a key press or a
// repaint queued while the first line is handled runs before the rest, and
// every line still comes, in order. Over TLS one read of the socket gives
// several decrypted pieces in a row, each announced on its own.
void TestLineSocket::burstLeavesTurnsToTheLoop_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("ownLoop");
    QTest::newRow("plain") << false << 2000 << false;
    QTest::newRow("tls, several records") << true << 6000 << false;
    // A handler that waits in a loop of its own (a dialog) while the burst is queued.
    QTest::newRow("a handler's own loop") << false << 2000 << true;
}

void TestLineSocket::burstLeavesTurnsToTheLoop()
{
    QFETCH(bool, tls);
    QFETCH(int, total);
    QFETCH(bool, ownLoop);
    FakeIrcServer server;
    QVERIFY(server.listen(tls));
    IrcLineSocket socket;
    QSignalSpy closed(&socket, &IrcLineSocket::closed);
    QVERIFY(QCoro::waitFor(socket.open(optionsFor(server, tls ? server.caFile() : QString()))));
    QVERIFY(server.waitForClient());
    // The server's side of the handshake may end after the client's, and the burst has to go out
    // encrypted.
    if (tls)
        QVERIFY(server.waitForEncrypted());
    QByteArray burst;
    for (int i = 0; i < total; ++i)
        burst += "PRIVMSG #c :" + QByteArray::number(i) + "\r\n";
    // -1 stands for "the timer never ran", which the lower bound of the check below rejects.
    int seenWhenTheLoopTurned = -1;
    QStringList order;
    connect(&socket, &IrcLineSocket::lineReceived, this, [&](const QString &line) {
        order.append(line);
        // Each line takes a little: a share of the loop's turn holds a few hundred.
        QElapsedTimer spent;
        spent.start();
        // Spins instead of sleeping, since a sleep this short would take far longer. At 20 µs a
        // line, 2000 lines need at least 40 ms and 6000 need 120 ms.
        while (spent.nsecsElapsed() < 20'000) {
        }
        // The zero timer is queued from inside the first line's handler, so it runs when the loop
        // next turns and records how many lines had been delivered by then.
        if (order.size() == 1) {
            QTimer::singleShot(0, this, [&] { seenWhenTheLoopTurned = int(order.size()); });
            // The first line alone takes longer than a slice.
            if (ownLoop)
                QTest::qWait(IrcLineSocket::deliverSliceMs + 10);
            else
                QThread::msleep(IrcLineSocket::deliverSliceMs + 10);
        }
    });
    server.sendRaw(burst);
    QTRY_COMPARE(order.size(), total);
    // If the burst were handed on in one go, the timer would see all the lines. Half of the total
    // is a loose bound that leaves slow machines some margin.
    QVERIFY2(seenWhenTheLoopTurned >= 1 && seenWhenTheLoopTurned < total / 2,
             qPrintable(QStringLiteral("the loop turned after %1 lines").arg(seenWhenTheLoopTurned)));
    for (int i = 0; i < total; ++i)
        QCOMPARE(order.at(i), QStringLiteral("PRIVMSG #c :%1").arg(i));
    QCOMPARE(closed.count(), 0);
}

// Between two shares of a burst the application's timers (animations, the
// typing notice, a watchdog's beat) have their go, not only every other share:
// Qt runs timers at a lower priority right after they ran, until the posted
// events had a turn.
void TestLineSocket::timersRunBetweenEveryTwoShares()
{
    FakeIrcServer server;
    QVERIFY(server.listen(false));
    IrcLineSocket socket;
    QVERIFY(QCoro::waitFor(socket.open(optionsFor(server))));
    QVERIFY(server.waitForClient());
    // 6000 lines at 20 µs take at least 120 ms, long enough for many beats of the 5 ms timer.
    constexpr int total = 6000;
    constexpr qint64 lineNs = 20'000;
    QByteArray burst;
    for (int i = 0; i < total; ++i)
        burst += "PRIVMSG #c :" + QByteArray::number(i) + "\r\n";
    int received = 0;
    connect(&socket, &IrcLineSocket::lineReceived, this, [&] {
        ++received;
        QElapsedTimer spent;
        spent.start();
        while (spent.nsecsElapsed() < lineNs) {
        }
    });
    QList<int> atBeat;
    QTimer beat;
    // A coarse timer may be shifted to coincide with others, which would blur the count of lines
    // between two beats.
    beat.setTimerType(Qt::PreciseTimer);
    connect(&beat, &QTimer::timeout, this, [&] {
        // Beats before the first line or after the last say nothing about the gaps between shares
        // and are left out.
        if (received > 0 && received < total)
            atBeat.append(received);
    });
    beat.start(5);
    server.sendRaw(burst);
    QTRY_COMPARE(received, total);
    // A share holds at most this many of these lines.
    const int share = int(IrcLineSocket::deliverSliceMs * 1'000'000 / lineNs);
    // Also guards the first() below, which needs a list that isn't empty.
    QVERIFY2(atBeat.size() >= 3, qPrintable(QStringLiteral("%1 beats during the burst").arg(atBeat.size())));
    int most = atBeat.first();
    // Looks for the widest gap: beats at 300, 700 and 1300 lines give 400 and 600, so 600.
    for (qsizetype i = 1; i < atBeat.size(); ++i)
        most = std::max(most, atBeat.at(i) - atBeat.at(i - 1));
    // Two full shares with no beat between them would come to twice the share and fail, while one
    // share plus some delay passes. A slice of 10 ms, for instance, would hold 500 lines and allow
    // 750.
    QVERIFY2(most <= share * 3 / 2, qPrintable(QStringLiteral("%1 lines between two beats, a share holds %2").arg(most).arg(share)));
}

void TestLineSocket::closeFlushesQuit()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    IrcLineSocket socket;
    QSignalSpy closed(&socket, &IrcLineSocket::closed);
    QVERIFY(QCoro::waitFor(socket.open(optionsFor(server, server.caFile()))));
    QVERIFY(server.waitForEncrypted());
    QVERIFY(socket.writeLine(u"QUIT :hasta luego"));
    // Called right after the write, with no turn of the loop between: the socket counts as closed
    // at once, yet the pending QUIT must still reach the server before the connection ends.
    socket.close();
    QVERIFY(!socket.isOpen());
    QCOMPARE(server.expectLine(QStringLiteral("QUIT")), QStringLiteral("QUIT :hasta luego"));
    QVERIFY(server.waitForDisconnect());
    // The closed signal tells of a connection lost from the other side; closing it from here
    // doesn't raise it.
    QCOMPARE(closed.count(), 0);
}

void TestLineSocket::refused()
{
    const quint16 port = closedPort();
    // Zero isn't a port one can connect to, so the test stops here if no closed port was found.
    QVERIFY(port != 0);
    IrcLineSocket socket;
    QVERIFY(!QCoro::waitFor(socket.open(loopbackOptions(port, false))));
    QVERIFY2(socket.errorText().startsWith(QStringLiteral("No se pudo conectar con 127.0.0.1:")), qPrintable(socket.errorText()));
    // A refused connection and a rejected certificate both make open() return false; this flag
    // tells them apart.
    QVERIFY(!socket.certificateError());
    QVERIFY(!socket.isOpen());
    QCOMPARE(m_env.countLog(QStringLiteral("[Socket] Connection error to 127.0.0.1:%1").arg(port)), 1);
}

void TestLineSocket::openTimesOut()
{
    // Accepts the TCP connection, never answers the TLS handshake.
    QTcpServer silent;
    // The system completes TCP connections to a listening port even if nobody takes them up, so
    // the client gets as far as the handshake and waits there.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    IrcLineSocket socket;
    IrcLineSocket::Options o = loopbackOptions(silent.serverPort(), true);
    QCOMPARE(o.openTimeoutMs, 8000); // the default every session uses
    o.openTimeoutMs = 300;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!QCoro::waitFor(socket.open(o)));
    // Well above the 300 ms asked for but below the 8000 ms default, so an ignored option would
    // fail here.
    QVERIFY(timer.elapsed() < 3000);
    QVERIFY2(socket.errorText().contains(QStringLiteral("tiempo de espera agotado")), qPrintable(socket.errorText()));
    QVERIFY(!socket.certificateError());
}

void TestLineSocket::trustedTls()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    IrcLineSocket socket;
    QSignalSpy lines(&socket, &IrcLineSocket::lineReceived);
    m_env.clearLog();
    QVERIFY2(QCoro::waitFor(socket.open(optionsFor(server, server.caFile()))), qPrintable(socket.errorText()));
    QVERIFY(server.waitForEncrypted());
    QVERIFY(socket.writeLine(u"NICK prueba"));
    QCOMPARE(server.expectLine(QStringLiteral("NICK")), QStringLiteral("NICK prueba"));
    server.send(QStringLiteral(":irc.fake.test NOTICE * :cifrado"));
    QTRY_COMPARE(lines.count(), 1);
    QCOMPARE(m_env.countLog(QStringLiteral("(SSL: true)")), 1);
}

void TestLineSocket::untrustedTlsSendsNothing_data()
{
    QTest::addColumn<bool>("otherCa");
    // With no CA file the server's certificate is checked against the system's store; the other
    // row names a CA file that doesn't vouch for it.
    QTest::newRow("system trust only") << false;
    QTest::newRow("another CA") << true;
}

void TestLineSocket::untrustedTlsSendsNothing()
{
    QFETCH(bool, otherCa);
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    IrcLineSocket socket;
    QVERIFY(!QCoro::waitFor(socket.open(optionsFor(server, otherCa ? server.untrustedCaFile() : QString()))));
    QVERIFY(socket.certificateError());
    QVERIFY2(socket.errorText().contains(QStringLiteral("no es de confianza")), qPrintable(socket.errorText()));
    QVERIFY(!socket.isOpen());
    QVERIFY(!socket.writeLine(u"PASS secreto"));
    // Bytes sent by mistake would need a moment to arrive, so the server is given one before its
    // input is checked to be empty.
    QTest::qWait(100);
    QVERIFY(server.receivedRaw().isEmpty());
}

void TestLineSocket::unreadableCaFile()
{
    FakeIrcServer server;
    QVERIFY(server.listen(true));
    IrcLineSocket socket;
    QVERIFY(!QCoro::waitFor(socket.open(optionsFor(server, m_env.path(QStringLiteral("no-existe.pem"))))));
    QVERIFY(socket.errorText().contains(QStringLiteral("no-existe.pem")));
    // The CA file is checked before connecting, so the server sees no connection at all.
    QCOMPARE(server.connectionCount(), 0);
}

void TestLineSocket::destroyedWhileOpening()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // On the heap so it can be deleted while open() is still pending.
    auto *socket = new IrcLineSocket;
    IrcLineSocket::Options o = loopbackOptions(silent.serverPort(), true);
    auto task = socket->open(o);
    QTest::qWait(50);
    // Makes sure the open is really under way; the silent listener keeps it waiting in the
    // handshake.
    QVERIFY(!task.isReady());
    delete socket;
    // Ready straight after the delete, without a turn of the loop: destroying the socket ends the
    // pending task with false, and whoever awaits it isn't left hanging.
    QVERIFY(task.isReady());
    QVERIFY(!QCoro::waitFor(task));
}

void TestLineSocket::abortWhileOpening()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    IrcLineSocket socket;
    IrcLineSocket::Options o = loopbackOptions(silent.serverPort(), true);
    auto first = socket.open(o);
    QTest::qWait(20);
    socket.abort();
    QVERIFY(!QCoro::waitFor(first));
    QVERIFY(!socket.isOpen());

    FakeIrcServer server;
    QVERIFY(server.listen(false));
    // Left pending on the silent listener on purpose, so that the next open() finds one in
    // progress.
    auto stale = socket.open(o);
    QVERIFY(QCoro::waitFor(socket.open(optionsFor(server)))); // a second open replaces the first
    QVERIFY(!QCoro::waitFor(stale));
    // The replaced attempt ends with false and must not take the new connection down with it.
    QVERIFY(socket.isOpen());
}

QTEST_GUILESS_MAIN(TestLineSocket)
#include "test_line_socket.moc"
