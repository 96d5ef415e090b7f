// The message search: the filter, the merge with the stored history by key
// and generation, the keyboard and the escaped highlight.

#include "screens/chat/actions/MessageSearch.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <algorithm>

namespace {

// The fixture times below are offsets from this day, so each date bound in the tests can be worked
// out from it.
const QDate kDay(2026, 3, 5);

ChatMessage msg(const QString &channel, const QString &nick, const QString &text, const QDateTime &at,
                std::optional<QString> id = std::nullopt)
{
    ChatMessage m;
    m.channel = channel;
    m.nick = nick;
    m.message = text;
    m.timestamp = at;
    m.messageId = id;
    return m;
}

// The list runs by conversation, not by time: s1 is from the morning after kDay and comes before
// s2, which is from half a second before the midnight that ends kDay. That shows whether a result
// was sorted or only filtered. "Bea" and "bea" differ in case on purpose for the nick filter.
QList<ChatMessage> memory()
{
    return {msg("#ayuda", "bea", "necesito ayuda", QDateTime(kDay, QTime(10, 0)), "a1"),
            msg("#ayuda", "carlos", "hola", QDateTime(kDay, QTime(11, 0)), "a2"),
            msg("#sala", "Bea", "nada que ver", QDateTime(kDay.addDays(1), QTime(9, 0)), "s1"),
            msg("#sala", "dani", "tarde", QDateTime(kDay, QTime(23, 59, 59, 500)), "s2")};
}

// Records without an id are listed by their text, so stored messages that never had one can still
// be compared.
QStringList ids(const QList<ChatMessage> &list)
{
    QStringList out;
    for (const ChatMessage &m : list)
        out << m.messageId.value_or(m.message);
    return out;
}

} // namespace

class TestMessageSearch : public QObject
{
    Q_OBJECT
private slots:
    void filter_data();
    void filter();
    void untilBeforeSinceClearsIt();
    void storedResultsMergeOnceAndNewestFirst();
    void olderAnswerNeverOverwritesANewerSearch();
    void storedSearchGoesFileByFile();
    void channelQueryInMemoryVsStored();
    void keyboardWrapsAndEnterNeedsAResult();
    void highlightIsEscaped_data();
    void highlightIsEscaped();
    void countText();
};

void TestMessageSearch::filter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QDate>("since");
    QTest::addColumn<QDate>("until");
    QTest::addColumn<QStringList>("expected");
    // The filter keeps the order of its input, so s1 stays ahead of the older s2.
    QTest::newRow("empty lists all") << "" << "" << QDate() << QDate() << QStringList{"a1", "a2", "s1", "s2"};
    // a2 says only "hola", so it is found through its channel name and not its text.
    QTest::newRow("channel name") << "#ayuda" << "" << QDate() << QDate() << QStringList{"a1", "a2"};
    QTest::newRow("text, any case") << "AYUDA" << "" << QDate() << QDate() << QStringList{"a1", "a2"};
    QTest::newRow("nick filter") << "" << "bea" << QDate() << QDate() << QStringList{"a1", "s1"};
    // The query is not trimmed: " hola" with its blank is not part of "hola", while a trimmed
    // query would have found a2.
    QTest::newRow("blanks count") << " hola" << "" << QDate() << QDate() << QStringList{};
    // s2 is stamped 23:59:59.500, so a bound at 23:59:59 would lose it; s1, at 9:00 the next day,
    // must still drop out.
    QTest::newRow("until covers 23:59:59.5") << "" << "" << QDate() << kDay << QStringList{"a1", "a2", "s2"};
    QTest::newRow("since") << "" << "" << kDay.addDays(1) << QDate() << QStringList{"s1"};
}

void TestMessageSearch::filter()
{
    QFETCH(QString, query);
    QFETCH(QString, nick);
    QFETCH(QDate, since);
    QFETCH(QDate, until);
    QFETCH(QStringList, expected);
    SearchCriteria c;
    c.query = query;
    // Empty columns leave the criterion unset, which is not the same as searching for an empty
    // nick or an invalid date.
    if (!nick.isEmpty())
        c.nick = nick;
    if (since.isValid())
        c.since = since;
    if (until.isValid())
        c.until = until;
    QCOMPARE(ids(filterSearchMessages(memory(), c)), expected);
}

void TestMessageSearch::untilBeforeSinceClearsIt()
{
    MessageSearchDialog d(memory(), std::nullopt, {}, {});
    d.setSince(kDay);
    d.setUntil(kDay.addDays(-2));
    // The bound set last wins: until becomes 3 March, before since on 5 March, so since is
    // dropped. Setting since to 6 March then drops until in turn.
    QVERIFY(!d.criteria().since);
    d.setSince(kDay.addDays(1));
    QVERIFY(!d.criteria().until);
}

void TestMessageSearch::storedResultsMergeOnceAndNewestFirst()
{
    QList<HistoryQuery> asked;
    // The first record carries the id a1 that memory already holds, and the other two are equal
    // and have no id. Of the three only one may be added, which is why the stored count below is
    // 1.
    StoredSearch stored = [&](const HistoryQuery &q, int limit) {
        asked << q;
        Q_ASSERT(limit == 300);
        return QList<ChatMessage>{msg("#ayuda", "bea", "necesito ayuda", QDateTime(kDay, QTime(10, 0)), "a1"),
                                  msg("#viejo", "eva", "ayuda antigua", QDateTime(kDay.addDays(-300), QTime(8, 0))),
                                  msg("#viejo", "eva", "ayuda antigua", QDateTime(kDay.addDays(-300), QTime(8, 0)))};
    };
    MessageSearchDialog d(memory(), QStringLiteral("irc.red.test"), stored, {});
    d.show();
    d.queryField()->setText("ayuda");
    // Matches from memory are there as soon as the text changes, still in list order; the stored
    // ones come later, hence the waiting comparison that follows.
    QCOMPARE(ids(d.results()), (QStringList{"a1", "a2"}));
    QTRY_COMPARE(d.storedCount(), 1);
    // After the merge the order is by time, newest first: 11:00, 10:00, then the message from 300
    // days before.
    QCOMPARE(ids(d.results()), (QStringList{"a2", "a1", "ayuda antigua"}));
    QCOMPARE(d.countLabel()->text(), QString("3 resultados (1 guardados)"));
    QCOMPARE(asked.last().text, QString("ayuda"));
    d.setUntil(kDay);
    // The wait has to come before until is read, because the first query was made when no bound
    // was set.
    QTRY_COMPARE(asked.size(), 2);
    // The stored bound reaches the end of the day too.
    QVERIFY(QDateTime(kDay, QTime(23, 59, 59, 500)) <= *asked.last().until);
}

void TestMessageSearch::olderAnswerNeverOverwritesANewerSearch()
{
    int calls = 0;
    // The callback needs the dialog, which can only be built after the callback, so the pointer is
    // filled in before the first search starts.
    MessageSearchDialog *dialog = nullptr;
    StoredSearch stored = [&](const HistoryQuery &q, int) {
        ++calls;
        // A slow first answer: a newer keystroke arrives before it returns.
        if (q.text == u"a")
            dialog->queryField()->setText("ayuda");
        // The answer repeats its query and has no id, so ids() shows which of the two searches a
        // result came from.
        return QList<ChatMessage>{msg("#viejo", "eva", "respuesta a " + q.text, QDateTime(kDay.addDays(-9), QTime(8, 0)))};
    };
    MessageSearchDialog d(memory(), QStringLiteral("irc.red.test"), stored, {});
    dialog = &d;
    d.show();
    d.queryField()->setText("a");
    QTRY_COMPARE(calls, 2);
    // One stored result, not two: the answer to "a" returns after the query became "ayuda" and has
    // to be thrown away.
    QTRY_COMPARE(d.storedCount(), 1);
    QVERIFY(ids(d.results()).contains("respuesta a ayuda"));
    QVERIFY(!ids(d.results()).contains("respuesta a a"));
}

// Each stored conversation is asked once under its own name; their newest
// matches merge into the newest 300 of all, and a keystroke in the middle of
// a run leaves the rest of its files unread.
void TestMessageSearch::storedSearchGoesFileByFile()
{
    const QStringList names{"#uno", "#dos", "tres", "#cuatro"};
    MessageSearchDialog *dialog = nullptr;
    QStringList asked;
    // This form of the stored search takes a list of conversation names and a callback run for one
    // conversation at a time.
    StoredSearch stored([&] { return names; }, [&](const QString &conversation, const HistoryQuery &q, int limit) {
        asked << q.text + u'@' + conversation;
        if (q.text == u"x" && conversation == u"#dos")
            dialog->queryField()->setText("xy");
        QList<ChatMessage> out;
        const int n = int(names.indexOf(conversation));
        // Message i of file n falls on second i * 4 + n, so the four files interleave and no two
        // times are equal. The reversal hands each file over newest first.
        for (int i = 0; i < std::min(limit, 100); ++i)
            out << msg(conversation, "eva", q.text + QString::number(i),
                       QDateTime(kDay.addDays(-1000), QTime(0, 0)).addSecs(i * 4 + n), conversation + QString::number(i));
        std::reverse(out.begin(), out.end());
        return out;
    });
    MessageSearchDialog d({}, QStringLiteral("irc.red.test"), stored, {});
    dialog = &d;
    d.show();
    d.queryField()->setText("x");
    QTRY_COMPARE(d.storedCount(), 300);
    // The change to "xy" comes while "#dos" is being read for "x", so "tres" and "#cuatro" are
    // never asked for "x" and the new run starts again from the first name.
    QCOMPARE(asked, (QStringList{"x@#uno", "x@#dos", "xy@#uno", "xy@#dos", "xy@tres", "xy@#cuatro"}));
    // 400 candidates, one every second: the newest 300 are those from the 25th of each file on.
    QCOMPARE(d.results().first().messageId, std::optional<QString>("#cuatro99"));
    // "#uno25" is at second 25 * 4 + 0 = 100 and "#cuatro99" at 99 * 4 + 3 = 399, which makes
    // exactly 300 messages.
    QCOMPARE(d.results().last().messageId, std::optional<QString>("#uno25"));
    QVERIFY(std::is_sorted(d.results().begin(), d.results().end(),
                           [](const ChatMessage &a, const ChatMessage &b) { return a.timestamp > b.timestamp; }));
}

void TestMessageSearch::channelQueryInMemoryVsStored()
{
    QList<HistoryQuery> asked;
    MessageSearchDialog d(memory(), std::nullopt, [&](const HistoryQuery &q, int) {
        asked << q;
        return QList<ChatMessage>{};
    }, {});
    d.show();
    d.queryField()->setText("#ayuda");
    QCOMPARE(d.results().size(), 2);
    // The stored search does not run inside setText, so without this pause the next check would
    // pass before a query had the chance to start.
    QTest::qWait(10);
    QVERIFY(asked.isEmpty()); // no server: memory only
}

void TestMessageSearch::keyboardWrapsAndEnterNeedsAResult()
{
    QList<ChatMessage> chosen;
    MessageSearchDialog d(memory(), std::nullopt, {}, [&](const ChatMessage &m) { chosen << m; });
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.queryField()->setText("a");
    // All four messages contain an "a" in their text or channel, so the selection goes from 0 back
    // to 3 and then forward to 0 again.
    const int n = int(d.results().size());
    QCOMPARE(d.selectedIndex(), 0);
    QTest::keyClick(&d, Qt::Key_G, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(d.selectedIndex(), n - 1);
    QTest::keyClick(&d, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(d.selectedIndex(), 0);
    d.queryField()->setText("zzz");
    QCOMPARE(d.selectedIndex(), -1);
    // With nothing selected, Enter must neither close the dialog nor call the callback.
    QTest::keyClick(d.queryField(), Qt::Key_Return);
    QVERIFY(d.isVisible());
    QVERIFY(chosen.isEmpty());
    QCOMPARE(d.countLabel()->text(), QString("0 resultados"));
    d.queryField()->setText("hola");
    QTest::keyClick(d.queryField(), Qt::Key_Return);
    // With a result selected, Enter passes that message to the callback and closes the dialog.
    QCOMPARE(ids(chosen), QStringList{"a2"});
    QVERIFY(!d.isVisible());
}

void TestMessageSearch::highlightIsEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("html");
    const QString on = "<b style=\"background-color:#ffeb3b;color:#000\">";
    // An empty query marks nothing, but the text is still escaped.
    QTest::newRow("markup as typed") << "<b>x</b>" << "" << "&lt;b&gt;x&lt;/b&gt;";
    // Matching ignores case, and the marked text keeps the case it was written in.
    QTest::newRow("each occurrence") << "Ana y ana" << "ana" << on + "Ana</b> y " + on + "ana</b>";
    // The match covers "<b" and leaves ">" outside, and both parts come out escaped, so neither
    // the text nor the query can add markup.
    QTest::newRow("query with markup") << "a<b>" << "<b" << "a" + on + "&lt;b</b>&gt;";
}

void TestMessageSearch::highlightIsEscaped()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, html);
    QCOMPARE(highlightSearchText(text, query), html);
}

// One result takes the singular, and the stored part is left out when it is zero.
void TestMessageSearch::countText()
{
    QCOMPARE(searchCountText(1, 0), QString("1 resultado"));
    QCOMPARE(searchCountText(12, 4), QString("12 resultados (4 guardados)"));
}

QTEST_MAIN(TestMessageSearch)
#include "test_message_search.moc"
