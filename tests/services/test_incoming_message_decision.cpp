// The decision for each incoming message: sound, desktop notification,
// unread counts, call invitations and the badge, over recording fakes.

#include "core/IrcText.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "irc/SessionNotifiers.h"
#include "services/DesktopNotifications.h"
#include "services/IncomingMessageDecision.h"
#include "services/NativeNotifications.h"
#include "services/SoundService.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/PrivacySettings.h"
#include "store/ConversationNotifiers.h"

#include "FakeAudio.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// Written in lower case; rows that use "YO" check that the own nick is matched without regard to
// case.
const QString kOwn = QStringLiteral("yo");
const QString kHost = QStringLiteral("video.example.net");

// Plays the nick service's side: the test sets whether the nick is identified, and the fake counts
// how often its private conversation was asked to close.
class RecordingIdentify final : public NickIdentifyHooks
{
public:
    bool nickIdentified() const override { return identified; }
    void closeNickServicePrivate() override { ++closed; }
    bool identified = false;
    int closed = 0;
};

// Everything the decision reads or drives, built for real except for sound, desktop and
// identification. Members are declared in order of dependency, and the decision comes last so that
// it is destroyed before the objects it refers to.
struct Rig {
    TestEnv env;
    Preferences prefs{env.path(QStringLiteral("prefs.ini"))};
    VirtualClock clock;
    NotificationSettingsNotifier settings{prefs, clock};
    PrivacySettings privacy{prefs};
    OpenConversationsNotifier open{prefs};
    UnreadCountsNotifier unread;
    // Shared with the players the factory creates, so their steps can still be read here.
    std::shared_ptr<FakeAudioLog> audio = std::make_shared<FakeAudioLog>();
    // The loader hands back the same few bytes for any path, so the quack never depends on a real
    // asset.
    SoundService sounds{fakeAudioFactory(audio), [](const QString &) { return std::optional<QByteArray>("ID3"); }};
    RecordingSystemSounds system;
    RecordingDesktopNotifier desktop;
    NativeNotifications notifications{desktop};
    RecordingIdentify identify;
    // The open conversation; empty means none is open.
    std::optional<QString> current;
    bool active = true;
    // Counts calls of the decision's last callback, which runs once for a line that is judged and
    // not again for a repeat.
    int awayCount = 0;
    QList<CallInvitation> offered;
    std::unique_ptr<IncomingMessageDecision> decision;

    Rig()
    {
        // Loading is waited for first, so that the update below is applied to loaded settings.
        QCoro::waitFor(settings.ensureLoaded());
        // Both sounds are on for each test, which is why rows with an empty setup expect to hear
        // something and "privOff" can use a toggle to turn one off.
        settings.update({.soundPrivates = true, .soundMentions = true});
        // Ties the badge to the unread counts: when a conversation's count is cleared, its
        // notifications leave the badge.
        notifications.followUnreadCounts(unread);
        // The lambdas read the rig's members when they are called, so a test may change current or
        // active after construction. They hold this, so the rig must stay where it was built.
        decision = std::make_unique<IncomingMessageDecision>(IncomingMessageInputs{
            settings, privacy, open, unread, sounds, system, notifications, clock, kHost, [] { return true; },
            [this] { return current; }, [this] { return active; }, [] { return kOwn; }, &identify,
            [this](const CallInvitation &i) { offered << i; }, [this] { ++awayCount; }});
    }

    // What sounded: the system sounds and the quack.
    QStringList heard()
    {
        // Playback is not finished when the decision returns; running the event loop and waiting
        // briefly lets its steps reach the log.
        QCoreApplication::processEvents();
        QTest::qWait(5);
        // System sounds come first and quacks after them, so the list is grouped by source and
        // does not show the order in time.
        QStringList out = system.played;
        // Starting a player logs several steps; counting only those that end in "start" gives one
        // entry for each quack.
        for (const QString &step : std::as_const(audio->steps))
            if (step.endsWith(QStringLiteral("start")))
                out << QStringLiteral("cuack");
        return out;
    }
};

ChatMessage line(const QString &nick, const QString &channel, const QString &text)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = channel;
    m.message = text;
    // Fixed, so two lines with the same nick, channel and text also share their time and count as
    // one message. Tests that want two messages must vary the text.
    m.timestamp = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000LL);
    m.messageId = QStringLiteral("id-") + nick + channel + text;
    return m;
}

} // namespace

class TestIncomingMessageDecision : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decisionTable_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("text");
        // Departures use "join" as well: both are system lines, and the text alone tells them
        // apart.
        QTest::addColumn<QString>("kind");   // "", "system", "reaction", "edit", "join", "part"
        QTest::addColumn<QStringList>("sound");
        QTest::addColumn<QString>("title");  // the notification, "" for none
        QTest::addColumn<int>("unread");
        // Whether the list of open conversations changed, which shows how far the message got even
        // when it made no sound and left no count.
        QTest::addColumn<bool>("touched");

        const QStringList none;
        const QStringList click{QStringLiteral("click")};
        const QStringList alert{QStringLiteral("alert")};
        const QStringList cuack{QStringLiteral("cuack")};
        const QString priv = QStringLiteral("Mensaje privado");
        const QString menX = QStringLiteral("Mencionado en #x");
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        // A blocked sender stops everything, including opening the conversation. Do-not-disturb in
        // the next row still opens it but leaves no sound, notification or unread count.
        row("blocked sender") << "blocked" << "ana" << "ana" << "hola" << "" << none << "" << 0 << false;
        row("do-not-disturb") << "dnd" << "ana" << "ana" << "hola" << "" << none << "" << 0 << true;
        // Muting a person silences the sound and the notification, but the line still counts as
        // unread.
        row("muted sender") << "mutedAna" << "ana" << "ana" << "hola" << "" << none << "" << 1 << true;
        // A muted channel makes no sound even for a mention, yet the mention is still notified and
        // counted.
        row("muted level, mention elsewhere") << "mutedX" << "ana" << "#x" << "yo: mira" << "" << none << menX << 1 << true;
        row("mentionsOnly plain line") << "" << "ana" << "#x" << "hola a todos" << "" << none << "" << 1 << true;
        // The level for all messages adds a click to a plain line but no notification; those are
        // kept for private messages and mentions.
        row("allMessages plain line") << "allX" << "ana" << "#x" << "hola a todos" << "" << click << "" << 1 << true;
        // The text names the own nick, but in a private conversation only the private sound is
        // consulted, so with it off the mention sound does not step in.
        row("private, private sound off") << "privOff" << "ana" << "ana" << "hola yo" << "" << none << priv << 1 << true;
        row("private") << "" << "ana" << "ana" << "hola" << "" << alert << priv << 1 << true;
        // The open conversation starts with one unread line in this setup, so the expected 0 means
        // the count was cleared and not just left alone.
        row("mention in the open conversation") << "currentX" << "ana" << "#x" << "hola yo" << "" << cuack << "" << 0 << true;
        // With the window inactive the mention is notified although its conversation is open; the
        // count is still cleared.
        row("mention in the open conversation, window inactive") << "currentX inactive" << "ana" << "#x" << "hola yo" << ""
                                                                 << cuack << menX << 0 << true;
        row("mention elsewhere, alert sound") << "alertSound" << "ana" << "#x" << "YO, mira" << "" << alert << menX << 1 << true;
        row("highlight word") << "words" << "ana" << "#x" << "el deploy terminó" << "" << cuack << menX << 1 << true;
        row("system notifications off") << "systemOff" << "ana" << "ana" << "hola" << "" << alert << "" << 1 << true;
        row("own line") << "" << "yo" << "ana" << "hola" << "" << none << "" << 0 << false;
        // The nick differs from the own one in case only and must still be taken as ours, even
        // though the text contains a mention.
        row("own line from another client") << "" << "YO" << "#x" << "hola yo" << "" << none << "" << 0 << false;
        row("System line") << "" << "System" << "#x" << "yo: algo" << "system" << none << "" << 0 << false;
        // A reaction or an edit hands over the same line again with changed fields, so neither may
        // sound, notify or count as new.
        row("reaction update") << "" << "ana" << "ana" << "hola" << "reaction" << none << "" << 0 << false;
        row("edit update") << "" << "ana" << "ana" << "hola" << "edit" << none << "" << 0 << false;
        row("join, switch on") << "joinPart" << "ana" << "#x" << "→ se unió al canal" << "join" << click << "" << 0 << false;
        row("part, switch on") << "joinPart" << "ana" << "#x" << "← dejó el canal" << "join" << click << "" << 0 << false;
        row("join, switch off") << "" << "ana" << "#x" << "→ se unió al canal" << "join" << none << "" << 0 << false;
        // Do-not-disturb wins over the join and part switch.
        row("join, switch on, do-not-disturb") << "joinPart dnd" << "ana" << "#x" << "→ se unió al canal" << "join" << none
                                               << "" << 0 << false;
        row("own join, switch on") << "joinPart" << "yo" << "#x" << "→ se unió al canal" << "join" << none << "" << 0 << false;
        // Once identified, a private line from this service is not announced and its conversation
        // is closed. The row for nick2 shows that the whole name is compared and not just its
        // beginning.
        row("notice from the nick service once identified") << "identified" << "nick" << "nick" << "hola" << "" << none << ""
                                                            << 0 << true;
        row("private from nick2 once identified") << "identified" << "nick2" << "nick2" << "hola" << "" << alert << priv << 1
                                                  << true;
    }

    void decisionTable()
    {
        QFETCH(QString, setup);
        QFETCH(QString, nick);
        QFETCH(QString, channel);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(QStringList, sound);
        QFETCH(QString, title);
        QFETCH(int, unread);
        QFETCH(bool, touched);

        Rig rig;
        // Words are matched whole, so "currentX inactive" sets two independent conditions.
        const QStringList flags = setup.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        auto has = [&](const char *f) { return flags.contains(QString::fromLatin1(f)); };
        if (has("blocked"))
            QCoro::waitFor(rig.privacy.addBlocked(nick));
        if (has("dnd"))
            rig.settings.setDoNotDisturb(true);
        // Muted as "Ana" while the line comes from "ana": the match must ignore case, as it must
        // for the "#X" settings below.
        if (has("mutedAna"))
            rig.settings.toggleMutedUser(QStringLiteral("Ana"));
        if (has("mutedX"))
            rig.settings.setConversationLevel(QStringLiteral("#X"), NotificationLevel::muted);
        if (has("allX"))
            rig.settings.setConversationLevel(QStringLiteral("#x"), NotificationLevel::allMessages);
        // Toggles flip whatever is there, so they lean on the starting state: the rig has this
        // sound on, and here it goes off.
        if (has("privOff"))
            rig.settings.toggleSoundPrivates();
        if (has("alertSound"))
            rig.settings.setMentionSound(MentionSound::systemAlert);
        // One plain word and one pattern with its flags, so a list that mixes the two kinds still
        // finds "deploy".
        if (has("words"))
            rig.settings.setCustomHighlights({QStringLiteral("deploy"), QStringLiteral("/urgente+/i")});
        if (has("systemOff"))
            rig.settings.toggleSystemNotifications();
        if (has("joinPart"))
            rig.settings.toggleJoinPartSound();
        if (has("identified"))
            rig.identify.identified = true;
        // The open conversation is named "#X" and the count belongs to "#x", so clearing works
        // only if both are treated as one.
        if (has("currentX")) {
            rig.current = QStringLiteral("#X");
            rig.unread.increment(QStringLiteral("#x"));
        }
        if (has("inactive"))
            rig.active = false;
        // Taken after the setup and before the message, so that a difference later can only come
        // from the decision.
        const QStringList openBefore = rig.open.state().targets;

        ChatMessage m = line(nick, channel, text);
        if (kind == QLatin1String("system") || kind == QLatin1String("join"))
            m.isSystem = true;
        if (kind == QLatin1String("reaction")) {
            m.reactions.insert(QStringLiteral("👍"), 1);
            m.reactionUsers.insert(QStringLiteral("👍"), {QStringLiteral("bea")});
        }
        if (kind == QLatin1String("edit"))
            m.isEdited = true;
        rig.decision->notifyIncomingMessage(m);

        // Checked first because heard() also runs the event loop, so what is read below has
        // settled.
        QCOMPARE(rig.heard(), sound);
        QCOMPARE(rig.desktop.shown.size(), title.isEmpty() ? 0 : 1);
        if (!title.isEmpty()) {
            // What others wrote reaches the notification as isolated runs.
            const QString mentioned = QStringLiteral("Mencionado en ");
            // Only the channel is isolated, not the fixed words before it: for "Mencionado en #x"
            // the wrapped piece is "#x". Titles without that prefix are compared as they stand.
            QCOMPARE(rig.desktop.shown.first().title,
                     title.startsWith(mentioned) ? mentioned + isolateForDisplay(title.mid(mentioned.size())) : title);
            QCOMPARE(rig.desktop.shown.first().body, isolateForDisplay(nick) + QStringLiteral(": ") + isolateForDisplay(text));
            // The subtitle carries the conversation in lower case.
            QCOMPARE(rig.desktop.shown.first().subtitle, channel.toLower());
            QCOMPARE(rig.notifications.badgeCount(), 1);
        }
        QCOMPARE(rig.unread.countFor(channel), unread);
        QCOMPARE(rig.open.state().targets != openBefore, touched);
        // The closing hook must run once for the nick service's conversation and never for another
        // sender, identified or not.
        QCOMPARE(rig.identify.closed, has("identified") && channel == QLatin1String("nick") ? 1 : 0);
        // None of the rows contains an invitation, so a call must never be offered from ordinary
        // text.
        QVERIFY(rig.offered.isEmpty());
    }

    void theSameRecordHandedAgainIsJudgedOnce()
    {
        Rig rig;
        ChatMessage m = line(QStringLiteral("ana"), QStringLiteral("ana"), QStringLiteral("hola"));
        rig.decision->notifyIncomingMessage(m);
        // A pin, a read mark or a local id given later: the same line.
        ChatMessage pinned = m;
        // Only the id differs; sender, channel, text and time are the same. The repeat is still
        // recognised, so the id alone cannot be what identifies a line.
        pinned.messageId = QStringLiteral("msg_1");
        rig.decision->notifyIncomingMessage(pinned);
        // Handing over the first record once more checks that the changed id did not replace what
        // was remembered.
        rig.decision->notifyIncomingMessage(m);
        QCOMPARE(rig.heard(), QStringList{QStringLiteral("alert")});
        QCOMPARE(rig.desktop.shown.size(), 1);
        QCOMPARE(rig.unread.countFor(QStringLiteral("ana")), 1);
        QCOMPARE(rig.awayCount, 1);
    }

    void invitations_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("callsActive");
        QTest::addColumn<QString>("link");   // offered, "" for none
        QTest::addColumn<bool>("voice");
        const QString video = QStringLiteral("Te invita a una videollamada: ");
        const QString audio = QStringLiteral("Te invita a una audiollamada: ");
        const QString onHost = QStringLiteral("https://video.example.net/sala-1");
        const QString guest = QStringLiteral("http://web.example.org/chat#/video?room=abc");
        QTest::newRow("configured host") << "ana" << video + onHost << true << onHost << false;
        // A guest link is accepted on a host other than the configured one because of its video
        // route with a room. The word after it is left out, as the link ends at the space.
        QTest::newRow("guest link") << "ana" << video + guest + " ven" << true << guest << false;
        QTest::newRow("audio on the host") << "ana" << audio + onHost << true << onHost << true;
        // An ordinary path on a host that is not the configured one is not offered, even with the
        // right wording.
        QTest::newRow("foreign host") << "ana" << video + "https://otro.example.com/sala" << true << "" << false;
        QTest::newRow("no link") << "ana" << QStringLiteral("Te invita a una videollamada") << true << "" << false;
        QTest::newRow("our own echo") << "yo" << video + onHost << true << "" << false;
        QTest::newRow("calls off") << "ana" << video + onHost << false << "" << false;
        // A nick column that starts with # is used as the channel, with ana as the sender;
        // invitations count only in private conversations.
        QTest::newRow("in a channel") << "#sala" << video + onHost << true << "" << false;
    }

    void invitations()
    {
        QFETCH(QString, nick);
        QFETCH(QString, text);
        QFETCH(bool, callsActive);
        QFETCH(QString, link);
        QFETCH(bool, voice);
        Rig rig;
        if (!callsActive)
            rig.settings.update({.callsActive = false});
        const bool inChannel = nick.startsWith(QLatin1Char('#'));
        rig.decision->notifyIncomingMessage(
            line(inChannel ? QStringLiteral("ana") : nick, inChannel ? nick : QStringLiteral("ana"), text));
        // Stops one millisecond short to show that nothing is offered early; the next step
        // completes the delay exactly.
        rig.clock.advance(IncomingMessageDecision::invitationDelayMs - 1);
        QVERIFY(rig.offered.isEmpty());
        rig.clock.advance(1);
        // Rows without an expected link are checked after the full delay, when an offer would have
        // appeared.
        if (link.isEmpty()) {
            QVERIFY(rig.offered.isEmpty());
            return;
        }
        QCOMPARE(rig.offered.size(), 1);
        // The voice flag comes from the wording, "audiollamada" or "videollamada", and not from
        // the link, which is the same in both host rows.
        QCOMPARE(rig.offered.first(), (CallInvitation{QStringLiteral("ana"), link, voice}));
    }

    void anInvitationWaitingWhenDoNotDisturbStartsIsDropped()
    {
        Rig rig;
        rig.decision->notifyIncomingMessage(line(QStringLiteral("ana"), QStringLiteral("ana"),
                                                 QStringLiteral("Te invita a una videollamada: https://video.example.net/s")));
        // Switched on after the invitation was accepted for waiting, so do-not-disturb has to be
        // looked at again when the delay ends.
        rig.settings.setDoNotDisturb(true);
        rig.clock.advance(IncomingMessageDecision::invitationDelayMs);
        QVERIFY(rig.offered.isEmpty());
    }

    void theBadgeFollowsReading()
    {
        Rig rig;
        // The badge count so far goes into the text, giving "hola 0", "hola 1" and "hola 2".
        // Without it ana's two lines would be identical and the second would be dropped as a
        // repeat.
        for (const char *who : {"ana", "bea", "ana"})
            rig.decision->notifyIncomingMessage(
                line(QString::fromLatin1(who), QString::fromLatin1(who), QStringLiteral("hola %1").arg(rig.desktop.badges.size())));
        QCOMPARE(rig.desktop.badges, (QList<int>{1, 2, 3}));
        // Opening ana clears her count: her two notifications leave the badge.
        rig.unread.clear(QStringLiteral("ana"));
        // Three notifications less ana's two leave one. The test only clears the unread count; the
        // badge follows through the link made in the rig.
        QCOMPARE(rig.desktop.badges.last(), 1);
        rig.unread.clear(QStringLiteral("bea"));
        QCOMPARE(rig.desktop.badges.last(), 0);
        QCOMPARE(rig.notifications.badgeCount(), 0);
    }

    void notificationTextIsPlain_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("plain");
        // The literal is split after \x03 because a hexadecimal escape takes in every hex digit
        // that follows, and 04 would become part of the character. The colour digits are removed
        // along with their control character.
        QTest::newRow("formatting") << QStringLiteral("\x02hola\x02 \x03" "04rojo") << false << QStringLiteral("hola rojo");
        // Each special character is replaced once: the ampersands in the result belong to the
        // entities and are not escaped again.
        QTest::newRow("markup server") << QStringLiteral("<img src=http://x/a.png> & <b>") << true
                                       << QStringLiteral("&lt;img src=http://x/a.png&gt; &amp; &lt;b&gt;");
        QTest::newRow("plain server") << QStringLiteral("<b>") << false << QStringLiteral("<b>");
        // Text is cut at 200 characters, so 300 become 200 with nothing added to mark the cut.
        QTest::newRow("long") << QString(300, QLatin1Char('a')) << false << QString(200, QLatin1Char('a'));
    }

    void notificationTextIsPlain()
    {
        QFETCH(QString, raw);
        QFETCH(bool, markup);
        QFETCH(QString, plain);
        QCOMPARE(notificationPlainText(raw, markup), plain);
    }
};

QTEST_GUILESS_MAIN(TestIncomingMessageDecision)
#include "test_incoming_message_decision.moc"
