/*
 * Drives CallEntryPoints from its public entries (menu choice, private call, channel conference,
 * voice room, link) and checks what reaches the outside. A Rig wires it to real room and voice
 * services, which talk to a fake HTTPS server and scripted media clients, while FakeCallHost
 * stands in for the chat screen. A test sets the host's answers first, runs the task to its end,
 * then reads the calls the host, server and clients recorded. Time is virtual, so the wait for a
 * WHO answer runs out only when a test advances the clock.
 */
#include "CallsTestSupport.h"
#include "FakeMediaRoomClient.h"
#include "TestEnv.h"
#include "calls/CallEntryPoints.h"
#include "calls/CallRules.h"
#include "calls/VideoRoomService.h"
#include "calls/VoiceChannelsService.h"
#include "core/Clock.h"
#include "core/Http.h"
#include "rendering/MessageContent.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kVoice = QStringLiteral("/api/voice_channels.php");

struct Opened {
    QString room, identity;
    CallRoomFlags flags;
};

// Plays the chat screen with two sorts of fields: those a test sets beforehand as answers, and the
// lists and counters that gather calls in order. Its whoResults signal is emitted by the tests
// themselves.
class FakeCallHost final : public CallHost
{
public:
    std::optional<QString> conversation;
    QString login = QStringLiteral("ana");
    std::optional<CallProfile> profile = CallProfile{QStringLiteral("ana"), false, true};
    bool oper = false;
    bool inChannel = true;
    std::optional<QString> prefix;
    // Answer of the rules dialog; none: cancelled.
    std::optional<DeviceChoice> rules = DeviceChoice{};
    int rulesShown = 0;
    bool rulesVoiceOnly = false;
    QStringList whoSent, progress, snacks;
    QList<QPair<QString, QString>> sent, privates, stored;
    QList<Opened> opened;
    int voiceDialogs = 0;
    // Runs inside sendWho; left empty, the WHO request goes unanswered.
    std::function<void()> onWho;

    std::optional<QString> currentConversation() const override { return conversation; }
    QString loginNick() const override { return login; }
    std::optional<CallProfile> ownProfile() const override { return profile; }
    // Writes the acceptance into the profile, so the next ownProfile() reports it and a second
    // call can skip the dialog.
    void acceptCallRules() override
    {
        if (profile)
            profile->callRulesAccepted = true;
    }
    bool isMounted() const override { return true; }
    bool isIrcOperator() const override { return oper; }
    // Membership goes out through the pointer and the prefix through the return value, where none
    // means the prefix is not known. That case is what sends the code to WHO.
    std::optional<QString> channelPrefix(const QString &, const QString &, bool *in) const override
    {
        *in = inChannel;
        return prefix;
    }
    void storeChannelPrefix(const QString &channel, const QString &, const QString &p) override { stored << qMakePair(channel, p); }
    void sendWho(const QString &channel) override
    {
        whoSent << channel;
        if (onWho)
            onWho();
    }
    void sendMessage(const QString &c, const QString &t) override { sent << qMakePair(c, t); }
    void sendPrivateMessage(const QString &n, const QString &t) override { privates << qMakePair(n, t); }
    // Completes without suspending, so the dialog seems answered at once; rulesShown counts each
    // showing, the cancelled ones too.
    QCoro::Task<std::optional<DeviceChoice>> showCallRules(bool voiceOnly) override
    {
        ++rulesShown;
        rulesVoiceOnly = voiceOnly;
        co_return rules;
    }
    void showProgress(const QString &t) override { progress << t; }
    // Shares the list with showProgress, so one comparison proves both the texts and their order.
    void closeProgress() override { progress << QStringLiteral("closed"); }
    void showCallErrorSnack(const QString &t) override { snacks << t; }
    void openCallRoomScreen(const QString &room, const QString &identity, CallRoomFlags flags) override
    {
        opened << Opened{room, identity, flags};
    }
    void showVoiceMessageDialog() override { ++voiceDialogs; }
};

// Members are destroyed in reverse order, so entry goes first, before the host, hooks and services
// it was built on, and the server outlives all of these.
struct Rig {
    TestEnv env;
    FakeHttpServer server;
    Http http;
    VirtualClock clock;
    FakeMediaClients clients;
    std::unique_ptr<VideoRoomService> rooms;
    std::unique_ptr<VoiceChannelsService> voice;
    CallRoomHooks hooks;
    FakeCallHost host;
    std::unique_ptr<CallEntryPoints> entry;

    Rig()
    {
        // Must come first: it starts the server listening, and the voice URL two steps below is
        // taken from that server.
        rooms = fakeRoomService(server, http, clock, clients);
        server.route("POST", kVoice, json({{"ok", true}}));
        voice = std::make_unique<VoiceChannelsService>(server.url(kVoice).toString(), http, clock);
        entry = std::make_unique<CallEntryPoints>(host, *rooms, *voice, hooks, clock, QStringLiteral("https://chat.example"),
                                                  QStringLiteral("video.example"));
    }
    // True means the task finished in time, not that a call was made; tests look at the host for
    // that.
    bool run(QCoro::Task<> task, int ms = 5000) { return start(std::move(task)).wait(ms); }
};

VoiceRoom room(const QString &id, const QString &mode)
{
    VoiceRoom r;
    r.id = id;
    r.name = QStringLiteral("Sala ") + id;
    r.mode = mode;
    return r;
}

} // namespace

class TestCallEntryPoints : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void menuItems()
    {
        // The leading # decides: a channel gets the conference entry, a nick the video call and
        // the voice message.
        QCOMPARE(CallEntryPoints::buildCallMenuItems(QStringLiteral("#amigos")).constFirst().second, QStringLiteral("Videoconferencia"));
        QCOMPARE(CallEntryPoints::buildCallMenuItems(QStringLiteral("luis")),
                 (QList<QPair<QString, QString>>{{"video", "Videollamada"}, {"voice", "Mensaje de voz"}}));
        Rig rig;
        rig.entry->onCallMenuChoice(QStringLiteral("voice"));
        QCOMPARE(rig.host.voiceDialogs, 1);
    }

    void privateCallInvitesWithAnUnguessableRoom()
    {
        Rig rig;
        rig.host.conversation = QStringLiteral("luis");
        rig.entry->onCallMenuChoice(QStringLiteral("video"));
        QVERIFY(spinUntil([&] { return !rig.host.opened.isEmpty(); }));
        QVERIFY(rig.host.privates.size() == 1);
        const QString room = rig.host.opened.constFirst().room;
        QVERIFY(QRegularExpression(QStringLiteral("^parlavox-private-\\d+-[0-9a-f]{32}$")).match(room).hasMatch());
        const QString invitation = rig.host.privates.constFirst().second;
        // The key follows the #, in the URL fragment, which a browser does not send in its request
        // for the page.
        const QString prefix = QStringLiteral("🎥 Te invita a una videollamada: https://chat.example/?guest=1#/video?room=") + room +
                               QStringLiteral("&key=");
        QCOMPARE(rig.host.privates.constFirst().first, QStringLiteral("luis"));
        QVERIFY2(invitation.startsWith(prefix), qPrintable(invitation));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(invitation.mid(prefix.size())).hasMatch());
        // The creator seals with the key the link hands over; no server sees it.
        const QByteArray key = QByteArray::fromHex(invitation.mid(prefix.size()).toLatin1());
        QCOMPARE(rig.clients.connects.constFirst().options.frameKey, key);
        QVERIFY(rig.clients.connects.constFirst().options.framesSealed);
        for (const auto &request : rig.server.requests())
            QVERIFY(!request.body.contains(key.toHex()));
        QCOMPARE(rig.host.progress, (QStringList{"Iniciando videollamada...", "closed"}));
        QCOMPARE(rig.host.opened.constFirst().identity, QStringLiteral("ana"));
        QCOMPARE(rig.host.opened.constFirst().flags, CallRoomFlags{});
        // The caller of a private room does not ask to be its owner; the starter of a channel
        // conference does.
        QCOMPARE(bodyOf(rig.server.requests().constFirst()).value("isOwner").toBool(), false);
        // Another call draws another tail.
        QVERIFY(rig.run(rig.entry->startPrivateVideoCall(QStringLiteral("luis"))));
        QCOMPARE(rig.host.opened.size(), 2);
        // Only the last 32 characters are compared, as the digits in front could differ without a
        // fresh tail.
        QVERIFY(rig.host.opened.at(1).room.right(32) != room.right(32));
        QVERIFY(rig.clients.connects.constLast().options.frameKey != key);
    }

    // The first call shows the dialog, and acceptCallRules then marks the host's profile, so the
    // second goes straight on. The chosen devices stay in the room service, which passes them to
    // the later connection as well.
    void rulesAreAskedOnceAndTheirChoiceKept()
    {
        Rig rig;
        rig.host.profile->callRulesAccepted = false;
        rig.host.rules = DeviceChoice{QStringLiteral("mic"), QStringLiteral("cam"), std::nullopt};
        QVERIFY(rig.run(rig.entry->startPrivateVideoCall(QStringLiteral("luis"))));
        QVERIFY(rig.run(rig.entry->startPrivateVideoCall(QStringLiteral("luis"))));
        QCOMPARE(rig.host.rulesShown, 1);
        QCOMPARE(rig.rooms->deviceChoice(), (DeviceChoice{QStringLiteral("mic"), QStringLiteral("cam"), std::nullopt}));
        QCOMPARE(rig.clients.connects.constLast().devices, rig.rooms->deviceChoice());
    }

    void cancelledRulesOrBanStopTheCall_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("banned");
        QTest::addColumn<QString>("snack");
        QTest::newRow("cancelled") << true << false << "";
        QTest::newRow("banned") << false << true << CallEntryPoints::bannedText;
    }
    void cancelledRulesOrBanStopTheCall()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, banned);
        QFETCH(QString, snack);
        Rig rig;
        // Neither row has accepted the rules, so the cancelled one reaches the dialog, whose
        // missing choice ends the call.
        rig.host.profile->callRulesAccepted = false;
        rig.host.profile->banned = banned;
        if (cancel)
            rig.host.rules.reset();
        QVERIFY(rig.run(rig.entry->startPrivateVideoCall(QStringLiteral("luis"))));
        QVERIFY(rig.host.privates.isEmpty() && rig.host.opened.isEmpty());
        QCOMPARE(rig.host.snacks.value(0), snack);
    }

    void whoStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("prefix");
        // In a WHO reply H is here and G is gone, a * marks an IRC operator, and the channel
        // prefixes follow. H*@ therefore gives @, and of the two in G%+ the first, %, counts.
        QTest::newRow("here owner") << "H~" << "~";
        QTest::newRow("here op") << "H@" << "@";
        QTest::newRow("gone halfop voice") << "G%+" << "%";
        QTest::newRow("oper star op") << "H*@" << "@";
        QTest::newRow("voice") << "H+" << "+";
        QTest::newRow("none") << "H" << "-";
    }
    void whoStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, prefix);
        QCOMPARE(CallRules::prefixFromWhoStatus(status).value_or(QStringLiteral("-")), prefix);
    }

    void conferencePrivilege_data()
    {
        QTest::addColumn<QString>("known");   // prefix in the record, "?" unknown
        QTest::addColumn<QString>("whoStatus"); // "" no answer
        QTest::addColumn<bool>("oper");
        QTest::addColumn<bool>("starts");     // a banned user
        // Halfop and upwards start the conference in spite of the ban; voice does not, unless the
        // user is an IRC operator. With the prefix unknown, the user's own WHO row is judged by
        // the same rule.
        QTest::newRow("owner") << "~" << "" << false << true;
        QTest::newRow("admin") << "&" << "" << false << true;
        QTest::newRow("op") << "@" << "" << false << true;
        QTest::newRow("halfop") << "%" << "" << false << true;
        QTest::newRow("voice") << "+" << "" << false << false;
        QTest::newRow("voice but oper") << "+" << "" << true << true;
        QTest::newRow("unknown, WHO owner") << "?" << "H~" << false << true;
        QTest::newRow("unknown, WHO voice") << "?" << "G+" << false << false;
        QTest::newRow("unknown, no answer") << "?" << "" << false << false;
        QTest::newRow("unknown, no answer, oper") << "?" << "" << true << true;
    }
    void conferencePrivilege()
    {
        QFETCH(QString, known);
        QFETCH(QString, whoStatus);
        QFETCH(bool, oper);
        QFETCH(bool, starts);
        Rig rig;
        rig.host.conversation = QStringLiteral("#amigos");
        // Banned in every row, so starting at all shows that the privilege outweighs the ban.
        rig.host.profile->banned = true;
        rig.host.oper = oper;
        if (known != "?")
            rig.host.prefix = known;
        if (!whoStatus.isEmpty())
            rig.host.onWho = [&] {
                // Answers from the event loop after sendWho has returned, so the flow can be
                // waiting for the signal by then.
                QTimer::singleShot(0, &rig.host, [&] {
                    // The first row is another user's, with @. In the case "unknown, WHO voice" it
                    // would let the conference start if the nick were ignored. The own row says
                    // ANA where the login is ana, so the match must disregard case.
                    WhoRow other, own;
                    other.nick = QStringLiteral("otro");
                    other.status = QStringLiteral("H@");
                    own.nick = QStringLiteral("ANA");
                    own.status = whoStatus;
                    Q_EMIT rig.host.whoResults({other, own});
                });
            };
        Started<bool> done = start(rig.entry->startChannelConference());
        if (known == "?" && whoStatus.isEmpty()) {
            // Real time passes here but the virtual clock stands still, so the flow must still be
            // pending after its single WHO; advancing by whoWaitMs ends that wait.
            QTest::qWait(30);
            QVERIFY(!done.done());
            QCOMPARE(rig.host.whoSent, QStringList{"#amigos"});
            rig.clock.advance(CallEntryPoints::whoWaitMs);
        }
        QVERIFY(done.wait());
        QCOMPARE(!rig.host.opened.isEmpty(), starts);
        QCOMPARE(rig.host.snacks.contains(CallEntryPoints::bannedText), !starts);
        // The prefix learnt is stored for the channel: H~ leaves ~, not the @ of the other row.
        if (!whoStatus.isEmpty())
            QCOMPARE(rig.host.stored.value(0).second, CallRules::prefixFromWhoStatus(whoStatus).value());
        if (starts) {
            const Opened o = rig.host.opened.constFirst();
            // The channel loses its # in the room name: #amigos gives channel_amigos_ and a tail.
            QVERIFY(o.room.startsWith(QStringLiteral("channel_amigos_")));
            // The flags are, in order, listen only, owner and voice room, as voiceRoomRoles spells
            // them out.
            QCOMPARE(o.flags, (CallRoomFlags{false, true, false}));
            QCOMPARE(rig.host.sent.constFirst().second,
                     QStringLiteral("🎥 Ha iniciado una videoconferencia. ¡Únete! https://chat.example/?guest=1#/video?room=") + o.room);
            QCOMPARE(bodyOf(rig.server.requests().constFirst()).value("isOwner").toBool(), true);
        }
    }

    void conferenceThatCannotConnectSaysSo()
    {
        Rig rig;
        rig.host.conversation = QStringLiteral("#amigos");
        rig.host.prefix = QStringLiteral("@");
        // The @ set above spares the WHO, so the refused connection is what stops the flow.
        // Neither the invitation nor the screen may come before a connection, or the channel would
        // be asked into a call that never began.
        rig.clients.script = [](FakeMediaRoomClient &c) { c.acceptConnect = false; };
        QVERIFY(rig.run(rig.entry->startChannelConference()));
        QCOMPARE(rig.host.snacks, QStringList{"No se pudo iniciar la conferencia"});
        QVERIFY(rig.host.sent.isEmpty() && rig.host.opened.isEmpty());
    }

    void voiceRoomRoles_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("rulesShown");
        QTest::addColumn<bool>("voiceOnlyRules");
        QTest::addColumn<bool>("listenOnly");
        QTest::addColumn<bool>("isOwner");
        QTest::addColumn<bool>("voiceRoom");
        // A viewer only listens, so no rules are shown although they are not accepted; a streamer
        // gets the full rules and a voice member the voice-only ones, and both enter as owner.
        QTest::newRow("viewer") << "stream" << "viewer" << 0 << false << true << false << false;
        QTest::newRow("streamer") << "stream" << "streamer" << 1 << false << false << true << false;
        QTest::newRow("voice member") << "voz" << "voice" << 1 << true << false << true << true;
    }
    void voiceRoomRoles()
    {
        QFETCH(QString, mode);
        QFETCH(QString, role);
        QFETCH(int, rulesShown);
        QFETCH(bool, voiceOnlyRules);
        QFETCH(bool, listenOnly);
        QFETCH(bool, isOwner);
        QFETCH(bool, voiceRoom);
        Rig rig;
        rig.host.profile->callRulesAccepted = false;
        QVERIFY(rig.run(rig.entry->enterVoiceRoom(room("r1", mode), role, false)));
        QCOMPARE(rig.host.rulesShown, rulesShown);
        if (rulesShown)
            QCOMPARE(rig.host.rulesVoiceOnly, voiceOnlyRules);
        QCOMPARE(rig.host.opened.size(), 1);
        QCOMPARE(rig.host.opened.constFirst().room, QStringLiteral("r1"));
        QCOMPARE(rig.host.opened.constFirst().flags, (CallRoomFlags{listenOnly, isOwner, voiceRoom}));
        // Leaving that room leaves it in the directory too, once.
        QVERIFY(rig.hooks.callRoomLeftHook);
        // The hook compares the room: another id leaves it in place, while r1 makes it clear
        // itself, so a second leave has nothing to call.
        rig.hooks.callRoomLeftHook(QStringLiteral("other"));
        QVERIFY(rig.hooks.callRoomLeftHook);
        rig.hooks.callRoomLeftHook(QStringLiteral("r1"));
        QVERIFY(!rig.hooks.callRoomLeftHook);
    }

    void newRoomsAreAnnounced_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("text");
        QTest::newRow("stream") << "stream" << "streamer"
                                << "📢 ana ha iniciado el stream \"Sala r1\". ¡Únete desde la sección Canales de voz!";
        QTest::newRow("voice") << "voz" << "voice"
                               << "🎧 ana te invita a su sala de voz \"Sala r1\". ¡Conéctate desde la sección Canales de voz!";
    }
    void newRoomsAreAnnounced()
    {
        QFETCH(QString, mode);
        QFETCH(QString, role);
        QFETCH(QString, text);
        Rig rig;
        rig.host.conversation = QStringLiteral("#amigos");
        // The last argument marks the room as new; in a channel that posts the text, built from
        // the nick and the room's name.
        QVERIFY(rig.run(rig.entry->enterVoiceRoom(room("r1", mode), role, true)));
        QCOMPARE(rig.host.sent, (QList<QPair<QString, QString>>{{"#amigos", text}}));
        // With a private conversation open the same entry posts nothing, so the count stays at
        // one.
        rig.host.conversation = QStringLiteral("luis");
        QVERIFY(rig.run(rig.entry->enterVoiceRoom(room("r1", mode), role, true)));
        QCOMPARE(rig.host.sent.size(), 1);
    }

    void linksOpenTheirRoom_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("room"); // "" none
        QTest::addColumn<QByteArray>("key"); // a private room's frame key from the link, hex
        QTest::newRow("guest link") << "https://chat.example/?guest=1#/video?room=channel_amigos_17" << "channel_amigos_17" << QByteArray();
        // The room ends at the & and is percent-decoded: sala%20uno&x=1 gives "sala uno".
        QTest::newRow("encoded") << "https://chat.example/#/video?room=sala%20uno&x=1" << "sala uno" << QByteArray();
        // On the video host the path itself names the room, without its slashes.
        QTest::newRow("video host path") << "https://video.example/privada-9/" << "privada-9" << QByteArray();
        QTest::newRow("other host") << "https://elsewhere.example/privada-9" << "" << QByteArray();
        QTest::newRow("private with key")
            << "https://chat.example/?guest=1#/video?room=parlavox-private-5-00ff&key=000102030405060708090a0b0c0d0e0f"
            << "parlavox-private-5-00ff" << QByteArray("000102030405060708090a0b0c0d0e0f");
        // A key in the query, before the #, is not taken, so the expected key stays empty.
        QTest::newRow("key outside the fragment")
            << "https://chat.example/?key=000102030405060708090a0b0c0d0e0f#/video?room=parlavox-private-5-00ff"
            << "parlavox-private-5-00ff" << QByteArray();
    }
    void linksOpenTheirRoom()
    {
        QFETCH(QString, link);
        QFETCH(QString, room);
        QFETCH(QByteArray, key);
        QCOMPARE(parseVideoRoomLink(link, QStringLiteral("video.example")), room);
        if (room.isEmpty())
            return; // would go to the browser
        Rig rig;
        QVERIFY(rig.entry->openConferenceLink(link, true));
        QCOMPARE(rig.host.opened.constFirst().room, room);
        QCOMPARE(rig.host.opened.constFirst().flags, (CallRoomFlags{false, false, true}));
        // The fake host opens no real screen, so the test connects by itself. connectOnce gets
        // only a name and a nick, so a private room's key must come from what openConferenceLink
        // kept. The lambda takes its arguments as parameters, since a coroutine's captures would
        // end with the temporary.
        QVERIFY(rig.run([](VideoRoomService &rooms, QString name) -> QCoro::Task<> {
            co_await rooms.connectOnce(name, QStringLiteral("ana"));
        }(*rig.rooms, room)));
        // Every room is sealed: a private one under its link's key, the others under the shared key.
        const bool isPrivate = room.startsWith(QStringLiteral("parlavox-private-"));
        const QByteArray expected = isPrivate ? QByteArray::fromHex(key)
                                              : VideoRoomService::sharedFrameKey(QStringLiteral("ParlavoxE2EEKey"), room);
        QCOMPARE(rig.clients.connects.constLast().options.frameKey, expected);
        QVERIFY(rig.clients.connects.constLast().options.framesSealed);
    }
};

QTEST_MAIN(TestCallEntryPoints)
#include "test_call_entry_points.moc"
