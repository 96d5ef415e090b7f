// The message record and its stored form, the conversation buffer, echo
// matching and conversation keys.

#include "core/Clock.h"
#include "irc/ChatMessage.h"
#include "irc/RecordJsonText.h"
#include "irc/ConversationBuffer.h"
#include "irc/IRCService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

// Gives local time, the default of fromMSecsSinceEpoch. QDateTime equality compares the instant,
// so expectations built here hold whatever the machine's time zone.
QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The record behind the golden file, the round trip and the joined-text tests. Its five later
// times differ from the timestamp and from one another, so two date fields swapped by the reader
// or writer show up as a difference. A value changed here must be changed in
// chat_message_full.json too, because goldenKeyOrder compares bytes.
ChatMessage fullRecord()
{
    ChatMessage m;
    m.nick = QStringLiteral("ana");
    m.channel = QStringLiteral("#sala");
    // The quote, the line break and the accented letter make the text pass through JSON escaping
    // and UTF-8 instead of being copied as it stands.
    m.message = QStringLiteral("hola \"mundo\"\nadiós");
    // The odd 123 ms make a loss of precision to whole seconds visible in the round trip.
    m.timestamp = at(1767225600123);
    m.isPending = true;
    m.pendingId = QStringLiteral("msg_1_2");
    m.delaySeconds = 5;
    m.isAction = true;
    m.messageId = QStringLiteral("abc");
    m.isEdited = true;
    m.editedAt = at(1767225601000);
    m.replyToMessageId = QStringLiteral("xyz");
    m.reactions.insert(QStringLiteral("👍"), 2);
    // Two nicks in a set whose iteration order Qt leaves unspecified: the byte comparison with the
    // golden file holds only if the writer puts them in a fixed order.
    m.reactionUsers.insert(QStringLiteral("👍"), {QStringLiteral("carlos"), QStringLiteral("bea")});
    m.isPinned = true;
    m.pinnedAt = at(1767225602000);
    m.pinnedBy = QStringLiteral("bea");
    m.expiresAt = at(1767225603000);
    m.readBy.insert(QStringLiteral("bea"), at(1767225604000));
    return m;
}

// Reads the expected bytes of a stored record. Trimming drops the line break that ends a text file
// and that toJsonText does not write.
QByteArray golden(const QString &name)
{
    QFile file(QStringLiteral(TERTULIA_TEST_DATA_DIR "/") + name);
    // A file that cannot be opened does not stop the test here. The returned sentence becomes the
    // expected value, so the failed comparison prints the file's name.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing golden file ") + name.toUtf8();
    return file.readAll().trimmed();
}

// The four keys a record is read from when nothing else is given. The tests add, replace or remove
// one key at a time, so a failure points at that key.
QJsonObject minimal()
{
    return QJsonObject{{QStringLiteral("nick"), QStringLiteral("bea")},
                       {QStringLiteral("channel"), QStringLiteral("#c")},
                       {QStringLiteral("message"), QStringLiteral("hola")},
                       {QStringLiteral("timestamp"), 1767225600000LL}};
}

// A record with the same nick, channel and time on each call, so two of them differ just by text
// and id. Without an id the record holds nullopt, and the buffer then has nothing to recognise a
// duplicate by.
ChatMessage plain(const QString &text, const std::optional<QString> &id = std::nullopt)
{
    ChatMessage m;
    m.nick = QStringLiteral("ana");
    m.channel = QStringLiteral("#c");
    m.message = text;
    m.timestamp = at(1767225600000);
    m.messageId = id;
    return m;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data has added,
// and once in all where there is no such slot. The class has no fields: each test builds its own
// records, buffers and clock, so a slot can be moved or run alone.
class TestChatMessage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void goldenKeyOrder_data();
    void goldenKeyOrder();
    void roundTrip();
    void missingOptionalKeysFallBack_data();
    void missingOptionalKeysFallBack();
    void requiredKeysFail_data();
    void requiredKeysFail();
    void listSkipsBadRecords();
    void fileTextIsTheRecordsJoined_data();
    void fileTextIsTheRecordsJoined();
    void reactionUsersBecomeSets();
    void copyWithKeepsWhatIsNotGiven();
    void seldomSetFieldsActAsOptionals_data();
    void seldomSetFieldsActAsOptionals();
    void debugText();
    void comparators();
    void localIdsAreDistinct();
    void serverTime_data();
    void serverTime();

    void bufferSkipsKnownIdsAndKeepsNewest1000();
    void bufferIdIndexFollowsReplaceAndRemove();
    void bufferFindsAnIdWhoseNewestHolderWasReplaced();
    void bufferForgetsTrimmedIdsWithoutLosingHeldOnes();

    void echoMatching_data();
    void echoMatching();
    void conversationKeys_data();
    void conversationKeys();
};

void TestChatMessage::goldenKeyOrder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("full");
    QTest::newRow("every field set") << QStringLiteral("chat_message_full.json") << true;
    QTest::newRow("only the required fields") << QStringLiteral("chat_message_empty.json") << false;
}

// Compares the written text byte by byte, since a QJsonObject sorts its keys and could not show
// the order in which toJsonText writes them.
void TestChatMessage::goldenKeyOrder()
{
    QFETCH(QString, file);
    QFETCH(bool, full);
    // The short record comes from system() with an empty text and time 0, which leaves the
    // optional fields at whatever that factory gives them.
    const ChatMessage m = full ? fullRecord()
                               : ChatMessage::system(QStringLiteral("ana"), QString(), at(0));
    QCOMPARE(m.toJsonText(), golden(file));
    // Both rows expect 20 keys, the nearly empty record included: an unset field is still written,
    // not left out.
    QCOMPARE(m.toJson().size(), 20);
}

// Sends the hand-written text through Qt's own parser, so an escaping mistake in toJsonText fails
// here even if fromJson is right.
void TestChatMessage::roundTrip()
{
    const ChatMessage m = fullRecord();
    const QJsonDocument doc = QJsonDocument::fromJson(m.toJsonText());
    QVERIFY(doc.isObject());
    QString error;
    const std::optional<ChatMessage> back = ChatMessage::fromJson(doc.object(), &error);
    QVERIFY2(back, qPrintable(error));
    // Comparing whole records covers the optional fields, the maps and the milliseconds in one
    // step. It relies on operator== looking at those fields.
    QCOMPARE(*back, m);
}

// Each row puts one unusable value under an optional key. Null and a wrong type have the same
// outcome as an absent key: the record is accepted and the field keeps its default.
void TestChatMessage::missingOptionalKeysFallBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    // The empty key tells the test to insert nothing, which checks the bare four-key object
    // itself.
    QTest::newRow("nothing extra") << QString() << QJsonValue();
    QTest::newRow("isPending null") << QStringLiteral("isPending") << QJsonValue(QJsonValue::Null);
    QTest::newRow("reactions null") << QStringLiteral("reactions") << QJsonValue(QJsonValue::Null);
    QTest::newRow("editedAt null") << QStringLiteral("editedAt") << QJsonValue(QJsonValue::Null);
    QTest::newRow("pendingId mistyped") << QStringLiteral("pendingId") << QJsonValue(12);
    QTest::newRow("readBy mistyped") << QStringLiteral("readBy") << QJsonValue(QStringLiteral("x"));
    // A fraction is not cut to 1: the whole value is dropped and the delay stays unset.
    QTest::newRow("delaySeconds fraction") << QStringLiteral("delaySeconds") << QJsonValue(1.5);
}

void TestChatMessage::missingOptionalKeysFallBack()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject o = minimal();
    if (!key.isEmpty())
        o.insert(key, value);
    const std::optional<ChatMessage> m = ChatMessage::fromJson(o);
    QVERIFY(m);
    // Starts from a default-constructed record and fills in just the four required fields, so a
    // bad optional value that leaks into the result makes the two unequal.
    ChatMessage expected;
    expected.nick = QStringLiteral("bea");
    expected.channel = QStringLiteral("#c");
    expected.message = QStringLiteral("hola");
    expected.timestamp = at(1767225600000);
    QCOMPARE(*m, expected);
}

// Rows with remove set to true take the key out and ignore the value; the others overwrite the key
// with a value of the wrong kind or range.
void TestChatMessage::requiredKeysFail_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("remove");
    QTest::newRow("no timestamp") << QStringLiteral("timestamp") << QJsonValue() << true;
    QTest::newRow("no nick") << QStringLiteral("nick") << QJsonValue() << true;
    QTest::newRow("message not a text") << QStringLiteral("message") << QJsonValue(3) << false;
    QTest::newRow("timestamp as text") << QStringLiteral("timestamp") << QJsonValue(QStringLiteral("ayer")) << false;
    // 9.0e15 lies below 2^53, about 9.007e15, so a double holds it exactly. It has to be refused
    // for its size, not for lost digits.
    QTest::newRow("timestamp out of range") << QStringLiteral("timestamp") << QJsonValue(9.0e15) << false;
    // The same 1.5 that merely resets delaySeconds to its default rejects the record here, because
    // the timestamp is required.
    QTest::newRow("timestamp with a fraction") << QStringLiteral("timestamp") << QJsonValue(1.5) << false;
}

void TestChatMessage::requiredKeysFail()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, remove);
    QJsonObject o = minimal();
    if (remove)
        o.remove(key);
    else
        o.insert(key, value);
    QString error;
    QVERIFY(!ChatMessage::fromJson(o, &error));
    // The message has to name the offending key, which is what lets a reader find the bad field in
    // a stored file.
    QVERIFY(error.contains(key));
}

// One bad record must not cost the rest of a file: the reader goes on after it and counts it in
// skipped.
void TestChatMessage::listSkipsBadRecords()
{
    QJsonObject mistyped = minimal();
    mistyped.insert(QStringLiteral("channel"), true);
    // Two good objects surround the two bad elements, an object with a boolean channel and a bare
    // string. The result is therefore 2 records and 2 skipped, and the last good one proves that
    // reading went on.
    const QJsonArray array{minimal(), mistyped, QStringLiteral("no soy un objeto"), minimal()};
    int skipped = 0;
    const QList<ChatMessage> list = chatMessagesFromJsonArray(array, &skipped);
    QCOMPARE(list.size(), 2);
    QCOMPARE(skipped, 2);

    const QList<ChatMessage> two{fullRecord(), plain(QStringLiteral("b"))};
    // Writes two records as one array and reads them back; the order has to survive as well, since
    // QList equality is positional.
    QCOMPARE(chatMessagesFromJsonArray(QJsonDocument::fromJson(chatMessagesToJsonText(two)).array()), two);
}

void TestChatMessage::fileTextIsTheRecordsJoined_data()
{
    // A file is written into one buffer; each record's text must still be
    // exactly its own, wherever in the buffer it starts.
    QTest::addColumn<QList<ChatMessage>>("records");
    // The hexadecimal escape takes as many hex digits as follow it. It ends here because a
    // backslash comes next; a digit or a letter from a to f in that place would change the
    // character.
    ChatMessage escaped = plain(QStringLiteral("\"comillas\" \\ \x01\t 😀\n"));
    escaped.delaySeconds = 30;
    // 3000 characters become 18000 bytes of escapes. The row below uses the record twice, so the
    // second copy starts at a place in the buffer far beyond the length of the raw text.
    ChatMessage longText = plain(QString(3000, QChar(0x7)));   // each escaped to 6 bytes
    QList<ChatMessage> many;
    // Every third record, from index 0 on, is a full one: 100 full and 200 plain records alternate
    // in a long buffer.
    for (int i = 0; i < 300; ++i)
        many.append(i % 3 ? plain(QStringLiteral("línea %1").arg(i)) : fullRecord());
    // No records must still give a valid document, the two brackets.
    QTest::newRow("none") << QList<ChatMessage>{};
    QTest::newRow("one") << QList<ChatMessage>{plain(QStringLiteral("hola"))};
    QTest::newRow("full then plain") << QList<ChatMessage>{fullRecord(), plain(QStringLiteral("b"))};
    QTest::newRow("escapes and a delay") << QList<ChatMessage>{plain(QStringLiteral("a")), escaped, fullRecord()};
    QTest::newRow("text past the estimate") << QList<ChatMessage>{plain(QStringLiteral("a")), longText, longText};
    QTest::newRow("many") << many;
}

void TestChatMessage::fileTextIsTheRecordsJoined()
{
    QFETCH(QList<ChatMessage>, records);
    // Builds the expected text the slow way, one toJsonText per record, with a comma before each
    // record but the first. Two records give [a,b].
    QByteArray expected("[");
    for (qsizetype i = 0; i < records.size(); ++i)
        expected += (i ? QByteArray(",") : QByteArray()) + records[i].toJsonText();
    expected += ']';
    QCOMPARE(chatMessagesToJsonText(records), expected);
    // The shared form of the same records has to produce identical bytes, so a caller may hold
    // either form when it writes a file.
    QCOMPARE(chatMessagesToJsonText(shareRecords(records)), expected);
    // After text already in the buffer (a journal line's head), the record adds only itself.
    for (const ChatMessage &m : std::as_const(records)) {
        // The head is left without its closing brace on purpose. Just the bytes are compared, so
        // the record must neither clear the buffer nor add a separator or an ending.
        QByteArray line("{\"k\":\"x\",\"a\":");
        appendRecordJsonText(line, m);
        QCOMPARE(line, QByteArray("{\"k\":\"x\",\"a\":") + m.toJsonText());
    }
}

// The stored form is an array, which may repeat a nick. The reader turns it into a set, so "ana",
// "bea", "ana" gives two users.
void TestChatMessage::reactionUsersBecomeSets()
{
    QJsonObject o = minimal();
    o.insert(QStringLiteral("reactionUsers"),
             QJsonObject{{QStringLiteral("🎉"), QJsonArray{QStringLiteral("ana"), QStringLiteral("bea"), QStringLiteral("ana")}}});
    const std::optional<ChatMessage> m = ChatMessage::fromJson(o);
    QVERIFY(m);
    QCOMPARE(m->reactionUsers.value(QStringLiteral("🎉")), (QSet<QString>{QStringLiteral("ana"), QStringLiteral("bea")}));
}

// Changes carries just the fields to alter. The expected record is a copy with the same single
// field assigned by hand, so the comparison fails if copyWith drops or resets another one.
void TestChatMessage::copyWithKeepsWhatIsNotGiven()
{
    const ChatMessage m = fullRecord();
    ChatMessage::Changes changes;
    changes.message = QStringLiteral("nuevo");
    const ChatMessage copy = m.copyWith(changes);
    QCOMPARE(copy.message, QStringLiteral("nuevo"));
    ChatMessage expected = m;
    expected.message = QStringLiteral("nuevo");
    QCOMPARE(copy, expected);

    ChatMessage::Changes confirm;
    // False is a given value here and must not be taken for "not given", or a confirmed message
    // would stay pending.
    confirm.isPending = false;
    confirm.messageId = QStringLiteral("srv");
    const ChatMessage confirmed = m.copyWith(confirm);
    QVERIFY(!confirmed.isPending);
    QCOMPARE(confirmed.messageId, std::optional<QString>(QStringLiteral("srv")));
    // Confirming sets the server's id but leaves the local pending id in place, as it was not
    // among the changes.
    QCOMPARE(confirmed.pendingId, m.pendingId);
}

void TestChatMessage::debugText()
{
    ChatMessage m = plain(QStringLiteral("hola"));
    QCOMPARE(m.toString(), QStringLiteral("[#c] <ana> hola"));
    m.isPending = true;
    QCOMPARE(m.toString(), QStringLiteral("[#c] <ana> hola [PENDIENTE]"));
}

// The list starts in the wrong order for the first sort, and the first sort leaves it in the wrong
// order for the second, so neither check can pass with a comparator that does nothing.
void TestChatMessage::comparators()
{
    ChatMessage early = plain(QStringLiteral("a"));
    ChatMessage late = plain(QStringLiteral("b"));
    late.timestamp = early.timestamp.addSecs(5);
    QList<ChatMessage> list{late, early};
    std::sort(list.begin(), list.end(), compareByTimestampAscending);
    QCOMPARE(list.first().message, QStringLiteral("a"));
    std::sort(list.begin(), list.end(), compareByTimestampDescending);
    QCOMPARE(list.first().message, QStringLiteral("b"));
}

// The virtual clock is not advanced between the two calls, so both ids carry the same time part.
// The number after it has to make them differ.
void TestChatMessage::localIdsAreDistinct()
{
    VirtualClock clock;
    const QString first = newLocalMessageId(clock);
    const QString second = newLocalMessageId(clock);
    static const QRegularExpression form(QStringLiteral("^msg_\\d+_\\d+$"));
    QVERIFY(form.match(first).hasMatch());
    // Including the underscore ties the check to the whole time number; without it, a longer
    // number that begins with the same digits would pass.
    QVERIFY(first.startsWith(QStringLiteral("msg_") + QString::number(clock.nowMs()) + u'_'));
    QVERIFY(first != second);
}

// A value of 0 marks a tag that must be refused, so the instant 1970-01-01T00:00:00Z itself cannot
// be a row of this table.
void TestChatMessage::serverTime_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<qint64>("ms");
    // 10 hours after 1767225600000 is 36000000 ms more, and the fraction adds 500, which gives
    // 1767261600500.
    QTest::newRow("milliseconds") << QStringLiteral("2026-01-01T10:00:00.500Z") << qint64(1767261600500);
    QTest::newRow("no fraction") << QStringLiteral("2024-02-29T23:59:59Z") << qint64(1709251199000);
    // Digits beyond the milliseconds do not make the tag invalid: .123456 counts as 123 ms.
    QTest::newRow("microseconds") << QStringLiteral("2026-01-01T00:00:00.123456Z") << qint64(1767225600123);
    // One o'clock at +01:00 is midnight UTC, so the offset has to be subtracted.
    QTest::newRow("offset") << QStringLiteral("2026-01-01T01:00:00.000+01:00") << qint64(1767225600000);
    QTest::newRow("before 1970") << QStringLiteral("1969-12-31T23:59:59.000Z") << qint64(-1000);
    QTest::newRow("word") << QStringLiteral("ayer") << qint64(0);
    // A time without a zone is refused instead of being read as local time, which would shift with
    // the machine.
    QTest::newRow("no zone") << QStringLiteral("2026-01-01T10:00:00.000") << qint64(0);
    QTest::newRow("month 13") << QStringLiteral("2026-13-01T10:00:00.000Z") << qint64(0);
    QTest::newRow("trailing text") << QStringLiteral("2026-01-01T10:00:00.000Zx") << qint64(0);
    QTest::newRow("empty") << QString() << qint64(0);
}

void TestChatMessage::serverTime()
{
    QFETCH(QString, tag);
    QFETCH(qint64, ms);
    const std::optional<QDateTime> t = parseServerTime(tag);
    if (!ms) {
        QVERIFY(!t);
        return;
    }
    QVERIFY(t);
    QCOMPARE(t->toMSecsSinceEpoch(), ms);
    // The result must be in local time whatever zone the tag names. The comparison of instants
    // after it could not tell, because QDateTime equality ignores the offset.
    QCOMPARE(t->offsetFromUtc(), QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc());
    QCOMPARE(*t, QDateTime::fromMSecsSinceEpoch(ms));
}

void TestChatMessage::bufferSkipsKnownIdsAndKeepsNewest1000()
{
    ConversationBuffer buffer;
    QVERIFY(buffer.append(plain(QStringLiteral("a"), QStringLiteral("id-a"))));
    QVERIFY(!buffer.append(plain(QStringLiteral("a otra vez"), QStringLiteral("id-a"))));
    QVERIFY(buffer.append(plain(QStringLiteral("sin id"))));
    QVERIFY(buffer.append(plain(QStringLiteral("sin id"))));
    // The repeated id was refused but both records without an id were kept, although their
    // contents are equal: 1 + 2 = 3.
    QCOMPARE(buffer.size(), 3);

    ConversationBuffer full;
    // 2500 appends with the default limit keep the last 1000, so the oldest held record is number
    // 2500 - 1000 = 1500.
    for (int i = 0; i < 2500; ++i)
        full.append(plain(QString::number(i), QStringLiteral("id-") + QString::number(i)));
    QCOMPARE(full.size(), 1000);
    QCOMPARE(full.first().message, QStringLiteral("1500"));
    QCOMPARE(full.last().message, QStringLiteral("2499"));
    // A trimmed id is forgotten and may come back; a buffered one may not.
    QVERIFY(!full.containsId(QStringLiteral("id-1499")));
    QVERIFY(full.append(plain(QStringLiteral("otra vez"), QStringLiteral("id-0"))));
    QVERIFY(!full.append(plain(QStringLiteral("dup"), QStringLiteral("id-2499"))));
    // Taking id-0 back pushed out the oldest record, so the size stays at the limit.
    QCOMPARE(full.size(), 1000);
    // Walks from begin() to end() to check that the iterators cover exactly the records size()
    // reports.
    QCOMPARE(std::count_if(full.begin(), full.end(), [](const ChatMessage &) { return true; }), 1000);
}

void TestChatMessage::bufferIdIndexFollowsReplaceAndRemove()
{
    ConversationBuffer buffer;
    buffer.append(plain(QStringLiteral("a"), QStringLiteral("local")));
    buffer.append(plain(QStringLiteral("b"), QStringLiteral("other")));
    buffer.setAccount(QStringLiteral("other"), QStringLiteral("cuenta"));
    // Works on a copy and hands it back through replace(), which is the step that lets the buffer
    // move its index from the old id to the new one.
    ChatMessage confirmed = buffer[0];
    confirmed.messageId = QStringLiteral("server");
    buffer.replace(0, confirmed);
    QVERIFY(!buffer.containsId(QStringLiteral("local")));
    QCOMPARE(buffer.indexOfId(QStringLiteral("server")), 0);
    buffer.removeAt(1);
    QVERIFY(!buffer.containsId(QStringLiteral("other")));
    // The account leaves with its record; an empty string is what accountOf gives for an id it
    // does not know.
    QCOMPARE(buffer.accountOf(QStringLiteral("other")), QString());

    // A removal before a record moves it one place down: it is still found,
    // at its new index, also once the buffer has been trimmed and compacted.
    ConversationBuffer trimmed;
    for (int i = 0; i < 25; ++i)
        trimmed.append(plain(QString::number(i), QStringLiteral("id-%1").arg(i)), 10);
    // After 25 appends with a limit of 10 the buffer holds ids 15 to 24. Place 2 is id-17; without
    // it id-18 takes place 2 and id-24 place 8.
    trimmed.removeAt(2);
    QCOMPARE(trimmed.size(), 9);
    QCOMPARE(trimmed.indexOfId(QStringLiteral("id-24")), 8);
    QCOMPARE(trimmed.indexOfId(QStringLiteral("id-18")), 2);
    QVERIFY(!trimmed.containsId(QStringLiteral("id-17")));
    QVERIFY(!trimmed.containsId(QStringLiteral("id-14")));
    // Nine records are held, so this append fits under the limit and trims nothing. The new record
    // lands at place 9.
    QVERIFY(trimmed.append(plain(QStringLiteral("25"), QStringLiteral("id-25")), 10));
    QCOMPARE(trimmed.indexOfId(QStringLiteral("id-25")), 9);
    // An id whose place has shifted is still known to the duplicate test.
    QVERIFY(!trimmed.append(plain(QStringLiteral("otra"), QStringLiteral("id-18")), 10));
}

void TestChatMessage::bufferFindsAnIdWhoseNewestHolderWasReplaced()
{
    ConversationBuffer buffer;
    buffer.append(plain(QStringLiteral("a"), QStringLiteral("uno")));
    buffer.append(plain(QStringLiteral("b"), QStringLiteral("dos")));
    // Two records hold "uno"; then the newer one takes another id.
    buffer.replace(1, plain(QStringLiteral("b"), QStringLiteral("uno")));
    // The index must fall back to the older holder at place 0. Simply erasing "uno" along with the
    // newer record would lose an id that is still held and let the next append duplicate it.
    buffer.replace(1, plain(QStringLiteral("b"), QStringLiteral("tres")));
    QVERIFY(buffer.containsId(QStringLiteral("uno")));
    QCOMPARE(buffer.indexOfId(QStringLiteral("uno")), 0);
    QVERIFY(!buffer.append(plain(QStringLiteral("a otra vez"), QStringLiteral("uno"))));
    QVERIFY(!buffer.containsId(QStringLiteral("dos")));
    // An empty id is an id like any other for the duplicate test.
    QVERIFY(buffer.append(plain(QStringLiteral("vacío"), QStringLiteral(""))));
    QVERIFY(!buffer.append(plain(QStringLiteral("vacío otra vez"), QStringLiteral(""))));
}

void TestChatMessage::bufferForgetsTrimmedIdsWithoutLosingHeldOnes()
{
    // A small buffer trimmed many times over: every held id is found, no
    // trimmed one is, and accounts go with their records.
    ConversationBuffer buffer;
    for (int i = 0; i < 600; ++i) {
        const QString id = QStringLiteral("id-%1").arg(i);
        QVERIFY(buffer.append(plain(QString::number(i), id), 10));
        // The account is set after the append, once the record with that id is in the buffer.
        buffer.setAccount(id, QStringLiteral("cuenta-%1").arg(i));
    }
    QCOMPARE(buffer.size(), 10);
    // 600 appends with a limit of 10 leave ids 590 to 599, so the expected answer turns from false
    // to true at i = 590.
    for (int i = 0; i < 600; ++i)
        QCOMPARE(buffer.containsId(QStringLiteral("id-%1").arg(i)), i >= 590);
    QCOMPARE(buffer.accountOf(QStringLiteral("id-595")), QStringLiteral("cuenta-595"));
    QCOMPARE(buffer.accountOf(QStringLiteral("id-100")), QString());
    QVERIFY(buffer.append(plain(QStringLiteral("vuelve"), QStringLiteral("id-100")), 10));
    // An id that returns after being trimmed starts without an account; finding "cuenta-100" here
    // would mean the trim had left it behind.
    QCOMPARE(buffer.accountOf(QStringLiteral("id-100")), QString());
}

// An echo matches when both texts agree after trimming and after line breaks are brought to one
// form. A mere common beginning does not count, nor do letters that differ in case.
void TestChatMessage::echoMatching_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("echo");
    QTest::addColumn<bool>("match");
    QTest::newRow("equal") << QStringLiteral("hola") << QStringLiteral("hola") << true;
    QTest::newRow("surrounding blanks") << QStringLiteral(" hola ") << QStringLiteral("hola") << true;
    QTest::newRow("trailing line break") << QStringLiteral("hola\n") << QStringLiteral("hola") << true;
    QTest::newRow("placeholder for a line break") << QStringLiteral("a\nb") << QStringLiteral("a\uE000b") << true;
    QTest::newRow("CR LF against LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\nb") << true;
    QTest::newRow("start of a longer text") << QStringLiteral("ok, voy") << QStringLiteral("ok") << false;
    QTest::newRow("longer than the text") << QStringLiteral("ok") << QStringLiteral("ok, voy") << false;
    QTest::newRow("empty echo") << QStringLiteral("hola") << QString() << false;
    // Two blanks trim to nothing, and two empty texts are still no match; otherwise an empty echo
    // could confirm an unrelated message.
    QTest::newRow("both empty") << QStringLiteral("  ") << QString() << false;
    QTest::newRow("case differs") << QStringLiteral("Hola") << QStringLiteral("hola") << false;
}

void TestChatMessage::echoMatching()
{
    QFETCH(QString, sent);
    QFETCH(QString, echo);
    QFETCH(bool, match);
    QCOMPARE(textsMatchForEcho(sent, echo), match);
    // The match has to be symmetric, so a caller need not care which text was sent and which came
    // back.
    QCOMPARE(textsMatchForEcho(echo, sent), match);
}

// Different spellings of one target must lead to one key, or a conversation would split in two.
// Blanks, a leading colon, a doubled hash and capitals are all levelled out.
void TestChatMessage::conversationKeys_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("key");
    QTest::newRow("channel") << QStringLiteral("#Sala") << QStringLiteral("#sala");
    QTest::newRow("channel with blanks") << QStringLiteral("  #Sala ") << QStringLiteral("#sala");
    QTest::newRow("doubled hash") << QStringLiteral("##x") << QStringLiteral("#x");
    QTest::newRow("wire colon") << QStringLiteral(":#x") << QStringLiteral("#x");
    QTest::newRow("nick") << QStringLiteral("Ana") << QStringLiteral("ana");
    QTest::newRow("nick with blanks") << QStringLiteral(" Ana ") << QStringLiteral("ana");
    QTest::newRow("nick with a wire colon") << QStringLiteral(":Ana") << QStringLiteral("ana");
    QTest::newRow("nick never gains a hash") << QStringLiteral("ana") << QStringLiteral("ana");
    QTest::newRow("empty") << QString() << QString();
}

void TestChatMessage::conversationKeys()
{
    QFETCH(QString, target);
    QFETCH(QString, key);
    QCOMPARE(IRCService::conversationKey(target), key);
}

using FieldSet = std::function<void(ChatMessage &, int variant)>;
using FieldUnset = std::function<void(ChatMessage &)>;
// Lets the table columns carry functions, which Qt Test stores by meta type. The aliases are
// needed because the comma inside std::function<void(ChatMessage &, int)> would split the macro's
// argument in two.
Q_DECLARE_METATYPE(FieldSet)
Q_DECLARE_METATYPE(FieldUnset)

// The fields few records set are kept apart; each still reads, copies and
// compares as an optional value: a copy is equal and independent, and a
// cleared field equals one never set.
void TestChatMessage::seldomSetFieldsActAsOptionals_data()
{
    QTest::addColumn<FieldSet>("set");
    QTest::addColumn<FieldUnset>("unset");
    const auto text = [](int v) { return QStringLiteral("valor%1").arg(v); };
    // Captures text by value because the row runs after this function has returned; a reference to
    // the local lambda would dangle by then.
    QTest::newRow("pendingId") << FieldSet([=](ChatMessage &m, int v) { m.pendingId = text(v); })
                               << FieldUnset([](ChatMessage &m) { m.pendingId.reset(); });
    QTest::newRow("replyToMessageId") << FieldSet([=](ChatMessage &m, int v) { m.replyToMessageId = text(v); })
                                      << FieldUnset([](ChatMessage &m) { m.replyToMessageId = std::nullopt; });
    // Between them the rows assign a plain value or an optional, and clear by reset(), by nullopt
    // or by an empty optional, so the field type has to support these forms.
    QTest::newRow("pinnedBy") << FieldSet([=](ChatMessage &m, int v) { m.pinnedBy = std::optional<QString>(text(v)); })
                              << FieldUnset([](ChatMessage &m) { m.pinnedBy = std::optional<QString>(); });
    // The variant is added as milliseconds, so variants 1 and 2 are different instants.
    QTest::newRow("editedAt") << FieldSet([](ChatMessage &m, int v) { m.editedAt = at(1767225600000 + v); })
                              << FieldUnset([](ChatMessage &m) { m.editedAt.reset(); });
    QTest::newRow("pinnedAt") << FieldSet([](ChatMessage &m, int v) { m.pinnedAt = at(1767225600000 + v); })
                              << FieldUnset([](ChatMessage &m) { m.pinnedAt = std::nullopt; });
    QTest::newRow("expiresAt") << FieldSet([](ChatMessage &m, int v) { m.expiresAt = at(1767225600000 + v); })
                               << FieldUnset([](ChatMessage &m) { m.expiresAt.reset(); });
}

void TestChatMessage::seldomSetFieldsActAsOptionals()
{
    QFETCH(FieldSet, set);
    QFETCH(FieldUnset, unset);
    const ChatMessage none = plain(QStringLiteral("hola"));
    ChatMessage original = none;
    set(original, 1);
    QVERIFY(original != none);
    // Copies while the field is set, then changes the copy. If the two shared one storage,
    // original would change as well and no longer equal the separately built record below.
    ChatMessage copy = original;
    QCOMPARE(copy, original);
    set(copy, 2);
    QVERIFY(copy != original);
    ChatMessage again = none;
    set(again, 1);
    QCOMPARE(original, again);   // the value, not where it is kept, decides
    // The copy had a value until now, so this checks that leftover empty storage does not count as
    // a difference.
    unset(copy);
    QCOMPARE(copy, none);
    // The stored form is the one of the plain optional.
    QCOMPARE(*ChatMessage::fromJson(original.toJson()), original);
    // A cleared field is written and read back as unset, so the earlier value leaves no trace in
    // the file.
    QCOMPARE(*ChatMessage::fromJson(copy.toJson()), none);
}

// Runs the slots under a QCoreApplication, so no display is needed. The class is declared in this
// source file, which is why the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestChatMessage)
#include "test_chat_message.moc"
