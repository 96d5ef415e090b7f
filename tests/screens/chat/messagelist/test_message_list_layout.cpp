// Grouping, collapsed runs, day separators and the row decisions of the
// message list, over hand-built records.

#include "screens/chat/messagelist/MessageListLayout.h"
#include "screens/chat/messagelist/MessageListModel.h"
#include "screens/chat/messagelist/MessageRowStyle.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {

// Checks the layout rules as plain functions, then the model that applies them, without a window.
// Small builders make the records; layoutMessageList turns a list and two flags into one layout
// per row, from which the tests read grouping, runs and day starts. Times are local because days
// are local, and one test changes the process time zone while it runs. Incremental work, by
// layoutAppendedRows or by the model's setMessages, is held to the same answer as a full layout
// from scratch.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

ChatMessage msg(const QString &nick, const QString &text, const QDateTime &when, bool system = false,
                const QString &channel = QStringLiteral("#sala"))
{
    ChatMessage m;
    m.nick = nick;
    m.channel = channel;
    m.message = text;
    m.timestamp = when;
    m.isSystem = system;
    return m;
}

ChatMessage sys(const QString &text, const QDateTime &when)
{
    return msg(kSystemNick, text, when, true);
}

} // namespace

class MessageListLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void grouping_data();
    void grouping();
    void pendingNeverGroups();
    void systemRuns();
    void collapseOffKeepsEveryLine();
    void daySeparators();
    void appendedLayoutMatchesFullLayout();
    void systemLineKinds_data();
    void systemLineKinds();
    void systemCards_data();
    void systemCards();
    void registrationCardRule_data();
    void registrationCardRule();
    void rowKeysAndJumpTargets();
    void dayLabels_data();
    void dayLabels();
    void dayLabelsAcrossClockChanges();
    void compactEmojiSizes_data();
    void compactEmojiSizes();
    void ownColourAndRoles();
    void modelSendsDifferences();
};

void MessageListLayoutTest::grouping_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("second");
    QTest::addColumn<QString>("secondNick");
    QTest::addColumn<bool>("grouped");
    // One second under the ten-minute limit, with Bea against bea: the nick match ignores case. A
    // gap of exactly ten minutes no longer groups.
    QTest::newRow("9:59 apart") << at(2026, 3, 3, 10, 0) << at(2026, 3, 3, 10, 9, 59) << "Bea" << true;
    QTest::newRow("10 min apart") << at(2026, 3, 3, 10, 0) << at(2026, 3, 3, 10, 10) << "bea" << false;
    QTest::newRow("across midnight") << at(2026, 3, 3, 23, 58) << at(2026, 3, 4, 0, 3) << "bea" << false;
    QTest::newRow("other nick") << at(2026, 3, 3, 10, 0) << at(2026, 3, 3, 10, 1) << "ana" << false;
}

void MessageListLayoutTest::grouping()
{
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, second);
    QFETCH(QString, secondNick);
    QFETCH(bool, grouped);
    const QList<ChatMessage> list = {msg("bea", "hola", first), msg(secondNick, "qué tal", second)};
    // The first flag folds runs of system lines, the second joins lines of one sender. The tests
    // switch them off one at a time.
    const MessageRowLayouts rows = layoutMessageList(list, true, true);
    QCOMPARE(rows.at(1).groupedWithPrevious, grouped);
    QVERIFY(!rows.at(0).groupedWithPrevious);
    QCOMPARE(layoutMessageList(list, true, false).at(1).groupedWithPrevious, false);
    // A new day opens with a separator.
    QCOMPARE(rows.at(1).dayStart.has_value(), first.date() != second.date());
    QVERIFY(rows.at(0).dayStart.has_value());
}

void MessageListLayoutTest::pendingNeverGroups()
{
    QList<ChatMessage> list = {msg("bea", "a", at(2026, 3, 3, 10, 0)), msg("bea", "b", at(2026, 3, 3, 10, 1)),
                               msg("bea", "c", at(2026, 3, 3, 10, 2))};
    // A pending line breaks the group on both sides: row 1 does not join row 0, and row 2 does not
    // join row 1, though they are a minute apart.
    list[1].isPending = true;
    const MessageRowLayouts rows = layoutMessageList(list, true, true);
    QVERIFY(!rows.at(1).groupedWithPrevious);
    QVERIFY(!rows.at(2).groupedWithPrevious);
    // Nor after a system line.
    list = {sys("x se unió", at(2026, 3, 3, 10, 0)), msg("System", "b", at(2026, 3, 3, 10, 1))};
    QVERIFY(!layoutMessageList(list, true, true).at(1).groupedWithPrevious);
}

void MessageListLayoutTest::systemRuns()
{
    const QDateTime t = at(2026, 3, 3, 10, 0);
    const QList<ChatMessage> list = {sys("ana se unió", t), sys("bea se unió", t), sys("eva se unio", t),
                                     sys("luz ya no está conectado", t), sys("modo +m", t), sys("modo +m", t)};
    const MessageRowLayouts rows = layoutMessageList(list, true, true);
    // Fields in order: grouped, hidden, run length, day start. The three joins form one run,
    // accented or not, and share the length 3; the last row stays visible and speaks for the
    // hidden ones.
    QCOMPARE(rows.at(0), (MessageRowLayout{false, true, 3, localDayOf(t)}));
    QCOMPARE(rows.at(1), (MessageRowLayout{false, true, 3, std::nullopt}));
    QCOMPARE(rows.at(2), (MessageRowLayout{false, false, 3, std::nullopt}));
    QCOMPARE(rows.at(3), (MessageRowLayout{false, false, 1, std::nullopt}));
    // "other" lines never form a run.
    QCOMPARE(rows.at(4).groupCount, 1);
    QCOMPARE(rows.at(5).groupCount, 1);
    QVERIFY(!rows.at(5).hiddenInGroup);
}

void MessageListLayoutTest::collapseOffKeepsEveryLine()
{
    const QDateTime t = at(2026, 3, 3, 10, 0);
    const QList<ChatMessage> list = {sys("ana se unió", t), sys("bea se unió", t)};
    for (const MessageRowLayout &row : layoutMessageList(list, false, true)) {
        QCOMPARE(row.groupCount, 1);
        QVERIFY(!row.hiddenInGroup);
    }
}

void MessageListLayoutTest::daySeparators()
{
    // Held in UTC, the day is the local one.
    const QDateTime utc = at(2026, 5, 5, 12, 0).toUTC();
    // Noon local time can fall on another UTC date: thirteen hours ahead of UTC, it is 23:00 on
    // the day before. The two joins also lie on different days yet still form one run.
    const QList<ChatMessage> list = {sys("ana se unió", utc), sys("bea se unió", utc.addDays(1))};
    const MessageRowLayouts rows = layoutMessageList(list, true, true);
    // The hidden row of a run still carries its day.
    QVERIFY(rows.at(0).hiddenInGroup);
    QCOMPARE(rows.at(0).dayStart, std::optional<QDate>(QDate(2026, 5, 5)));
    QCOMPARE(rows.at(1).dayStart, std::optional<QDate>(QDate(2026, 5, 6)));
}

void MessageListLayoutTest::appendedLayoutMatchesFullLayout()
{
    const QDateTime t = at(2026, 3, 3, 10, 0);
    QList<ChatMessage> list = {msg("bea", "a", t), sys("ana se unió", t.addSecs(5)), sys("eva se unió", t.addSecs(6))};
    MessageRowLayouts rows = layoutMessageList(list, true, true);
    list << sys("luz se unió", t.addSecs(7)) << msg("bea", "b", t.addSecs(8)) << msg("bea", "c", t.addDays(1));
    // 3 is the first new row, and rows is updated in place. The appended join reaches back into
    // rows already laid out: the run at rows 1 and 2 grows from 2 to 3, and row 2, until now its
    // visible end, becomes hidden.
    layoutAppendedRows(list, 3, true, true, rows);
    QCOMPARE(rows, layoutMessageList(list, true, true));
    QCOMPARE(rows.at(3).groupCount, 3);
    QVERIFY(rows.at(2).hiddenInGroup);
}

void MessageListLayoutTest::systemLineKinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    // Line kinds are matched with case and accents ignored; the card kinds in systemCards_data do
    // need the accent.
    QTest::newRow("joined") << "Ana SE UNIÓ al canal" << int(SystemLineKind::join);
    QTest::newRow("joined plain") << "ana se unio" << int(SystemLineKind::join);
    QTest::newRow("offline") << "ana ya no esta conectado" << int(SystemLineKind::offline);
    QTest::newRow("other") << "ana cambió el tema" << int(SystemLineKind::other);
}

void MessageListLayoutTest::systemLineKinds()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QCOMPARE(int(systemLineKindOf(text)), kind);
}

void MessageListLayoutTest::systemCards_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("kind");
    // The number in the text is the run length less one: 4 gives 3, and 2 gives 1 with the
    // singular noun.
    QTest::newRow("run of 4 joins") << "eva se unió al canal" << 4 << "y 3 usuarios más se unieron al canal"
                                    << int(SystemCardKind::joined);
    QTest::newRow("run of 2 offline") << "eva ya no está conectado" << 2 << "y 1 usuario más ya no están conectados"
                                      << int(SystemCardKind::offline);
    // Without the accent the card kind is other and the text stays as written, even for a run of
    // 3.
    QTest::newRow("unaccented join stays") << "eva se unio" << 3 << "eva se unio" << int(SystemCardKind::other);
    QTest::newRow("single") << "eva se unió" << 1 << "eva se unió" << int(SystemCardKind::joined);
}

void MessageListLayoutTest::systemCards()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, line);
    QFETCH(int, kind);
    QCOMPARE(systemCardText(sys(text, at(2026, 1, 1, 0, 0)), count), line);
    QCOMPARE(int(systemCardKindOf(text)), kind);
}

void MessageListLayoutTest::registrationCardRule_data()
{
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("other");
    // Empty when there is no second notice. A negative offset puts the second notice before the
    // first.
    QTest::addColumn<int>("otherOffsetSec");
    QTest::addColumn<bool>("card");
    QTest::newRow("not registered alone") << "El nick no está registrado" << QString() << 0 << true;
    QTest::newRow("not registered, unaccented") << "El nick no esta registrado" << QString() << 0 << true;
    QTest::newRow("registered alone") << "Tu nick está registrado y protegido" << QString() << 0 << true;
    // A not-registered notice 5 s earlier takes the card away and one 11 s earlier does not, so
    // the look-back ends somewhere in between. Looking ahead, 30 s still counts.
    QTest::newRow("registered after a not-registered 5 s before")
        << "Tu nick está registrado" << "El nick no está registrado" << -5 << false;
    QTest::newRow("registered, not-registered 11 s before")
        << "Tu nick está registrado" << "El nick no está registrado" << -11 << true;
    QTest::newRow("registered, not-registered later") << "Tu nick está registrado" << "El nick no está registrado" << 30
                                                      << false;
}

void MessageListLayoutTest::registrationCardRule()
{
    QFETCH(QString, notice);
    QFETCH(QString, other);
    QFETCH(int, otherOffsetSec);
    QFETCH(bool, card);
    const QDateTime t = at(2026, 2, 2, 12, 0);
    const ChatMessage n = msg("Nick", notice, t, false, "nick");
    QVERIFY(isNickRegistrationNotice(n));
    QVERIFY(isNickServiceMessage(n));
    // The second notice goes after n in the list even with a negative offset. Offsets -11 and 30
    // give the same list order but different answers, so it is the timestamps that decide.
    QList<ChatMessage> all = {n};
    if (!other.isEmpty())
        all << msg("nick", other, t.addSecs(otherOffsetSec), false, "nick");
    QCOMPARE(usesRegistrationCard(n, all), card);
}

void MessageListLayoutTest::rowKeysAndJumpTargets()
{
    const QDateTime t = at(2026, 2, 2, 12, 0, 1, 250);
    const ChatMessage a = msg("bea", "hola", t);
    QCOMPARE(messageRowKey(a), messageRowKey(msg("bea", "hola", t)));
    // Without a message id the key depends on the time down to the millisecond, so the same words
    // sent again get a key of their own.
    QVERIFY(messageRowKey(a) != messageRowKey(msg("bea", "hola", t.addMSecs(1))));
    QVERIFY(messageRowKey(a).endsWith(QString::number(t.toMSecsSinceEpoch() * 1000)));
    ChatMessage b = a;
    b.messageId = QStringLiteral("srv-1");
    // Once an id is present it is the whole key, so a record that gains an id also changes its
    // key.
    QCOMPARE(messageRowKey(b), QStringLiteral("srv-1"));

    QVERIFY(!isJumpTarget(std::nullopt, b));
    QVERIFY(isJumpTarget(QStringLiteral("srv-1"), b));
    QVERIFY(isJumpTarget(messageFavoriteKey(a), a));
    QVERIFY(!isJumpTarget(QStringLiteral("srv-2"), b));
}

void MessageListLayoutTest::dayLabels_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("label");
    const QDateTime now = at(2026, 6, 12, 9, 0); // a Friday
    QTest::newRow("today") << QDate(2026, 6, 12) << now << "Hoy";
    QTest::newRow("yesterday") << QDate(2026, 6, 11) << now << "Ayer";
    QTest::newRow("five days") << QDate(2026, 6, 7) << now << "domingo 7 de junio";
    QTest::newRow("two days") << QDate(2026, 6, 10) << now << "miércoles 10 de junio";
    // Weekday names stop before seven days back, where the name would be the same as today's.
    QTest::newRow("a week") << QDate(2026, 6, 5) << now << "5 de junio";
    QTest::newRow("last year") << QDate(2025, 12, 31) << at(2026, 1, 10, 9, 0) << "31 de diciembre de 2025";
}

void MessageListLayoutTest::dayLabels()
{
    QFETCH(QDate, day);
    QFETCH(QDateTime, now);
    QFETCH(QString, label);
    QCOMPARE(daySeparatorLabel(day, now), label);
}

void MessageListLayoutTest::dayLabelsAcrossClockChanges()
{
    // Both changes in a zone that has them: a 23-hour and a 25-hour day.
    qputenv("TZ", "Europe/Madrid");
    // tzset makes the C library read TZ again. The zone applies to the whole process, so it is
    // removed and read again at the end for the tests that follow.
    tzset();
    const QDateTime afterSpring(QDate(2026, 3, 29), QTime(0, 30), Qt::LocalTime);
    // Confirms that the zone took effect: the clock skips an hour that night, so the day is 23 h,
    // or 82,800,000 ms, long.
    QCOMPARE(afterSpring.addDays(1).toMSecsSinceEpoch() - afterSpring.toMSecsSinceEpoch(), 23 * 3600 * 1000LL);
    // This now is 23 h 10 min after the start of the 29th, so dividing by 24 h would give 0 days
    // and Hoy. The label has to count calendar days.
    QCOMPARE(daySeparatorLabel(QDate(2026, 3, 29), QDateTime(QDate(2026, 3, 30), QTime(0, 10), Qt::LocalTime)),
             QStringLiteral("Ayer"));
    // The opposite case: 25 h plus 23 h 50 min is 48 h 50 min, which divided by 24 h would give
    // two days.
    QCOMPARE(daySeparatorLabel(QDate(2026, 10, 25), QDateTime(QDate(2026, 10, 26), QTime(23, 50), Qt::LocalTime)),
             QStringLiteral("Ayer"));
    // 24 h plus 23 h 10 min is 47 h 10 min, one whole day by division but two calendar days.
    QCOMPARE(daySeparatorLabel(QDate(2026, 3, 28), QDateTime(QDate(2026, 3, 30), QTime(0, 10), Qt::LocalTime)),
             QStringLiteral("sábado 28 de marzo"));
    qunsetenv("TZ");
    tzset();
}

void MessageListLayoutTest::compactEmojiSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("robot");
    QTest::addColumn<double>("size");
    // Up to three emoji give 48, four to eight give 32, and more than eight, or ordinary words,
    // give 22. Spaces between emoji do not count.
    QTest::newRow("three thumbs") << "👍👍👍" << false << 48.0;
    QTest::newRow("four") << "👍 👍 👍 👍" << false << 32.0;
    QTest::newRow("eight") << "😀😀😀😀😀😀😀😀" << false << 32.0;
    QTest::newRow("nine") << "😀😀😀😀😀😀😀😀😀" << false << 22.0;
    QTest::newRow("word and emoji") << "hola 😀" << false << 22.0;
    QTest::newRow("robot default") << "hola" << true << 24.0;
    // A flag is two regional-indicator characters. Three flags are six of them, which would give
    // 32 if counted singly.
    QTest::newRow("flag is one") << "🇪🇸🇪🇸🇪🇸" << false << 48.0;
    QTest::newRow("skin tone and joiner add none") << "👍🏽👩‍💻" << false << 48.0;
    // 0x02 is the IRC bold code. It has to be dropped before the text is judged to be emoji alone.
    QTest::newRow("formatting codes stripped") << "\x02👍\x02" << false << 48.0;
    QTest::newRow("65 code units") << QString(65, u'a') << false << 22.0;
    QTest::newRow("empty") << "  " << false << 22.0;
}

void MessageListLayoutTest::compactEmojiSizes()
{
    QFETCH(QString, text);
    QFETCH(bool, robot);
    QFETCH(double, size);
    QCOMPARE(compactEmojiSize(text, robot), size);
}

void MessageListLayoutTest::ownColourAndRoles()
{
    AppTheme theme;
    theme.primary = 0xFF112233;
    // A small number picks a fixed bubble colour. A full ARGB value, or none, is not taken as a
    // choice and falls back to primary, set above to a value that is easy to tell apart.
    QCOMPARE(bubbleGradientColours(theme, 2u), QColor::fromRgba(0xFF64B5F6));
    QCOMPARE(bubbleGradientColours(theme, 0xFFAA0000u), QColor::fromRgba(0xFF112233));
    QCOMPARE(bubbleGradientColours(theme, std::nullopt), QColor::fromRgba(0xFF112233));

    const QColor own(Qt::red), fallback(Qt::blue);
    QCOMPARE(nickRoleColour(true, true, QStringLiteral("@"), own, fallback), own);
    QCOMPARE(nickRoleColour(false, true, QStringLiteral("@"), own, fallback), QColor::fromRgba(0xFFB8860B));
    QCOMPARE(nickRoleColour(false, false, QStringLiteral("&"), own, fallback), QColor::fromRgba(0xFFFFD700));
    QCOMPARE(nickRoleColour(false, false, QStringLiteral("%"), own, fallback), QColor::fromRgba(0xFFFFA500));
    QCOMPARE(nickRoleColour(false, false, QStringLiteral("+"), own, fallback), QColor::fromRgba(0xFF87CEEB));
    QCOMPARE(nickRoleColour(false, false, std::nullopt, own, fallback), fallback);

    // FNV-1a-32 of the lower-cased nick, mod 40; the empty nick takes entry 0.
    QCOMPARE(nickHash(QString()), 0x811C9DC5u);
    QCOMPARE(nickHash(QStringLiteral("a")), 0xE40C292Cu);
    // 0xE40C292C is 3826002220, which modulo 40 is entry 20; A lands there because it is hashed as
    // a.
    QCOMPARE(standInNickColor(QStringLiteral("A")), nickPaletteColour(int(0xE40C292Cu % 40)));
    QCOMPARE(standInNickColor(QString()), QColor::fromRgba(0xFF6BCB77));
}

void MessageListLayoutTest::modelSendsDifferences()
{
    const QDateTime t = at(2026, 3, 3, 10, 0);
    MessageListModel model;
    QList<ChatMessage> list;
    for (int i = 0; i < 5; ++i)
        list << msg("bea", QString::number(i), t.addSecs(i));
    model.resetMessages(list);

    // The spies start after the first resetMessages, so the reset spy counts resets caused by
    // setMessages alone. Their counts add up over the steps unless cleared.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Append.
    list << msg("ana", "nuevo", t.addSecs(10));
    model.setMessages(list);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 5);
    // History prepend.
    QList<ChatMessage> older = {msg("eva", "viejo", t.addSecs(-100)), msg("eva", "viejo2", t.addSecs(-99))};
    list = older + list;
    model.setMessages(list);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 0);
    QCOMPARE(inserted.at(1).at(2).toInt(), 1);
    // A changed record, same key: dataChanged of that row only.
    changed.clear();
    // The prepend moved rows down by two, so row 4 now holds the message 2. Its revision has to
    // change with its contents while the neighbour's stays.
    const quint32 before = model.revisionAt(4);
    const quint32 neighbour = model.revisionAt(3);
    list[4].reactions.insert(QStringLiteral("👍"), 1);
    model.setMessages(list);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 4);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 4);
    QVERIFY(model.revisionAt(4) != before);
    QCOMPARE(model.revisionAt(3), neighbour);
    // Removal.
    list.removeAt(3);
    model.setMessages(list);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 3);
    QCOMPARE(model.rowCount(), list.size());
    QCOMPARE(reset.size(), 0);
    for (int i = 0; i < list.size(); ++i)
        QCOMPARE(model.messageAt(i), list.at(i));
    // After an append, a prepend, a change and a removal, the model's layout must equal one made
    // from scratch with both flags on.
    const MessageRowLayouts expected = layoutMessageList(list, true, true);
    for (int i = 0; i < list.size(); ++i)
        QCOMPARE(model.layoutAt(i), expected.at(i));
}

QTEST_GUILESS_MAIN(MessageListLayoutTest)
#include "test_message_list_layout.moc"
