// The sidebar's stored records: favourites with their excluded set, the
// archive and the hidden recents, across restarts and early clicks.

#include "core/Preferences.h"
#include "irc/SessionNotifiers.h"
#include "store/FavoriteChannels.h"

#include "SlowPreferences.h"
#include "TestEnv.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// Checks that the stored sidebar records come back after a restart and that clicks made before the
// load are not lost. A test writes an ini file, through the helpers or through a notifier, then
// opens a new store on the same path and compares memory with file. The order of waits matters:
// the load must finish before the state is read, and the flush must finish before another store
// reads the file. Most results are compared as sets, since list order is not part of what these
// records promise.
QSet<QString> setOf(const QStringList &l) { return QSet<QString>(l.cbegin(), l.cend()); }

// Read and written the way the store keeps lists, by a store of its own.
QStringList storedList(const QString &file, const QString &key)
{
    Preferences prefs(file);
    // The marker list makes a failed read differ from the expected values; an empty list could
    // pass for a record that is rightly empty.
    if (!QCoro::waitFor(prefs.ensureLoaded()))
        return {QStringLiteral("<no se pudo leer>")};
    return prefs.getStringList(key);
}

void writeStored(const QString &file, const QString &key, const QStringList &values)
{
    Preferences prefs(file);
    if (QCoro::waitFor(prefs.ensureLoaded())) {
        prefs.setStringList(key, values);
        // Waits for the file to be written before the local store goes out of scope, since the
        // caller opens the same file next.
        prefs.waitForFlush();
    }
}

template <typename N>
void waitLoaded(N &notifier)
{
    // Loading is asynchronous, so this keeps the event loop turning until it is done, for at most
    // 5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(notifier.isLoadFinished(), 5000);
}

} // namespace

class SidebarRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void favouritesSurviveARestart();
    void aStaleExcludedNameIsDroppedAndWrittenBack();
    void earlyClicksLandOnTopOfTheStoredList_data();
    void earlyClicksLandOnTopOfTheStoredList();
    void earlyArchiveClicksLandOnTopOfTheStoredArchive();
    void clearEmptiesMemoryAndStore();
    void clearReportsAFailingStore();
    void hiddenRecentsSurviveARestart();
};

// The inner block is the first run and the code after it the second. Names go in with mixed case
// and come back in lower case.
void SidebarRecordsTest::favouritesSurviveARestart()
{
    TestEnv env;
    const QString file = env.path("prefs.ini");
    {
        Preferences prefs(file);
        FavoriteChannelsNotifier favs(prefs);
        waitLoaded(favs);
        favs.toggle(QStringLiteral("#Canal"));
        favs.toggle(QStringLiteral("Ana"));
        favs.toggle(QStringLiteral("#otro"));
        favs.toggle(QStringLiteral("#OTRO"));   // un-starred again
        ArchivedPrivatesNotifier archive(prefs);
        waitLoaded(archive);
        archive.toggle(QStringLiteral("Bob"));
        // Without this wait the second run could open the file before the toggles are in it.
        QVERIFY(prefs.waitForFlush());
    }
    Preferences prefs(file);
    FavoriteChannelsNotifier favs(prefs);
    ArchivedPrivatesNotifier archive(prefs);
    // Attached after construction and still expected to see one signal, which holds because the
    // load finishes later, from the event loop.
    QSignalSpy finished(&favs, &FavoriteChannelsNotifier::loadFinished);
    waitLoaded(favs);
    waitLoaded(archive);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(favs.state(), setOf({QStringLiteral("#canal"), QStringLiteral("ana")}));
    QCOMPARE(favs.excluded(), setOf({QStringLiteral("#otro")}));
    QCOMPARE(archive.state(), setOf({QStringLiteral("bob")}));
    // Starring an excluded name takes it out of the excluded set.
    favs.toggle(QStringLiteral("#otro"));
    QVERIFY(favs.contains(QStringLiteral("#Otro")));
    QVERIFY(favs.excluded().isEmpty());
}

// A name in both lists counts as excluded, whatever its case: "#A" is dropped because of "#a",
// leaving "#b".
void SidebarRecordsTest::aStaleExcludedNameIsDroppedAndWrittenBack()
{
    TestEnv env;
    const QString file = env.path("prefs.ini");
    writeStored(file, FavoriteChannelsNotifier::favoritesKey, {QStringLiteral("#A"), QStringLiteral("#b")});
    writeStored(file, FavoriteChannelsNotifier::excludedKey, {QStringLiteral("#a")});
    Preferences prefs(file);
    FavoriteChannelsNotifier favs(prefs);
    waitLoaded(favs);
    QCOMPARE(favs.state(), setOf({QStringLiteral("#b")}));
    // No toggle was made, so the write awaited here is the corrected list that the load itself
    // saved.
    QVERIFY(prefs.waitForFlush());
    QCOMPARE(storedList(file, FavoriteChannelsNotifier::favoritesKey), QStringList{QStringLiteral("#b")});
}

void SidebarRecordsTest::earlyClicksLandOnTopOfTheStoredList_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("excluded");
    QTest::newRow("a new star joins the stored ones")
        << QStringList{"#a", "#b"} << QStringList{"#c"} << QStringList{"#a", "#b", "#c"} << QStringList{};
    // Before the load #a looks un-starred, so the click means "star it". Toggling the stored list
    // instead would remove it.
    QTest::newRow("starring a stored one keeps it")
        << QStringList{"#a", "#b"} << QStringList{"#a"} << QStringList{"#a", "#b"} << QStringList{};
    // The second click un-stars #c, which leaves it excluded even though it was never in the
    // stored list.
    QTest::newRow("star then un-star leaves the stored ones")
        << QStringList{"#a"} << QStringList{"#c", "#c"} << QStringList{"#a"} << QStringList{"#c"};
    // The last click decides: #b ends un-starred, so it leaves the stored list and joins the
    // excluded one.
    QTest::newRow("star then un-star of a stored one removes it")
        << QStringList{"#a", "#b"} << QStringList{"#b", "#b"} << QStringList{"#a"} << QStringList{"#b"};
}

void SidebarRecordsTest::earlyClicksLandOnTopOfTheStoredList()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, excluded);
    TestEnv env;
    const QString file = env.path("prefs.ini");
    writeStored(file, FavoriteChannelsNotifier::favoritesKey, stored);
    // A store that loads late, which leaves time for the clicks below to come first.
    auto prefs = testsupport::slowPreferences(file, 150);
    FavoriteChannelsNotifier favs(*prefs);
    for (const QString &c : clicks)
        favs.toggle(c);
    // Guards the setup: had the load finished already, these would be ordinary clicks and the test
    // would prove nothing about early ones.
    QVERIFY(!favs.isLoadFinished());
    // Nothing reached the store yet: the stored list is still the old one.
    QCOMPARE(storedList(file, FavoriteChannelsNotifier::favoritesKey), stored);
    waitLoaded(favs);
    QCOMPARE(favs.state(), setOf(expected));
    QCOMPARE(favs.excluded(), setOf(excluded));
    QVERIFY(prefs->waitForFlush());
    QCOMPARE(setOf(storedList(file, FavoriteChannelsNotifier::favoritesKey)), setOf(expected));
    QCOMPARE(setOf(storedList(file, FavoriteChannelsNotifier::excludedKey)), setOf(excluded));
}

void SidebarRecordsTest::earlyArchiveClicksLandOnTopOfTheStoredArchive()
{
    TestEnv env;
    const QString file = env.path("prefs.ini");
    writeStored(file, ArchivedPrivatesNotifier::archivedKey, {QStringLiteral("ana"), QStringLiteral("bob")});
    auto prefs = testsupport::slowPreferences(file, 150);
    ArchivedPrivatesNotifier archive(*prefs);
    archive.toggle(QStringLiteral("Carla"));   // archive
    archive.toggle(QStringLiteral("Bob"));     // shown unarchived before the load: archive (kept)
    archive.toggle(QStringLiteral("Bob"));     // and unarchive
    waitLoaded(archive);
    // Carla is added, Bob ends unarchived and is removed, and ana, which was not clicked, stays.
    QCOMPARE(archive.state(), setOf({QStringLiteral("ana"), QStringLiteral("carla")}));
    QVERIFY(prefs->waitForFlush());
    QCOMPARE(setOf(storedList(file, ArchivedPrivatesNotifier::archivedKey)),
             setOf({QStringLiteral("ana"), QStringLiteral("carla")}));
}

void SidebarRecordsTest::clearEmptiesMemoryAndStore()
{
    TestEnv env;
    const QString file = env.path("prefs.ini");
    writeStored(file, FavoriteChannelsNotifier::favoritesKey, {QStringLiteral("#a")});
    writeStored(file, FavoriteChannelsNotifier::excludedKey, {QStringLiteral("#b")});
    Preferences prefs(file);
    FavoriteChannelsNotifier favs(prefs);
    waitLoaded(favs);
    // The marker tells "still running" from "finished without an error", which is an empty
    // optional.
    std::optional<QString> error = QStringLiteral("not run");
    // The lambda captures nothing and takes its data as parameters: the closure is a temporary
    // that is gone once the coroutine suspends, while references passed in stay usable.
    [](FavoriteChannelsNotifier &f, std::optional<QString> &out) -> QCoro::Task<> { out = co_await f.clearStored(); }(
        favs, error);
    QTRY_VERIFY(!error || *error != QStringLiteral("not run"));
    QVERIFY(!error);
    QVERIFY(favs.state().isEmpty());
    QVERIFY(favs.excluded().isEmpty());
    // Read with a plain QSettings because storedList() returns values and does not say whether the
    // key exists.
    QSettings s(file, QSettings::IniFormat);
    QVERIFY(!s.contains(FavoriteChannelsNotifier::favoritesKey));
    QVERIFY(!s.contains(FavoriteChannelsNotifier::excludedKey));
}

void SidebarRecordsTest::clearReportsAFailingStore()
{
    Preferences prefs([]() -> QCoro::Task<std::shared_ptr<QSettings>> { co_return std::shared_ptr<QSettings>(); });
    FavoriteChannelsNotifier favs(prefs);
    // The load is reported as finished even when the store cannot be opened, so callers do not
    // wait forever.
    waitLoaded(favs);
    favs.toggle(QStringLiteral("#a"));
    std::optional<QString> error;
    // A separate flag marks the end, so a clear that wrongly reports no error fails the next check
    // instead of timing out.
    bool done = false;
    [](FavoriteChannelsNotifier &f, std::optional<QString> &out, bool &flag) -> QCoro::Task<> {
        out = co_await f.clearStored();
        flag = true;
    }(favs, error, done);
    QTRY_VERIFY(done);
    QVERIFY(error.has_value());
    QVERIFY(!error->isEmpty());
    // Memory is emptied although the store failed.
    QVERIFY(favs.state().isEmpty());
}

void SidebarRecordsTest::hiddenRecentsSurviveARestart()
{
    TestEnv env;
    const QString file = env.path("prefs.ini");
    {
        Preferences prefs(file);
        QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
        OpenConversationsNotifier open(prefs);
        open.touch(QStringLiteral("Ana"));
        open.touch(QStringLiteral("#canal"));
        // Removing a name hides it, and that is the part that must reach the file.
        open.remove(QStringLiteral("Ana"));
        QVERIFY(prefs.waitForFlush());
    }
    Preferences prefs(file);
    QVERIFY(QCoro::waitFor(prefs.ensureLoaded()));
    OpenConversationsNotifier open(prefs);
    QVERIFY(open.state().hidden.contains(QStringLiteral("ana")));
    open.touch(QStringLiteral("ana"));
    // Touching the hidden name adds nothing, and #canal is absent as well: the open targets are
    // not carried over a restart, the hidden names are.
    QVERIFY(open.state().targets.isEmpty());
}

// No widgets are involved, so an application object without a GUI is enough for the event loop.
QTEST_GUILESS_MAIN(SidebarRecordsTest)
#include "test_sidebar_records.moc"
