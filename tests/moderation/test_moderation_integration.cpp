// On the local test network: the staff check for a SASL account, and the
// moderation tools between two clients.

#include "moderation/ModerationInstall.h"
#include "moderation/ModerationWidgets.h"
#include "moderation/StaffCheckCache.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenLogic.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"

#include "FakeHttpServer.h"
#include "TestNetCase.h"
#include "TestNetSession.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTest>

using namespace moderation;

// Runs the moderation code against a live IRC server, with a fake HTTPS server standing in for the
// staff lookup. The first test logs in with and without SASL and follows the staff answer from the
// HTTP request through the listener to the main menu. The second clicks the moderation controls of
// one client and takes the raw lines received by a second client as proof. Both fill an
// AppContainer by hand, with Config and Clock first. The steps of the second test share one
// channel, so their order matters.
class TestModerationIntegration : public TestNetCase
{
    Q_OBJECT
private Q_SLOTS:

    void staffForTheLoggedInAccount_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("sasl account") << true;
        QTest::newRow("same nick as guest") << false;
    }
    void staffForTheLoggedInAccount()
    {
        QFETCH(bool, loggedIn);
        // The last digit keeps the rows apart: the guest row connects as staff<suffix>2, a nick
        // this test does not register, so the first row's account cannot affect it.
        const QString account = QStringLiteral("staff%1%2").arg(m_suffix).arg(loggedIn ? 1 : 2);
        const QString password = QStringLiteral("clave-") + m_suffix;
        if (loggedIn)
            QVERIFY(m_net.registerAccount(account, password).isEmpty());
        FakeHttpServer web;
        QVERIFY(web.listen(true));
        // The default SSL configuration is process-wide, so the fake server's CA has to be added
        // before the staff lookup opens its connection, or the certificate would be rejected.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(web.caFile());
        QSslConfiguration::setDefaultConfiguration(ssl);
        // The route answers true in both rows. The guest row can therefore stay non-staff only if
        // no lookup is made.
        web.route("GET", QStringLiteral("/staff_check.php"), FakeHttpServer::Response{.body = R"({"isStaff":true})"});

        AppContainer container;
        Config config = m_net.sessionConfig();
        QString base = web.url(QStringLiteral("/")).toString();
        // Drops the trailing slash, since the route path /staff_check.php brings its own.
        base.chop(1);
        config.staffCheckBase = base;
        container.set<Config>("config", std::make_unique<Config>(config));
        container.set<Clock>("clock", std::make_unique<SystemClock>());
        IRCService &irc = ircServiceProvider(container);
        irc.channelRegistry().markClosed(QStringLiteral("#parlavox"));
        installModeration(container);
        bool staff = false;
        // Registered before connecting, so an answer that arrives soon after login is not missed.
        chatScreenServicesProvider(container).addStaffListener([&](bool s) { staff = s; });
        // SASL runs during connection registration, so the password must be set before connect().
        if (loggedIn)
            irc.setSaslPassword(password);
        QVERIFY(QCoro::waitFor(irc.connect(m_net.host, account, m_net.tlsPort, true)).ok);
        QVERIFY(spinUntil([&] { return irc.isRegistered(); }));
        if (loggedIn) {
            QVERIFY(spinUntil([&] { return staff; }, 8000));
            // One login must cause exactly one lookup, and its nick parameter must be the account
            // name.
            QCOMPARE(web.requests().size(), 1);
            QCOMPARE(web.requests().first().query.queryItemValue(QStringLiteral("nick")), account);
        } else {
            // An absent request gives nothing to wait for, so a fixed pause leaves time for an
            // unwanted one to show up.
            QTest::qWait(1500);
            QVERIFY(web.requests().isEmpty());
            QVERIFY(!currentNickIsStaff(container));
        }
        QStringList labels;
        for (const MainMenuItem &item : buildMainMenuItems(true, staff, false))
            labels << item.label;
        // Both staff entries must appear for the logged-in row and be missing for the guest. The
        // menu is built from the value the listener received.
        QCOMPARE(labels.contains(QStringLiteral("Admin Staff")), loggedIn);
        QCOMPARE(labels.contains(QStringLiteral("Menú IRCop")), loggedIn);
        irc.disconnectFromServer();
    }

    void moderationBetweenTwoClients()
    {
        const QString channel = QStringLiteral("#mod") + m_suffix;
        const QString me = QStringLiteral("mod") + m_suffix;
        const QString target = QStringLiteral("obj") + m_suffix;
        AppContainer container;
        container.set<Config>("config", std::make_unique<Config>(m_net.sessionConfig()));
        Clock &clock = container.set<Clock>("clock", std::make_unique<SystemClock>());
        std::unique_ptr<IRCService> service;
        std::unique_ptr<RawIrcClient> peer;
        // Fills service and peer. The returned text is a failure message, and empty means that
        // both clients are ready.
        const QString failed = startSessionWithPeer(m_net, clock, service, peer, me, target, {}, channel);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // The connected session moves into the container, and the rest of the test uses it through
        // this reference.
        IRCService &irc = container.set<IRCService>("ircService", std::move(service));
        // The server grants operator status after the join, and the mode changes below need it.
        // contains() also accepts a prefix that holds more than the @.
        QVERIFY(spinUntil([&] { return irc.channel(channel)->prefixOf(me).value_or(QString()).contains(u'@'); }));
        // buildModerationSection() is given the target but no channel, so the current conversation
        // must be set first.
        currentConversationProvider(container).setState(channel);
        QWidget window;
        window.resize(600, 800);
        window.show();
        QWidget *section = buildModerationSection(container, target, &window);
        QCOMPARE(section->objectName(), QStringLiteral("moderationSection"));
        // Finds the buttons afresh on each call. A key without a row clicks nothing, and the wait
        // or dialog check that follows then fails.
        auto click = [&](const QString &key) {
            for (QPushButton *b : section->findChildren<QPushButton *>(QStringLiteral("moderationRow")))
                if (b->property("moderationKey").toString() == key)
                    b->click();
        };
        // Each grant comes before its removal because a server does not announce a mode change
        // that changes nothing. The ban comes last and leaves the target in the channel for the
        // kick below.
        const QList<QPair<QString, QString>> rows = {
            {QStringLiteral("+v"), QStringLiteral("+v ")}, {QStringLiteral("-v"), QStringLiteral("-v ")},
            {QStringLiteral("+h"), QStringLiteral("+h ")}, {QStringLiteral("-h"), QStringLiteral("-h ")},
            {QStringLiteral("+o"), QStringLiteral("+o ")}, {QStringLiteral("-o"), QStringLiteral("-o ")},
            {QStringLiteral("ban"), QStringLiteral("+b ")}};
        for (const auto &[key, seen] : rows) {
            click(key);
            if (key == u"ban") {
                // The reason shows only in the progress text.
                auto *ban = window.findChild<ModerationReasonDialog *>(QStringLiteral("moderationBanDialog"));
                QVERIFY(ban);
                ban->reasonField()->setText(QStringLiteral("motivo"));
                ban->confirm();
            }
            // For +v the pattern is " MODE #mod<suffix> \+v :?obj<suffix>". The plus must be
            // escaped because it is a regex operator, and the colon is optional because servers
            // may put one before the last parameter. For the ban, the mask has to begin with the
            // target's nick.
            QVERIFY2(!peer->waitFor(QRegularExpression(QStringLiteral(" MODE %1 %2:?%3").arg(QRegularExpression::escape(channel),
                                                                                         QRegularExpression::escape(seen), target),
                                                       QRegularExpression::CaseInsensitiveOption))
                          .isEmpty(),
                     qPrintable(key));
        }
        // Ban list: two bans, one an IPv6 mask, then lifted from the list.
        // A blank reason leaves the colon out.
        click(QStringLiteral("kick"));
        auto *kick = window.findChild<ModerationReasonDialog *>(QStringLiteral("moderationKickDialog"));
        QVERIFY(kick);
        kick->reasonField()->setText(QStringLiteral("   "));
        kick->confirm();
        // The pattern ends at the nick, so it matches whatever reason text follows.
        QVERIFY(!peer->waitFor(QRegularExpression(QStringLiteral(" KICK %1 :?%2").arg(QRegularExpression::escape(channel), target),
                                                  QRegularExpression::CaseInsensitiveOption))
                     .isEmpty());
        // The peer seeing the KICK does not mean that our client has handled its own copy, so the
        // local user list is awaited separately.
        QVERIFY(spinUntil([&] { return !irc.channel(channel)->hasUser(target); }));
        // ChanServ ACCESS with an empty field: the services answer with a notice.
        QStringList inbound;
        // Connected before the form is sent, so the reply is sure to be logged. The pattern below
        // accepts the sender at the start of a line or after a space, and any ChanServ notice
        // counts.
        QObject::connect(&irc, &IRCService::connectionLog, &window, [&](const QString &l) { inbound << l; });
        ModeratorMenu menu(container, channel, target, &window);
        QDialog *form = menu.showChanServDialog(QStringLiteral("ACCESS"));
        form->findChild<QPushButton *>(QStringLiteral("chanServSend"))->click();
        QVERIFY2(spinUntil([&] {
                     return inbound.filter(QRegularExpression(QStringLiteral("(^|\\s):ChanServ!\\S+ NOTICE "),
                                                              QRegularExpression::CaseInsensitiveOption))
                         .size() > 0;
                 }, 8000),
                 qPrintable(inbound.join(u'\n')));
        irc.ban(channel, QStringLiteral("*!*@2001:db8::1"));
        irc.ban(channel, QStringLiteral("troll!*@*"));
        // Gives the server time to apply both bans before the list is requested.
        QTest::qWait(500);
        BanListScreen *list = openBanList(container, &window, channel);
        const QString ipv6 = QStringLiteral("*!*@2001:db8::1");
        QVERIFY(spinUntil([&] { return list->shownMasks().contains(ipv6) && list->shownMasks().contains(u"troll!*@*"); }, 8000));
        // The count is read, not assumed to be two, because the target's ban from the row loop was
        // not lifted.
        const qsizetype shown = list->shownMasks().size();
        const IrcChannel *record = irc.channel(channel);
        for (const BanEntry &b : record->banList) {
            // setBy may be a bare nick or nick!user@host, and the part before the first ! is the
            // nick in both forms.
            QCOMPARE(b.setBy.section(u'!', 0, 0), me);
            QVERIFY(b.setAt);
        }
        list->unban(ipv6);
        QTest::qWait(800);
        // unban() does not touch the rows on display, so the count stays the same until the list
        // is requested again.
        QCOMPARE(list->shownMasks().size(), shown);
        list->requestBanList();
        // Requiring the other mask as well keeps a list that is briefly empty during the refresh
        // from passing.
        QVERIFY(spinUntil([&] { return !list->shownMasks().contains(ipv6) && list->shownMasks().contains(u"troll!*@*"); },
                          8000));
        irc.disconnectFromServer();
    }
};

// The test creates widgets, so it needs the full application object that QTEST_MAIN sets up.
QTEST_MAIN(TestModerationIntegration)
#include "test_moderation_integration.moc"
