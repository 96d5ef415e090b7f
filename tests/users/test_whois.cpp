// WHOIS answers over a scripted server: the request ends at the end of the
// reply (an away line inside it does not end it), requests never cross, a
// dismissed progress card still leads to the dialog, silence ends in the
// toast at 8 s of virtual time. Plus the dialog's texts and sections.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"
#include "users/RobotRule.h"
#include "users/WhoisDialog.h"
#include "users/WhoisFormat.h"
#include "users/WhoisRequest.h"

#include "FakeIrcServer.h"
#include "FakeServerSession.h"
#include "SpinWait.h"
#include "TestEnv.h"

#include <QCoroTask>
#include <QTest>

namespace {

// Collects everything a request shows. The request owns the Host, but the Host writes into this
// object, so a Probe must outlive the requests started with it.
struct Probe {
    QList<IrcUserInfo> opened;
    QStringList toasts;
    int progressShown = 0;
    int progressClosed = 0;
    // The callback the request hands over with its progress card. It is empty until showProgress()
    // has run; calling it plays the user closing the card.
    std::function<void()> dismiss;
    // What the request shows, noted in the probe.
    struct Host final : WhoisRequestHost {
        Probe &probe;
        explicit Host(Probe &p) : probe(p) {}
        std::function<void()> showProgress(const QString &, std::function<void()> dismissed) override
        {
            ++probe.progressShown;
            probe.dismiss = dismissed;
            // The returned function is what the request calls to close the card. It captures the
            // address of the Probe, not the Host, so it still works if the Host is gone by then.
            return [p = &probe] { ++p->progressClosed; };
        }
        void openDialog(const IrcUserInfo &r) override { probe.opened.append(r); }
        void showToast(const QString &t, int) override { probe.toasts.append(t); }
    };
    // Each call makes a new Host for one request; all of them write into the same Probe.
    std::unique_ptr<WhoisRequestHost> host() { return std::make_unique<Host>(*this); }
};

// Builds a full WHOIS reply as lines joined by newlines. There is no newline at the end, so
// splitting it again yields no empty last line to send.
QString whoisReply(const QString &nick, bool away)
{
    QStringList l;
    l << QStringLiteral(":irc.fake.test 311 yo %1 ident casa.example * :Nombre Real").arg(nick)
      << QStringLiteral(":irc.fake.test 319 yo %1 :@#sala #otra").arg(nick)
      << QStringLiteral(":irc.fake.test 312 yo %1 irc.fake.test :Servidor de pruebas").arg(nick);
    // The away line goes in the middle, before 318, so code that took 301 for the end would miss
    // the secure, idle and sign-on data that follow.
    if (away)
        l << QStringLiteral(":irc.fake.test 301 yo %1 :comiendo").arg(nick);
    // Numeric 317 carries two numbers: 3720 seconds idle, then the sign-on moment in Unix time.
    l << QStringLiteral(":irc.fake.test 671 yo %1 :is using a secure connection").arg(nick)
      << QStringLiteral(":irc.fake.test 317 yo %1 3720 1767225000 :seconds idle, signon time").arg(nick)
      << QStringLiteral(":irc.fake.test 318 yo %1 :End of /WHOIS list.").arg(nick);
    return l.join(u'\n');
}

} // namespace

class TestWhois : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row, so no cached WHOIS record passes from one to the
    // next.
    void init()
    {
        const QString failure = startFakeServerSession(m_container, m_server, QStringLiteral("message-tags"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The cast is unchecked and relies on the fake session installing a VirtualClock. Delays
        // and time-outs then move only when a test calls advance().
        m_clock = &static_cast<VirtualClock &>(clockProvider(*m_container));
        m_irc = &ircServiceProvider(*m_container);
    }
    // The container goes before the server, so the session is torn down while its peer still
    // exists.
    void cleanup()
    {
        m_irc = nullptr;
        m_container.reset();
        m_server.reset();
    }

    // An away user's 301 comes before 318: the dialog gets the whole record.
    void endsAtTheEndOfTheReply_data()
    {
        QTest::addColumn<bool>("away");
        QTest::newRow("present") << false;
        QTest::newRow("away, 301 inside the reply") << true;
    }
    void endsAtTheEndOfTheReply()
    {
        QFETCH(bool, away);
        Probe probe;
        QObject context;
        // Asked as "Ana" and answered as "ana": the request must match the nick without regard to
        // letter case.
        WhoisRequest::start(*m_irc, *m_clock, QStringLiteral("Ana"), probe.host(), &context);
        QCOMPARE(probe.progressShown, 1);
        for (const QString &line : whoisReply(QStringLiteral("ana"), away).split(u'\n'))
            m_server->send(line);
        // Waits for both signs of the end: a cached record and the nick gone from the set in
        // progress. Socket traffic needs real event loop time, which the virtual clock does not
        // provide.
        QVERIFY(spinUntil([&] { return m_irc->whoisCached(QStringLiteral("ana")).has_value()
                                       && !m_irc->whoisInProgress().contains(QStringLiteral("ana")); }));
        QCOMPARE(probe.progressClosed, 1);
        // The card closes as soon as the answer is in, but the dialog opens only after this delay,
        // which has to be advanced by hand.
        m_clock->advance(WhoisRequest::openDelayMs);
        QCOMPARE(probe.opened.size(), 1);
        const IrcUserInfo &r = probe.opened.first();
        QCOMPARE(r.server, std::optional<QString>(QStringLiteral("irc.fake.test")));
        QCOMPARE(r.idleSeconds, std::optional<int>(3720));
        QVERIFY(r.isSecure);
        QCOMPARE(r.channels, (QStringList{QStringLiteral("@#sala"), QStringLiteral("#otra")}));
        QCOMPARE(r.isAway, away);
        // Runs past the whole time-out to show that the answer cancelled it: no toast appears and
        // the dialog does not open twice.
        m_clock->advance(WhoisRequest::timeoutMs);
        QVERIFY(probe.toasts.isEmpty());
        QCOMPARE(probe.opened.size(), 1);
    }

    void absentNickGetsTheNickOnlyRecord()
    {
        Probe probe;
        QObject context;
        WhoisRequest::start(*m_irc, *m_clock, QStringLiteral("nadie"), probe.host(), &context);
        // The 401 error is sent alone, with no 318 after it, and must be enough to end the request
        // and cache a record.
        m_server->send(QStringLiteral(":irc.fake.test 401 yo nadie :No such nick/channel"));
        QVERIFY(spinUntil([&] { return m_irc->whoisCached(QStringLiteral("nadie")).has_value(); }));
        m_clock->advance(WhoisRequest::openDelayMs);
        QCOMPARE(probe.opened.size(), 1);
        QCOMPARE(probe.opened.first().nick, QStringLiteral("nadie"));
        // Nothing but the nick is known, so the optional fields stay empty instead of holding
        // empty strings.
        QVERIFY(!probe.opened.first().user && !probe.opened.first().server);
    }

    // Two requests at once; B's answer first, in another letter case.
    void twoRequestsNeverCross()
    {
        // One probe for each request, so an answer delivered to the wrong one shows up in the
        // wrong list.
        Probe a, b;
        QObject context;
        WhoisRequest::start(*m_irc, *m_clock, QStringLiteral("ana"), a.host(), &context);
        WhoisRequest::start(*m_irc, *m_clock, QStringLiteral("beto"), b.host(), &context);
        for (const QString &line : whoisReply(QStringLiteral("BETO"), false).split(u'\n'))
            m_server->send(line);
        QVERIFY(spinUntil([&] { return m_irc->whoisCached(QStringLiteral("beto")).has_value(); }));
        m_clock->advance(WhoisRequest::openDelayMs);
        QCOMPARE(b.opened.size(), 1);
        // The record keeps the server's spelling, "BETO", though the request asked for "beto".
        QCOMPARE(b.opened.first().nick, QStringLiteral("BETO"));
        QVERIFY(a.opened.isEmpty());
        // The request for ana is still waiting, so its card must remain open after the other has
        // finished.
        QCOMPARE(a.progressClosed, 0);
        for (const QString &line : whoisReply(QStringLiteral("ana"), false).split(u'\n'))
            m_server->send(line);
        QVERIFY(spinUntil([&] { return m_irc->whoisCached(QStringLiteral("ana")).has_value(); }));
        m_clock->advance(WhoisRequest::openDelayMs);
        QCOMPARE(a.opened.size(), 1);
        QCOMPARE(a.opened.first().nick, QStringLiteral("ana"));
    }

    void dismissedThenAnsweredStillOpens()
    {
        Probe probe;
        QObject context;
        WhoisRequest *request = WhoisRequest::start(*m_irc, *m_clock, QStringLiteral("ana"), probe.host(), &context);
        probe.dismiss();
        // Dismissing the card ends the pending state, but the request keeps listening for its
        // answer.
        QVERIFY(!request->isPending());
        // 3 s stays below the 8 s time-out, so the answer still arrives in time.
        m_clock->advance(3000);
        for (const QString &line : whoisReply(QStringLiteral("ana"), false).split(u'\n'))
            m_server->send(line);
        QVERIFY(spinUntil([&] { return m_irc->whoisCached(QStringLiteral("ana")).has_value(); }));
        m_clock->advance(WhoisRequest::openDelayMs);
        QCOMPARE(probe.opened.size(), 1);
        // The user closed the card, so the request must not call the closing function again.
        QCOMPARE(probe.progressClosed, 0);
    }

    void silenceEndsInTheToastAtEightSeconds()
    {
        Probe probe;
        QObject context;
        WhoisRequest::start(*m_irc, *m_clock, QStringLiteral("ana"), probe.host(), &context);
        // Tests both sides of the limit: at 7999 ms there is no toast yet, and one more
        // millisecond brings it.
        m_clock->advance(WhoisRequest::timeoutMs - 1);
        QVERIFY(probe.toasts.isEmpty());
        m_clock->advance(1);
        QCOMPARE(probe.toasts, QStringList{QStringLiteral("No se recibió respuesta WHOIS para ana. Intenta de nuevo.")});
        QCOMPARE(probe.progressClosed, 1);
        // An answer after the time-out opens nothing.
        for (const QString &line : whoisReply(QStringLiteral("ana"), false).split(u'\n'))
            m_server->send(line);
        // The service caches the late reply although the request has ended, which gives the test a
        // moment to wait for.
        QVERIFY(spinUntil([&] { return m_irc->whoisCached(QStringLiteral("ana")).has_value(); }));
        m_clock->advance(1000);
        QVERIFY(probe.opened.isEmpty());
    }

    void cachedRecordOpensWithoutWaiting()
    {
        // The reply is sent with no request open, so the record is already cached when start() is
        // called with another letter case.
        for (const QString &line : whoisReply(QStringLiteral("ana"), false).split(u'\n'))
            m_server->send(line);
        QVERIFY(spinUntil([&] { return m_irc->whoisCached(QStringLiteral("ana")).has_value(); }));
        Probe probe;
        QObject context;
        WhoisRequest::start(*m_irc, *m_clock, QStringLiteral("Ana"), probe.host(), &context);
        // Checked right after start(), with no waiting and no clock step: a cached record closes
        // the card within the call. The dialog still keeps its opening delay.
        QCOMPARE(probe.progressClosed, 1);
        m_clock->advance(WhoisRequest::openDelayMs);
        QCOMPARE(probe.opened.size(), 1);
    }

    void formats_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // Seconds stay plural even for 1, while minutes, hours and days have a singular form.
        QTest::newRow("1 s, plural") << "whois" << qint64(1) << "1 segundos";
        QTest::newRow("45 s") << "whois" << qint64(45) << "45 segundos";
        QTest::newRow("60 s") << "whois" << qint64(60) << "1 minuto";
        QTest::newRow("3720 s") << "whois" << qint64(3720) << "1 hora 2 minutos";
        // A zero remainder is left out: 7200 s is 2 hours and 0 minutes, shown as "2 horas".
        QTest::newRow("7200 s") << "whois" << qint64(7200) << "2 horas";
        QTest::newRow("86400 s") << "whois" << qint64(86400) << "1 día";
        // 180000 s is 2 × 86400 plus 7200, which gives 2 days and 2 hours.
        QTest::newRow("180000 s") << "whois" << qint64(180000) << "2 días 2 horas";
        // The profile wording keeps the plural for 1 and joins the parts with "y": 3660 s is 3600
        // + 60, and 90000 s is 86400 + 3600.
        QTest::newRow("profile 3660") << "profile" << qint64(3660) << "1 horas y 1 minutos";
        QTest::newRow("profile 90000") << "profile" << qint64(90000) << "1 días y 1 horas";
    }
    void formats()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(kind == u"whois" ? formatWhoisIdle(seconds) : formatProfileIdle(seconds), text);
    }

    // Calendar days: 23 h before 22:10 is 23:10 of the previous day.
    void signOnDays_data()
    {
        QTest::addColumn<qint64>("hoursAgo");
        QTest::addColumn<QString>("whois");
        QTest::addColumn<QString>("profile");
        QTest::newRow("1 h ago") << qint64(1) << "Hoy a las 21:10" << "Hoy a las 21:10";
        QTest::newRow("23 h ago, previous day") << qint64(23) << "Ayer a las 23:10" << "Ayer a las 23:10";
        // From here the two formats part: the dialog names the weekday and hour, the profile
        // counts days. At 8 days the dialog gives the full date with the hour and the profile a
        // short date.
        QTest::newRow("3 days") << qint64(72) << "martes 7 de abril a las 22:10" << "Hace 3 días";
        QTest::newRow("8 days") << qint64(192) << "2 de abril de 2026 a las 22:10" << "2/4/2026";
    }
    void signOnDays()
    {
        QFETCH(qint64, hoursAgo);
        QFETCH(QString, whois);
        QFETCH(QString, profile);
        // The present is fixed and passed in, so the weekday and the "Hoy" and "Ayer" limits do
        // not depend on the day the test runs.
        const QDateTime now(QDate(2026, 4, 10), QTime(22, 10));
        const QDateTime then = now.addSecs(-hoursAgo * 3600);
        QCOMPARE(formatWhoisSignon(then, now), whois);
        QCOMPARE(formatProfileSignon(then, now), profile);
    }

    // The official card needs the nick, #parlavox on screen and the robot host.
    void officialBot_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<bool>("official");
        // The channel matches in any letter case. Each row after this one breaks a single
        // condition, the host or the conversation, and that must be enough to refuse the card.
        QTest::newRow("robot host in #parlavox") << "robot.parlavox.net" << "#Parlavox" << true;
        QTest::newRow("other host") << "casa.example" << "#parlavox" << false;
        QTest::newRow("robot host elsewhere") << "robot.parlavox.net" << "#otra" << false;
    }
    void officialBot()
    {
        QFETCH(QString, host);
        QFETCH(QString, conversation);
        QFETCH(bool, official);
        RobotRule rule(QStringLiteral("robot.parlavox.net"), QStringLiteral("parlavox.net"));
        IrcUserInfo r;
        r.nick = QStringLiteral("Parlavox");
        r.host = host;
        QCOMPARE(isOfficialNetworkBot(rule, conversation, r), official);
        WhoisDialog::Options o;
        // The dialog does not apply the rule itself; it shows the card according to this option,
        // so the caller has to work it out first.
        o.isOfficialBot = official;
        WhoisDialog dialog(r, o, AppTheme(), nullptr);
        QCOMPARE(dialog.showsOfficialCard(), official);
    }

    void dialogSections()
    {
        IrcUserInfo r;
        r.nick = QStringLiteral("ana");
        r.host = QStringLiteral("casa.example");
        r.idleSeconds = 45;
        r.isAway = true;
        WhoisDialog::Options o;
        WhoisDialog hidden(r, o, AppTheme(), nullptr);
        QCOMPARE(hidden.sectionTitles(), (QStringList{QStringLiteral("Información de conexión"), QStringLiteral("Estado y actividad")}));
        // A missing user is written as N/A while the host is kept. The 45 idle seconds are in the
        // record but stay hidden, because showIdle is off by default.
        QCOMPARE(hidden.rowTexts(), (QStringList{QStringLiteral("Usuario: N/A@casa.example"), QStringLiteral("Estado: Ausente")}));
        o.showIdle = true;
        WhoisDialog shown(r, o, AppTheme(), nullptr);
        QVERIFY(shown.rowTexts().contains(QStringLiteral("Tiempo inactivo: 45 segundos")));
        IrcUserInfo empty;
        empty.nick = QStringLiteral("nadie");
        WhoisDialog bare(empty, WhoisDialog::Options(), AppTheme(), nullptr);
        // With only a nick, the connection section keeps its title without any rows, and the
        // activity section disappears.
        QCOMPARE(bare.sectionTitles(), QStringList{QStringLiteral("Información de conexión")});
        QVERIFY(bare.rowTexts().isEmpty());
    }

private:
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<FakeIrcServer> m_server;
    // This pointer and m_irc are borrowed from m_container, so they are usable only between init()
    // and cleanup().
    VirtualClock *m_clock = nullptr;
    IRCService *m_irc = nullptr;
};

// The dialogs are widgets, so a full application object is needed.
QTEST_MAIN(TestWhois)
#include "test_whois.moc"
