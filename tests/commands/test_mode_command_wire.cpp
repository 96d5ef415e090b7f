// /mode on the wire of a scripted server: a first word that is a channel is
// the target, and the channel key shows in no log line, no debug window line,
// no toast and no audit entry.

#include "CommandFixture.h"
#include "FakeServerSession.h"

#include "core/Log.h"

#include <QSignalSpy>
#include <QTest>

// QtTest calls init and cleanup around every data row, so each /mode line meets a fresh session
// and server, and the members carry nothing but the directory from row to row.
class TestModeCommandWire : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void modeTargetsAndMasksTheKey_data();
    void modeTargetsAndMasksTheKey();

private:
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<FakeIrcServer> m_server;
    // Lives as long as the test object, so all rows open the same ini path in it.
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_preferences;
};

void TestModeCommandWire::init()
{
    // Fills both pointers and returns an empty text on success. Otherwise the text says what
    // failed, and the check below stops the row before it uses them.
    const QString failure = startFakeServerSession(m_container, m_server, QStringLiteral("server-time"),
                                                   {[](Config &c) { c.homeChannel = QStringLiteral("#parlavox"); }});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_preferences = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("tertulia.ini")));
}

void TestModeCommandWire::cleanup()
{
    // The order matters: the preferences and the client's container go first, the server they
    // talked to last.
    m_preferences.reset();
    m_container.reset();
    m_server.reset();
}

void TestModeCommandWire::modeTargetsAndMasksTheKey_data()
{
    QTest::addColumn<QString>("current");   // the conversation on screen
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("audit");
    QTest::addColumn<QString>("toast");
    QTest::newRow("key, from the channel") << "#casa" << "/mode #casa +k Ck_own_5521" << "MODE #casa +k Ck_own_5521"
                                           << "audit:mode|#casa|+k" << "Cambiando modo: +k ****...";
    QTest::newRow("key, from another channel") << "#otra" << "/mode #casa +k Ck_own_5521" << "MODE #casa +k Ck_own_5521"
                                               << "audit:mode|#casa|+k" << "Cambiando modo: +k ****...";
    // The typed #Casa goes out as #casa, and a private conversation on screen is no obstacle
    // because the line names its channel.
    QTest::newRow("key, from a private conversation") << "bea" << "/mode #Casa +k Ck_own_5521" << "MODE #casa +k Ck_own_5521"
                                                      << "audit:mode|#casa|+k" << "Cambiando modo: +k ****...";
    // The audit names the first mode argument, here the limit 10. When that argument is the key,
    // as in the +k and -k rows, it names the channel instead.
    QTest::newRow("limit and key") << "#casa" << "/mode #casa +lk 10 Ck_own_5521" << "MODE #casa +lk 10 Ck_own_5521"
                                   << "audit:mode|10|+lk" << "Cambiando modo: +lk 10 ****...";
    QTest::newRow("key removed") << "#casa" << "/mode -k Ck_own_5521" << "MODE #casa -k Ck_own_5521"
                                 << "audit:mode|#casa|-k" << "Cambiando modo: -k ****...";
    // Without a k among the modes nothing is masked, so the nick stays readable in toast and
    // audit.
    QTest::newRow("op in the current channel") << "#casa" << "/mode +o bea" << "MODE #casa +o bea"
                                               << "audit:mode|bea|+o" << "Cambiando modo: +o bea...";
}

void TestModeCommandWire::modeTargetsAndMasksTheKey()
{
    QFETCH(QString, current);
    QFETCH(QString, line);
    QFETCH(QString, wire);
    QFETCH(QString, audit);
    QFETCH(QString, toast);
    IRCService &irc = ircServiceProvider(*m_container);
    // Shared with the observer, which holds its own reference to the list.
    auto logged = std::make_shared<QStringList>();
    Log::setDebugOutput(false);
    const int observer = Log::addObserver([logged](const QString &text) { logged->append(text); });
    // A failed QCOMPARE returns from the function at once. The destructor takes the observer out
    // on that path too, so it does not listen in on later rows.
    struct Unobserve {
        int id;
        ~Unobserve() { Log::removeObserver(id); }
    } unobserve{observer};
    QStringList debugWindow;
    // Declared after debugWindow and so destroyed before it, which cuts the connection while the
    // list it writes to still exists.
    QObject context;
    QObject::connect(&irc, &IRCService::connectionLog, &context, [&debugWindow](const QString &text) { debugWindow.append(text); });

    RecordingHost host;
    host.current = current;
    host.nick = QStringLiteral("yo");
    CommandNotifiers notifiers;
    std::unique_ptr<SlashCommands> commands = notifiers.createCommands(host, irc, clockProvider(*m_container), *m_preferences);
    // Lines from the login are dropped, so the MODE awaited below is the one this command wrote.
    m_server->clearReceived();
    commands->handleSlashCommand(line);
    const QString sent = m_server->expectLine(QStringLiteral("MODE "));
    // On the wire the key must be whole, since the server needs it. Masking applies only to what
    // is shown or recorded.
    QCOMPARE(sent, wire);
    // The server confirms and reports the modes, key included.
    m_server->send(QStringLiteral(":yo!u@h ") + wire);
    // Numeric 324 lists the channel's modes. It brings the key into every row, even the +o one.
    m_server->send(QStringLiteral(":irc.fake.test 324 yo #casa +knt Ck_own_5521"));
    // The event loop must run for the two replies to be read and logged. Checking at once would
    // miss the incoming direction.
    QTest::qWait(200);

    QCOMPARE(host.calls.filter(QStringLiteral("audit:")), QStringList{audit});
    QCOMPARE(host.lastToast(), toast);
    // Both lists must hold something, or the loops below would pass without having looked at a
    // single line.
    QVERIFY(!logged->isEmpty());
    QVERIFY(!debugWindow.isEmpty());
    for (const QString &text : std::as_const(*logged))
        QVERIFY2(!text.contains(QStringLiteral("Ck_own_5521")), qPrintable(text));
    for (const QString &text : std::as_const(debugWindow))
        QVERIFY2(!text.contains(QStringLiteral("Ck_own_5521")), qPrintable(text));
}

// Needs an event loop for the sockets but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestModeCommandWire)
#include "test_mode_command_wire.moc"
