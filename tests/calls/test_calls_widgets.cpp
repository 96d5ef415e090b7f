/*
 * Runs the call room screen, the rules screen and the voice channels panel as real widgets against
 * fake servers, devices and media clients. RoomRig supplies a room service and counts the calls of
 * the leave hook; PanelRig records the snacks and the room choices that the panel reports through
 * its callbacks. The tests click buttons and answer dialogs, then spin the event loop until the
 * result shows, since the work behind them runs in coroutines. Some tests also save a picture of
 * the widget.
 */
#include "CallsTestSupport.h"
#include "FakeMediaRoomClient.h"
#include "TestEnv.h"
#include "WidgetSnapshot.h"
#include "calls/CallRoomScreen.h"
#include "calls/CallRulesScreen.h"
#include "calls/MediaDevices.h"
#include "calls/VideoRoomService.h"
#include "calls/VoiceChannelsPanel.h"
#include "calls/VoiceChannelsService.h"
#include "core/Clock.h"
#include "core/Http.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVideoWidget>
#include <QTcpServer>
#include <QtTest>

#include <QCoro/QCoroTimer>

namespace {

const QString kVoice = QStringLiteral("/api/voice_channels.php");

// The service comes after the server, clock and clients it is built from, so it is destroyed
// before them. Tests declare the rig ahead of the screen for the same reason: the screen is handed
// this service and these hooks.
struct RoomRig {
    TestEnv env;
    FakeHttpServer server;
    Http http;
    VirtualClock clock;
    FakeMediaClients clients;
    std::unique_ptr<VideoRoomService> service;
    CallRoomHooks hooks;
    int hookCalls = 0;

    explicit RoomRig(const QJsonObject &token = {{"token", "tok"}})
    {
        service = fakeRoomService(server, http, clock, clients, token);
        // Captures this, so the rig has to stay where it was built. The count lets the tests tell
        // one leave from two.
        hooks.callRoomLeftHook = [this](const QString &) { ++hookCalls; };
    }
    std::unique_ptr<CallRoomScreen> open(CallRoomFlags flags, const QString &room = QStringLiteral("sala"))
    {
        auto screen = std::make_unique<CallRoomScreen>(*service, hooks, room, QStringLiteral("yo"), flags);
        screen->resize(720, 560);
        screen->show();
        return screen;
    }
    // True once connecting has ended, whether it succeeded or failed; a test that needs a
    // connection also checks errorText or the service.
    static bool settled(CallRoomScreen &s)
    {
        return spinUntil([&] { return !s.isConnecting(); }, 5000);
    }
};

MediaParticipant person(const QString &id, bool mic = true, bool video = false)
{
    MediaParticipant p;
    p.identity = id;
    p.microphonePublished = mic;
    p.videoPublished = video;
    p.videoTrackCount = video ? 1 : 0;
    return p;
}

QPushButton *button(QWidget *w, const QString &name) { return w->findChild<QPushButton *>(name); }

// Keeps the base class's ready(). The list is filled before the screen is built, because the
// screen does its own look.
class FakeDevices final : public MediaDevices
{
public:
    QList<MediaDeviceInfo> list;
    QList<MediaDeviceInfo> devices() const override { return list; }
};

// Devices whose framework takes a while to start; a look before it is
// ready counts as a fault (the real one would start it on the UI thread).
class SlowDevices final : public MediaDevices
{
public:
    QList<MediaDeviceInfo> list;
    // Mutable because ready() and devices() are const in the interface, yet have to record what
    // happened.
    mutable bool isReady = false;
    mutable int looksBeforeReady = 0;
    QCoro::Task<> ready() const override
    {
        // Longer than the pauses of 20 and 10 ms in the rules test, so those land while the
        // devices are still starting.
        co_await QCoro::sleepFor(std::chrono::milliseconds(60));
        isReady = true;
    }
    QList<MediaDeviceInfo> devices() const override
    {
        // Counts instead of failing on the spot, so a look made from a coroutine is still noticed
        // when the test compares the total with zero.
        looksBeforeReady += isReady ? 0 : 1;
        return list;
    }
};

// The directory it inherits holds the rooms served, the requests posted and the answer a test may
// replace. The panel is declared last and so destroyed first, before the service and the lists its
// callbacks write to.
struct PanelRig : FakeVoiceDirectory {
    TestEnv env;
    FakeHttpServer server;
    Http http;
    VirtualClock clock;
    std::unique_ptr<VoiceChannelsService> service;
    QStringList snacks;
    QList<bool> snackSuccess;   // the style each snack asked for
    QList<QPair<QString, bool>> selected; // role, announce
    std::unique_ptr<VoiceChannelsPanel> panel;

    // With no endpoint given, the fake directory is served and its address used. A given endpoint
    // bypasses it, which is how a test points the panel at an address where nothing answers.
    explicit PanelRig(std::optional<QString> nick = QStringLiteral("ana"), QString endpoint = QString())
    {
        service = std::make_unique<VoiceChannelsService>(endpoint.isEmpty() ? serve(server, kVoice) : endpoint, http, clock);
        panel = std::make_unique<VoiceChannelsPanel>(
            *service, nick, [this](const VoiceRoom &, const QString &role, bool announce) { selected << qMakePair(role, announce); },
            [this](const QString &t, bool success) {
                snacks << t;
                snackSuccess << success;
            });
        panel->resize(260, 400);
        panel->show();
    }
    void load()
    {
        start(service->listRooms()).wait();
    }
    // Dialogs open later from a coroutine, so the panel is asked again on each turn until the
    // named one is visible. After 5 seconds it returns what it saw last, null if none was open.
    QDialog *waitDialog(const QString &name)
    {
        QDialog *d = nullptr;
        spinUntil([&] {
            d = panel->openDialog();
            return d && d->objectName() == name && d->isVisible();
        }, 5000);
        return d;
    }
    // A failed QVERIFY returns from this helper only; the test that called it is marked as failed
    // but goes on.
    void answerPassword(const QString &text)
    {
        QDialog *d = waitDialog(QStringLiteral("passwordDialog"));
        QVERIFY(d);
        d->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(text);
        d->findChild<QPushButton *>(QStringLiteral("enterButton"))->click();
    }
    int passwordPrompts = 0;
};

// Builds a room in the shape the directory serves. Left out, members gives an empty participant
// list.
QJsonObject roomJson(const QString &id, const QString &name, const QString &owner, const QString &mode, bool pw,
                     const QJsonArray &members = {})
{
    return QJsonObject{{"id", id}, {"name", name}, {"owner", owner}, {"mode", mode}, {"hasPassword", pw}, {"participants", members}};
}

} // namespace

class TestCallsWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ---- call room screen
    void threePersonRoomInTwoColumns()
    {
        RoomRig rig;
        auto screen = rig.open({});
        QVERIFY(RoomRig::settled(*screen));
        QCOMPARE(screen->errorText(), QString());
        QCOMPARE(screen->columns(), 1); // only the own tile
        rig.clients.last()->localName = QStringLiteral("Yo mismo");
        rig.clients.last()->join(person(QStringLiteral("luis"), true, true));
        rig.clients.last()->join(person(QStringLiteral("marta"), false));
        QCOMPARE(screen->columns(), 2);
        QCOMPARE(screen->shownParticipants().size(), 3);
        // The own tile comes first and keeps the identity yo, although the client's local name is
        // now "Yo mismo".
        QCOMPARE(screen->shownParticipants().constFirst().identity, QStringLiteral("yo"));
        // One video widget for three tiles: only luis publishes video.
        QCOMPARE(screen->findChildren<QVideoWidget *>().size(), 1);
        QVERIFY(button(screen.get(), "micButton")->text().contains(QStringLiteral("Silenciar")));
        QVERIFY(saveWidgetPng(screen.get(), QStringLiteral("calls/room-three.png")));
        // A mute of marta and a camera from her are followed.
        MediaParticipant marta = person(QStringLiteral("marta"), true, true);
        rig.clients.last()->update(marta, MediaRoomEvent::Kind::trackPublished);
        QCOMPARE(screen->findChildren<QVideoWidget *>().size(), 2);
    }

    void startOfTheMicrophone_data()
    {
        QTest::addColumn<bool>("defaultMute");
        QTest::addColumn<bool>("invitation");
        QTest::addColumn<bool>("listenOnly");
        // The microphone switches expected on the client by the time the room has settled. An
        // empty list means it was not touched at all, which is not the same as one call that turns
        // it off.
        QTest::addColumn<QList<bool>>("micCalls");
        QTest::newRow("normal") << false << false << false << QList<bool>{true};
        QTest::newRow("default mute") << true << false << false << QList<bool>{false};
        QTest::newRow("invitation") << false << true << false << QList<bool>{false};
        QTest::newRow("listen only") << false << false << true << QList<bool>{};
    }
    void startOfTheMicrophone()
    {
        QFETCH(bool, defaultMute);
        QFETCH(bool, invitation);
        QFETCH(bool, listenOnly);
        QFETCH(QList<bool>, micCalls);
        // The muted start arrives with the token's answer, while the invitation and listen-only
        // cases are flags of the screen. The two sources are tested apart.
        RoomRig rig(QJsonObject{{"token", "tok"}, {"defaultMute", defaultMute}});
        CallRoomFlags flags;
        flags.listenOnly = listenOnly;
        flags.microphoneOff = invitation;
        auto screen = rig.open(flags);
        QVERIFY(RoomRig::settled(*screen));
        QCOMPARE(rig.clients.last()->microphoneCalls, micCalls);
        QPushButton *mic = button(screen.get(), "micButton");
        // A listener has no microphone button, so the rest applies to the other rows only.
        QCOMPARE(mic == nullptr, listenOnly);
        if (mic) {
            // The label names what a click will do: a microphone that started off reads "Activar".
            // In the "default mute" row the calls are {false} before the click and {false, true}
            // after it.
            QCOMPARE(mic->text().endsWith(QStringLiteral("Activar")), micCalls.value(0) == false);
            mic->click();
            QVERIFY(spinUntil([&] { return rig.clients.last()->microphoneCalls.size() == 2; }));
            QCOMPARE(rig.clients.last()->microphoneCalls.last(), !micCalls.value(0));
        }
    }

    void voiceRoomHasNoCameraNorVideo()
    {
        RoomRig rig;
        // With the third flag set the screen is a voice room, as the title checked below shows.
        auto screen = rig.open(CallRoomFlags{false, false, true});
        QVERIFY(RoomRig::settled(*screen));
        // luis publishes video here, so the missing video widget is the screen's doing and not for
        // lack of a stream.
        rig.clients.last()->join(person(QStringLiteral("luis"), true, true));
        QVERIFY(!button(screen.get(), "cameraButton"));
        QVERIFY(screen->findChildren<QVideoWidget *>().isEmpty());
        QVERIFY(screen->findChild<QLabel *>(QStringLiteral("callTitle"))->text().startsWith(QStringLiteral("Canal de voz · ")));
        // Called directly, past the missing button: the switch itself also has to refuse in a
        // voice room.
        start(screen->toggleCamera()).wait();
        QVERIFY(rig.clients.last()->cameraCalls.isEmpty());
    }

    void leavingTwiceLeavesOnce()
    {
        RoomRig rig;
        auto screen = rig.open({});
        QVERIFY(RoomRig::settled(*screen));
        QSignalSpy closing(screen.get(), &CallRoomScreen::closeRequested);
        QPointer<FakeMediaRoomClient> client = rig.clients.last();
        button(screen.get(), "leaveButton")->click();
        // Comes right after the first click, with no turn of the event loop in the test between
        // them. Both together may give one close request and one hook call.
        button(screen.get(), "leaveButton")->click();
        QVERIFY(spinUntil([&] { return closing.size() == 1; }));
        QCOMPARE(rig.hookCalls, 1);
        screen.reset(); // disposal after a leave does nothing more
        // Gives work left over from the destroyed screen time to run, so a second hook call would
        // show in the count.
        QTest::qWait(20);
        QCOMPARE(rig.hookCalls, 1);
        QVERIFY(!rig.service->room());
    }

    void disposalLeavesTheRoom()
    {
        RoomRig rig;
        auto screen = rig.open({});
        QVERIFY(RoomRig::settled(*screen));
        screen.reset();
        // The leave goes on after the screen has been destroyed, so its end has to be waited for.
        QVERIFY(spinUntil([&] { return rig.hookCalls == 1; }));
        QVERIFY(!rig.service->isConnected());
    }

    void endedRoomClosesTheScreen()
    {
        RoomRig rig;
        auto screen = rig.open({});
        QVERIFY(RoomRig::settled(*screen));
        QSignalSpy closing(screen.get(), &CallRoomScreen::closeRequested);
        // The room ends from the other side, with no click. The screen still has to ask to be
        // closed and call the leave hook once.
        rig.clients.last()->endRoom();
        QVERIFY(spinUntil([&] { return closing.size() == 1; }));
        QCOMPARE(rig.hookCalls, 1);
    }

    void unreachableRoomOffersRetry()
    {
        RoomRig rig;
        // Makes the fake client refuse the connection. The script is cleared before the retry, so
        // that the next attempt can succeed.
        rig.clients.script = [](FakeMediaRoomClient &c) { c.acceptConnect = false; };
        auto screen = rig.open({});
        QVERIFY(RoomRig::settled(*screen));
        QCOMPARE(screen->errorText(), QStringLiteral("No se pudo conectar a la sala"));
        QVERIFY(saveWidgetPng(screen.get(), QStringLiteral("calls/room-error.png")));
        rig.clients.script = {};
        button(screen.get(), "retryButton")->click();
        // Both conditions are needed: the error may already be cleared while the retry is still
        // connecting.
        QVERIFY(spinUntil([&] { return !screen->isConnecting() && screen->errorText().isEmpty(); }));
        QVERIFY(rig.service->isConnected());
    }

    // ---- rules screen
    void rulesGateOpensNearTheEndAndStaysOpen()
    {
        FakeDevices devices;
        CallRulesScreen rules(devices, false);
        rules.show();
        QVERIFY(spinUntil([&] { return !rules.isScanning(); }));
        QScrollBar *bar = rules.rulesArea()->verticalScrollBar();
        // The range is only known once the text is laid out. The wait also ensures that there is a
        // position short of the end to test.
        QVERIFY(spinUntil([&] { return bar->maximum() > 100; }));
        QPushButton *accept = button(&rules, "acceptButton");
        QVERIFY(!accept->isEnabled());
        QVERIFY(saveWidgetPng(&rules, QStringLiteral("calls/rules.png")));
        // Both sides of the limit: one pixel beyond the slack the button stays off, exactly at the
        // slack it comes on. Scrolling back to the top must not turn it off again.
        bar->setValue(bar->maximum() - CallRulesScreen::endSlackPx - 1);
        QVERIFY(!accept->isEnabled());
        bar->setValue(bar->maximum() - CallRulesScreen::endSlackPx);
        QVERIFY(accept->isEnabled());
        bar->setValue(0);
        QVERIFY(accept->isEnabled());
        // Guards the loop below, which would pass without checking anything if no label were
        // found.
        QVERIFY(!rules.findChildren<QLabel *>().isEmpty());
        bool promisesEndToEnd = false;
        for (QLabel *l : rules.findChildren<QLabel *>())
            promisesEndToEnd |= l->text().contains(QStringLiteral("extremo a extremo"));
        QVERIFY(!promisesEndToEnd);
    }

    // The rules screen shows its search until the devices are ready, looks
    // only then, and a screen closed meanwhile is not touched afterwards.
    void rulesLookAtTheDevicesOnceReady()
    {
        SlowDevices devices;
        devices.list = {{MediaDeviceInfo::Kind::audioInput, "mic-1", "Micro uno"}};
        {
            CallRulesScreen rules(devices, true);
            rules.show();
            // 20 of the 60 ms have passed, so the search still has to be showing.
            QTest::qWait(20);
            QVERIFY(rules.isScanning());
            QVERIFY(spinUntil([&] { return !rules.isScanning(); }));
            QVERIFY(rules.findChild<QComboBox *>(QStringLiteral("microphoneBox")));
        }
        QCOMPARE(devices.looksBeforeReady, 0);
        // Set back so that the second screen also finds the devices unready, and a look by it
        // would be counted.
        devices.isReady = false;
        {
            auto *closed = new CallRulesScreen(devices, true);
            closed->show();
            QTest::qWait(10);
            // Destroyed about 10 ms into the 60 ms wait, with the screen's coroutine still
            // suspended.
            delete closed;
        }
        // Long enough for that wait to end, so whatever resumes does so with the screen already
        // gone.
        QTest::qWait(100);
        QCOMPARE(devices.looksBeforeReady, 0);
    }

    void devicesChosenOnTheRules_data()
    {
        QTest::addColumn<bool>("voiceOnly");
        QTest::newRow("video") << false;
        QTest::newRow("voice only") << true;
    }
    void devicesChosenOnTheRules()
    {
        QFETCH(bool, voiceOnly);
        FakeDevices devices;
        using K = MediaDeviceInfo::Kind;
        // Two microphones, so that the second can be told from a default; of the camera and the
        // speaker one each is enough, as they are left as first selected.
        devices.list = {{K::audioInput, "mic-1", "Micro uno"}, {K::audioInput, "mic-2", "Micro dos"},
                        {K::videoInput, "cam-1", "Cámara"}, {K::audioOutput, "spk-1", "Altavoz"}};
        CallRulesScreen rules(devices, voiceOnly);
        rules.show();
        QVERIFY(spinUntil([&] { return !rules.isScanning() && rules.findChild<QComboBox *>(QStringLiteral("microphoneBox")); }));
        QCOMPARE(rules.findChild<QComboBox *>(QStringLiteral("cameraBox")) == nullptr, voiceOnly);
        rules.findChild<QComboBox *>(QStringLiteral("microphoneBox"))->setCurrentIndex(1);
        QScrollBar *bar = rules.rulesArea()->verticalScrollBar();
        QVERIFY(spinUntil([&] { return bar->maximum() > 0; }));
        // The accept button is disabled until the end is reached, and click() on a disabled button
        // does nothing.
        bar->setValue(bar->maximum());
        button(&rules, "acceptButton")->click();
        QVERIFY(rules.accepted());
        // A voice-only screen has no camera box, so its choice holds no camera even though the
        // device list has one.
        QCOMPARE(rules.choice(), (DeviceChoice{QStringLiteral("mic-2"), voiceOnly ? std::nullopt : std::optional<QString>("cam-1"),
                                               QStringLiteral("spk-1")}));
    }

    void noDevicesGivesAnEmptyChoiceAndGoneDevicesFallBack()
    {
        FakeDevices none;
        CallRulesScreen rules(none, false);
        rules.show();
        QVERIFY(spinUntil([&] { return !rules.isScanning(); }));
        QScrollBar *bar = rules.rulesArea()->verticalScrollBar();
        QVERIFY(spinUntil([&] { return bar->maximum() > 0; }));
        bar->setValue(bar->maximum());
        button(&rules, "acceptButton")->click();
        // Having no devices doesn't block accepting; the choice just comes back empty.
        QVERIFY(rules.choice().isEmpty());

        TestEnv env;
        using K = MediaDeviceInfo::Kind;
        DeviceFallback fallback;
        const DeviceChoice chosen{QStringLiteral("mic-1"), QStringLiteral("cam-gone"), QStringLiteral("spk-1")};
        // The id cam-gone is in the list, but as an audio input. It must not pass for the chosen
        // camera, so the kind counts as well as the id.
        const QList<MediaDeviceInfo> now{{K::audioInput, "mic-1", ""}, {K::audioOutput, "spk-1", ""}, {K::audioInput, "cam-gone", ""}};
        QCOMPARE(fallback.present(chosen, now), (DeviceChoice{QStringLiteral("mic-1"), std::nullopt, QStringLiteral("spk-1")}));
        // Repeated with the same choice on purpose: the result is known, but the missing device
        // may be logged once only.
        fallback.present(chosen, now);
        QCOMPARE(env.countLog(QStringLiteral("cam-gone")), 1);

        // A join looks only once the framework is up, and not at all when nothing was chosen.
        SlowDevices slow;
        slow.list = now;
        // waitFor runs the event loop until the coroutine ends, so the 60 ms start of the devices
        // passes inside it.
        QCOMPARE(QCoro::waitFor(fallback.presentOnceReady(slow, chosen)),
                 (DeviceChoice{QStringLiteral("mic-1"), std::nullopt, QStringLiteral("spk-1")}));
        QCOMPARE(slow.looksBeforeReady, 0);
        slow.isReady = false;
        QCOMPARE(QCoro::waitFor(fallback.presentOnceReady(slow, DeviceChoice{})), DeviceChoice{});
        // ready() would have set this flag, so the call came back without waiting for the devices.
        QVERIFY(!slow.isReady);
    }

    // ---- voice channels panel
    void panelShowsRoomsPlainly()
    {
        PanelRig rig;
        QVERIFY(rig.panel->findChild<QLabel *>(QStringLiteral("noRooms")));
        // The room's name contains markup, which the label has to show as typed and not as bold
        // text.
        rig.rooms = {roomJson("r1", "<b>x</b>", "luis", "stream", true,
                              {QJsonObject{{"nick", "luis"}, {"role", "streamer"}}, QJsonObject{{"nick", "ana"}, {"role", "viewer"}, {"hand", true}}}),
                     roomJson("r2", "Charla tranquila", "ana", "voz", false)};
        rig.load();
        QVERIFY(spinUntil([&] { return rig.panel->findChildren<QWidget *>(QStringLiteral("roomTile")).size() == 2; }));
        QLabel *name = rig.panel->findChild<QLabel *>(QStringLiteral("roomName"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(name->text(), QStringLiteral("<b>x</b>"));
        QVERIFY(rig.panel->findChild<QLabel *>(QStringLiteral("liveBadge")));
        QStringList tips;
        for (QLabel *b : rig.panel->findChildren<QLabel *>(QStringLiteral("memberBadge")))
            tips << b->toolTip();
        // Roles are shown in the interface's language, with "viewer" as "espectador", and a raised
        // hand is added at the end. The second room has no members and adds no badge.
        QCOMPARE(tips, (QStringList{"luis (streamer)", "ana (espectador) · ✋"}));
        QVERIFY(saveWidgetPng(rig.panel.get(), QStringLiteral("calls/panel.png")));
    }

    void joinFlowPasswords_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<int>("refusals");   // joins answered with the marker
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QString>("snack");  // "" none
        QTest::addColumn<bool>("entered");
        QTest::addColumn<int>("joins");
        // The owner is written ANA while the panel's nick is ana, so ownership has to ignore case.
        QTest::newRow("owner skips the password") << "ANA" << true << 0 << 0 << "" << true << 1;
        QTest::newRow("protected, right password") << "luis" << true << 0 << 1 << "" << true << 1;
        // The listing says there is no password, so the first join goes without one. It is refused
        // with the marker, the user is asked, and the second join carries the answer: 1 prompt, 2
        // joins.
        QTest::newRow("unmarked room asks once refused") << "luis" << false << 1 << 1 << "" << true << 2;
        // Asked up front, refused, asked once more, refused again. Then the flow gives up with the
        // message instead of a third prompt.
        QTest::newRow("two refusals") << "luis" << true << 2 << 2 << "Contraseña incorrecta" << false << 2;
    }
    void joinFlowPasswords()
    {
        QFETCH(QString, owner);
        QFETCH(bool, hasPassword);
        QFETCH(int, refusals);
        QFETCH(int, prompts);
        QFETCH(QString, snack);
        QFETCH(bool, entered);
        QFETCH(int, joins);
        PanelRig rig;
        int left = refusals;
        rig.answer = [&](const QJsonObject &body) {
            // The count goes down on joins only, as && stops at other actions. With refusals at 2
            // the first two joins are refused and a third would be accepted.
            if (body.value("action") == "join" && left-- > 0)
                return json({{"ok", false}, {"error", "__PASSWORD_REQUIRED__"}});
            return json({{"ok", true}});
        };
        rig.rooms = {roomJson("r1", "Sala", owner, "voz", hasPassword)};
        rig.load();
        const VoiceRoom room = rig.service->rooms().constFirst();
        Started<bool> flow = start(rig.panel->joinFlow(room));
        // The flow is already running and suspended on its dialog, so the prompts have to be
        // answered before waiting for its end.
        for (int i = 0; i < prompts; ++i)
            rig.answerPassword(QStringLiteral("clave"));
        QVERIFY(flow.wait());
        QList<QJsonObject> sent;
        for (const QJsonObject &o : rig.posted)
            if (o.value("action") == "join")
                sent << o;
        QCOMPARE(sent.size(), joins);
        // The first join carries a password only if it was asked for beforehand. That leaves out
        // the owner, who is not prompted, and the unmarked room, which is prompted only after the
        // refusal.
        QCOMPARE(sent.constFirst().contains("password"), prompts > 0 && hasPassword);
        // With no snack value(0) is an empty string, which equals the "" of the rows that expect
        // none.
        QCOMPARE(rig.snacks.value(0), snack);
        QCOMPARE(rig.selected.size(), entered ? 1 : 0);
        if (entered)
            QCOMPARE(rig.selected.constFirst(), qMakePair(QStringLiteral("voice"), false));
    }

    void longPressOnlyForMembers()
    {
        PanelRig rig;
        // The member is listed as Ana and the nick is ana, so membership has to be found without
        // regard to case.
        rig.rooms = {roomJson("r1", "Mía", "ana", "stream", false, {QJsonObject{{"nick", "Ana"}, {"role", "streamer"}}}),
                     roomJson("r2", "Ajena", "luis", "voz", false, {QJsonObject{{"nick", "luis"}}})};
        rig.load();
        QVERIFY(!rig.panel->openRoomSheet(rig.service->rooms().at(1)));
        QVERIFY(rig.panel->openRoomSheet(rig.service->rooms().at(0)));
        QStringList entries;
        for (QAction *a : rig.panel->roomSheet()->actions())
            entries << a->text();
        // ana is both the owner and a streamer here, so the sheet offers leaving the streamer role
        // and deleting the room besides entering it.
        QCOMPARE(entries, (QStringList{"Entrar en \"Mía\"", "Degradar a espectador", "Eliminar sala"}));
        rig.panel->roomSheet()->close();
    }

    void creatingRooms_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role"); // "" nothing created
        QTest::newRow("stream enters as streamer") << "stream" << "  Mi stream " << "streamer";
        QTest::newRow("voice room") << "voz" << "Charla" << "voice";
        QTest::newRow("only spaces") << "voz" << "   " << "";
    }
    void creatingRooms()
    {
        QFETCH(QString, mode);
        QFETCH(QString, name);
        QFETCH(QString, role);
        PanelRig rig;
        rig.answer = [&](const QJsonObject &body) {
            // Plays the directory's part: the created room appears in later listings under ana
            // with the name that was sent, so the panel can find it and enter.
            if (body.value("action") == "create")
                rig.rooms = {roomJson("new", body.value("name").toString(), "ana", body.value("mode").toString(), false)};
            return json({{"ok", true}});
        };
        rig.panel->openCreateDialog(mode);
        QDialog *dialog = rig.waitDialog(QStringLiteral("createRoomDialog"));
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("roomNameField"))->setText(name);
        dialog->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
        if (role.isEmpty()) {
            // There is no event to wait for when nothing should happen, so a short pause gives a
            // wrong request time to go out.
            QTest::qWait(50);
            QVERIFY(rig.posted.isEmpty());
            QVERIFY(dialog->isVisible());
            dialog->reject();
            return;
        }
        QVERIFY(spinUntil([&] { return !rig.selected.isEmpty(); }));
        QCOMPARE(rig.posted.constFirst().value("name").toString(), name.trimmed());
        // A room just created is entered with announce set, while joining an existing one leaves
        // it false.
        QCOMPARE(rig.selected.constFirst(), qMakePair(role, true));
        QCOMPARE(rig.snacks, QStringList{QStringLiteral("Sala \"") + name.trimmed() + QStringLiteral("\" creada")});
    }

    void someoneElsesRoomOfThatNameIsNotCreated()
    {
        PanelRig rig;
        // The directory accepts the request but its listing doesn't change, so the only Charla
        // belongs to luis. Going by the name alone would take it for the new room and enter it.
        rig.rooms = {roomJson("x", "Charla", "luis", "voz", false)};
        rig.panel->openCreateDialog(QStringLiteral("voz"));
        QDialog *dialog = rig.waitDialog(QStringLiteral("createRoomDialog"));
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("roomNameField"))->setText(QStringLiteral("Charla"));
        dialog->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
        QVERIFY(spinUntil([&] { return !rig.snacks.isEmpty(); }));
        QCOMPARE(rig.snacks, QStringList{"No se pudo crear la sala"});
        QCOMPARE(rig.snackSuccess, QList<bool>{false});
        QVERIFY(rig.selected.isEmpty());
    }

    // Nothing answers at the service's address: creating and joining both say
    // so in Spanish and in the error style, never as a success.
    void unreachableServiceIsAFailure()
    {
        QTcpServer closed;
        // Listening without a port lets the system choose a free one. Once the server is closed, a
        // connection to that port is refused at once instead of timing out.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        PanelRig rig(QStringLiteral("ana"), QStringLiteral("http://127.0.0.1:%1/api/voice_channels.php").arg(port));
        rig.panel->openCreateDialog(QStringLiteral("voz"));
        QDialog *dialog = rig.waitDialog(QStringLiteral("createRoomDialog"));
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("roomNameField"))->setText(QStringLiteral("Charla"));
        dialog->findChild<QPushButton *>(QStringLiteral("createButton"))->click();
        QVERIFY(spinUntil([&] { return !rig.snacks.isEmpty(); }));
        QCOMPARE(rig.snacks, QStringList{"No se pudo conectar a la sala"});
        QCOMPARE(rig.snackSuccess, QList<bool>{false});

        // Built by hand, since no listing can be fetched from this address.
        VoiceRoom room = VoiceRoom::fromJson(roomJson("r1", "Sala", "luis", "voz", false));
        Started<bool> flow = start(rig.panel->joinFlow(room));
        QVERIFY(flow.wait());
        QCOMPARE(rig.snacks.value(1), QStringLiteral("No se pudo conectar a la sala"));
        // The default of true stands for a missing entry, so the check fails if the join showed no
        // second snack.
        QCOMPARE(rig.snackSuccess.value(1, true), false);
        QVERIFY(rig.selected.isEmpty());
    }
};

QTEST_MAIN(TestCallsWidgets)
#include "test_calls_widgets.moc"
