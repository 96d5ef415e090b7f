/*
 * Checks that privacy choices survive a trip through the preferences file and really stop what
 * they are meant to stop. Tests prepare a file, start an app on it with loaded(), change values
 * through run(), and compare the settings object with the stored keys. The two fakes ask the same
 * gates that the settings drive, so a switch is also judged by what gets written or sent. Loading
 * and setters are coroutines that need a running event loop, so nothing may be compared before
 * loaded() or run() has returned.
 */
#include "settings/PrivacySettings.h"

#include "test_settings_util.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace settingstest;
namespace K = PrivacyKeys;

namespace {

// Stands in for the conversation store: writes one file per conversation,
// asking the privacy gate first, as the real store does.
class FakeHistoryStore
{
public:
    // The gate is held by reference, so the app whose container supplies it has to outlive the
    // store.
    FakeHistoryStore(HistoryWriteGate &gate, QString dir) : m_gate(gate), m_dir(std::move(dir)) {}
    void append(const QString &conversation, const QString &line)
    {
        // Asked again on every append and never cached, so a switch flipped between two calls
        // takes effect on the next line.
        if (!m_gate.historyWritesAllowed())
            return;
        // The conversation name goes into the file name as it stands: "#parlavox" becomes
        // "#parlavox.json", which is the name the tests compare with.
        QFile f(m_dir + QLatin1Char('/') + conversation + QStringLiteral(".json"));
        // Append implies writing and creates a file that does not exist yet. If opening fails, for
        // instance because the directory is absent, the line is dropped without a message.
        if (f.open(QIODevice::Append))
            f.write(line.toUtf8() + '\n');
    }
    QStringList files() const { return QDir(m_dir).entryList(QDir::Files); }

private:
    HistoryWriteGate &m_gate;
    QString m_dir;
};

// Stands in for the composer's typing sender.
class FakeTypingSender
{
public:
    explicit FakeTypingSender(TypingSendGate &gate) : m_gate(gate) {}
    void typed(const QString &target)
    {
        // While the gate says no, the notice is dropped and not queued, so allowing typing again
        // does not release older ones.
        if (m_gate.typingNotificationsAllowed())
            sent.append(QStringLiteral("@+typing=active TAGMSG ") + target);
    }
    // Lines in the order they were let through; the tests count them to see what got past the
    // gate.
    QStringList sent;

private:
    TypingSendGate &m_gate;
};

struct PrivacyApp : App {
    using App::App;
    PrivacySettings &privacy() { return privacySettingsProvider(container); }
    // Runs the start-up load and waits for it.
    PrivacySettings &loaded()
    {
        bool done = false;
        // The lambda captures nothing on purpose of lifetime: the closure is a temporary that dies
        // at the end of this statement, while the coroutine may still be suspended. Its parameters
        // live in the coroutine frame instead, and the two references point to objects that
        // outlast the wait below.
        [](AppContainer &c, bool &flag) -> QCoro::Task<> {
            co_await loadPrivacySettingsAtStart(c);
            flag = true;
        }(container, done);
        // Runs the event loop until the flag is set, for at most 5000 ms. Giving up has to abort
        // and not return, because the suspended coroutine would still hold a reference to the
        // local flag.
        if (!QTest::qWaitFor([&done] { return done; }, 5000))
            qFatal("privacy load never finished");
        return privacy();
    }
};

// Awaits a setter's task to its end.
void run(QCoro::Task<> task)
{
    bool done = false;
    // The task is taken by value, so it is moved into the coroutine frame and stays alive for as
    // long as it is awaited. Captures would die with the temporary closure.
    [](QCoro::Task<> t, bool &flag) -> QCoro::Task<> {
        co_await std::move(t);
        flag = true;
    }(std::move(task), done);
    if (!QTest::qWaitFor([&done] { return done; }, 5000))
        qFatal("setter never finished");
}

} // namespace

// A slot with a _data twin runs once per row of that twin, so every row gets a fresh environment
// and app.
class TestSettingsPrivacy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsEveryKey_data();
    void loadsEveryKey();
    void switchesWriteTheirKeys_data();
    void switchesWriteTheirKeys();
    void incognitoTurnsHistoryOff();
    void blockedListAddRemoveTrim_data();
    void blockedListAddRemoveTrim();
    void isBlocked_data();
    void isBlocked();
    void allowedList();
    void incognitoWritesNoHistory();
    void hideTypingSendsNothing();
};

void TestSettingsPrivacy::loadsEveryKey_data()
{
    addLoadColumns();
    const QString absent;
    constexpr auto row = &loadRow;
    // The bool beside each key is what an absent key should load as. For example, saveHistory is
    // paired with true, and incognitoTurnsHistoryOff also finds history on with a fresh file.
    const QList<std::pair<QString, bool>> bools{{K::incognito, false},
                                               {K::hidePresence, false},
                                               {K::hideTyping, false},
                                               {K::allowWhois, true},
                                               {K::saveHistory, true}};
    addSwitchLoadRows(bools, QStringLiteral("nunca"));
    for (const QString &key : {K::blockedUsers, K::allowedUsers}) {
        // The last column is the number of log entries expected for the key: an absent key is
        // normal and logs nothing.
        row(key, "absent", absent, QStringList(), 0);
        // Lower-cased and trimmed; doubles and blanks dropped.
        row(key, "stored", QStringLiteral(R"(["Pepe","ana ","pepe","  "])"),
            QStringList{QStringLiteral("pepe"), QStringLiteral("ana")}, 0);
        // A bare word is not a JSON list, so the load falls back to an empty list and logs the
        // problem once.
        row(key, "wrong type", QStringLiteral("pepe"), QStringList(), 1);
    }
}

void TestSettingsPrivacy::loadsEveryKey()
{
    QFETCH(QString, key);
    QFETCH(QString, raw);
    QFETCH(QVariant, expected);
    QFETCH(int, logs);
    TestEnv env;
    PrivacyApp app(prefsFileWith(env, key, raw));
    PrivacySettings &p = app.loaded();
    // All getters are read into one table so that a single body serves rows of both bools and
    // lists. A key left out of this table would yield an invalid QVariant and fail the comparison.
    const QHash<QString, QVariant> values{{K::incognito, p.incognito()},       {K::hidePresence, p.hidePresence()},
                                          {K::hideTyping, p.hideTyping()},     {K::allowWhois, p.allowWhois()},
                                          {K::saveHistory, p.saveHistory()},   {K::blockedUsers, p.blockedUsers()},
                                          {K::allowedUsers, p.allowedUsers()}};
    QCOMPARE(values.value(key), expected);
    QCOMPARE(logsFor(env, key), logs);
}

void TestSettingsPrivacy::switchesWriteTheirKeys_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("key");
    // These names are spelled out and not taken from K, so changing a constant makes the row fail;
    // a changed name would no longer find values stored under the old one.
    QTest::newRow("hide presence") << 0 << QStringLiteral("privacy_hide_presence");
    QTest::newRow("hide typing") << 1 << QStringLiteral("privacy_hide_typing");
    QTest::newRow("allow whois") << 2 << QStringLiteral("privacy_allow_whois");
    QTest::newRow("save history") << 3 << QStringLiteral("privacy_save_history");
}

void TestSettingsPrivacy::switchesWriteTheirKeys()
{
    QFETCH(int, which);
    QFETCH(QString, key);
    TestEnv env;
    const QString file = prefsFile(env);
    PrivacyApp app(file);
    PrivacySettings &p = app.loaded();
    // The row's number indexes both arrays, so their order must match each other and the rows: 1
    // is hide typing in all three places.
    const std::array<QCoro::Task<> (PrivacySettings::*)(bool), 4> setters{
        &PrivacySettings::setHidePresence, &PrivacySettings::setHideTyping, &PrivacySettings::setAllowWhois,
        &PrivacySettings::setSaveHistory};
    const std::array<bool (PrivacySettings::*)() const, 4> getters{
        &PrivacySettings::hidePresence, &PrivacySettings::hideTyping, &PrivacySettings::allowWhois,
        &PrivacySettings::saveHistory};
    // Going on, off and on again proves both directions whatever the starting value. It also
    // requires a write when nothing changes: history starts on, yet the first pass must still
    // store true.
    for (bool on : {true, false, true}) {
        run((p.*setters[which])(on));
        QCOMPARE((p.*getters[which])(), on);
        // The fallback is the opposite of the expected value, so a key that was never written
        // fails here and cannot pass by luck.
        QCOMPARE(app.prefs->getBool(key, !on), on);
    }
    // And the next start reads it back.
    app.sync();
    PrivacyApp again(file);
    // The loop above ended with true, so that is the value a second app on the same file has to
    // load.
    QCOMPARE((again.loaded().*getters[which])(), true);
}

void TestSettingsPrivacy::incognitoTurnsHistoryOff()
{
    TestEnv env;
    const QString file = prefsFile(env);
    PrivacyApp app(file);
    PrivacySettings &p = app.loaded();
    QVERIFY(p.saveHistory());
    QStringList written;
    // Connected after the load, so the list holds just the keys changed by the calls that follow.
    connect(app.prefs, &Preferences::valueChanged, this, [&written](const QString &k) { written.append(k); });
    run(p.setIncognito(true));
    // One call changes two keys, incognito first and then history. The exact comparison also
    // rejects extra or repeated notifications.
    QCOMPARE(written, (QStringList{"privacy_incognito", "privacy_save_history"}));
    QCOMPARE(app.prefs->getBool(K::saveHistory, true), false);
    QVERIFY(!p.saveHistory());
    // While incognito, history cannot be turned back on.
    run(p.setSaveHistory(true));
    // The refused call still finishes normally; neither the value in memory nor the stored one
    // moves.
    QVERIFY(!p.saveHistory());
    QCOMPARE(app.prefs->getBool(K::saveHistory, true), false);
    // Incognito off leaves history off until the user turns it on.
    run(p.setIncognito(false));
    QVERIFY(!p.saveHistory());
    QCOMPARE(app.prefs->getBool(K::incognito, true), false);
    run(p.setSaveHistory(true));
    QVERIFY(p.saveHistory());
    QCOMPARE(app.prefs->getBool(K::saveHistory, false), true);
}

void TestSettingsPrivacy::blockedListAddRemoveTrim_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one") << QStringList{"pepe"} << QStringList{} << QStringList{"pepe"};
    // All three spellings normalise to "pepe", so the second and third additions find it present
    // and add nothing.
    QTest::newRow("capitals then lower case keep one")
        << QStringList{"Pepe", "pepe", "PEPE"} << QStringList{} << QStringList{"pepe"};
    QTest::newRow("blank at the end is trimmed") << QStringList{"nick "} << QStringList{} << QStringList{"nick"};
    // The tab counts as a blank too: "  Ana\t" is trimmed and lower-cased to "ana", and the bare
    // "ana" is then a double.
    QTest::newRow("blanks around, then bare") << QStringList{"  Ana\t", "ana"} << QStringList{} << QStringList{"ana"};
    QTest::newRow("only blanks ignored") << QStringList{"   ", ""} << QStringList{} << QStringList{};
    QTest::newRow("order kept") << QStringList{"b", "a", "c"} << QStringList{} << QStringList{"b", "a", "c"};
    // Removal normalises its argument like adding does: "PEPE " becomes "pepe", which matches the
    // first entry and leaves "ana".
    QTest::newRow("remove by any case") << QStringList{"pepe", "ana"} << QStringList{"PEPE "} << QStringList{"ana"};
    QTest::newRow("remove absent") << QStringList{"pepe"} << QStringList{"luis"} << QStringList{"pepe"};
    QTest::newRow("remove all") << QStringList{"pepe"} << QStringList{"pepe"} << QStringList{};
}

void TestSettingsPrivacy::blockedListAddRemoveTrim()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, expected);
    TestEnv env;
    const QString file = prefsFile(env);
    PrivacyApp app(file);
    PrivacySettings &p = app.loaded();
    // Each task is finished before the next one starts, so no two list changes overlap and the
    // order of additions is fixed.
    for (const QString &nick : added)
        run(p.addBlocked(nick));
    for (const QString &nick : removed)
        run(p.removeBlocked(nick));
    QCOMPARE(p.blockedUsers(), expected);
    QCOMPARE(app.prefs->getStringList(QStringLiteral("privacy_blocked_users")), expected);
    // Both lists hold nicks in the same form, so this catches a change to one that lands in the
    // other.
    QCOMPARE(p.allowedUsers(), QStringList());
}

void TestSettingsPrivacy::isBlocked_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("same") << "pepe" << true;
    QTest::newRow("capitals") << "PePe" << true;
    QTest::newRow("blank around") << " pepe " << true;
    // The file holds "nick " with a trailing blank, so this matches only if the stored list is
    // trimmed on loading.
    QTest::newRow("stored with a blank") << "nick" << true;
    QTest::newRow("other") << "pepa" << false;
    // Matching is on whole names: neither "pep" nor "pepe2" may hit the entry "pepe".
    QTest::newRow("prefix only") << "pep" << false;
    QTest::newRow("longer") << "pepe2" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSettingsPrivacy::isBlocked()
{
    QFETCH(QString, nick);
    QFETCH(bool, blocked);
    TestEnv env;
    // Written straight into the file, untidied, so the entries bypass addBlocked and depend on the
    // load to normalise them.
    const QString file = prefsFile(env, {{K::blockedUsers, QStringLiteral(R"(["Pepe","nick "])")}});
    PrivacyApp app(file);
    QCOMPARE(app.loaded().isBlocked(nick), blocked);
}

void TestSettingsPrivacy::allowedList()
{
    TestEnv env;
    const QString file = prefsFile(env);
    PrivacyApp app(file);
    PrivacySettings &p = app.loaded();
    run(p.addAllowed(QStringLiteral("Amiga ")));
    run(p.addAllowed(QStringLiteral("amiga")));
    run(p.addAllowed(QStringLiteral("Otro")));
    // "Amiga " and "amiga" collapse into one entry, and "Otro" follows it in order of addition.
    QCOMPARE(p.allowedUsers(), (QStringList{"amiga", "otro"}));
    QCOMPARE(app.prefs->getStringList(QStringLiteral("privacy_allowed_users")), (QStringList{"amiga", "otro"}));
    run(p.removeAllowed(QStringLiteral("AMIGA")));
    QCOMPARE(app.prefs->getStringList(K::allowedUsers), QStringList{"otro"});
    QVERIFY(!p.isBlocked(QStringLiteral("otro")));
}

void TestSettingsPrivacy::incognitoWritesNoHistory()
{
    TestEnv env;
    const QString file = prefsFile(env);
    // QFile does not create missing directories, so without this the first append would write
    // nothing.
    QDir().mkpath(env.path(QStringLiteral("history")));
    PrivacyApp app(file);
    PrivacySettings &p = app.loaded();
    // One store is kept through all the switches below, so its gate has to reflect each change
    // without being fetched again.
    FakeHistoryStore store(historyWriteGateProvider(app.container), env.path(QStringLiteral("history")));

    store.append(QStringLiteral("#parlavox"), QStringLiteral("hola"));
    QCOMPARE(store.files(), QStringList{QStringLiteral("#parlavox.json")});
    run(p.setIncognito(true));
    store.append(QStringLiteral("pepe"), QStringLiteral("secreto"));
    QCOMPARE(store.files(), QStringList{QStringLiteral("#parlavox.json")});
    run(p.setIncognito(false));
    store.append(QStringLiteral("pepe"), QStringLiteral("aún no"));
    QCOMPARE(store.files().size(), 1); // history stays off after incognito
    run(p.setSaveHistory(true));
    store.append(QStringLiteral("pepe"), QStringLiteral("ahora sí"));
    // The listing is sorted by name and '#' comes before letters, hence this order.
    QCOMPARE(store.files(), (QStringList{QStringLiteral("#parlavox.json"), QStringLiteral("pepe.json")}));
    run(p.setSaveHistory(false));
    store.append(QStringLiteral("ana"), QStringLiteral("no"));
    QCOMPARE(store.files().size(), 2);

    // A stored "history on" beside incognito (a hand edit) still writes none.
    app.sync();
    // The setters cannot produce this pair: turning incognito on also turns history off, and
    // turning history on is refused meanwhile. Only a file written directly can hold both as true.
    writeRaw(file, {{K::incognito, QStringLiteral("true")}, {K::saveHistory, QStringLiteral("true")}});
    PrivacyApp edited(file);
    edited.loaded();
    QVERIFY(!historyWriteGateProvider(edited.container).historyWritesAllowed());
}

void TestSettingsPrivacy::hideTypingSendsNothing()
{
    TestEnv env;
    PrivacyApp app(prefsFile(env));
    PrivacySettings &p = app.loaded();
    FakeTypingSender sender(typingSendGateProvider(app.container));
    sender.typed(QStringLiteral("#parlavox"));
    QCOMPARE(sender.sent.size(), 1);
    run(p.setHideTyping(true));
    QVERIFY(p.hideTyping());
    sender.typed(QStringLiteral("#parlavox"));
    sender.typed(QStringLiteral("pepe"));
    // Still 1 after two more calls: the switch covers a channel and a private conversation alike.
    QCOMPARE(sender.sent.size(), 1);
    run(p.setHideTyping(false));
    sender.typed(QStringLiteral("pepe"));
    QCOMPARE(sender.sent.size(), 2);
}

// Supplies a main() with a core application, enough for the event loop the waits need without any
// GUI. The moc output is included below because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSettingsPrivacy)
#include "test_settings_privacy.moc"
