/*
 * Checks how the text of a highlight-words field is cut into a list, how a list is joined back
 * into text, and whether the resulting words match a message. The tests are table-driven: a slot
 * ending in _data fills the rows, and Qt Test runs the slot of the same base name once per row.
 * The last test feeds the output of split straight into matchesHighlightWords, so a half-typed
 * pattern passes through both steps.
 */
#include "rendering/Highlight.h"
#include "settings/HighlightWords.h"

#include <QTest>

class TestSettingsHighlightWords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data();
    void split();
    void joinThenSplitKeepsTheList_data();
    void joinThenSplitKeepsTheList();
    void unfinishedPatternsNeverBreakMatching_data();
    void unfinishedPatternsNeverBreakMatching();
};

void TestSettingsHighlightWords::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("blanks only") << "   \t " << QStringList{};
    QTest::newRow("commas only") << " , ,, " << QStringList{};
    QTest::newRow("one") << "hola" << QStringList{"hola"};
    QTest::newRow("comma, blank, comma") << "hola, ,adiós" << QStringList{"hola", "adiós"};
    QTest::newRow("trimmed") << "  hola  ,  adiós  " << QStringList{"hola", "adiós"};
    QTest::newRow("inner blanks stay") << "buenos días, ok" << QStringList{"buenos días", "ok"};
    // Commas between the slashes belong to the pattern. Cutting at each comma would give four
    // pieces, with the pattern broken into /x{1 and 3}/, instead of three.
    QTest::newRow("regex with commas") << "a, /x{1,3}/, b" << QStringList{"a", "/x{1,3}/", "b"};
    QTest::newRow("regex i with commas") << "/de,ploy\\s+ok/i, urgente" << QStringList{"/de,ploy\\s+ok/i", "urgente"};
    QTest::newRow("regex last") << "urgente,/a,b/" << QStringList{"urgente", "/a,b/"};
    QTest::newRow("regex blank before comma") << "/a,b/i  , c" << QStringList{"/a,b/i", "c"};
    // The literal holds /a\/,b/ once C++ has read it. The backslash keeps the second slash from
    // closing the pattern, so the comma after it is still inside.
    QTest::newRow("escaped slash inside") << "/a\\/,b/, c" << QStringList{"/a\\/,b/", "c"};
    QTest::newRow("two regexes") << "/a,b/,/c,d/i" << QStringList{"/a,b/", "/c,d/i"};
    // Without a closing slash, the rest of the text stays one entry, comma included.
    QTest::newRow("pattern not closed yet") << "hola, /de,plo" << QStringList{"hola", "/de,plo"};
    // A slash opens a pattern only at the start of an entry; otherwise this one would swallow the
    // comma and "ok".
    QTest::newRow("slash in a word") << "tcp/ip, ok" << QStringList{"tcp/ip", "ok"};
    QTest::newRow("lone slash") << "/" << QStringList{"/"};
    // Splitting looks at the slashes, not at whether the expression between them is valid.
    QTest::newRow("invalid but closed") << "/(,/, ok" << QStringList{"/(,/", "ok"};
}

void TestSettingsHighlightWords::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(HighlightWordsText::split(text), words);
}

void TestSettingsHighlightWords::joinThenSplitKeepsTheList_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::newRow("plain") << QStringList{"hola", "adiós"};
    QTest::newRow("regexes") << QStringList{"/a,b/i", "hola", "/x{1,2}/"};
    QTest::newRow("none") << QStringList{};
}

void TestSettingsHighlightWords::joinThenSplitKeepsTheList()
{
    QFETCH(QStringList, words);
    const QString text = HighlightWordsText::join(words);
    QCOMPARE(HighlightWordsText::split(text), words);
    // An empty or one-word list has no separator to look for.
    if (words.size() > 1)
        QVERIFY(text.contains(QStringLiteral(", ")));
}

void TestSettingsHighlightWords::unfinishedPatternsNeverBreakMatching_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("highlighted");
    QTest::newRow("invalid regex beside a word") << "/(/, urgente" << "esto es urgente" << true;
    QTest::newRow("unclosed beside a word") << "urgente, /(a,b" << "muy URGENTE" << true;
    // The message equals the field text exactly, yet there is no match: an unclosed pattern is not
    // taken as a literal word either.
    QTest::newRow("unclosed alone matches nothing odd") << "/(a,b" << "(a,b" << false;
    QTest::newRow("regex with commas matches") << "/x{2,3}/" << "xxx" << true;
    QTest::newRow("regex i ignores case") << "/de,ploy/i" << "DE,PLOY hecho" << true;
    QTest::newRow("nothing matches") << "/(/, urgente" << "tranquilo" << false;
}

void TestSettingsHighlightWords::unfinishedPatternsNeverBreakMatching()
{
    QFETCH(QString, field);
    QFETCH(QString, message);
    QFETCH(bool, highlighted);
    QCOMPARE(matchesHighlightWords(message, HighlightWordsText::split(field)), highlighted);
}

QTEST_GUILESS_MAIN(TestSettingsHighlightWords)
#include "test_settings_highlight_words.moc"
