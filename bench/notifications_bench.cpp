// The incoming-message decision: one decision with 20 highlight words, and a
// burst of 1000 channel lines at allMessages with 50 mentions elsewhere, the
// notifications going to a bus server that never answers.

#include <QByteArray>

#include "BenchSupport.h"

#include "core/Clock.h"
#include "core/Preferences.h"
#include "irc/SessionNotifiers.h"
#include "services/DesktopNotifications.h"
#include "services/IncomingMessageDecision.h"
#include "services/NativeNotifications.h"
#include "services/SoundService.h"
#include "services/SoundSystemSounds.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/PrivacySettings.h"
#include "store/ConversationNotifiers.h"

#include "PrivateBus.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

namespace {

// Times how long IncomingMessageDecision takes to handle channel lines, with sound output replaced
// by counters and empty tasks. Rig assembles the decision over a temporary preference file and a
// virtual clock, and channelLine feeds it numbered messages. One benchmark passes single plain
// lines with the recording notifier. The other sends bursts through a D-Bus notifier to MuteServer
// on a private bus, so what is measured includes queuing calls whose replies stay outstanding.
class SilentSounds final : public SystemSounds
{
public:
    void playClick() override { ++clicks; }
    void playAlert() override { ++alerts; }
    int clicks = 0, alerts = 0;
};

class NullPlayer final : public AudioPlayer
{
public:
    // All four tasks finish without suspending, so awaiting the player adds no playback time to a
    // decision.
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> setSource(SoundSource) override { co_return; }
    QCoro::Task<> setVolume(double) override { co_return; }
    QCoro::Task<> start() override { co_return; }
};

// A notification server that takes every call and never answers it.
class MuteServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public Q_SLOTS:
    QStringList GetCapabilities()
    {
        // With the reply marked as delayed, QtDBus discards the returned value and sends nothing,
        // so the caller's request stays pending.
        setDelayedReply(true);
        return {};
    }
    // The parameter types must match the D-Bus signature susssasa{sv}i, because QtDBus picks the
    // slot by its argument types.
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &, const QStringList &,
                const QVariantMap &, int)
    {
        ++calls;
        setDelayedReply(true);
        return 0;
    }

public:
    int calls = 0;
};

// Member order matters: later members take references to earlier ones, and destruction runs in
// reverse, so the decision goes first and the temporary directory last.
struct Rig {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("p.ini"))};
    VirtualClock clock;
    NotificationSettingsNotifier settings{prefs, clock};
    PrivacySettings privacy{prefs};
    OpenConversationsNotifier open{prefs};
    UnreadCountsNotifier unread;
    // The loader returns one byte for whatever path it is given, so no sound file is read from
    // disk.
    SoundService sounds{[] { return std::make_unique<NullPlayer>(); }, [](const QString &) { return QByteArray("x"); }};
    SilentSounds system;
    std::unique_ptr<DesktopNotifier> desktop;
    std::unique_ptr<NativeNotifications> native;
    std::unique_ptr<IncomingMessageDecision> decision;

    explicit Rig(std::unique_ptr<DesktopNotifier> notifier = std::make_unique<RecordingDesktopNotifier>())
        : desktop(std::move(notifier))
    {
        // Blocks until the settings are loaded, so the changes below are applied to a loaded
        // record.
        QCoro::waitFor(settings.ensureLoaded());
        QStringList words;
        for (int i = 0; i < 16; ++i)
            words << QStringLiteral("palabra%1").arg(i);
        // Four slash-delimited patterns join the sixteen literals to make twenty. A mention line
        // contains "deploy ok" and matches the first pattern; a plain line matches none of the
        // twenty, so no early hit shortens the search.
        words << QStringLiteral("/deploy\\s+ok/i") << QStringLiteral("/error\\s+\\d+/i") << QStringLiteral("/caída.*servidor/i")
              << QStringLiteral("/^urgente/i");
        settings.setCustomHighlights(words);
        settings.update({.soundMentions = true});
        settings.setConversationLevel(QStringLiteral("#sala"), NotificationLevel::allMessages);
        native = std::make_unique<NativeNotifications>(*desktop);
        // Built last because it dereferences native, which must already exist. The lambdas give
        // fixed answers: "#otra" differs from the "#sala" of the test lines, and "yo" is the nick
        // that mention lines open with.
        decision = std::make_unique<IncomingMessageDecision>(IncomingMessageInputs{
            settings, privacy, open, unread, sounds, system, *native, clock, QStringLiteral("video.example.net"),
            [] { return true; }, [] { return std::optional<QString>(QStringLiteral("#otra")); }, [] { return true; },
            [] { return QStringLiteral("yo"); }});
    }
};

ChatMessage channelLine(int i, bool mention)
{
    // The index goes into the text, the timestamp and the id, so no two lines of a run are equal:
    // i = 7 gives id "id7" and a time 7 ms after the base.
    ChatMessage m;
    m.nick = QStringLiteral("ana");
    m.channel = QStringLiteral("#sala");
    m.message = mention ? QStringLiteral("yo: mira el deploy ok número %1").arg(i)
                        : QStringLiteral("una línea corriente de conversación en el canal, la número %1").arg(i);
    m.timestamp = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000LL + i);
    m.messageId = QStringLiteral("id%1").arg(i);
    return m;
}

void BM_OneDecisionTwentyHighlightWords(benchmark::State &state)
{
    Rig rig;
    int i = 0;
    for (auto _ : state)
        rig.decision->notifyIncomingMessage(channelLine(i++, false));
    // A total over all iterations, not a figure per decision.
    state.counters["clicks"] = rig.system.clicks;
}
BENCHMARK(BM_OneDecisionTwentyHighlightWords)->Unit(benchmark::kMicrosecond);

void BM_ThousandLinesFiftyMentionsSilentBus(benchmark::State &state)
{
    PrivateBus bus;
    // Without a bus daemon the benchmark is marked as failed and returns before its loop, so the
    // other benchmarks still run.
    if (!bus.ok()) {
        state.SkipWithError("dbus-daemon no arranca");
        return;
    }
    QDBusConnection server = bus.connect(QStringLiteral("server"));
    MuteServer mute;
    // The object is exported before the name is claimed, so a caller that finds the service also
    // finds its object.
    server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &mute, QDBusConnection::ExportAllSlots);
    server.registerService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    // Declared after the bus and the server, so the notifier is destroyed while both still exist.
    Rig rig(std::make_unique<DBusDesktopNotifier>(client.name()));
    int base = 0;
    for (auto _ : state) {
        QElapsedTimer loop;
        loop.start();
        // i % 20 == 0 holds for 0, 20, ... 980, which makes 50 mentions in 1000 lines. Adding base
        // keeps ids fresh between bursts: the second burst runs from id1000 to id1999.
        for (int i = 0; i < 1000; ++i)
            rig.decision->notifyIncomingMessage(channelLine(base + i, i % 20 == 0));
        // What the burst left for the loop (the queued bus calls go out here).
        QCoreApplication::processEvents();
        // The library expects seconds: 50,000,000 ns becomes 0.05.
        state.SetIterationTime(loop.nsecsElapsed() / 1e9);
        base += 1000;
    }
    state.counters["notifications"] = rig.native->badgeCount();
}
BENCHMARK(BM_ThousandLinesFiftyMentionsSilentBus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_OneDecisionTwentyHighlightWords", {bench::realTime(20, "µs")}},
    {"BM_ThousandLinesFiftyMentionsSilentBus", {bench::realTime(50, "ms")}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

#include "notifications_bench.moc"
