// The channel screens over a real socket to a scripted server: the order of
// WHO replies, refusals the server words (or leaves without words), and the
// welcome banner following the channel's METADATA.

#include "channels/ChannelResultDialogs.h"
#include "channels/ChannelRowViews.h"
#include "channels/ChannelRules.h"
#include "channels/ChannelWelcomeBanner.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "irc/IRCService.h"

#include "ChannelDialogProbe.h"
#include "FakeIrcServer.h"
#include "FakeServerSession.h"
#include "TestEnv.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

// Runs the IRC service, the WHO dialog and the welcome banner against a scripted server on a real
// socket, and checks signals, rows and banner text. init() starts a fresh container and server for
// each test run and borrows the clock and the service from the container; cleanup() closes the
// dialogs, then drops the container, then the server. Socket traffic needs the real event loop
// while the application's clock is virtual, so each test waits through pumpUntil(), which moves
// both.
class TestChannelFakeServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // An empty string means the session is up. A failed check in init() makes Qt Test skip the
        // test function, so no test runs on a half-built session.
        const QString failure = startFakeServerSession(m_container, m_server, QStringLiteral("multi-prefix draft/metadata-2 message-tags"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The cast is unchecked: the session helper must have put a VirtualClock into the
        // container.
        m_clock = &static_cast<VirtualClock &>(clockProvider(*m_container));
        m_irc = &ircServiceProvider(*m_container);
    }
    void cleanup()
    {
        closeDialogs();
        m_irc = nullptr;
        m_container.reset();
        m_server.reset();
    }

    // The server answers an earlier WHO first; the dialog waits for its own.
    void whoDialogSkipsAnotherReply()
    {
        // One WHO triggers two complete replies. Taking the first 315 as the end would show pepe
        // of #otra; waiting for the right mask leaves just ana.
        m_server->onLine(QRegularExpression(QStringLiteral("^WHO #sala")),
                         QStringList{QStringLiteral(":irc.fake.test 352 yo #otra u h irc.fake.test pepe H :0 Pepe"),
                                     QStringLiteral(":irc.fake.test 315 yo #otra :End of /WHO list."),
                                     QStringLiteral(":irc.fake.test 352 yo #sala anu h irc.fake.test ana H@ :0 Ana"),
                                     QStringLiteral(":irc.fake.test 315 yo #sala :End of /WHO list.")});
        QWidget parent;
        ChannelDialogContext context;
        context.parent = &parent;
        context.theme = [] { return AppTheme(); };
        // The listener is set up before the WHO goes out, so no part of the reply can arrive
        // unheard.
        showWhoResultsWhenReady(*m_irc, context, QStringLiteral("#sala"));
        m_irc->sendWho(QStringLiteral("#sala"));
        QVERIFY(pumpUntil([] { return !openDialogs<WhoResultsDialog>().isEmpty(); }));
        const auto &rows = openDialogs<WhoResultsDialog>().first()->model()->rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().title, QStringLiteral("ana"));
    }

    void refusalsOverTheWire_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("numeric");
        QTest::addColumn<QString>("title");
        QTest::newRow("404 of a channel not joined") << QStringLiteral(":irc.fake.test 404 yo #sala :Cannot send to channel") << 404
                                                     << QStringLiteral("No puedes acceder al canal");
        QTest::newRow("405") << QStringLiteral(":irc.fake.test 405 yo #sala :You have joined too many channels") << 405
                             << QStringLiteral("No puedes entrar al canal");
        QTest::newRow("476") << QStringLiteral(":irc.fake.test 476 yo #sala :Invalid channel name") << 476
                             << QStringLiteral("No puedes entrar al canal");
        // There is no trailing text here, yet the signal must still carry a non-empty reason.
        QTest::newRow("475 without words") << QStringLiteral(":irc.fake.test 475 yo #sala") << 475
                                           << QStringLiteral("Clave de canal incorrecta");
    }
    void refusalsOverTheWire()
    {
        QFETCH(QString, line);
        QFETCH(int, numeric);
        QFETCH(QString, title);
        // The spy must exist before the line is sent. The signal's arguments are channel, reason
        // and numeric, in that order.
        QSignalSpy refused(m_irc, &IRCService::joinRefused);
        m_server->send(line);
        QVERIFY(pumpUntil([&] { return refused.size() == 1; }));
        QCOMPARE(refused.first().at(0).toString(), QStringLiteral("#sala"));
        QCOMPARE(refused.first().at(2).toInt(), numeric);
        const QString reason = refused.first().at(1).toString();
        QVERIFY(!reason.isEmpty());
        QCOMPARE(joinRefusedTitle(numeric), title);
        // The reason has to stand as a paragraph of its own, with a blank line on each side.
        QVERIFY(joinRefusedBody(QStringLiteral("#sala"), reason, numeric).contains(QStringLiteral("\n\n") + reason + QStringLiteral("\n\n")));
    }

    void bannerFollowsMetadata()
    {
        ChannelWelcomeBanner banner(*m_container, QStringLiteral("#canal"));
        m_server->send(QStringLiteral(":irc.fake.test METADATA #canal parlavox.welcome * :Hola a todos"));
        QVERIFY(pumpUntil([&] { return banner.shownText() == std::optional<QString>(QStringLiteral("Hola a todos")); }));
        m_server->send(QStringLiteral(":irc.fake.test METADATA #canal parlavox.welcome * :Nuevo texto"));
        QVERIFY(pumpUntil([&] { return banner.shownText() == std::optional<QString>(QStringLiteral("Nuevo texto")); }));
        // Without a value the change means removal, so the banner goes back to showing nothing.
        m_server->send(QStringLiteral(":irc.fake.test METADATA #canal parlavox.welcome *"));
        QVERIFY(pumpUntil([&] { return !banner.shownText(); }));
    }

private:
    // Tests the condition first, then gives each round 20 ms of virtual time and 5 ms of real
    // event loop. The default 400 rounds allow 8000 virtual ms; the last check after the loop
    // covers what the final round brought.
    bool pumpUntil(const std::function<bool()> &done, int rounds = 400)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            m_clock->advance(20);
            QTest::qWait(5);
        }
        return done();
    }

    // Declared before the container, so it is destroyed after it.
    TestEnv m_env;
    std::unique_ptr<AppContainer> m_container;
    std::unique_ptr<FakeIrcServer> m_server;
    // Points into m_container, as m_irc does, and is set again by each init().
    VirtualClock *m_clock = nullptr;
    IRCService *m_irc = nullptr;
};

QTEST_MAIN(TestChannelFakeServer)
#include "test_channel_fake_server.moc"
