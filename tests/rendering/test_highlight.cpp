/*
 * Checks when a chat line counts as a highlight: when it holds the nick as a whole word or matches
 * one of the user's words, which are literal text or expressions between slashes. isHighlighted()
 * answers for both, mentionsNick() for the nick, and matchesHighlightWords() and HighlightWords
 * for the words, from a raw list and from a compiled one. Later tests give invalid or very costly
 * expressions and read the log through TestEnv. Problems are remembered for the whole run, so the
 * tests that count log lines use words found nowhere else.
 */
#include "rendering/Highlight.h"

#include "TestEnv.h"

#include <QElapsedTimer>
#include <QtTest>

class TestHighlight : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void highlighted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("expected");

        const QString ana = QStringLiteral("ana");
        QTest::newRow("nick after a blank") << "hola ana" << ana << QStringList() << true;
        QTest::newRow("nick any case") << "ANA: mira" << ana << QStringList() << true;
        QTest::newRow("nick after @") << "@ana" << ana << QStringList() << true;
        QTest::newRow("nick in parentheses") << "(ana)" << ana << QStringList() << true;
        QTest::newRow("nick alone") << "ana" << ana << QStringList() << true;
        QTest::newRow("nick then full stop") << "gracias ana." << ana << QStringList() << true;
        // Letters, digits and the signs allowed in nicks join on to the nick, so the rows from
        // here to the y diaeresis hold a different, longer one.
        QTest::newRow("longer nick") << "anabel" << ana << QStringList() << false;
        QTest::newRow("underscore joins") << "ana_" << ana << QStringList() << false;
        QTest::newRow("brackets join") << "[ana]" << ana << QStringList() << false;
        QTest::newRow("hyphen joins") << "ana-b" << ana << QStringList() << false;
        // The word ends in "ana" right after the ñ. If ñ did not count as a letter, this ordinary
        // word would alert the user.
        QTest::newRow("n tilde joins") << QStringLiteral("mañana") << ana << QStringList() << false;
        QTest::newRow("backslash joins") << "ana\\" << ana << QStringList() << false;
        QTest::newRow("caret joins") << "^ana" << ana << QStringList() << false;
        QTest::newRow("grave joins") << "`ana" << ana << QStringList() << false;
        QTest::newRow("braces join") << "{ana}" << ana << QStringList() << false;
        QTest::newRow("bar joins") << "ana|x" << ana << QStringList() << false;
        QTest::newRow("digit joins") << "ana2" << ana << QStringList() << false;
        QTest::newRow("accented letter joins") << QStringLiteral("anaé") << ana << QStringList() << false;
        QTest::newRow("y diaeresis joins") << QStringLiteral("anaÿ") << ana << QStringList() << false;
        // The signs × and ÷ lie among the accented letters of Latin-1, between U+00C0 and U+00FF,
        // but are not letters. A plain range over that block would wrongly join them to the nick.
        QTest::newRow("multiplication sign separates") << QStringLiteral("ana×2") << ana << QStringList() << true;
        QTest::newRow("division sign separates") << QStringLiteral("÷ana") << ana << QStringList() << true;
        QTest::newRow("middle dot separates") << QStringLiteral("ana·") << ana << QStringList() << true;
        QTest::newRow("nick with metacharacters") << "hola [ana]" << "[ana]" << QStringList() << true;
        QTest::newRow("dot in nick is literal") << "axb" << "a.b" << QStringList() << false;
        // Half a surrogate pair is not valid UTF-16, and a regular expression engine may refuse
        // such a text as a whole. The nick or word must be found all the same.
        QTest::newRow("stray surrogate in the text")
            << QStringLiteral("hola ana ") + QChar(0xD83D) << ana << QStringList() << true;
        QTest::newRow("stray low surrogate before the nick")
            << QString(QChar(0xDC00)) + QStringLiteral("ana") << ana << QStringList() << true;
        // An empty nick must match nothing; taken as a pattern, it would match any line.
        QTest::newRow("no nick, no words") << "ana" << QString() << QStringList() << false;
        QTest::newRow("empty text") << "" << ana << QStringList{"x"} << false;

        const QString bob = QStringLiteral("bob");
        QTest::newRow("word trimmed, any case")
            << QStringLiteral("¡FIESTA!") << bob << QStringList{" fiesta "} << true;
        QTest::newRow("word is whole") << "fiestas" << bob << QStringList{" fiesta "} << false;
        QTest::newRow("regex word") << "fiessssta" << bob << QStringList{"/fies+ta/"} << true;
        QTest::newRow("regex word /i") << "Fiesta" << bob << QStringList{"/fiesta/i"} << true;
        QTest::newRow("regex ignores case without i") << "FIESTA" << bob << QStringList{"/fiesta/"} << true;
        QTest::newRow("invalid regex skipped, next tried")
            << "hola mundo" << bob << QStringList{"/[/", "mundo"} << true;
        QTest::newRow("invalid regex alone") << "[" << bob << QStringList{"/[/"} << false;
        // The line contains the word letter for letter, but as an expression it asks for an x at
        // the start. A word between slashes has no second try as plain text.
        QTest::newRow("regex not tried as literal") << "ver /^x/" << bob << QStringList{"/^x/"} << false;
        // There is nothing between the slashes to use as an expression, so the word is searched
        // for as it stands. The same holds for "//i".
        QTest::newRow("two slashes are a literal") << "a // b" << bob << QStringList{"//"} << true;
        QTest::newRow("slash-i of three is a literal") << "ver //i ya" << bob << QStringList{"//i"} << true;
        // The empty word in the middle is passed over: it neither matches everything nor ends the
        // search.
        QTest::newRow("later word matches") << "hay cena" << bob << QStringList{"fiesta", "", "cena"} << true;
        QTest::newRow("metacharacters in a word") << "vale c++ ya" << bob << QStringList{"c++"} << true;
        QTest::newRow("no match") << "nada" << bob << QStringList{"fiesta", "/x+y/"} << false;
        QTest::newRow("stray surrogate, literal word")
            << QStringLiteral("hay fiesta ") + QChar(0xD800) << bob << QStringList{"fiesta"} << true;
        QTest::newRow("stray surrogate, expression word")
            << QChar(0xDFFF) + QStringLiteral(" fiesssta") << bob << QStringList{"/fies+ta/"} << true;
        QTest::newRow("words without nick") << "fiesta" << QString() << QStringList{"fiesta"} << true;
    }

    // The expected value covers nick and words together. The compiled words are therefore compared
    // only when the nick is not in the text: "hola ana" with no words expects true, while the
    // words alone give false.
    void highlighted()
    {
        QFETCH(QString, text);
        QFETCH(QString, nick);
        QFETCH(QStringList, words);
        QFETCH(bool, expected);
        QCOMPARE(isHighlighted(text, nick, words), expected);
        // The compiled form gives the same answer for the words alone.
        if (!mentionsNick(text, nick))
            QCOMPARE(HighlightWords(words).matches(text), expected);
    }

    void invalidPatternLoggedOnce()
    {
        // Words seen only here: each problem is told once per run, however
        // often a list holding the word is compiled again.
        TestEnv env;
        const QString bad = QStringLiteral("/(sin cerrar/");
        // The texts differ but the list stays the same. With the loops below this makes 26 tries
        // of the bad word (5, then 3 × 7), for one line in the log.
        for (int i = 0; i < 5; ++i)
            QVERIFY(!matchesHighlightWords(QStringLiteral("texto %1").arg(i), {bad}));
        // More lists than the compiled ones kept, so the word's list is built anew.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 6; ++i)
                QVERIFY(!matchesHighlightWords(QStringLiteral("nada"), {bad, QStringLiteral("w%1").arg(i)}));
            // The text holds the word's characters without the slashes, which shows that an
            // invalid expression does not fall back to a literal search.
            QVERIFY(!HighlightWords({bad}).matches(QStringLiteral("(sin cerrar")));
        }
        QCOMPARE(env.countLog(QStringLiteral("expresión no válida")), 1);
        QCOMPARE(env.countLog(bad), 1);
    }

    void patternCannotRaiseItsLimit()
    {
        TestEnv env;
        // (*LIMIT_MATCH=n) at the start of a pattern is PCRE's own syntax for setting its match
        // limit, so a user could try to lift the bound from within a word.
        const QString word = QStringLiteral("/(*LIMIT_MATCH=99999999)(a+)+$/");
        for (int i = 0; i < 2; ++i) {
            const HighlightWords words({word, QStringLiteral("hola")});
            QVERIFY(words.matches(QStringLiteral("hola")));
            // A run of 64 letters a satisfies (a+)+$ at once, so a false here means that the word
            // is not run at all. The other word in the list still works.
            QVERIFY(!words.matches(QString(64, u'a')));
        }
        QCOMPARE(env.countLog(word), 1);
    }

    void pathologicalPatternIsBounded_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("line");
        // A run of a's can be divided between nested repeats in very many ways: three of them in
        // 4, and each further one doubles that. The "!" added at the end of most lines makes all
        // of them fail at the $.
        const QString as = QString(4096, u'a');
        QTest::newRow("nested plus") << "/(a+)+$/" << as + u'!';
        QTest::newRow("alternation") << "/^(a|aa)+$/" << as + u'!';
        QTest::newRow("look-ahead") << "/(?=(a+)+$)/" << as + u'!';
        QTest::newRow("words and blanks") << "/(\\w+\\s?)*$/" << as + u'!';
        // Here and in the next row the first character of the line would complete a match, but
        // greedy stars try the longer ways first. No match therefore means that the limit was
        // reached.
        QTest::newRow("dot stars") << "/.*.*.*.*.*.*=/" << QStringLiteral("= ") + as;
        QTest::newRow("back reference") << "/(.*)*\\1b/" << QStringLiteral("b ") + as + u'!';
    }

    void pathologicalPatternIsBounded()
    {
        // Catastrophic backtracking on a 4 KB line: the limit stops it well
        // within the time one message may take, and it counts as no match.
        QFETCH(QString, pattern);
        QFETCH(QString, line);
        TestEnv env;
        // The words are built before the timer starts, so the time checked is that of the match.
        const HighlightWords words({pattern});
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!words.matches(line));
        QVERIFY2(timer.elapsed() < 200, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    }

    void patternOverItsLimitIsLoggedOnce()
    {
        TestEnv env;
        // The limit stops one word; the next word is still tried.
        const QString line = QString(4096, u'a') + QStringLiteral("! fin");
        const QString hanging = QStringLiteral("/((a+)+)+$/");
        // The first word runs into the limit on the a's, and the second then finds "fin" at the
        // end of the same line.
        const HighlightWords words({hanging, QStringLiteral("/fi+n/")});
        QVERIFY(words.matches(line));
        QCOMPARE(env.countLog(QStringLiteral("superó su límite")), 1);

        // Again and again, in this list and in a new one: not told again.
        for (int i = 0; i < 3; ++i) {
            // Both ways in are tried, a new object and the shared function, as the record of
            // problems already told must not belong to one list.
            QVERIFY(!HighlightWords({hanging}).matches(line));
            QVERIFY(!matchesHighlightWords(line, {hanging}));
        }
        QCOMPARE(env.countLog(QStringLiteral("superó su límite")), 1);
        QCOMPARE(env.countLog(hanging), 1);
    }

    void boundedPatternStillMatchesLongLines()
    {
        QString line;
        // The 400 words come to 4290 characters, about the length of the lines used against the
        // costly patterns, so the limit must leave room for honest searches of that size.
        for (int i = 0; i < 400; ++i)
            line += QStringLiteral("palabra%1 ").arg(i);
        line += QStringLiteral("fiesssta al final");
        QVERIFY(HighlightWords({QStringLiteral("/fies+ta al final$/")}).matches(line));
        // The repeated group first takes "fiesssta " and "al " as well and has to give both back
        // before the rest can match, so some backtracking must fit within the limit.
        QVERIFY(HighlightWords({QStringLiteral("/^(?:\\w+\\s)*fies+ta/")}).matches(line));
    }

    void wordsRecompileWhenTheyChange()
    {
        // The same line is asked about with different lists, one after another. An answer from the
        // list compiled before would be wrong in the second call, and the nicks below are checked
        // in the same way.
        QVERIFY(matchesHighlightWords(QStringLiteral("hay fiesta"), {QStringLiteral("fiesta")}));
        QVERIFY(!matchesHighlightWords(QStringLiteral("hay fiesta"), {QStringLiteral("cena")}));
        QVERIFY(matchesHighlightWords(QStringLiteral("hay cena"), {QStringLiteral("cena")}));
        QVERIFY(mentionsNick(QStringLiteral("hola ana"), QStringLiteral("ana")));
        QVERIFY(!mentionsNick(QStringLiteral("hola ana"), QStringLiteral("bea")));
        QVERIFY(mentionsNick(QStringLiteral("hola bea"), QStringLiteral("bea")));
    }
};

// No widgets are used, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestHighlight)
#include "test_highlight.moc"
