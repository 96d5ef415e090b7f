// irc_probe against scripted servers that send what other networks sent: a
// history service's replay, private messages missed during a reconnect,
// nicks a server cannot take, repeated welcomes, NUL bytes, JOIN answers
// with the names and topic, --join with --say to the same channel.

#include "FakeIrcServer.h"
#include "ProbeProcess.h"
#include "TestEnv.h"

#include <QJsonArray>

// Each case scripts the server first, starts the probe on its port and then checks two sides: the
// JSON events and exit code of the probe, and the lines the server received. Qt Test runs init()
// and cleanup() around each case and around each data row, so no script or line count carries over
// from one to the next.
class TestIrcProbeScripts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void replayedHistoryKeepsTheMemberList();
    void privateCatchUpAfterReconnect();
    void nicksThatCannotRegister_data();
    void nicksThatCannotRegister();
    void smallerFaultsOnTheWire();

private:
    // Reads the port of the current server, so it works only after init() has made it listen. Each
    // case appends its own options to the list.
    QStringList base() const
    {
        return {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(m_server->port())};
    }
    // Counts the lines the server received. Patterns start with ^ so that a command name inside a
    // message text does not count.
    int count(const QString &pattern) const { return m_server->countLines(QRegularExpression(pattern)); }

    TestEnv m_env;
    std::unique_ptr<FakeIrcServer> m_server;
};

// A failed check here keeps Qt Test from running the case, so the cases can rely on a listening
// server.
void TestIrcProbeScripts::init()
{
    m_server = std::make_unique<FakeIrcServer>();
    QVERIFY(m_server->listen(false));
}

// The Probe is a local of the case and is gone by now, so the server outlives the client that was
// connected to it.
void TestIrcProbeScripts::cleanup()
{
    m_server.reset();
}

// A replayed QUIT or JOIN tells of the past and must not touch the present member list. NAMES
// gives tapp and yo; the batch then has tapp quitting and zoe joining, and the list must still be
// tapp and yo.
void TestIrcProbeScripts::replayedHistoryKeepsTheMemberList()
{
    m_server->acceptRegistration(QStringLiteral("server-time message-tags batch draft/chathistory"));
    // The names come before the batch, so the replay meets a complete list that it could spoil.
    // The HistServ line only speaks of a quit in its text and has to stay an ordinary message.
    m_server->onLine(QRegularExpression(QStringLiteral("^JOIN #r$")),
                     QStringList{QStringLiteral(":$nick!u@h JOIN #r"),
                                 QStringLiteral(":irc.fake.test 353 $nick = #r :$nick tapp"),
                                 QStringLiteral(":irc.fake.test 366 $nick #r :End of /NAMES list."),
                                 QStringLiteral(":irc.fake.test BATCH +h1 chathistory #r"),
                                 QStringLiteral("@batch=h1;time=2026-01-02T09:00:00.000Z;msgid=x1 :HistServ!HistServ@services PRIVMSG #r :tapp quit (connection closed)"),
                                 QStringLiteral("@batch=h1;time=2026-01-02T09:01:00.000Z;msgid=x2 :tapp!u@h QUIT :connection closed"),
                                 QStringLiteral("@batch=h1;time=2026-01-02T09:02:00.000Z;msgid=x3 :zoe!u@h JOIN #r"),
                                 QStringLiteral(":irc.fake.test BATCH -h1")});
    Probe probe(base() << QStringLiteral("--nick") << QStringLiteral("yo") << QStringLiteral("--join") << QStringLiteral("#r")
                       << QStringLiteral("--members") << QStringLiteral("--quit-after") << QStringLiteral("4"));
    // Waiting for the history event proves that the batch was read. Without it, an unchanged
    // member list could just mean that the replay never arrived.
    const QJsonObject history = probe.waitFor(QStringLiteral("history"), 20000, QStringLiteral("target"), QStringLiteral("#r"));
    QVERIFY2(!history.isEmpty(), probe.allOutput().constData());
    QCOMPARE(history.value(QStringLiteral("messages")).toArray().first().toObject().value(QStringLiteral("source")).toString(),
             QStringLiteral("HistServ"));
    QCOMPARE(probe.finish(), 0);
    // Read after the probe has ended, so the last event is its final word on the list; earlier
    // ones may be incomplete. The comparison also fixes the order of the names.
    const QList<QJsonObject> members = probe.all(QStringLiteral("members"));
    QVERIFY(!members.isEmpty());
    QCOMPARE(members.last().value(QStringLiteral("users")).toVariant().toStringList(),
             (QStringList{QStringLiteral("tapp"), QStringLiteral("yo")}));
    QCOMPARE(count(QStringLiteral("^WHOIS ")), 0);
}

// Message p1 of 10:00 is the last one seen before the connection drops. After reconnecting, the
// probe must ask who wrote since 10:00, learn of bea at 10:20, and fetch p2 from her conversation.
void TestIrcProbeScripts::privateCatchUpAfterReconnect()
{
    m_server->acceptRegistration(QStringLiteral("server-time message-tags batch draft/chathistory"));
    // The time given for bea, 10:20, is later than that of p1, so there is something to fetch from
    // her.
    m_server->onLine(QRegularExpression(QStringLiteral("^CHATHISTORY TARGETS ")),
                     QStringList{QStringLiteral(":irc.fake.test BATCH +t draft/chathistory-targets"),
                                 QStringLiteral("@batch=t :irc.fake.test CHATHISTORY TARGETS bea 2026-01-02T10:20:00.000Z"),
                                 QStringLiteral(":irc.fake.test BATCH -t")});
    // Only a request for bea is answered, so the history event depends on the probe having used
    // the name from the TARGETS answer.
    m_server->onLine(QRegularExpression(QStringLiteral("^CHATHISTORY LATEST bea ")),
                     QStringList{QStringLiteral(":irc.fake.test BATCH +h2 chathistory bea"),
                                 QStringLiteral("@batch=h2;time=2026-01-02T10:20:00.000Z;msgid=p2 :bea!u@h PRIVMSG $nick :te escribí mientras tanto"),
                                 QStringLiteral(":irc.fake.test BATCH -h2")});
    Probe probe(base() << QStringLiteral("--nick") << QStringLiteral("yo") << QStringLiteral("--quit-after") << QStringLiteral("20"));
    QVERIFY2(!probe.waitFor(QStringLiteral("registered")).isEmpty(), probe.allOutput().constData());
    m_server->send(QStringLiteral("@time=2026-01-02T10:00:00.000Z;msgid=p1 :bea!u@h PRIVMSG yo :¿estás?"));
    // The probe must have read p1 before the connection is cut. Otherwise it would have no 10:00
    // to start from and the two requests checked below would differ.
    QVERIFY(!probe.waitFor(QStringLiteral("message"), 10000, QStringLiteral("msgid"), QStringLiteral("p1")).isEmpty());
    m_server->disconnectClient();
    QVERIFY2(!probe.waitFor(QStringLiteral("reconnected"), 20000).isEmpty(), probe.allOutput().constData());
    const QJsonObject history = probe.waitFor(QStringLiteral("history"), 20000, QStringLiteral("target"), QStringLiteral("bea"));
    QVERIFY2(!history.isEmpty(), qPrintable(m_server->received().join(u'\n')));
    QCOMPARE(history.value(QStringLiteral("messages")).toArray().first().toObject().value(QStringLiteral("msgid")).toString(),
             QStringLiteral("p2"));
    // The lower limit is the server time of p1, not the local time of its arrival. The upper limit
    // is left open because it varies with the run.
    QCOMPARE(count(QStringLiteral("^CHATHISTORY TARGETS timestamp=2026-01-02T10:00:00.000Z timestamp=\\S+ 50$")), 1);
    QCOMPARE(count(QStringLiteral("^CHATHISTORY LATEST bea timestamp=2026-01-02T10:00:00.000Z 50$")), 1);
}

// Exit code 6 stands for a nick the probe turns down by itself, 5 for one the server refused.
void TestIrcProbeScripts::nicksThatCannotRegister_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("answer");   // the server's answer to NICK; empty: it registers nothing
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("blank and ! in the nick") << QStringLiteral("bad nick!") << QString() << 6
                                             << QStringLiteral("no puede contener espacios");
    QTest::newRow("461 on NICK") << QStringLiteral("yo") << QStringLiteral(":irc.fake.test 461 * NICK :Not enough parameters")
                                 << 5 << QStringLiteral("El servidor rechazó el nick «yo»");
    // With no parameters in the reply there is no nick to quote from it, so the message has to
    // name the one the probe asked for.
    QTest::newRow("432 without parameters") << QStringLiteral("yo") << QStringLiteral(":irc.fake.test 432") << 5
                                            << QStringLiteral("El servidor rechazó el nick «yo»");
}

// No --quit-after is passed, so the probe has to end by itself once the nick fails.
void TestIrcProbeScripts::nicksThatCannotRegister()
{
    QFETCH(QString, nick);
    QFETCH(QString, answer);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // The reply is scripted before the probe starts, because NICK is among the first lines a
    // client sends.
    if (!answer.isEmpty())
        m_server->onLine(QRegularExpression(QStringLiteral("^NICK ")), QStringList{answer});
    Probe probe(base() << QStringLiteral("--nick") << nick);
    QCOMPARE(probe.finish(), exitCode);
    const QList<QJsonObject> errors = probe.all(QStringLiteral("error"));
    QVERIFY(!errors.isEmpty());
    QVERIFY2(errors.last().value(QStringLiteral("text")).toString().contains(error), probe.allOutput().constData());
    // A nick refused locally must not even open a connection. One refused by the server is sent
    // once, so no second NICK follows.
    if (answer.isEmpty())
        QCOMPARE(m_server->connectionCount(), 0);
    else
        QCOMPARE(count(QStringLiteral("^NICK ")), 1);
}

void TestIrcProbeScripts::smallerFaultsOnTheWire()
{
    m_server->acceptRegistration(QString());
    // Runs when USER arrives, so the repeated welcomes and the odd message reach the client around
    // its registration, before the channel work is over.
    m_server->onLine(QRegularExpression(QStringLiteral("^USER ")), [](const QString &, FakeIrcServer &s) {
        // Welcomed again, and a text with NUL bytes in it.
        s.send(QStringLiteral(":irc.fake.test 001 %1 :Welcome again").arg(s.clientNick()));
        s.send(QStringLiteral(":irc.fake.test 001 %1 :Welcome again").arg(s.clientNick()));
        QByteArray line(":bea!u@h PRIVMSG ");
        // The NUL bytes are appended as single characters because appending a C string stops at
        // the first NUL. The text is sent as ho, NUL, la, NUL, and must come out as hola.
        line.append(s.clientNick().toUtf8()).append(" :ho").append('\0').append("la").append('\0').append("\r\n");
        // The bytes go out as they are, which is why the line carries its own CR LF.
        s.sendRaw(line);
    });
    // Topic (332) and names (353, 366) come along with the JOIN, so the probe has no reason to ask
    // for either; the zero counts of NAMES and TOPIC below check that.
    m_server->onLine(QRegularExpression(QStringLiteral("^JOIN #sala$")),
                     QStringList{QStringLiteral(":$nick!u@h JOIN #sala"),
                                 QStringLiteral(":irc.fake.test 332 $nick #sala :Tema de hoy"),
                                 QStringLiteral(":irc.fake.test 353 $nick = #sala :$nick bea"),
                                 QStringLiteral(":irc.fake.test 366 $nick #sala :End of /NAMES list.")});
    // The same channel is given to --join and to --say, which must still lead to a single JOIN.
    Probe probe(base() << QStringLiteral("--nick") << QStringLiteral("yo") << QStringLiteral("--join") << QStringLiteral("#sala")
                       << QStringLiteral("--say") << QStringLiteral("#sala:hola a todos") << QStringLiteral("--quit-after")
                       << QStringLiteral("7"));
    QCOMPARE(probe.finish(), 0);
    // The probe has already ended, so the message must be in what it printed; the short wait is
    // enough.
    QVERIFY2(!probe.waitFor(QStringLiteral("message"), 100, QStringLiteral("text"), QStringLiteral("hola")).isEmpty(),
             probe.allOutput().constData());
    // Repeated welcomes must not start the work after registration again: one numbered PING, one
    // JOIN and one PRIVMSG in the whole run.
    QCOMPARE(count(QStringLiteral("^PING \\d+$")), 1);
    QCOMPARE(count(QStringLiteral("^JOIN #sala$")), 1);
    QCOMPARE(count(QStringLiteral("^NAMES #sala$")), 0);
    QCOMPARE(count(QStringLiteral("^TOPIC #sala$")), 0);
    QCOMPARE(count(QStringLiteral("^PRIVMSG #sala :hola a todos$")), 1);
}

// The cases need an event loop but no GUI. The moc file is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestIrcProbeScripts)
#include "test_irc_probe_scripts.moc"
