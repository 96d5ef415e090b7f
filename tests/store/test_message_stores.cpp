// Favourites, local pins and message tags: what they load, what they write,
// and that a change made while the store still loads is kept.

#include "core/Clock.h"
#include "core/Preferences.h"
#include "store/FavoriteMessages.h"
#include "store/MessageTags.h"
#include "store/PinnedMessages.h"

#include "SlowPreferences.h"
#include "TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

namespace {

// 2026-01-01T00:00:00Z in milliseconds. Tests add a few milliseconds to it to make records older
// or newer than each other.
constexpr qint64 kT = 1'767'225'600'000;

// Without an id, messageId stays nullopt, so favoriteKey() has to build its key from the other
// fields. The tests use that to cover both kinds of key.
ChatMessage msg(const QString &channel, const QString &nick, const QString &text, qint64 ms,
                const std::optional<QString> &id = std::nullopt)
{
    ChatMessage m;
    m.channel = channel;
    m.nick = nick;
    m.message = text;
    m.timestamp = localDateTime(ms);
    m.messageId = id;
    return m;
}

void store(const QString &file, const QString &key, const QString &value)
{
    QSettings settings(file, QSettings::IniFormat);
    // "<absent>" leaves the key out of the file altogether. That is a different case from an empty
    // value, which is written as an empty string; pinsLoad_data has a row for each.
    if (value != u"<absent>")
        settings.setValue(key, value);
}

// A key that is missing reads as an empty string. Each call opens the settings again, so it can be
// polled from QTRY_COMPARE while a write is still on its way.
QString stored(const QString &file, const QString &key)
{
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(key).toString();
}

// Runs the event loop until the notifier has loaded and returns false after 5 seconds. Callers
// wrap it in QVERIFY so that a load that never ends stops the test before it looks at the state.
template <typename Notifier>
bool waitLoaded(const Notifier &n)
{
    return QTest::qWaitFor([&] { return n.isLoaded(); }, 5000);
}

// Gives each data row its own file, so no row reads what an earlier one stored: "fav_" with the
// row "repeats kept once" becomes fav_repeats_kept_once.ini. The prefix keeps tests apart too,
// since rows named "absent" and "stored" exist in several of them. It needs a current data row;
// without one, only the prefix would tell the files apart.
QString fileFor(const TestEnv &env, const char *prefix)
{
    return env.path(QString::fromLatin1(prefix) + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')
                    + QStringLiteral(".ini"));
}

} // namespace

class TestMessageStores : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void favoriteKeys();
    void favoritesLoad_data();
    void favoritesLoad();
    void favoritesToggleAndList();
    void favoriteDuringSlowLoadIsKept();
    void pinsLoad_data();
    void pinsLoad();
    void pinsToggle();
    void pinDuringSlowLoadIsKept();
    void tagsLoad_data();
    void tagsLoad();
    void tagAssignments();
    void tagDuringSlowLoadIsKept();

private:
    // One environment serves all the tests of the class, so a file written by one is still there
    // for the next. A new test needs a file name of its own.
    TestEnv m_env;
};

void TestMessageStores::favoriteKeys()
{
    // The last part of the key is the record's time in milliseconds, here 1767225600007. Two equal
    // texts from the same nick are therefore told apart by when they were said.
    QCOMPARE(msg(QStringLiteral("#s"), QStringLiteral("bea"), QStringLiteral("hola"), kT + 7).favoriteKey(),
             QStringLiteral("#s_bea_hola_") + QString::number(kT + 7));
    // Once there is an id it is the whole key, and channel, nick, text and time no longer count.
    QCOMPARE(msg(QStringLiteral("#s"), QStringLiteral("bea"), QStringLiteral("hola"), kT, QStringLiteral("m1")).favoriteKey(),
             QStringLiteral("m1"));
}

void TestMessageStores::favoritesLoad_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("absent") << QStringLiteral("<absent>") << QStringList{};
    QTest::newRow("stored") << QStringLiteral("[\"m1\",\"m2\"]") << QStringList{QStringLiteral("m1"), QStringLiteral("m2")};
    QTest::newRow("repeats kept once") << QStringLiteral("[\"m1\",\"m1\"]") << QStringList{QStringLiteral("m1")};
    // Unreadable text counts as no favourites, and the load must still finish: favoritesLoad waits
    // for isLoaded() on this row as well.
    QTest::newRow("malformed") << QStringLiteral("{no") << QStringList{};
}

void TestMessageStores::favoritesLoad()
{
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    const QString file = fileFor(m_env, "fav_");
    // The value has to be in the file before Preferences is opened on it, because the notifier
    // starts loading without being told to.
    store(file, QStringLiteral("favorite_messages_v1"), value);
    Preferences prefs(file);
    FavoriteMessagesNotifier favorites(prefs);
    QVERIFY(waitLoaded(favorites));
    QCOMPARE(favorites.state(), expected);
}

void TestMessageStores::favoritesToggleAndList()
{
    const QString file = m_env.path(QStringLiteral("fav_toggle.ini"));
    Preferences prefs(file);
    FavoriteMessagesNotifier favorites(prefs);
    QVERIFY(waitLoaded(favorites));
    const ChatMessage older = msg(QStringLiteral("#s"), QStringLiteral("bea"), QStringLiteral("uno"), kT, QStringLiteral("m1"));
    // This one has no id, so it is stored under its composed key, between two that are stored
    // under their ids.
    const ChatMessage newer = msg(QStringLiteral("#s"), QStringLiteral("ana"), QStringLiteral("dos"), kT + 5);
    const ChatMessage gone = msg(QStringLiteral("#s"), QStringLiteral("ana"), QStringLiteral("tres"), kT + 9, QStringLiteral("m9"));
    favorites.toggle(older);
    favorites.toggle(newer);
    favorites.toggle(gone);
    // Keys are written in the order they were toggled, not by message time. The write comes some
    // time after toggle(), hence the retry.
    QTRY_COMPARE(stored(file, QStringLiteral("favorite_messages_v1")),
                 QStringLiteral("[\"m1\",\"") + newer.favoriteKey() + QStringLiteral("\",\"m9\"]"));
    // Only messages still in the list are shown, newest first.
    const QList<ChatMessage> listed = favouriteMessagesIn({older, newer}, favorites.state());
    // The state holds the older message first, so this order comes from the message times and not
    // from the order of the favourites.
    QCOMPARE(listed, (QList<ChatMessage>{newer, older}));
    // A message that gains an id no longer matches its old key.
    ChatMessage withId = newer;
    withId.messageId = QStringLiteral("srv");
    // The key is worked out from the message as it is now. With the id "srv" it no longer equals
    // the composed key that was stored for it.
    QVERIFY(!favorites.isFavorite(withId));
    // "m9" is already a favourite: the first toggle takes it out and the second puts it back,
    // which leaves three. The third one below removes it for good.
    favorites.toggle(gone);
    favorites.toggle(gone);
    QCOMPARE(favorites.state().size(), 3);
    favorites.toggle(gone);
    QTRY_COMPARE(stored(file, QStringLiteral("favorite_messages_v1")),
                 QStringLiteral("[\"m1\",\"") + newer.favoriteKey() + QStringLiteral("\"]"));
}

void TestMessageStores::favoriteDuringSlowLoadIsKept()
{
    const QString file = m_env.path(QStringLiteral("fav_slow.ini"));
    store(file, QStringLiteral("favorite_messages_v1"), QStringLiteral("[\"m1\",\"m2\"]"));
    auto prefs = testsupport::slowPreferences(file, 200);
    FavoriteMessagesNotifier favorites(*prefs);
    // Neither toggle waits for the load. "m3" is not in the stored list, so it must end up added;
    // "m2" is, so the same call must end up removing it.
    favorites.toggle(msg(QStringLiteral("#s"), QStringLiteral("a"), QStringLiteral("x"), kT, QStringLiteral("m3")));
    favorites.toggle(msg(QStringLiteral("#s"), QStringLiteral("a"), QStringLiteral("x"), kT, QStringLiteral("m2")));
    QVERIFY(waitLoaded(favorites));
    // The toggles have to be settled against the stored list: m1, m2 with m3 and m2 toggled gives
    // m1, m3. Settled against the still empty state, "m2" would have been added instead of
    // removed.
    QCOMPARE(favorites.state(), (QStringList{QStringLiteral("m1"), QStringLiteral("m3")}));
    // The merged list must reach the file too, or the next start would load the old one.
    QTRY_COMPARE(stored(file, QStringLiteral("favorite_messages_v1")), QStringLiteral("[\"m1\",\"m3\"]"));
}

void TestMessageStores::pinsLoad_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("pins");
    QTest::addColumn<QString>("channel");
    QTest::newRow("absent") << QStringLiteral("<absent>") << 0 << QString();
    QTest::newRow("empty") << QString() << 0 << QString();
    // The list is filed under "#s" while the record says "#S". The record's own spelling is the
    // one that must come back.
    QTest::newRow("stored") << QStringLiteral("{\"#s\":[{\"nick\":\"bea\",\"channel\":\"#S\",\"message\":\"m\",\"ts\":5,\"isSystem\":false}]}")
                            << 1 << QStringLiteral("#S");
    // The time and the system flag are missing here as well, and the pin is still loaded.
    QTest::newRow("no channel takes its key") << QStringLiteral("{\"#s\":[{\"nick\":\"bea\",\"message\":\"m\"}]}") << 1
                                              << QStringLiteral("#s");
    QTest::newRow("not an object") << QStringLiteral("[1]") << 0 << QString();
    // Valid JSON of the wrong shape: the entry gives no pins, and the load still ends.
    QTest::newRow("value not a list") << QStringLiteral("{\"#s\":3}") << 0 << QString();
}

void TestMessageStores::pinsLoad()
{
    QFETCH(QString, value);
    QFETCH(int, pins);
    QFETCH(QString, channel);
    const QString file = fileFor(m_env, "pins_");
    store(file, QStringLiteral("pinned_messages_v1"), value);
    // The clock and the preferences are declared before the notifier, so they are destroyed after
    // it.
    VirtualClock clock;
    Preferences prefs(file);
    PinnedMessagesNotifier pinned(prefs, clock);
    QVERIFY(waitLoaded(pinned));
    const QList<ChatMessage> list = pinned.forChannel(QStringLiteral("#s"));
    QCOMPARE(list.size(), pins);
    // The channel is looked at only when a pin is expected; with none, list[0] would be out of
    // range.
    if (pins)
        QCOMPARE(list[0].channel, channel);
}

void TestMessageStores::pinsToggle()
{
    const QString file = m_env.path(QStringLiteral("pins_toggle.ini"));
    VirtualClock clock;
    Preferences prefs(file);
    PinnedMessagesNotifier pinned(prefs, clock);
    QVERIFY(waitLoaded(pinned));
    // Six pins go in under two spellings, and a conversation keeps five. Newest first that leaves
    // 5, 4, 3, 2, 1, and "0" is dropped.
    for (int i = 0; i < 6; ++i)
        pinned.toggle(msg(i % 2 ? QStringLiteral("#Sala") : QStringLiteral("#sala"), QStringLiteral("bea"), QString::number(i), kT + i));
    // Both spellings share one list; the oldest pin went.
    QList<ChatMessage> list = pinned.forChannel(QStringLiteral("#SALA"));
    QCOMPARE(list.size(), 5);
    QCOMPARE(list.first().message, QStringLiteral("5"));
    QCOMPARE(list.last().message, QStringLiteral("1"));
    // Same nick, text and time: unpinned, whatever its id.
    pinned.toggle(msg(QStringLiteral("#SALA"), QStringLiteral("bea"), QStringLiteral("3"), kT + 3, QStringLiteral("id")));
    QCOMPARE(pinned.forChannel(QStringLiteral("#sala")).size(), 4);
    // An edited text is another pin.
    pinned.toggle(msg(QStringLiteral("#sala"), QStringLiteral("bea"), QStringLiteral("5 editado"), kT + 5));
    // The text is part of what identifies a pin, so "5 editado" joins "5" although nick and time
    // are the same. The list was down to four, so nothing is pushed out.
    QCOMPARE(pinned.forChannel(QStringLiteral("#sala")).size(), 5);
    // Text that is missing or does not parse gives an empty object, so polling this before the
    // write has landed just reads a size of 0 and tries again.
    auto saved = [&] { return QJsonDocument::fromJson(stored(file, QStringLiteral("pinned_messages_v1")).toUtf8()).object(); };
    // The list is saved under the lower-case name, whichever of the three spellings the pins came
    // with.
    QTRY_COMPARE(saved().value(QStringLiteral("#sala")).toArray().size(), 5);
    const QJsonObject first = saved().value(QStringLiteral("#sala")).toArray().first().toObject();
    // keys() returns the names sorted, which is why they stand in alphabetical order. The
    // comparison is exact: a field added to or dropped from the saved form fails here.
    QCOMPARE(first.keys(), (QStringList{QStringLiteral("channel"), QStringLiteral("isSystem"), QStringLiteral("message"),
                                         QStringLiteral("nick"), QStringLiteral("ts")}));
    QCOMPARE(first.value(QStringLiteral("ts")).toInteger(), kT + 5);
}

void TestMessageStores::pinDuringSlowLoadIsKept()
{
    const QString file = m_env.path(QStringLiteral("pins_slow.ini"));
    store(file, QStringLiteral("pinned_messages_v1"),
          QStringLiteral("{\"#s\":[{\"nick\":\"bea\",\"channel\":\"#s\",\"message\":\"viejo\",\"ts\":5,\"isSystem\":false}]}"));
    VirtualClock clock;
    auto prefs = testsupport::slowPreferences(file, 200);
    PinnedMessagesNotifier pinned(*prefs, clock);
    // Toggled before the load is waited for. The loaded list must be joined with this pin, not put
    // in its place.
    pinned.toggle(msg(QStringLiteral("#s"), QStringLiteral("ana"), QStringLiteral("nuevo"), kT));
    QVERIFY(waitLoaded(pinned));
    const QList<ChatMessage> list = pinned.forChannel(QStringLiteral("#s"));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].message, QStringLiteral("nuevo"));
    QTRY_VERIFY(stored(file, QStringLiteral("pinned_messages_v1")).contains(QStringLiteral("nuevo")));
    // Checked on text that already holds "nuevo": a save of the early pin alone would have wiped
    // the stored one from the file.
    QVERIFY(stored(file, QStringLiteral("pinned_messages_v1")).contains(QStringLiteral("viejo")));
}

void TestMessageStores::tagsLoad_data()
{
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("assignments");
    QTest::addColumn<int>("tagCount");
    QTest::addColumn<int>("assigned");
    const QString tag = QStringLiteral("{\"id\":\"1_x\",\"name\":\"x\",\"color\":\"#ff00ff00\",\"description\":null,"
                                       "\"createdAt\":\"2026-01-01T10:00:00.000\",\"usageCount\":2}");
    QTest::newRow("absent") << QStringLiteral("<absent>") << QStringLiteral("<absent>") << 0 << 0;
    // The two values are loaded together, and the rows below show that a bad one takes the other
    // with it. Only this row has both of them valid.
    QTest::newRow("stored") << u'[' + tag + u']' << QStringLiteral("{\"#s_bea_5\":[\"1_x\"]}") << 1 << 1;
    // A missing usage count is tolerated, unlike a missing date two rows below.
    QTest::newRow("usage count missing") << QStringLiteral("[{\"id\":\"1\",\"name\":\"x\",\"color\":\"#1\",\"createdAt\":\"2026-01-01T10:00:00\"}]")
                                         << QStringLiteral("<absent>") << 1 << 0;
    // The assignments are valid here but are dropped along with the tags they refer to.
    QTest::newRow("malformed tags") << QStringLiteral("{") << QStringLiteral("{\"#s_bea_5\":[\"1_x\"]}") << 0 << 0;
    QTest::newRow("tag without a date") << QStringLiteral("[{\"id\":\"1\",\"name\":\"x\",\"color\":\"#1\"}]") << QStringLiteral("<absent>")
                                        << 0 << 0;
    // The reverse case: the tag is valid, yet assignments of the wrong shape leave the tag list
    // empty too.
    QTest::newRow("assignments not lists") << u'[' + tag + u']' << QStringLiteral("{\"#s_bea_5\":\"1_x\"}") << 0 << 0;
}

void TestMessageStores::tagsLoad()
{
    QFETCH(QString, tags);
    QFETCH(QString, assignments);
    QFETCH(int, tagCount);
    QFETCH(int, assigned);
    const QString file = fileFor(m_env, "tags_");
    store(file, QStringLiteral("message_tags"), tags);
    store(file, QStringLiteral("message_tag_assignments"), assignments);
    Preferences prefs(file);
    MessageTagsNotifier notifier(prefs);
    QVERIFY(waitLoaded(notifier));
    // Also holds for the malformed rows: a load that fails must not leave the state marked as
    // loading.
    QVERIFY(!notifier.state().isLoading);
    QCOMPARE(notifier.state().tags.size(), tagCount);
    QCOMPARE(notifier.state().assignments.size(), assigned);
}

void TestMessageStores::tagAssignments()
{
    const QString file = m_env.path(QStringLiteral("tags_assign.ini"));
    VirtualClock clock;
    Preferences prefs(file);
    MessageTagsNotifier tags(prefs);
    QVERIFY(waitLoaded(tags));
    const ChatMessage m = msg(QStringLiteral("#s"), QStringLiteral("bea"), QStringLiteral("uno"), kT, QStringLiteral("m1"));
    // Same nick, channel and millisecond: the same key, whatever text and id.
    const ChatMessage twin = msg(QStringLiteral("#s"), QStringLiteral("bea"), QStringLiteral("otro"), kT);
    bool created = false;
    // What the coroutine uses comes in as parameters, not captures. Parameters are kept in the
    // coroutine's frame, while this lambda object is gone at the end of the statement, possibly
    // before the action resumes. The message is copied; the references are to locals that outlive
    // the QTRY_VERIFY below.
    [](MessageTagsNotifier &t, VirtualClock &c, ChatMessage m, bool &out) -> QCoro::Task<> {
        out = co_await createMessageTagAction(t, c, m, QStringLiteral("  Trabajo  "), 0xff2196f3);
    }(tags, clock, m, created);
    QTRY_VERIFY(created);
    QCOMPARE(tags.state().tags.size(), 1);
    const MessageTag tag = tags.state().tags.first();
    QCOMPARE(tag.name, QStringLiteral("Trabajo"));
    // The id joins the clock's time to the trimmed name. Virtual time stands still here, so the
    // value can be computed again after the fact.
    QCOMPARE(tag.id, QString::number(clock.nowMs()) + QStringLiteral("_Trabajo"));
    QCOMPARE(tag.color, QStringLiteral("#ff2196f3"));
    // Creating the tag also assigned it to the message, seen here through the twin, which shares
    // its key.
    QCOMPARE(tags.tagIdsOf(twin), QStringList{tag.id});
    auto run = [&](bool selected) {
        bool done = false;
        [](MessageTagsNotifier &t, ChatMessage m, QString id, bool sel, bool &out) -> QCoro::Task<> {
            co_await toggleMessageTagAction(t, m, id, sel);
            out = true;
        }(tags, m, tag.id, selected, done);
        QTRY_VERIFY(done);
    };
    run(true);   // already assigned: nothing counted
    QCOMPARE(tags.state().tags.first().usageCount, 1);
    run(false);
    // Taking the last tag off a message removes its whole entry; no empty list stays behind, and
    // the file holds "{}".
    QVERIFY(tags.state().assignments.isEmpty());
    QVERIFY(prefs.waitForFlush());
    QCOMPARE(stored(file, QStringLiteral("message_tag_assignments")), QStringLiteral("{}"));
    run(true);
    // The count goes from 1 to 2 because removing the tag did not lower it: it counts assignments
    // made, not those in force.
    QCOMPARE(tags.state().tags.first().usageCount, 2);
    QVERIFY(prefs.waitForFlush());
    const QJsonArray savedTags = QJsonDocument::fromJson(stored(file, QStringLiteral("message_tags")).toUtf8()).array();
    QCOMPARE(savedTags.first().toObject().value(QStringLiteral("usageCount")).toInt(), 2);
    // The saved form must read back as an equal tag, so a field that toJson or fromJson forgets
    // shows up here.
    QCOMPARE(MessageTag::fromJson(savedTags.first().toObject()), std::optional<MessageTag>(tags.state().tags.first()));
    // Starts as true so that false can only come from the finished action, which refuses a name of
    // nothing but spaces.
    bool blank = true;
    [](MessageTagsNotifier &t, VirtualClock &c, ChatMessage m, bool &out) -> QCoro::Task<> {
        out = co_await createMessageTagAction(t, c, m, QStringLiteral("   "), 0xff000000);
    }(tags, clock, m, blank);
    QTRY_VERIFY(!blank);
    QCOMPARE(tags.state().tags.size(), 1);
}

void TestMessageStores::tagDuringSlowLoadIsKept()
{
    const QString file = m_env.path(QStringLiteral("tags_slow.ini"));
    store(file, QStringLiteral("message_tags"),
          QStringLiteral("[{\"id\":\"old\",\"name\":\"x\",\"color\":\"#1\",\"createdAt\":\"2026-01-01T10:00:00\"}]"));
    auto prefs = testsupport::slowPreferences(file, 200);
    MessageTagsNotifier tags(*prefs);
    MessageTag fresh;
    fresh.id = QStringLiteral("new");
    fresh.name = QStringLiteral("y");
    fresh.color = QStringLiteral("#2");
    fresh.createdAt = localDateTime(kT);
    // Added before the load is waited for, so the stored tag "old" has to be joined to it
    // afterwards, in the state and in the file.
    tags.addTag(fresh);
    QVERIFY(waitLoaded(tags));
    QCOMPARE(tags.state().tags.size(), 2);
    QTRY_COMPARE(QJsonDocument::fromJson(stored(file, QStringLiteral("message_tags")).toUtf8()).array().size(), 2);
}

QTEST_GUILESS_MAIN(TestMessageStores)
#include "test_message_stores.moc"
