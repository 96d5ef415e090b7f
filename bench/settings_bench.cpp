// Settings records: loading every record when the application starts, from
// a preference file that holds every key; and one keystroke in the highlight
// words field, whose store writes are coalesced.
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "settings/HighlightWordsField.h"
#include "settings/MessageDisplaySettings.h"
#include "settings/NotificationSettingsNotifier.h"
#include "settings/PrivacySettings.h"
#include "settings/SessionSettings.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCursor>

#include <QCoro/QCoroTask>

namespace {

// A preference file as a long-used installation leaves it: every key of the
// records, with lists and maps of some size.
QString writeFullPreferences(const QTemporaryDir &dir)
{
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    Preferences prefs(file);
    // The new store is loaded before the first value is set, as the benchmarks also do before they
    // use theirs.
    QCoro::waitFor(prefs.ensureLoaded());
    namespace N = NotificationKeys;
    QJsonObject levels;
    // A remainder of 0 means "all", so 67 of the 200 channels get "all" and 133 get "muted".
    for (int i = 0; i < 200; ++i)
        levels.insert(QStringLiteral("#canal%1").arg(i), i % 3 ? QStringLiteral("muted") : QStringLiteral("all"));
    // The map is stored as one compact JSON string under a single key, so loading it includes
    // parsing 200 entries.
    prefs.setString(N::channelLevels, QString::fromUtf8(QJsonDocument(levels).toJson(QJsonDocument::Compact)));
    QStringList muted, words, nicks;
    for (int i = 0; i < 100; ++i) {
        muted << QStringLiteral("Nick%1").arg(i);
        nicks << QStringLiteral("usuario%1").arg(i);
    }
    // Multiples of five become patterns: 6 of the 30 entries, such as "/de,ploy5\s+ok/i", and 24
    // plain words. The comma inside the pattern matters for the highlight field, where splitting
    // the text at every comma would cut one entry in two.
    for (int i = 0; i < 30; ++i)
        words << (i % 5 ? QStringLiteral("palabra%1").arg(i) : QStringLiteral("/de,ploy%1\\s+ok/i").arg(i));
    for (const QString &key : {N::soundPrivates, N::soundMentions, N::systemNotifications, N::soundJoinPart,
                               N::soundForSend, N::nickAutocomplete, N::nickBold, N::nickLetterColors,
                               N::doNotDisturb, N::showAvatarNotifications, N::showJoinPart, N::showNickChanges,
                               N::soundsEnabled, N::connectionMusic, N::musicRequests, N::horoscope,
                               N::privateMessagesOpen, N::callsActive})
        prefs.setBool(key, true);
    prefs.setString(N::sendSound, QStringLiteral("alert"));
    prefs.setString(N::mentionSound, QStringLiteral("click"));
    prefs.setString(N::timestampPosition, QStringLiteral("afterNick"));
    prefs.setString(N::channelAvatarPosition, QStringLiteral("right"));
    prefs.setStringList(N::mutedUsers, muted);
    // Both colour values are above 2,147,483,647, the largest signed 32-bit integer, and are
    // written as decimal text.
    prefs.setString(N::nickColor, QStringLiteral("4279312947"));
    prefs.setString(N::timestampColor, QStringLiteral("4294901760"));
    for (const QString &key : {N::chatStylePreset, N::nickAura, N::gender, N::biography, N::country,
                               N::maritalStatus, N::presenceStatus})
        prefs.setString(key, QStringLiteral("texto de prueba"));
    for (const QString &key : {N::age, N::birthdayDay, N::birthdayMonth, N::birthdayYear})
        prefs.setInt(key, 12);
    QJsonArray actions;
    for (int i = 0; i < 20; ++i)
        actions.append(QJsonObject{{QStringLiteral("emoji"), QStringLiteral("👋")},
                                   {QStringLiteral("label"), QStringLiteral("Acción %1").arg(i)}});
    prefs.setString(N::customActions, QString::fromUtf8(QJsonDocument(actions).toJson(QJsonDocument::Compact)));
    prefs.setStringList(N::customHighlights, words);

    namespace M = MessageDisplayKeys;
    prefs.setString(M::channelFormat, QStringLiteral("bubble"));
    prefs.setString(M::privateFormat, QStringLiteral("plain"));
    // The flags of this group are set to false, while those of the notification group above are
    // set to true.
    for (const QString &key : {M::showTimestamp, M::showInlineChannelAvatar, M::threadsInChannels,
                               M::reactionsEnabled, M::animatedAvatars, M::doubleTapOpensPrivate, M::groupMessages,
                               M::collapseJoinPart, M::compactDensity, M::showInactiveTime})
        prefs.setBool(key, false);
    for (const QString &key : {M::channelFontSize, M::privateFontSize, M::emojiSize})
        prefs.setDouble(key, 20);
    prefs.setDouble(M::avatarScale, 1.2);
    prefs.setString(M::channelFontFamily, QStringLiteral("Noto Sans"));
    prefs.setString(M::privateFontFamily, QStringLiteral("Noto Sans"));
    prefs.setString(M::avatarShape, QStringLiteral("rounded"));

    namespace S = SmallPreferenceKeys;
    prefs.setBool(S::simpleMode, true);
    prefs.setBool(S::reduceMotion, true);
    prefs.setInt(S::chatFontSize, 2);
    // The highlight list is reused here, so the quick replies also hold 30 entries, some with
    // commas and backslashes.
    prefs.setStringList(S::quickReplies, words);
    prefs.setString(S::defaultAwayMessage, QStringLiteral("Vuelvo enseguida"));
    prefs.setBool(S::useNoticeForPrivate, true);
    prefs.setInt(S::sendDelaySeconds, 5);
    prefs.setBool(S::sendDelayMigrated, true);
    prefs.setBool(S::ignoreAllPrivates, true);

    namespace P = PrivacyKeys;
    for (const QString &key : {P::incognito, P::hidePresence, P::hideTyping, P::allowWhois, P::saveHistory})
        prefs.setBool(key, true);
    // Both lists end with "usuario99", the nick that the start-up benchmark looks up to confirm
    // that loading worked.
    prefs.setStringList(P::blockedUsers, nicks);
    prefs.setStringList(P::allowedUsers, nicks);
    // Flushes the values to disk before this object goes away, because the caller gets just the
    // path and opens the file with another Preferences.
    prefs.sync();
    return file;
}

// The coroutine keeps a reference to the container, so the container must outlive the task. The
// caller ensures this by waiting for it in the same scope.
QCoro::Task<> loadEverything(AppContainer &c)
{
    // The loads run one after another: each await must finish before the next load is requested,
    // so the measured time is their sum and not that of the slowest.
    co_await notificationSettingsProvider(c).ensureLoaded();
    co_await messageDisplayProvider(c).ensureLoaded();
    co_await simpleModeProvider(c).ensureLoaded();
    co_await reduceMotionProvider(c).ensureLoaded();
    co_await textScaleLevelProvider(c).ensureLoaded();
    co_await quickRepliesProvider(c).ensureLoaded();
    co_await defaultAwayMessageProvider(c).ensureLoaded();
    co_await useNoticeForPrivateProvider(c).ensureLoaded();
    co_await sendDelayProvider(c).ensureLoaded();
    co_await ignoreAllPrivatesProvider(c).ensureLoaded();
    co_await loadPrivacySettingsAtStart(c);
}

// From an unopened store to every record published.
void BM_LoadEveryRecordAtStartup(benchmark::State &state)
{
    QTemporaryDir dir;
    // The file is written once, before timing, and each iteration reads the same content. The
    // directory object must stay alive, since its destruction removes the file.
    const QString file = writeFullPreferences(dir);
    qint64 worstNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            // A new container per iteration means new notifiers and a new store object, so no
            // record is still loaded from the round before.
            AppContainer c;
            // The store, the clock and the sink are registered before the first provider is
            // called, so the notifiers find them when they are created.
            c.set<Preferences>("preferences", std::make_unique<Preferences>(file));
            c.set<Clock>("clock", std::make_unique<VirtualClock>());
            c.set<SessionSettingsSink>("sessionSettingsSink", std::make_unique<SessionSettingsSink>());
            // Every notifier is created first, as the providers are read at
            // start-up; then all loads are awaited.
            notificationSettingsProvider(c);
            messageDisplayProvider(c);
            // Blocks until the last load has finished, running the event loop meanwhile if a load
            // suspends.
            QCoro::waitFor(loadEverything(c));
            benchmark::DoNotOptimize(notificationSettingsProvider(c).state().customHighlights.size());
            // Looks for the last nick of the blocked list, so a missing or cut-off list turns into
            // an error and not into a flattering time. The lookup itself falls within the measured
            // span.
            if (!privacySettingsProvider(c).isBlocked(QStringLiteral("usuario99")))
                state.SkipWithError("privacy lists not loaded");
            const qint64 ns = timer.nsecsElapsed();
            worstNs = std::max(worstNs, ns);
            // Recorded before the inner scope closes, so destroying the container and its
            // notifiers is not counted.
            state.SetIterationTime(double(ns) / 1e9);
        }
    }
    // The reported time is an average; this keeps the slowest start beside it, in milliseconds:
    // 18,500,000 ns shows as 18.5.
    state.counters["worst_ms"] = double(worstNs) / 1e6;
}
BENCHMARK(BM_LoadEveryRecordAtStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// One typed character in a field holding 30 entries (some of them patterns
// with commas), typed 80 ms apart: the list is split and published at once,
// the store is written once the typing pauses.
void BM_HighlightFieldKeystroke(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = writeFullPreferences(dir);
    AppContainer c;
    // The container owns the store and the clock; these references stay valid while c exists. The
    // field is declared later, so it is destroyed first.
    auto &prefs = c.set<Preferences>("preferences", std::make_unique<Preferences>(file));
    auto &clock = c.set<Clock>("clock", std::make_unique<VirtualClock>());
    NotificationSettingsNotifier &n = notificationSettingsProvider(c);
    QCoro::waitFor(n.ensureLoaded());
    int writes = 0;
    // Counts changes of the highlight key alone, so a write to another setting does not blur the
    // result.
    QObject::connect(&prefs, &Preferences::valueChanged, [&writes](const QString &key) {
        writes += key == NotificationKeys::customHighlights ? 1 : 0;
    });
    HighlightWordsField field(n);
    field.resize(480, 80);
    field.show();
    // Handles the first show before timing starts, so the first keystroke is not charged for it.
    QApplication::processEvents();
    // With the cursor at the end, a typed "x" extends the last entry and the next deletion removes
    // that same "x".
    field.moveCursor(QTextCursor::End);
    qint64 worstNs = 0;
    qint64 keystrokes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Alternate typing a letter and deleting it, so the text stays the same size.
        if (keystrokes % 2 == 0)
            field.insertPlainText(QStringLiteral("x"));
        else
            field.textCursor().deletePreviousChar();
        // Read before the clock moves, so a store write released by the clock is not charged to
        // the keystroke.
        const qint64 ns = timer.nsecsElapsed();
        worstNs = std::max(worstNs, ns);
        state.SetIterationTime(double(ns) / 1e9);
        ++keystrokes;
        // Moves virtual time by 80 ms without waiting. 2,000 keystrokes cover 160 s of typing in a
        // run that takes far less.
        clock.advance(80);
    }
    // The count is copied before the final pause so the two phases can be told apart. Advancing by
    // kCoalesceMs lets a pending write go out: if the total went from 0 to 1 here, the counters
    // would read 0 while typing and 1 after the pause.
    const int writesWhileTyping = writes;
    clock.advance(NotificationSettingsNotifier::kCoalesceMs);
    state.counters["worst_ms"] = double(worstNs) / 1e6;
    state.counters["keystrokes"] = double(keystrokes);
    state.counters["writes_while_typing"] = writesWhileTyping;
    state.counters["writes_after_pause"] = writes - writesWhileTyping;
}
// An even number of iterations makes 1,000 insertions and 1,000 deletions, which leaves the text
// as it began.
BENCHMARK(BM_HighlightFieldKeystroke)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_LoadEveryRecordAtStartup", {bench::realTime(20, "ms")}},
    {"BM_HighlightFieldKeystroke", {bench::realTime(2, "ms")}},
});

int main(int argc, char **argv)
{
    // The platform choice has to be made before QApplication is constructed, as it is read there.
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
