// Operator information requests, their results callbacks and the password
// rules of the operator senders, over a real socket to a scripted server.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "moderation/OperatorResults.h"
#include "settings/ThemePalette.h"

#include "IrcOpTestSession.h"

#include <QCoroTask>
#include <QTest>

#include <functional>

using namespace moderation;

namespace {

// Checks how operator requests gather the server's replies and how operator commands guard their
// arguments and passwords. A request opens a collection, a callback is then registered for it, and
// the collected lines are handed over once: at an end reply, when a time window closes, or when
// another request takes over. Windows run on the virtual clock, while replies cross a real socket,
// so tests first wait in real time and then advance the clock. The remaining tests cover which
// lines are written, refused or masked in the log.
const QString kServer = QStringLiteral(":irc.fake.test ");

using Request = std::function<void(IRCService &)>;

// Maps the request names in the data rows to calls on the service. "DIE reason" and "DIE" are
// separate keys since both send the same command with different arguments. An unknown name gives
// an empty function, and calling that throws, so a new row needs its entry here.
Request requestNamed(const QString &name)
{
    // Built once and shared by later calls. The lambdas capture nothing and take the service as
    // argument, so the table holds no pointer into a finished session.
    static const QHash<QString, Request> table{
        {QStringLiteral("MAP"), [](IRCService &i) { i.requestNetworkMap(); }},
        {QStringLiteral("STATS k"), [](IRCService &i) { i.requestStats(QStringLiteral("k")); }},
        {QStringLiteral("LINKS"), [](IRCService &i) { i.requestLinks(); }},
        {QStringLiteral("MOTD"), [](IRCService &i) { i.requestMotd(); }},
        {QStringLiteral("TRACE"), [](IRCService &i) { i.requestTrace(QStringLiteral("pepe")); }},
        {QStringLiteral("REHASH"), [](IRCService &i) { i.requestRehash(); }},
        {QStringLiteral("TIME"), [](IRCService &i) { i.requestServerTime(); }},
        {QStringLiteral("LUSERS"), [](IRCService &i) { i.requestLusers(); }},
        {QStringLiteral("ADMIN"), [](IRCService &i) { i.requestAdminInfo(); }},
        {QStringLiteral("VERSION"), [](IRCService &i) { i.requestServerVersion(); }},
        {QStringLiteral("DIE reason"), [](IRCService &i) { i.requestDie(QStringLiteral("mantenimiento")); }},
        {QStringLiteral("DIE"), [](IRCService &i) { i.requestDie(QString()); }},
        {QStringLiteral("RESTART"), [](IRCService &i) { i.requestRestart(QString()); }},
        {QStringLiteral("SQUIT"), [](IRCService &i) { i.requestSquit(QStringLiteral("irc.b.test"), QStringLiteral("adiós")); }},
        {QStringLiteral("CONNECT"), [](IRCService &i) { i.requestConnect(QStringLiteral("irc.b.test"), 7000); }},
    };
    return table.value(name);
}

struct Received {
    // Counting the calls, and not just keeping the lines, lets a test tell one delivery from two,
    // or an empty delivery from none.
    int calls = 0;
    QStringList lines;
};

} // namespace

class TestOperatorRequests : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The helper fills in the four session members and uses m_tls to choose between an
        // encrypted and a plain link, so m_tls must be set before this runs.
        const QString failed = startIrcOpSession(m_container, m_server, m_clock, m_irc, m_tls);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
    void cleanup()
    {
        m_irc = nullptr;
        m_container.reset();
        m_server.reset();
        // Restores the default for the next test. Anyone who calls cleanup by hand has to choose a
        // plain link after it, not before.
        m_tls = true;
    }

    void cleanLineAndRowStyle_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("style");
        const int error = int(IrcOpResultRow::Style::Error);
        const int success = int(IrcOpResultRow::Style::Success);
        const int info = int(IrcOpResultRow::Style::Information);
        QTest::newRow("info tag, loaded") << "*** [info] config loaded" << "config loaded" << success;
        QTest::newRow("upper-case error tag") << "[ERROR] x failed" << "x failed" << error;
        // The tag disappears from the shown text, yet the row must keep its error style.
        QTest::newRow("stripped error tag stays red") << "[error] config failed" << "config failed" << error;
        QTest::newRow("date-like prefix") << "31Dec.Wed 2026 servidor listo" << "servidor listo" << info;
        // Prefix and tag are both removed, which leaves an empty text. A warn tag does not make
        // the row an error.
        QTest::newRow("date prefix then a bare tag") << "1Jan.Thu 10 [warn]" << "" << info;
        QTest::newRow("completed is success") << "rehash completed" << "rehash completed" << success;
        QTest::newRow("error word without tag") << "Permission Denied - error" << "Permission Denied - error" << error;
        QTest::newRow("plain information") << "  irc.a.test (3)  " << "irc.a.test (3)" << info;
    }
    // Checks the text twice, from the cleaning function alone and through the row builder. The
    // builder is given the raw line, so the tag is still there when it picks the style.
    void cleanLineAndRowStyle()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QFETCH(int, style);
        QCOMPARE(cleanIrcOpResultLine(raw), shown);
        const AppTheme theme = builtInThemes().first();
        const IrcOpResultRow row = buildIrcOpResultLine(theme, raw);
        QCOMPARE(int(row.style), style);
        QCOMPARE(row.text, shown);
        // Information rows take the theme's ordinary text colour. The colours of the other two
        // styles are not checked here.
        if (row.style == IrcOpResultRow::Style::Information)
            QCOMPARE(row.textColour, theme.textPrimary);
    }

    // In these rows an advance of 0 means that a reply ends the collection, and any other value is
    // the length of the window that ends it. The expected lines show the form handed over: the
    // numeric and the nick are dropped, the other parameters are joined by blanks and the colon
    // before the last one goes.
    void collectionEndsAndHandsOverItsLines_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<int>("advanceMs");   // clock moved after the replies
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("MAP ends at 007") << "MAP" << "MAP"
            << QStringList{"006 yo :irc.a.test (3)", "006 yo :`- irc.b.test (1)", "007 yo :End of /MAP"} << 0
            << QStringList{"irc.a.test (3)", "`- irc.b.test (1)"};
        // "216 yo K *@malo.example * * :spam" becomes "K *@malo.example * * spam". The 219 only
        // marks the end and is not handed over.
        QTest::newRow("STATS ends at 219") << "STATS k" << "STATS k"
            << QStringList{"216 yo K *@malo.example * * :spam", "219 yo k :End of /STATS report"} << 0
            << QStringList{"K *@malo.example * * spam"};
        QTest::newRow("LINKS ends at 365") << "LINKS" << "LINKS"
            << QStringList{"364 yo irc.b.test irc.a.test :1 B", "365 yo * :End of /LINKS list."} << 0
            << QStringList{"irc.b.test irc.a.test 1 B"};
        // Here the single reply is content and end marker at once, so it has to be kept before the
        // collection closes. The 266 of LUSERS works the same way.
        QTest::newRow("TIME ends at its own 391") << "TIME" << "TIME"
            << QStringList{"391 yo irc.fake.test :Thursday December 31 2026 -- 22:00"} << 0
            << QStringList{"irc.fake.test Thursday December 31 2026 -- 22:00"};
        QTest::newRow("LUSERS ends at 266") << "LUSERS" << "LUSERS"
            << QStringList{"251 yo :There are 3 users", "255 yo :I have 3 clients", "266 yo 3 5 :Current global users"} << 0
            << QStringList{"There are 3 users", "I have 3 clients", "3 5 Current global users"};
        // The word "loaded" colours a row as success but does not end a REHASH, as more notices
        // may follow. Tags and stars stay in the collected lines, because cleaning them is a
        // separate step.
        QTest::newRow("REHASH loaded does not end, the window does") << "REHASH" << "REHASH"
            << QStringList{"NOTICE yo :*** [info] step one", "NOTICE yo :*** [info] config loaded"} << 3000
            << QStringList{"*** [info] step one", "*** [info] config loaded"};
        // An error closes the collection immediately, so the notice sent right after it must not
        // appear in the result.
        QTest::newRow("REHASH error ends at once") << "REHASH" << "REHASH"
            << QStringList{"NOTICE yo :[error] config failed", "NOTICE yo :*** [info] too late"} << 0
            << QStringList{"[error] config failed"};
        QTest::newRow("REHASH completed ends at once") << "REHASH" << "REHASH"
            << QStringList{"NOTICE yo :rehash completed"} << 0 << QStringList{"rehash completed"};
        QTest::newRow("DIE with a reason") << "DIE reason" << "DIE :mantenimiento"
            << QStringList{"NOTICE yo :*** Server shutting down"} << 3000 << QStringList{"*** Server shutting down"};
        // Silence is a valid outcome: after 3 s the callback still runs, with an empty list.
        QTest::newRow("bare DIE, nothing back") << "DIE" << "DIE" << QStringList{} << 3000 << QStringList{};
        QTest::newRow("bare RESTART") << "RESTART" << "RESTART" << QStringList{} << 3000 << QStringList{};
        QTest::newRow("SQUIT with a reason") << "SQUIT" << "SQUIT irc.b.test :adiós"
            << QStringList{"NOTICE yo :*** SQUIT: irc.b.test failed: no such server"} << 0
            << QStringList{"*** SQUIT: irc.b.test failed: no such server"};
        QTest::newRow("CONNECT waits 5 s") << "CONNECT" << "CONNECT irc.b.test 7000"
            << QStringList{"NOTICE yo :*** Connecting to irc.b.test"} << 5000 << QStringList{"*** Connecting to irc.b.test"};
    }
    // Follows one request from the line it writes to the delivery of its results, then makes sure
    // that nothing is left open and nothing is delivered again.
    void collectionEndsAndHandsOverItsLines()
    {
        QFETCH(QString, request);
        QFETCH(QString, line);
        QFETCH(QStringList, replies);
        QFETCH(int, advanceMs);
        QFETCH(QStringList, expected);
        Received got;
        requestNamed(request)(*m_irc);
        // Registering works only while a request is open, hence the order: first the request, then
        // the callback.
        QVERIFY(m_irc->whenOperatorResultsReady([&](const QStringList &l) { ++got.calls, got.lines = l; }));
        // The pattern uses just the first word, for example "^STATS\b" for "STATS k", and the full
        // line is compared afterwards. A wrong argument then shows up as a readable difference.
        QCOMPARE(m_server->expectLine(QRegularExpression(u'^' + line.section(u' ', 0, 0) + QStringLiteral("\\b"))), line);
        for (const QString &r : replies)
            m_server->send(kServer + r);
        // Gives the replies real time to cross the socket. If the clock moved first, the window
        // could close without them.
        QTest::qWait(150);
        if (advanceMs > 0) {
            // A timed window's end is a normal end: nothing before it, no time-out line after.
            QCOMPARE(got.calls, 0);
            // Pins the window to the millisecond: for 3000 nothing may arrive at 2999, and the
            // last step to 3000 has to trigger the delivery.
            m_clock->advance(advanceMs - 1);
            QCOMPARE(got.calls, 0);
            m_clock->advance(1);
        }
        QTRY_COMPARE(got.calls, 1);
        QCOMPARE(got.lines, expected);
        QVERIFY(!m_irc->isOperatorRequestOpen());
        QCOMPARE(m_irc->operatorResultsCallbackCount(), 0);
        // Goes well past both the windows and the 15 s session bound, so a timer left running
        // would show itself as a second call.
        m_clock->advance(20000);
        QCOMPARE(got.calls, 1);
    }

    void eachRequestKeepsItsOwnLines_data()
    {
        QTest::addColumn<QStringList>("timeLines");   // what TIME got before MOTD replaced it
        QTest::newRow("nothing yet") << QStringList{};
        QTest::newRow("a notice first") << QStringList{"NOTICE yo :*** hora local 22:00"};
    }
    // Starts MOTD while TIME is still collecting. TIME must be handed what it had so far, be it
    // nothing or one notice, and none of its lines may turn up in MOTD's result.
    void eachRequestKeepsItsOwnLines()
    {
        QFETCH(QStringList, timeLines);
        Received time, motd;
        m_irc->requestServerTime();
        m_irc->whenOperatorResultsReady([&](const QStringList &l) { ++time.calls, time.lines = l; });
        QVERIFY(!m_server->expectLine(QStringLiteral("TIME")).isEmpty());
        for (const QString &r : timeLines)
            m_server->send(kServer + r);
        QTest::qWait(100);
        // Sets the two requests one second apart, so TIME's window is still pending when MOTD
        // begins.
        m_clock->advance(1000);
        m_irc->requestMotd();
        m_irc->whenOperatorResultsReady([&](const QStringList &l) { ++motd.calls, motd.lines = l; });
        // Compared without waiting: the new request delivers the old one's lines before the call
        // returns.
        QCOMPARE(time.calls, 1);
        QCOMPARE(time.lines.size(), timeLines.size());
        m_server->send(kServer + QStringLiteral("375 yo :- irc.fake.test Message of the day -"));
        m_server->send(kServer + QStringLiteral("372 yo :- Bienvenidos"));
        m_server->send(kServer + QStringLiteral("376 yo :End of /MOTD command."));
        QTRY_COMPARE(motd.calls, 1);
        // The 375 and 372 replies are content, the 376 is not. The comparison would also fail if
        // TIME's notice had been carried over.
        QCOMPARE(motd.lines, (QStringList{"- irc.fake.test Message of the day -", "- Bienvenidos"}));
        // TIME's window ends later and finds nothing of its own.
        m_clock->advance(3000);
        QCOMPARE(time.calls, 1);
        QCOMPARE(motd.calls, 1);
        QCOMPARE(m_irc->operatorResultsCallbackCount(), 0);
    }

    // LINKS has no window of its own and the 365 that would end it never comes. The general limit
    // of 15000 ms then closes it, so a lost end reply cannot keep a request open for ever.
    void untimedRequestEndsAtTheSessionBound()
    {
        Received got;
        m_irc->requestLinks();
        m_irc->whenOperatorResultsReady([&](const QStringList &l) { ++got.calls, got.lines = l; });
        m_server->send(kServer + QStringLiteral("364 yo irc.b.test irc.a.test :1 B"));
        QTest::qWait(150);
        m_clock->advance(14999);
        QCOMPARE(got.calls, 0);
        m_clock->advance(1);
        QTRY_COMPARE(got.calls, 1);
        // What did arrive is kept and a time-out message is added as the last line: one LINKS
        // reply plus the message makes two.
        QCOMPARE(got.lines.size(), 2);
        QCOMPARE(got.lines.first(), QStringLiteral("irc.b.test irc.a.test 1 B"));
        QVERIFY(got.lines.last().contains(QStringLiteral("no terminó la respuesta a tiempo")));
    }

    // Results are taken from the server's own notices. This text holds words that end a REHASH
    // when the server says them, but it comes from a user, so it goes to the conversation and
    // leaves the open request alone.
    void userNoticeStaysInItsConversation()
    {
        QStringList shown;
        connect(m_irc, &IRCService::messageReceived, this, [&](const ChatMessage &m) { shown.append(m.nick + u':' + m.message); });
        Received got;
        m_irc->requestLinks();
        m_irc->whenOperatorResultsReady([&](const QStringList &l) { ++got.calls, got.lines = l; });
        m_server->send(QStringLiteral(":pepe!u@h NOTICE yo :rehash completed, error"));
        QTRY_COMPARE(shown, QStringList{QStringLiteral("pepe:rehash completed, error")});
        QVERIFY(m_irc->isOperatorRequestOpen());
        m_server->send(kServer + QStringLiteral("365 yo * :End of /LINKS list."));
        QTRY_COMPARE(got.calls, 1);
        // The end reply closes LINKS with an empty list, which shows that the user's notice was
        // not collected.
        QVERIFY(got.lines.isEmpty());
    }

    // Without an open request there is nothing to wait for. The callback is refused with false and
    // not stored, so it cannot fire for some later request.
    void noCallbackWithoutARequest()
    {
        QVERIFY(!m_irc->whenOperatorResultsReady([](const QStringList &) {}));
        QCOMPARE(m_irc->operatorResultsCallbackCount(), 0);
    }

    void passwordsTravelOnlyOverTls_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("tls") << true;
        QTest::newRow("plain") << false;
    }
    // The return value of each sender is compared with the state of the link: true means written,
    // false means refused because a password would travel in the open.
    void passwordsTravelOnlyOverTls()
    {
        QFETCH(bool, tls);
        if (!tls) {
            // The framework has already run init with TLS, so the session is torn down and started
            // again. The flag is set in between because cleanup turns it back on.
            cleanup();
            m_tls = false;
            init();
        }
        QCOMPARE(m_irc->isLinkEncrypted(), tls);
        QCOMPARE(m_irc->sendOper(QStringLiteral(" jefe "), QStringLiteral(" s3creto ")), tls);
        QCOMPARE(m_irc->sendMkpasswd(QStringLiteral("s3creto")), tls);
        QCOMPARE(m_irc->requestConnect(QStringLiteral("irc.b.test"), 7000, QStringLiteral("s3creto")), tls);
        if (tls) {
            // The blanks around the name and the password were trimmed; otherwise they would shift
            // the arguments of the line.
            QCOMPARE(m_server->expectLine(QStringLiteral("OPER")), QStringLiteral("OPER jefe s3creto"));
            QCOMPARE(m_server->expectLine(QStringLiteral("MKPASSWD")), QStringLiteral("MKPASSWD s3creto"));
            QCOMPARE(m_server->expectLine(QStringLiteral("CONNECT")), QStringLiteral("CONNECT irc.b.test 7000 s3creto"));
        } else {
            // Looks for the password in any line as well as for the commands themselves, so a
            // partly written command would be caught too.
            QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("s3creto|^OPER|^MKPASSWD|^CONNECT")), 300));
            // Without a password CONNECT is no secret.
            QVERIFY(m_irc->requestConnect(QStringLiteral("irc.b.test"), 7000));
            QCOMPARE(m_server->expectLine(QStringLiteral("CONNECT")), QStringLiteral("CONNECT irc.b.test 7000"));
        }
    }

    void redactMasksOperatorPasswords_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("logged");
        QTest::newRow("OPER") << "OPER jefe s3creto" << "OPER jefe ****";
        QTest::newRow("MKPASSWD") << "MKPASSWD s3creto" << "MKPASSWD ****";
        QTest::newRow("CONNECT with password") << "CONNECT irc.b.test 7000 s3creto" << "CONNECT irc.b.test 7000 ****";
        // With two arguments CONNECT holds no password and stays readable. Only a third one, as in
        // the row above, is replaced by four stars.
        QTest::newRow("CONNECT without") << "CONNECT irc.b.test 7000" << "CONNECT irc.b.test 7000";
        // This line is a notice from the server and not a MKPASSWD command, so it is left
        // unchanged.
        QTest::newRow("server's MKPASSWD reply") << ":irc.fake.test NOTICE yo :MKPASSWD hash" << ":irc.fake.test NOTICE yo :MKPASSWD hash";
    }
    void redactMasksOperatorPasswords()
    {
        QFETCH(QString, line);
        QFETCH(QString, logged);
        QCOMPARE(Log::redact(line), logged);
    }

    // Offline, these senders must return false and leave the offline queue empty. An operator
    // command that went out after a later reconnect could hit a situation that has changed since.
    void notConnectedWritesAndQueuesNothing()
    {
        m_irc->disconnectFromServer();
        QTRY_VERIFY(!m_irc->isConnected());
        QVERIFY(!m_irc->sendKill(QStringLiteral("pepe"), QStringLiteral("spam")));
        QVERIFY(!m_irc->sendGline(QStringLiteral("*@10.0.0.0/8")));
        QVERIFY(!m_irc->sendSapart(QStringLiteral("pepe"), QStringLiteral("#ayuda")));
        QVERIFY(!m_irc->sendWallops(QStringLiteral("hola")));
        QVERIFY(!m_irc->sendOper(QStringLiteral("jefe"), QStringLiteral("s3creto")));
        QCOMPARE(m_irc->offlineQueue().size(), 0);
        QVERIFY(QCoro::waitFor(m_irc->connect(QStringLiteral("127.0.0.1"), QStringLiteral("yo"), m_server->port(), true)).ok);
        QVERIFY(QCoro::waitFor(m_irc->waitForRegistration(5000)).ok);
        // The reconnect is what would flush anything held back, so the server is watched for a
        // while after registration.
        QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("KILL|GLINE|SAPART|WALLOPS|OPER ")), 400));
    }

    void oneWordArgumentsRefuseBlanks_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("line");   // "" for nothing written
        // A blank inside the mask would split it: "*@* 0" would be read as the mask "*@*" followed
        // by a duration of 0. The call is refused instead of being repaired.
        QTest::newRow("mask with a blank") << "gline *@* 0" << "";
        QTest::newRow("duration with a blank") << "gline-duration 1 h" << "";
        // A line break ends an IRC message, so the rest would be taken as a new command. Free text
        // is therefore joined: "primera", a break and two blanks, then "segunda" become "primera
        // segunda".
        QTest::newRow("two-line reason") << "kill-reason" << "KILL pepe :primera segunda";
        QTest::newRow("two-line wallops") << "wallops" << "PRIVMSG ircop :WALLOPS :uno dos";
    }
    // The name in each row selects the call to make. An empty expected line means that the sender
    // has to return false and write nothing.
    void oneWordArgumentsRefuseBlanks()
    {
        QFETCH(QString, call);
        QFETCH(QString, line);
        bool sent = false;
        if (call == u"gline *@* 0")
            sent = m_irc->sendGline(QStringLiteral("*@* 0"), QString(), QStringLiteral("x"));
        else if (call == u"gline-duration 1 h")
            sent = m_irc->sendGline(QStringLiteral("*@10.0.0.1"), QStringLiteral("1 h"));
        else if (call == u"kill-reason")
            sent = m_irc->sendKill(QStringLiteral("pepe"), QStringLiteral("primera\n  segunda"));
        else if (call == u"wallops")
            sent = m_irc->sendWallops(QStringLiteral("uno\r\ndos"));
        QCOMPARE(sent, !line.isEmpty());
        if (line.isEmpty())
            QVERIFY(m_server->noLineMatching(QRegularExpression(QStringLiteral("GLINE")), 300));
        else
            QCOMPARE(m_server->expectLine(QRegularExpression(QStringLiteral("^(KILL|PRIVMSG)"))), line);
    }

private:
    // Declared first, so the environment is set up before the session members and is destroyed
    // after them.
    TestEnv m_env;
    bool m_tls = true;
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<FakeIrcServer> m_server;
    // Borrowed from the session that the container owns. Both pointers are filled in by init and
    // are valid only until cleanup.
    VirtualClock *m_clock = nullptr;
    IRCService *m_irc = nullptr;
};

QTEST_MAIN(TestOperatorRequests)
#include "test_operator_requests.moc"
