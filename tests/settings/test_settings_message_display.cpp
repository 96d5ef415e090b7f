/*
 * Checks the message display settings against a preferences file: what a stored text loads as,
 * what a setter publishes and writes, and what happens to a change made before loading ends.
 * fieldOf and kAllKeys address a field by its key, so one table can cover settings of different
 * types. Loading finishes asynchronously, so most tests that use a store wait for isLoaded before
 * they go on. A setter changes state() at once and reaches the store later, hence the plain
 * comparisons on the state and the QTRY_ ones on the store.
 */
#include "settings/MessageDisplaySettings.h"

#include "test_settings_util.h"

#include <QTest>

using namespace settingstest;
namespace K = MessageDisplayKeys;

namespace {

// Returns the field behind a key as a QVariant, so rows for switches, numbers and texts can share
// one column. The two formats come back as their stored text. A new setting needs a branch here
// and an entry in kAllKeys, because a key without a branch ends the run through qFatal.
QVariant fieldOf(const MessageDisplaySettings &s, const QString &key)
{
    if (key == K::channelFormat) return storedText(s.channelFormat);
    if (key == K::privateFormat) return storedText(s.privateFormat);
    if (key == K::showTimestamp) return s.showTimestamp;
    if (key == K::showInlineChannelAvatar) return s.showInlineChannelAvatar;
    if (key == K::channelFontSize) return s.channelFontSize;
    if (key == K::privateFontSize) return s.privateFontSize;
    if (key == K::channelFontFamily) return s.channelFontFamily;
    if (key == K::privateFontFamily) return s.privateFontFamily;
    if (key == K::emojiSize) return s.emojiSize;
    if (key == K::avatarScale) return s.avatarScale;
    if (key == K::avatarShape) return s.avatarShape;
    if (key == K::threadsInChannels) return s.threadsInChannels;
    if (key == K::reactionsEnabled) return s.reactionsEnabled;
    if (key == K::animatedAvatars) return s.animatedAvatars;
    if (key == K::doubleTapOpensPrivate) return s.doubleTapOpensPrivate;
    if (key == K::groupMessages) return s.groupMessages;
    if (key == K::collapseJoinPart) return s.collapseJoinPart;
    if (key == K::compactDensity) return s.compactDensity;
    if (key == K::showInactiveTime) return s.showInactiveTime;
    qFatal("unknown key %s", qPrintable(key));
    return {};
}

// Passed to differingFields together with fieldOf. A key left out of this list is not compared, so
// a load that disturbed its field would go unnoticed.
const QStringList kAllKeys{K::channelFormat,     K::privateFormat,     K::showTimestamp,
                           K::showInlineChannelAvatar, K::channelFontSize, K::privateFontSize,
                           K::channelFontFamily, K::privateFontFamily, K::emojiSize,
                           K::avatarScale,       K::avatarShape,       K::threadsInChannels,
                           K::reactionsEnabled,  K::animatedAvatars,   K::doubleTapOpensPrivate,
                           K::groupMessages,     K::collapseJoinPart,  K::compactDensity,
                           K::showInactiveTime};

using SetFn = std::function<void(MessageDisplayNotifier &)>;

} // namespace

// Lets a test table carry a std::function as a column. The macro specialises a template from the
// global namespace, so it has to stand outside the anonymous one that holds the alias.
Q_DECLARE_METATYPE(SetFn)

class TestSettingsMessageDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsEveryKey_data();
    void loadsEveryKey();
    void settersWriteTheirKeys_data();
    void settersWriteTheirKeys();
    void formatTextsRoundTrip_data();
    void formatTextsRoundTrip();
    void readOnlySwitchesSurviveChanges();
    void setBeforeLoadWins();
};

// A row holds the key, a row name, the raw stored text, the expected field and how many log
// entries are expected for the key. That last number tells a silent default (0) from a rejected
// value (1), which often end in the same field value.
void TestSettingsMessageDisplay::loadsEveryKey_data()
{
    addLoadColumns();
    // A null QString marks the rows where the key is not stored.
    const QString absent;
    constexpr auto row = &loadRow;

    // Both format keys follow the same rules. A missing key gives "compact" in silence; an unknown
    // text gives "compact" too, but leaves one log entry.
    for (const QString &key : {K::channelFormat, K::privateFormat}) {
        row(key, "absent", absent, QStringLiteral("compact"), 0);
        row(key, "bubble", QStringLiteral("bubble"), QStringLiteral("bubble"), 0);
        row(key, "plain", QStringLiteral("plain"), QStringLiteral("plain"), 0);
        row(key, "compact", QStringLiteral("compact"), QStringLiteral("compact"), 0);
        // Only the exact name counts.
        row(key, "other case", QStringLiteral("Bubble"), QStringLiteral("compact"), 1);
    }
    // The bool beside a key is the value its field takes when the key is missing.
    const QList<std::pair<QString, bool>> bools{
        {K::showTimestamp, true},     {K::showInlineChannelAvatar, true}, {K::threadsInChannels, true},
        {K::reactionsEnabled, true},  {K::animatedAvatars, true},         {K::doubleTapOpensPrivate, true},
        {K::groupMessages, true},     {K::collapseJoinPart, true},        {K::compactDensity, false},
        {K::showInactiveTime, false}};
    addSwitchLoadRows(bools, QStringLiteral("sí"));
    // Sizes: stored values out of range are clamped on load.
    for (const QString &key : {K::channelFontSize, K::privateFontSize}) {
        // Clamping is silent because the stored text is still a number: 2 becomes 10 and 300
        // becomes 30 with no log entry. A text that is not a number gives the default 15 and is
        // logged.
        row(key, "absent", absent, 15.0, 0);
        row(key, "stored", QStringLiteral("18.5"), 18.5, 0);
        row(key, "below", QStringLiteral("2"), 10.0, 0);
        row(key, "above", QStringLiteral("300"), 30.0, 0);
        row(key, "wrong type", QStringLiteral("grande"), 15.0, 1);
        // Qt parses "nan" as a double, and NaN compares false with both bounds, so a range check
        // alone would let it through. The default is expected instead, with a log entry.
        row(key, "not finite", QStringLiteral("nan"), 15.0, 1);
    }
    row(K::emojiSize, "absent", absent, 40.0, 0);
    row(K::emojiSize, "stored", QStringLiteral("24"), 24.0, 0);
    row(K::emojiSize, "below", QStringLiteral("1"), 16.0, 0);
    row(K::emojiSize, "above", QStringLiteral("100"), 80.0, 0);
    row(K::emojiSize, "wrong type", QStringLiteral("x"), 40.0, 1);
    row(K::avatarScale, "absent", absent, 1.0, 0);
    row(K::avatarScale, "stored", QStringLiteral("1.25"), 1.25, 0);
    row(K::avatarScale, "below", QStringLiteral("0.2"), 0.6, 0);
    row(K::avatarScale, "above", QStringLiteral("9"), 1.6, 0);
    // A negative scale is still a valid number, so it is raised to the lower bound 0.6 and not
    // replaced by the default 1.0.
    row(K::avatarScale, "negative", QStringLiteral("-1"), 0.6, 0);
    row(K::avatarScale, "wrong type", QStringLiteral("doble"), 1.0, 1);
    for (const QString &key : {K::channelFontFamily, K::privateFontFamily}) {
        row(key, "absent", absent, QStringLiteral("Roboto"), 0);
        row(key, "stored", QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans"), 0);
    }
    row(K::avatarShape, "absent", absent, QStringLiteral("circle"), 0);
    row(K::avatarShape, "rounded", QStringLiteral("rounded"), QStringLiteral("rounded"), 0);
    // "square" is not an accepted shape, so it loads as the default "circle" and is logged.
    row(K::avatarShape, "square", QStringLiteral("square"), QStringLiteral("circle"), 1);
}

// Starts an app on a file prepared from the row, waits for the load, then checks three things: the
// row's own field, the log entries for its key, and that no other field moved away from a
// default-constructed record.
void TestSettingsMessageDisplay::loadsEveryKey()
{
    QFETCH(QString, key);
    QFETCH(QString, raw);
    QFETCH(QVariant, expected);
    QFETCH(int, logs);
    TestEnv env;
    App app(prefsFileWith(env, key, raw));
    MessageDisplayNotifier &n = messageDisplaySettingsProvider(app.container);
    // Compares addresses: both provider functions must hand out one and the same notifier, or a
    // change made through one would not show through the other.
    QCOMPARE(&n, &messageDisplayProvider(app.container));
    // The load needs the event loop, which QTRY_VERIFY keeps running while it waits. A plain
    // QVERIFY would look too early.
    QTRY_VERIFY(n.isLoaded());
    QCOMPARE(fieldOf(n.state(), key), expected);
    QCOMPARE(logsFor(env, key), logs);
    // Every other field keeps its missing-key value.
    QCOMPARE(differingFields(n.state(), MessageDisplaySettings(), kAllKeys, fieldOf, key), QStringList());
}

// Keys are written out as literals here instead of being taken from K. Changing the text of a
// constant therefore fails a row, where a comparison of the constant with itself would still pass.
void TestSettingsMessageDisplay::settersWriteTheirKeys_data()
{
    using Set = SetFn;
    QTest::addColumn<Set>("set");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("field");
    QTest::addColumn<QString>("raw");

    const auto row = [](const char *name, Set set, const QString &key, const QVariant &field, const char *raw) {
        QTest::newRow(name) << set << key << field << QString::fromUtf8(raw);
    };
    row("channel format", [](auto &n) { n.setChannelFormat(MessageFormat::bubble); }, QStringLiteral("message_format_channel"),
        QStringLiteral("bubble"), "bubble");
    row("private format", [](auto &n) { n.setPrivateFormat(MessageFormat::plain); }, QStringLiteral("message_format_private"),
        QStringLiteral("plain"), "plain");
    row("timestamp", [](auto &n) { n.setShowTimestamp(false); }, QStringLiteral("message_show_timestamp"), false, "false");
    row("inline avatar", [](auto &n) { n.setShowInlineChannelAvatar(false); }, QStringLiteral("message_show_inline_channel_avatar"), false,
        "false");
    row("channel font", [](auto &n) { n.setChannelFontSize(22); }, QStringLiteral("message_channel_font_size"), 22.0, "22");
    // The setter clamps before it publishes and writes: 4 becomes 10.0 in state() and "10" in the
    // file.
    row("channel font clamped", [](auto &n) { n.setChannelFontSize(4); }, QStringLiteral("message_channel_font_size"), 10.0, "10");
    row("private font clamped", [](auto &n) { n.setPrivateFontSize(31); }, QStringLiteral("message_private_font_size"), 30.0, "30");
    row("channel family", [](auto &n) { n.setChannelFontFamily(QStringLiteral("Noto Sans")); }, QStringLiteral("message_channel_font_family"),
        QStringLiteral("Noto Sans"), "Noto Sans");
    row("private family", [](auto &n) { n.setPrivateFontFamily(QStringLiteral("Mono")); }, QStringLiteral("message_private_font_family"),
        QStringLiteral("Mono"), "Mono");
    row("emoji 100 stores 80", [](auto &n) { n.setEmojiSize(100); }, QStringLiteral("message_emoji_size"), 80.0, "80");
    row("emoji below", [](auto &n) { n.setEmojiSize(3); }, QStringLiteral("message_emoji_size"), 16.0, "16");
    // 0.2 is raised to 0.6, which has no exact binary form. Written with 17 significant digits it
    // reads 0.59999999999999998, and parsing that text gives the same double back. The 1.5 in the
    // next row is exact, so its text stays short.
    row("avatar 0.2 stores 0.6", [](auto &n) { n.setAvatarScale(0.2); }, QStringLiteral("avatar_scale"), 0.6, "0.59999999999999998");
    row("avatar in range", [](auto &n) { n.setAvatarScale(1.5); }, QStringLiteral("avatar_scale"), 1.5, "1.5");
    row("shape rounded", [](auto &n) { n.setAvatarShape(QStringLiteral("rounded")); }, QStringLiteral("avatar_shape"),
        QStringLiteral("rounded"), "rounded");
    // An unknown shape is replaced inside the setter, so "hexagon" reaches neither the state nor
    // the file.
    row("shape other", [](auto &n) { n.setAvatarShape(QStringLiteral("hexagon")); }, QStringLiteral("avatar_shape"),
        QStringLiteral("circle"), "circle");
    row("threads", [](auto &n) { n.setThreadsInChannels(false); }, QStringLiteral("enable_threads_in_channels"), false, "false");
    row("reactions", [](auto &n) { n.setReactionsEnabled(false); }, QStringLiteral("enable_reactions_v2"), false, "false");
    row("animated", [](auto &n) { n.setAnimatedAvatars(false); }, QStringLiteral("enable_animated_avatars"), false, "false");
    row("double tap", [](auto &n) { n.setDoubleTapOpensPrivate(false); }, QStringLiteral("double_tap_opens_private_message"), false, "false");
    row("compact density", [](auto &n) { n.setCompactDensity(true); }, QStringLiteral("message_compact_density"), true, "true");
    row("idle", [](auto &n) { n.setShowInactiveTime(true); }, QStringLiteral("message_show_idle"), true, "true");
}

// Follows one change all the way: published state, change signal, raw text in the file, and the
// value a second app loads from that file.
void TestSettingsMessageDisplay::settersWriteTheirKeys()
{
    using Set = SetFn;
    QFETCH(Set, set);
    QFETCH(QString, key);
    QFETCH(QVariant, field);
    QFETCH(QString, raw);
    TestEnv env;
    const QString file = prefsFile(env);
    App app(file);
    MessageDisplayNotifier &n = messageDisplayProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    QStringList written;
    // Connected after the load and before the setter, so the list holds what the setter causes.
    // Comparing the whole list also catches a setter that writes a neighbouring key.
    connect(app.prefs, &Preferences::valueChanged, this, [&written](const QString &k) { written.append(k); });
    set(n);
    QCOMPARE(fieldOf(n.state(), key), field); // published at once
    QTRY_COMPARE(written, QStringList{key});  // then only its own key
    // The raw text is read from the file, so writes still held in memory must be flushed first.
    app.sync();
    QCOMPARE(readRaw(file, key), raw);
    // And it reads back the same.
    App again(file);
    // The second app has its own container and notifier, so the value has to pass through the load
    // path again.
    MessageDisplayNotifier &m = messageDisplayProvider(again.container);
    QTRY_VERIFY(m.isLoaded());
    QCOMPARE(fieldOf(m.state(), key), field);
}

void TestSettingsMessageDisplay::formatTextsRoundTrip_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    // The enumeration travels as an int and is cast back in the test. Reordering its members would
    // pair 0, 1 and 2 with the wrong texts and fail here.
    QTest::newRow("bubble") << 0 << "bubble" << "MessageFormat.bubble";
    QTest::newRow("plain") << 1 << "plain" << "MessageFormat.plain";
    QTest::newRow("compact") << 2 << "compact" << "MessageFormat.compact";
}

void TestSettingsMessageDisplay::formatTextsRoundTrip()
{
    QFETCH(int, value);
    QFETCH(QString, stored);
    QFETCH(QString, text);
    checkEnumTexts(MessageFormat(value), stored, text, messageFormatFromStored);
    // A failed comparison inside checkEnumTexts returns from that helper alone, so the test has to
    // ask whether it failed and stop by itself.
    if (QTest::currentTestFailed())
        return;
    // A null text gives the same format as a missing key.
    QCOMPARE(messageFormatFromStored(QString()), MessageFormat::compact);
}

// groupMessages and collapseJoinPart are stored as false, the opposite of their default. If
// changing another setting rebuilt the record from defaults, they would turn back to true and fail
// the checks at the end.
void TestSettingsMessageDisplay::readOnlySwitchesSurviveChanges()
{
    TestEnv env;
    const QString file = prefsFile(env, {{K::groupMessages, QStringLiteral("false")},
                                         {K::collapseJoinPart, QStringLiteral("false")}});
    App app(file);
    MessageDisplayNotifier &n = messageDisplayProvider(app.container);
    QTRY_VERIFY(n.isLoaded());
    // Fixes the spelling of the two keys, which have no row in the setter table.
    QCOMPARE(K::groupMessages, QStringLiteral("message_group_messages"));
    QCOMPARE(K::collapseJoinPart, QStringLiteral("message_collapse_join_part"));
    n.setEmojiSize(30);
    n.setChannelFormat(MessageFormat::bubble);
    n.setAnimatedAvatars(false);
    QCOMPARE(n.state().groupMessages, false);
    QCOMPARE(n.state().collapseJoinPart, false);
}

void TestSettingsMessageDisplay::setBeforeLoadWins()
{
    TestEnv env;
    const QString file = prefsFile(env, {{K::emojiSize, QStringLiteral("20")},
                                         {K::avatarShape, QStringLiteral("rounded")}});
    App app(file);
    MessageDisplayNotifier &n = messageDisplayProvider(app.container);
    // Makes sure the setter below really runs before the load; if the store were already open, the
    // test would prove nothing.
    QVERIFY(!n.isLoaded());
    n.setEmojiSize(60);
    QTRY_VERIFY(n.isLoaded());
    // The merge goes field by field: the early 60 beats the stored 20, while avatarShape, which
    // nobody touched, still takes "rounded" from the file.
    QCOMPARE(n.state().emojiSize, 60.0);
    QCOMPARE(n.state().avatarShape, QStringLiteral("rounded"));
    // The early change must also reach the store, or the old 20 would return at the next start.
    QTRY_COMPARE(app.prefs->getDouble(K::emojiSize, 0), 60.0);
}

QTEST_GUILESS_MAIN(TestSettingsMessageDisplay)
#include "test_settings_message_display.moc"
