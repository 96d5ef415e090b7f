// The user list's and the header's lines against the local test network,
// seen by a second client: kiss, buzz, the sheet's kiss while a third nick's
// private is open, the mass kiss and the topic dialog (sent and refused).

#include "channels/ChangeTopicDialog.h"
#include "channels/ConversationHeader.h"
#include "channels/ChannelScreens.h"
#include "channels/UserListInstall.h"
#include "channels/UserListPanel.h"
#include "channels/UserOptionsSheet.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "screens/chat/ChatScreen.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"

#include "SpinWait.h"
#include "TestNetCase.h"
#include "TestNetScreen.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Actions are started through the app's own functions and sheets and judged by the raw lines that
// a second client receives. setUp() leaves us in two channels: one that we create and the peer
// joins, and one that the peer owns, where +t keeps us from changing the topic. The tests count on
// m_channel being the current conversation, so the one that switches away switches back.
class TestUserListIntegration : public TestNetCase
{
    Q_OBJECT
private Q_SLOTS:
    void kissAndBuzzArrive()
    {
        sendUserListKiss(*m_screen, m_peerNick);
        // The kiss is a plain message to the nick, with its marker between two zero-width spaces.
        // The whole line is escaped, so it is matched literally.
        QVERIFY(!m_peer->waitFor(QRegularExpression(QRegularExpression::escape(
                    QStringLiteral("PRIVMSG %1 :\u200BACCION kiss\u200B").arg(m_peerNick)))).isEmpty());
        QVERIFY(sendUserListBuzz(*m_screen, m_peerNick));
        // The buzz goes to the channel and names the nick. The literal is split after \x01 because
        // a hex escape takes as many hex digits as follow, and would swallow the A and C of
        // ACTION.
        QVERIFY(!m_peer->waitFor(QRegularExpression(QRegularExpression::escape(
                                     QStringLiteral("PRIVMSG %1 :\x01" "ACTION 👊 %2\x01").arg(m_channel, m_peerNick)),
                                 QRegularExpression::CaseInsensitiveOption))
                     .isEmpty());
    }

    void sheetKissReachesTheNamedNick()
    {
        // With a third nick's private in front, a kiss sent to the current conversation would go
        // to the wrong person; it has to reach the nick the sheet was opened for.
        m_irc->openConversation(QStringLiteral("tercero"));
        m_screen->state().setCurrentConversation(QStringLiteral("tercero"));
        showUserOptionsSheet(*m_screen, m_screen.get(), m_peerNick);
        auto *sheet = qobject_cast<UserOptionsSheet *>(OverlayHost::of(m_screen.get())->bottomSheet());
        QVERIFY(sheet);
        sheet->row(QStringLiteral("💋"))->click();
        QVERIFY(!m_peer->waitFor(QRegularExpression(QRegularExpression::escape(
                    QStringLiteral("PRIVMSG %1 :\x01" "ACTION 💋\x01").arg(m_peerNick)))).isEmpty());
        // The mass kiss that follows expects the channel to be current again.
        m_screen->state().setCurrentConversation(m_channel);
    }

    void massKissArrives()
    {
        // One action to the whole channel, with no nick in it, unlike the buzz.
        QVERIFY(sendMassKiss(*m_screen));
        QVERIFY(!m_peer->waitFor(QRegularExpression(QRegularExpression::escape(
                                     QStringLiteral("PRIVMSG %1 :\x01" "ACTION 💋\x01").arg(m_channel)),
                                 QRegularExpression::CaseInsensitiveOption))
                     .isEmpty());
    }

    void topicIsSentAsOneLine()
    {
        // The name is passed in capitals to check that the channel is found whatever its case.
        ChangeTopicDialog *dialog = showChangeTopicDialog(*m_screen, m_screen.get(), m_channel.toUpper());
        dialog->field()->setPlainText(QStringLiteral("  hola\nmundo  "));
        dialog->changeButton()->click();
        // The line break became one space and the outer blanks are gone; the $ makes sure that
        // nothing follows.
        QVERIFY(!m_peer->waitFor(QRegularExpression(QStringLiteral("TOPIC \\S+ :hola mundo$"),
                                                    QRegularExpression::CaseInsensitiveOption))
                     .isEmpty());
    }

    void refusedTopicIsTold()
    {
        ChangeTopicDialog *dialog = showChangeTopicDialog(*m_screen, m_screen.get(), m_foreign.toUpper());
        // The field starts with the current topic, so our record of this channel already had it.
        QCOMPARE(dialog->field()->toPlainText(), QStringLiteral("Tema viejo"));
        OverlayHost *host = OverlayHost::of(m_screen.get());
        // Empties the queue as well as the visible message, so the one checked below comes from
        // this refusal.
        while (host->currentSnackBar() || host->queuedSnackBars() > 0)
            host->hideCurrentSnackBar();
        // The spy is set before the click so that no refusal can be missed.
        QSignalSpy refused(m_irc, &IRCService::channelChangeRefused);
        dialog->field()->setPlainText(QStringLiteral("nuevo"));
        dialog->changeButton()->click();
        QVERIFY(spinUntil([&] { return !refused.isEmpty(); }, 10000));
        QVERIFY(host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->kind(), SnackBar::Kind::Error);
        // The signal's second argument is the text shown to the user.
        QCOMPARE(host->currentSnackBar()->text(), refused.first().at(1).toString());
        channelStatesProvider(*m_container).refresh();
        // After a refresh the topic is still the old one: the refused text was not kept. The line
        // needs both the record and its topic to exist.
        QCOMPARE(*m_irc->channel(m_foreign.toLower())->topic, QStringLiteral("Tema viejo"));
    }

private:
    // The peer's channel is finished before we connect, so we enter as a plain member. In
    // m_channel it is the reverse: we join first and the peer second.
    void setUp() override
    {
        m_nick = QStringLiteral("lista") + m_suffix;
        m_peerNick = QStringLiteral("otra") + m_suffix;
        m_channel = QStringLiteral("#usuarios") + m_suffix;
        m_foreign = QStringLiteral("#ajeno") + m_suffix;
        m_irc = &prepareTestNetContainer(m_container, m_net, [](AppContainer &c) {
            installChannelScreens(c);
            installUserList(c);
        });

        m_peer = client(m_peerNick);
        QVERIFY(m_peer);
        // The peer owns a +t channel where we are a plain member.
        m_peer->send(QStringLiteral("JOIN ") + m_foreign);
        QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(" 366 "))).isEmpty());
        m_peer->send(QStringLiteral("MODE %1 +t").arg(m_foreign));
        m_peer->send(QStringLiteral("TOPIC %1 :Tema viejo").arg(m_foreign));
        // The topic's echo comes after the +t sent before it, so both are in place.
        QVERIFY(!m_peer->waitFor(anyCase(QStringLiteral(" TOPIC "))).isEmpty());

        const QString failed = openTestNetScreen(*m_container, m_net, m_nick, m_channel, m_screen);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_irc->sendJoin(m_channel);
        QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(m_channel); }, 10000));
        m_peer->send(QStringLiteral("JOIN ") + m_channel);
        // Each try refreshes first, as the check reads the refreshed record; the pointer is null
        // while there is none.
        QVERIFY(spinUntil([&] {
            channelStatesProvider(*m_container).refresh();
            const IrcChannel *c = m_irc->channel(m_channel.toLower());
            return c && c->hasUser(m_peerNick);
        }, 10000));
        m_irc->sendJoin(m_foreign);
        QVERIFY(spinUntil([&] { return m_irc->isChannelJoined(m_foreign); }, 10000));
        channelStatesProvider(*m_container).refresh();
        m_screen->state().setCurrentConversation(m_channel);
    }

    void tearDown() override { closeTestNetScreen(m_screen, m_irc); }

    std::unique_ptr<AppContainer> m_container;
    // Not owned: it points at the service that prepareTestNetContainer() returned for m_container.
    IRCService *m_irc = nullptr;
    std::unique_ptr<ChatScreen> m_screen;
    std::unique_ptr<RawIrcClient> m_peer;
    QString m_nick, m_peerNick, m_channel, m_foreign;
};

QTEST_MAIN(TestUserListIntegration)
#include "test_user_list_integration.moc"
