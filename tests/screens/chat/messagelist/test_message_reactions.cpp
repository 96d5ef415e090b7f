// A reaction lands on the message chosen: the session lookup behind the
// strip and the quick reaction sheet.

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "screens/chat/messagelist/MessageReactions.h"
#include "screens/chat/messagelist/ReactionStrip.h"

#include <QTest>
#include <QToolButton>

namespace {

// An empty id leaves messageId unset instead of holding an empty string, so the has_value() checks
// below can tell a record without an id from one that was given one.
ChatMessage entry(const QString &nick, const QString &text, qint64 ms, const QString &id = {}, bool system = false)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = QStringLiteral("#sala");
    m.message = text;
    m.timestamp = QDateTime::fromMSecsSinceEpoch(ms);
    if (!id.isEmpty())
        m.messageId = id;
    m.isSystem = system;
    return m;
}

const qint64 kT = 1'767'225'600'000LL;

} // namespace

// Each lookup test builds its own IRCService and stores its own #sala, so an id written into a
// record by one data row cannot reach the next row.
class MessageReactionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookup_data();
    void lookup();
    void localIdStaysWithTheMessage();
    void pickerLogsAndReacts();
    void stripMapAndPalette();
};

// The rows are read against the three records that lookup() stores: "hola" by ana at kT without an
// id, "otro" by bea with srv-2, and a system line without an id. The id column matters only when
// found is true.
void MessageReactionsTest::lookup_data()
{
    QTest::addColumn<ChatMessage>("shown");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("id"); // "local": a fresh local id
    // The text differs from the stored "otro" and the time is 59 s off, so only the id can make
    // this match: a known id wins whatever the text and time say.
    QTest::newRow("by server id") << entry("bea", "otro texto", kT + 60'000, "srv-2") << true << "srv-2";
    // This row and the next fix the edge of the time window: 4,900 ms from the record still
    // matches, 5,000 ms does not.
    QTest::newRow("no id: nick, text, 4.9 s") << entry("ana", "hola", kT + 4'900) << true << "local";
    QTest::newRow("no id: 5 s away") << entry("ana", "hola", kT + 5'000) << false << "";
    QTest::newRow("no id: other nick") << entry("eva", "hola", kT) << false << "";
    // No record carries zzz, so nick, text and time decide. The shown time lies 1 s before the
    // record, so the window reaches both ways, and the record gets a local id instead of taking
    // over zzz.
    QTest::newRow("unknown id falls back to the text") << entry("ana", "hola", kT - 1'000, "zzz") << true << "local";
    // Nick, text and time equal the stored system line exactly, so a refusal can only come from
    // its being a system line.
    QTest::newRow("system line never by text") << entry("System", "ana se unió", kT, {}, true) << false << "";
    // Channel #Sala must reach the record kept under #sala, and lookup() also checks that the
    // callback receives the lower-case key.
    QTest::newRow("conversation by its key") << [] {
        ChatMessage m = entry("bea", "x", kT, "srv-2");
        m.channel = QStringLiteral("#Sala");
        return m;
    }() << true << "srv-2";
    // The id srv-2 does exist, but in #sala: an id is looked up only inside the conversation the
    // message names.
    QTest::newRow("unknown conversation") << [] {
        ChatMessage m = entry("bea", "x", kT, "srv-2");
        m.channel = QStringLiteral("#otra");
        return m;
    }() << false << "";
}

void MessageReactionsTest::lookup()
{
    QFETCH(ChatMessage, shown);
    QFETCH(bool, found);
    QFETCH(QString, id);
    VirtualClock clock;
    IRCService service(clock, Config{});
    service.openConversation(QStringLiteral("#sala"));
    // This is a copy, so the appended records reach the service only through the store() call
    // below.
    IrcChannel sala = *service.channel(QStringLiteral("#sala"));
    // The newest record without an id is a system line: it must never get the reaction.
    sala.messages.append(entry("ana", "hola", kT));
    sala.messages.append(entry("bea", "otro", kT + 1'000, "srv-2"));
    sala.messages.append(entry("System", "ana se unió", kT, {}, true));
    service.channelRegistry().store(sala);

    QList<QStringList> toggled;
    // The callback stands in for the network side and records what would be sent, so a row can
    // check the key, id and emoji as well as the return value.
    const bool ok = service.reactToMessage(shown, QStringLiteral("👍"),
                                           [&](const QString &key, const QString &msgId, const QString &emoji) {
                                               toggled.append({key, msgId, emoji});
                                           });
    QCOMPARE(ok, found);
    // The return value and the callback must agree: one call on success, none on failure.
    QCOMPARE(toggled.size(), found ? 1 : 0);
    // The channel is fetched again because the local copy sala does not show an id the service
    // wrote into its own record.
    const IrcChannel &after = *service.channel(QStringLiteral("#sala"));
    QVERIFY(!after.messages.at(2).messageId.has_value());
    if (!found) {
        QVERIFY(!after.messages.at(0).messageId.has_value());
        return;
    }
    QCOMPARE(toggled.at(0).at(0), QStringLiteral("#sala"));
    QCOMPARE(toggled.at(0).at(2), QStringLiteral("👍"));
    // The id handed to the callback must also be the one kept in ana's record, or a later reaction
    // to the same line would go out under another id.
    if (id == u"local") {
        QVERIFY(toggled.at(0).at(1).startsWith(QStringLiteral("msg_")));
        QCOMPARE(after.messages.at(0).messageId.value_or(QString()), toggled.at(0).at(1));
    } else {
        QCOMPARE(toggled.at(0).at(1), id);
    }
}

void MessageReactionsTest::localIdStaysWithTheMessage()
{
    VirtualClock clock;
    IRCService service(clock, Config{});
    service.openConversation(QStringLiteral("#sala"));
    IrcChannel sala = *service.channel(QStringLiteral("#sala"));
    sala.messages.append(entry("ana", "hola", kT));
    service.channelRegistry().store(sala);
    QStringList ids;
    const auto toggle = [&](const QString &, const QString &id, const QString &) { ids << id; };
    // The shown message is const and has no id, so both calls have to find the record by nick,
    // text and time.
    const ChatMessage shown = entry("ana", "hola", kT);
    QVERIFY(service.reactToMessage(shown, QStringLiteral("👍"), toggle));
    // With the clock 10 ms further on, an id made afresh from the time would differ from the
    // first, so equal ids show that the stored one was reused.
    clock.advance(10);
    QVERIFY(service.reactToMessage(shown, QStringLiteral("🔥"), toggle));
    // The second reaction finds the same record under its new id.
    QCOMPARE(ids.size(), 2);
    QCOMPARE(ids.at(0), ids.at(1));
}

void MessageReactionsTest::pickerLogsAndReacts()
{
    QWidget window;
    window.resize(480, 600);
    window.show();
    QStringList lines;
    // The observer writes into the local list lines, so it has to be removed before this method
    // returns.
    const int observer = Log::addObserver([&](const QString &line) { lines << line; });
    QList<std::pair<QString, QString>> reacted;
    QWidget *content = showReactionPicker(&window, entry("bea", "x", kT, "srv-9"),
                                          [&](const ChatMessage &m, const QString &emoji) {
                                              reacted.append({*m.messageId, emoji});
                                          },
                                          true);
    QVERIFY(content);
    const QList<QToolButton *> buttons = content->findChildren<QToolButton *>();
    QCOMPARE(buttons.size(), 7);
    QStringList shown;
    for (QToolButton *b : buttons)
        shown << b->text();
    QCOMPARE(shown, quickReactionSheet());
    // Index 6 is the last of the seven buttons, the star expected below.
    buttons.at(6)->click();
    Log::removeObserver(observer);
    QCOMPARE(reacted.size(), 1);
    QCOMPARE(reacted.at(0), std::make_pair(QStringLiteral("srv-9"), QStringLiteral("⭐")));
    QVERIFY(lines.join(u'\n').contains(QStringLiteral("🎯 [Reacción] elegido ⭐ para msg srv-9")));
}

void MessageReactionsTest::stripMapAndPalette()
{
    ChatMessage m = entry("bea", "x", kT);
    // Only a count is known here, so the map holds one empty name per reaction: a count of 2
    // becomes a list of two empty strings.
    m.reactions.insert(QStringLiteral("👍"), 2);
    ReactionMap map = reactionMapOf(m);
    QCOMPARE(map.size(), 1);
    QCOMPARE(map.at(0).second, QStringList({QString(), QString()}));
    // Once names are known they replace the counts altogether: the 👍 with its count of 2 drops out
    // and only 🔥 is left.
    m.reactionUsers.insert(QStringLiteral("🔥"), {QStringLiteral("ana")});
    map = reactionMapOf(m);
    QCOMPARE(map.size(), 1);
    QCOMPARE(map.at(0).first, QStringLiteral("🔥"));
    QCOMPARE(quickReactionPalette().size(), 8);
    QCOMPARE(quickReactionPalette().at(1), QStringLiteral("\u2764\uFE0F"));

    // Empty and closed: only the add icon; tapping it opens the palette.
    AppTheme theme = *findBuiltInTheme(ThemeNames::claro);
    QStringList chosen;
    ReactionStrip strip(theme, {}, [&](const QString &e) { chosen << e; });
    strip.resize(300, 100);
    // The width asked for equals the strip's own, so the points taken from this geometry fall
    // where tapAt() looks for them.
    ReactionStripGeometry g = strip.geometryFor(300);
    QVERIFY(g.toggleAlone);
    QVERIFY(g.pills.isEmpty());
    strip.tapAt(g.toggle.center());
    QVERIFY(strip.paletteOpen());
    // Opening the palette changes the layout, so the geometry is asked for again before a palette
    // cell is tapped.
    g = strip.geometryFor(300);
    QCOMPARE(g.palette.size(), 8);
    // Index 7 is the last of the eight cells. Choosing it reports the emoji and closes the
    // palette.
    strip.tapAt(g.palette.at(7).first.center());
    QCOMPARE(chosen, QStringList({QStringLiteral("🎉")}));
    QVERIFY(!strip.paletteOpen());
    // A pill hands its emoji.
    strip.setReactions({{QStringLiteral("👍"), {QStringLiteral("ana"), QStringLiteral("bea")}}});
    g = strip.geometryFor(300);
    QCOMPARE(g.pills.at(0).count, 2);
    strip.tapAt(g.pills.at(0).rect.center());
    QCOMPARE(chosen.last(), QStringLiteral("👍"));
}

QTEST_MAIN(MessageReactionsTest)
#include "test_message_reactions.moc"
