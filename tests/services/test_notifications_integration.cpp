// Notifications against the local network: a second client's private and
// mention reach the decision through the real session; do-not-disturb and
// our own lines stay quiet; the ignore-all-privates flag stored at start.

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/IrcText.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "services/DesktopNotifications.h"
#include "services/IncomingMessageDecision.h"
#include "services/NativeNotifications.h"
#include "services/SoundService.h"
#include "services/notifications/MutePrivatesTile.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/PrivacySettings.h"
#include "settings/SmallPreferences.h"
#include "store/ConversationNotifiers.h"

#include "FakeAudio.h"
#include "TestEnv.h"
#include "TestNet.h"
#include "TestNetSession.h"

#include <QAbstractButton>
#include <QSettings>
#include <QTest>

namespace {

// One client under test together with bob, a raw second client on the same network. Members are
// destroyed in reverse order, so the decision goes before the notifier, the sounds, the clock and
// the container it was built from; keep it declared after them.
struct Side {
    TestEnv env;
    AppContainer container;
    SystemClock clock;
    std::unique_ptr<IRCService> ownedService;
    std::unique_ptr<RawIrcClient> bob;
    // Does not own the service. It stays null until start() has moved the service into the
    // container, and a failed start leaves it null.
    IRCService *irc = nullptr;
    std::shared_ptr<FakeAudioLog> audio = std::make_shared<FakeAudioLog>();
    RecordingSystemSounds system;
    RecordingDesktopNotifier desktop;
    std::unique_ptr<SoundService> sounds;
    std::unique_ptr<NativeNotifications> native;
    std::unique_ptr<IncomingMessageDecision> decision;
    // The open conversation as the decision sees it, with nullopt for none. It is read through a
    // callback, so a test can change it after start().
    std::optional<QString> current;

    // Returns an empty string on success, otherwise the problem as text. The caller must check it
    // before using irc or the decision, since an early return leaves them null.
    QString start(const TestNet &net, const QString &nick, const QString &bobNick, const QString &channel,
                  const QVariantMap &stored = {})
    {
        const QString file = env.path(QStringLiteral("prefs.ini"));
        {
            // The inner scope matters: QSettings writes its pending values on destruction, so the
            // file is complete before Preferences opens it below.
            QSettings s(file, QSettings::IniFormat);
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                s.setValue(it.key(), it.value());
        }
        container.set<Preferences>("preferences", std::make_unique<Preferences>(file));
        const QString problem = startSessionWithPeer(net, clock, ownedService, bob, nick, bobNick,
                                                     {QStringLiteral("echo-message"), QStringLiteral("message-tags")}, channel);
        if (!problem.isEmpty())
            return problem;
        // Ownership passes to the container here, and only on success. After a failure the service
        // stays in ownedService and dies with the Side.
        irc = &container.set<IRCService>("ircService", std::move(ownedService));
        NotificationSettingsNotifier &settings = notificationSettingsProvider(container);
        // Loaded before the first message can be judged, so no decision is taken on settings that
        // are still arriving.
        QCoro::waitFor(settings.ensureLoaded());
        sounds = std::make_unique<SoundService>(fakeAudioFactory(audio), [](const QString &) { return std::nullopt; });
        native = std::make_unique<NativeNotifications>(desktop);
        native->followUnreadCounts(unreadCountsProvider(container));
        decision = std::make_unique<IncomingMessageDecision>(IncomingMessageInputs{
            settings, privacySettingsProvider(container), openConversationsProvider(container),
            unreadCountsProvider(container), *sounds, system, *native, clock, QString(), [] { return true; },
            [this] { return current; }, [] { return true; }, [this] { return irc->currentNick(); }});
        // The decision is the context object, so the connection ends when it is destroyed, ahead
        // of the service in the container. Messages received while the session was starting are
        // not seen by it.
        QObject::connect(irc, &IRCService::messageReceived, decision.get(),
                         [this](const ChatMessage &m) { decision->notifyIncomingMessage(m); });
        return {};
    }
    // The body runs before any member is destroyed, so irc still points into a living container.
    // Both checks cover a start() that failed early.
    ~Side()
    {
        if (bob)
            bob->quit();
        if (irc)
            irc->disconnectFromServer();
    }
};

} // namespace

class TestNotificationsIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_net = TestNet::load();
        // A skip here skips the whole class, so without a network the tests never reach start().
        if (!m_net.valid())
            QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + m_net.error));
        m_suffix = TestNet::runSuffix();
    }

    // The recorded notifications add up through the whole test: one after the private, two after
    // the mention, and still two at the end.
    void privatesMentionsAndQuietTimes()
    {
        Side side;
        const QString nick = QStringLiteral("nt") + m_suffix;
        const QString bob = QStringLiteral("bob") + m_suffix;
        const QString channel = QStringLiteral("#canal") + m_suffix;
        const QString problem = side.start(m_net, nick, bob, channel);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        UnreadCountsNotifier &unread = unreadCountsProvider(side.container);

        side.bob->send(QStringLiteral("PRIVMSG %1 :hola").arg(nick));
        QTRY_COMPARE_WITH_TIMEOUT(side.desktop.shown.size(), 1, 10000);
        // The nick and the text are isolated separately, with the colon outside both. The last
        // field is the nick in lower case, while the body keeps it as written.
        QCOMPARE(side.desktop.shown.first(),
                 (RecordingDesktopNotifier::Shown{QStringLiteral("Mensaje privado"),
                                                  isolateForDisplay(bob) + QStringLiteral(": ") + isolateForDisplay(QStringLiteral("hola")),
                                                  bob.toLower()}));
        QCOMPARE(side.native->badgeCount(), 1);
        QCOMPARE(unread.countFor(bob), 1);

        // A mention in a channel that is not the open conversation.
        side.current = bob;
        side.bob->send(QStringLiteral("PRIVMSG %1 :%2: mira esto").arg(channel, nick));
        QTRY_COMPARE_WITH_TIMEOUT(side.desktop.shown.size(), 2, 10000);
        QCOMPARE(side.desktop.shown.last().title, QStringLiteral("Mencionado en ") + isolateForDisplay(channel.toLower()));
        // Each badge change is recorded, so the total went from 1 for the private to 2 with the
        // mention.
        QCOMPARE(side.desktop.badges, (QList<int>{1, 2}));

        // Do-not-disturb: nothing, not even a count; our own private to bob: nothing either.
        notificationSettingsProvider(side.container).setDoNotDisturb(true);
        side.bob->send(QStringLiteral("PRIVMSG %1 :¿estás?").arg(nick));
        const QString key = IRCService::conversationKey(bob);
        // A silenced message leaves no notification to wait for, so its arrival in the
        // conversation is the signal. Do-not-disturb must stay on until then, or the line could be
        // judged after it is lifted.
        QTRY_VERIFY_WITH_TIMEOUT(side.irc->channel(key) && side.irc->channel(key)->messages.last().message == QStringLiteral("¿estás?"),
                                 10000);
        // Lifted first, so that the silence after our own private comes from the line being ours
        // and not from do-not-disturb.
        notificationSettingsProvider(side.container).setDoNotDisturb(false);
        QVERIFY(side.irc->sendPrivateMessage(bob, QStringLiteral("hola bob")));
        QVERIFY(!side.bob->waitFor(QRegularExpression(QStringLiteral("PRIVMSG \\S+ :hola bob"))).isEmpty());
        // Our echo arrives before bob's next line in the channel.
        side.bob->send(QStringLiteral("PRIVMSG %1 :fin").arg(channel));
        // The mention counted 1 and this plain line makes 2. Reaching 2 means everything sent
        // before it has been handled, which gives the two checks below their meaning.
        QTRY_COMPARE_WITH_TIMEOUT(unread.countFor(channel), 2, 10000);
        QCOMPARE(side.desktop.shown.size(), 2);
        QCOMPARE(unread.countFor(bob), 1);
    }

    // Nobody presses the tile: the flag exists only in the preferences file written before the
    // start, and has to reach both the tile and the service from there.
    void ignoreAllPrivatesStoredAtStart()
    {
        Side side;
        const QString nick = QStringLiteral("ni") + m_suffix;
        const QString bob = QStringLiteral("bo") + m_suffix;
        const QString problem = side.start(m_net, nick, bob, QStringLiteral("#ign") + m_suffix,
                                           {{SmallPreferenceKeys::ignoreAllPrivates, true}});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        std::unique_ptr<QWidget> tile(buildMutePrivatesTile(side.container, nullptr));
        // The cast is unchecked, so the tile builder must keep returning a QAbstractButton. The
        // text is polled because the stored value may show up after the tile is built.
        QTRY_COMPARE(static_cast<QAbstractButton *>(tile.get())->text(), QStringLiteral("ON"));
        QTRY_VERIFY(side.irc->ignoreAllPrivate());
        side.bob->send(QStringLiteral("PRIVMSG %1 :hola").arg(nick));
        // The notice proves that the private was received and answered, so the empty list below is
        // not just a check made too early.
        QVERIFY(!side.bob->waitFor(QRegularExpression(QStringLiteral("NOTICE \\S+ :.*modo \\+P"))).isEmpty());
        QVERIFY(side.desktop.shown.isEmpty());
    }

private:
    TestNet m_net;
    QString m_suffix;
};

// Needs the full application object rather than the guiless one, because the tile is a QWidget.
QTEST_MAIN(TestNotificationsIntegration)
#include "test_notifications_integration.moc"
