// The composer against the local network, in virtual time driven while we
// wait: formatted lines and typing notices as a second client sees them.

#include "../screens/chat/ChatScreenRig.h"

#include "composer/Composer.h"
#include "composer/ComposerWidgets.h"
#include "composer/ChatCentreColumn.h"

#include "TestNet.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace {
// Runs the chat screen against the IRC server that TestNet describes and lets a second, raw client
// judge what arrives. NetRig owns the container and the screen, and drive() moves real and virtual
// time together until a condition holds, so network waits go through it. The test brings both
// clients into a channel, sends one formatted line, then follows the typing notices for the
// channel and for a nick. container must stay declared above clock and services, which are
// initialised from it.
struct NetRig {
    TestEnv env;
    AppContainer container;
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    RecordingServices &services = container.set<ChatScreenServices>("chatScreenServices", std::make_unique<RecordingServices>());
    std::unique_ptr<ChatScreen> screen;

    // The member initialisers have already put the clock and the services in the container when
    // this body runs. The config and the centre column follow, before a screen is built.
    explicit NetRig(const TestNet &net)
    {
        Config config = net.sessionConfig();
        closeWebServices(config);
        container.set<Config>("config", std::make_unique<Config>(config));
        installChatCentreColumn(container);
    }
    // The screen goes first, while the container it was built from still exists.
    ~NetRig() { screen.reset(); }
    IRCService &irc() { return ircServiceProvider(container); }
    // Real time passes for the sockets; virtual time moves 25 ms a step
    // (added to `advanced` when given, so a slow machine's extra steps can
    // be taken off a timer's wait).
    bool drive(const std::function<bool()> &done, int realMs = 15000, qint64 *advanced = nullptr)
    {
        QElapsedTimer t;
        t.start();
        // The condition is asked before the time limit, so it runs at least once. One that stays
        // false makes a plain wait: 200 real ms at 5 ms a step is about 40 steps at most, or 1000
        // ms of virtual time.
        while (!done()) {
            if (t.elapsed() > realMs)
                return false;
            clock.advance(25);
            if (advanced)
                *advanced += 25;
            QTest::qWait(5);
        }
        return true;
    }
    ChatCentreColumn *column() const { return screen->findChild<ChatCentreColumn *>(); }
};

QRegularExpression line(const QString &pattern) { return QRegularExpression(pattern); }
} // namespace

class TestComposerTestnet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_net = TestNet::load();
        // A failure here makes QtTest skip the test functions, so they can count on a valid m_net.
        QVERIFY2(m_net.valid(), qPrintable(m_net.error));
        m_suffix = TestNet::runSuffix();
    }

    void formatsAndTypingReachAnotherClient()
    {
        const QString channel = QStringLiteral("#comp") + m_suffix;
        const QString nick = QStringLiteral("cm") + m_suffix;
        const QString peerNick = QStringLiteral("par") + m_suffix;
        RawIrcClient peer;
        QVERIFY(peer.connect(m_net.host, m_net.tlsPort, true, m_net.caFile));
        // TAGMSG is delivered only to clients that negotiated message-tags; without it the peer
        // would see no typing notices.
        QVERIFY2(peer.registerAs(peerNick, {QStringLiteral("message-tags")}), qPrintable(peer.registrationError()));
        peer.send(QStringLiteral("JOIN ") + channel);
        // Numeric 366 ends the names list, so the peer is in the channel before the app joins.
        QVERIFY(!peer.waitFor(line(QStringLiteral(" 366 "))).isEmpty());

        NetRig rig(m_net);
        IRCService &irc = rig.irc();
        irc.channelRegistry().markClosed(QStringLiteral("#parlavox"));
        auto connected = std::make_shared<bool>(false);
        // The coroutine gets everything as parameters, which live in its frame; captures would die
        // with the temporary lambda at the end of this statement. The shared flag stays valid even
        // if a failed check ends the test early.
        [](IRCService &s, QString host, QString n, int port, std::shared_ptr<bool> ok) -> QCoro::Task<> {
            *ok = (co_await s.connect(host, n, port, true)).ok;
        }(irc, m_net.host, nick, m_net.tlsPort, connected);
        QVERIFY(rig.drive([&] { return *connected && irc.isRegistered(); }));
        QVERIFY(irc.isCapEnabled(u"message-tags"));
        irc.joinChannel(channel);
        QVERIFY(rig.drive([&] { return irc.isChannelJoined(channel); }));
        sessionNickProvider(rig.container).setState(nick);
        currentConversationProvider(rig.container).setState(channel);
        rig.screen = std::make_unique<ChatScreen>(rig.container);
        rig.screen->resize(1000, 700);
        rig.screen->show();
        QVERIFY(rig.drive([&] { return rig.column() != nullptr; }));
        ChatCentreColumn *column = rig.column();
        QApplication::setActiveWindow(rig.screen.get());
        column->input()->setFocus();
        rig.drive([] { return false; }, 200);

        // Bold, italic and colour 04 around the line.
        Composer &composer = column->composer();
        composer.toggleStickyFormat(QChar(0x02));
        composer.toggleStickyFormat(QChar(0x1D));
        composer.chooseStickyColour(QStringLiteral("04"));
        QTest::keyClicks(column->input(), QStringLiteral("hola"));
        // Other tags may stand around the typing tag and the colon before the target is optional.
        // With suffix 1, "@+typing=active :cm1!u@h TAGMSG #comp1" matches.
        const QString firstActive = QStringLiteral("^@\\S*\\+typing=active\\S* :%1!\\S+ TAGMSG :?%2$").arg(nick, channel);
        QVERIFY2(rig.drive([&] { return !peer.waitFor(line(firstActive), 20).isEmpty(); }),
                 qPrintable(peer.lines().mid(std::max<qsizetype>(0, peer.lines().size() - 6)).join(u'|') + u'#' +
                            column->input()->text()));
        QTest::keyClick(column->input(), Qt::Key_Return);
        QString got;
        QVERIFY(rig.drive([&] {
            got = peer.waitFor(line(QStringLiteral(" PRIVMSG %1 :").arg(channel)), 20);
            return !got.isEmpty();
        }));
        // The literal is split after \x03 because a hex escape takes in the hex digits that follow
        // it, here 04.
        QVERIFY2(got.endsWith(QStringLiteral(":\x02\x1D\x03" "04hola\x0F")), qPrintable(got));

        // "done" 4 s after the last key, to the channel and likewise to a nick.
        for (const QString &target : {channel, peerNick}) {
            if (target == peerNick) {
                currentConversationProvider(rig.container).setState(peerNick);
                rig.drive([] { return false; }, 300);
                column->input()->setFocus();
            }
            QTest::keyClicks(column->input(), QStringLiteral("escribo"));
            const QString active = QStringLiteral("^@\\S*\\+typing=active\\S* :%1!\\S+ TAGMSG :?%2$").arg(nick, target);
            const QString done = QStringLiteral("^@\\S*\\+typing=done\\S* :%1!\\S+ TAGMSG :?%2$").arg(nick, target);
            // Virtual time already spent waiting for "active". After 3 steps it is 75, so the
            // clock moves on by 3825 to reach 3900, and the last 100 complete the 4000.
            qint64 advanced = 0;
            QVERIFY2(rig.drive([&] { return !peer.waitFor(line(active), 20).isEmpty(); }, 15000, &advanced),
                     qPrintable(target));
            // From 3900 on, no time would be left in which to show that "done" is still absent.
            QVERIFY2(advanced < 3900, qPrintable(QString::number(advanced)));
            rig.clock.advance(3900 - advanced);
            // Listens without drive(), so the virtual clock stands still at 3900 ms meanwhile.
            QVERIFY(peer.waitFor(line(done), 500).isEmpty());
            rig.clock.advance(100);
            QVERIFY2(rig.drive([&] { return !peer.waitFor(line(done), 20).isEmpty(); }, 5000), qPrintable(target));
            column->composer().input().clear();
        }
        irc.disconnectFromServer();
        rig.drive([] { return false; }, 200);
    }

private:
    TestNet m_net;
    QString m_suffix;
};

QTEST_MAIN(TestComposerTestnet)
#include "test_composer_testnet.moc"
