/*
 * Checks how long texts are cut to fit IRC's 512-byte line, counting in UTF-8 bytes while QString
 * counts UTF-16 units. privmsgTextBudget gives the bytes left for text once the prefix, verb and
 * target are paid for, and chunkUtf8 cuts to that budget without splitting characters. The
 * relayed-line test joins the two and measures the finished line as other clients receive it. Line
 * breaks are tested apart, as a plain text replacement.
 */
#include "irc/TextChunker.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Size on the wire, which differs from size(): "€" is one QChar but three bytes.
int bytes(const QString &s)
{
    return int(s.toUtf8().size());
}

// A code point outside the basic plane takes two QChars, a high surrogate followed by a low one,
// so a size of 2 alone does not settle it.
bool isSingleCodePoint(const QString &s)
{
    return s.size() == 1 || (s.size() == 2 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate());
}

} // namespace

class TestTextChunker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chunks_data();
    void chunks();
    void randomTextsStayWhole();
    void relayedLinesFit_data();
    void relayedLinesFit();
    void budget_data();
    void budget();
    void lineBreaks_data();
    void lineBreaks();
};

void TestTextChunker::chunks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("budget");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("fits") << "hola" << 10 << QStringList{"hola"};
    QTest::newRow("exact") << "hola" << 4 << QStringList{"hola"};
    // An empty text gives no chunks at all, not one empty chunk.
    QTest::newRow("empty") << "" << 10 << QStringList();
    QTest::newRow("two-byte chars never cut") << "ñññ" << 3 << QStringList{"ñ", "ñ", "ñ"};
    QTest::newRow("ascii split") << "abcdefg" << 3 << QStringList{"abc", "def", "g"};
    // The euro sign takes three bytes and exceeds the budget of 2, yet it is sent whole, since a
    // code point is never divided. The rest goes back to the budget: "ur", then "o".
    QTest::newRow("char wider than budget") << "€uro" << 2 << QStringList{"€", "ur", "o"};
    QTest::newRow("zero budget one char each") << "ab" << 0 << QStringList{"a", "b"};
    // A budget of zero or less still moves on by one character per chunk, so the cutting always
    // ends.
    QTest::newRow("negative budget") << "añ" << -5 << QStringList{"a", "ñ"};
    QTest::newRow("surrogate pairs kept") << "🙂🙂🙂" << 5 << QStringList{"🙂", "🙂", "🙂"};
    QTest::newRow("combining mark stays with base")
        << QString::fromUtf8("e\xCC\x81" "e\xCC\x81" "e\xCC\x81") << 4
        << QStringList{QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("e\xCC\x81")};
    // The flag is two code points of four bytes each. "ab" plus the flag would be 10 bytes, over
    // 9, so the cut falls before it; the flag plus "c" is exactly 9.
    QTest::newRow("flag kept whole") << "ab🇪🇸cd" << 9 << QStringList{"ab", "🇪🇸c", "d"};
    // Three emoji joined by two zero-width joiners make one character of 4 + 3 + 4 + 3 + 4 = 18
    // bytes. It cannot fit in 10, so it is cut between code points: 7, 7 and 4 bytes, each joiner
    // staying with the emoji before it.
    QTest::newRow("oversized grapheme cut between code points")
        << QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7") << 10
        << QStringList{QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D"), QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D"),
                       QString::fromUtf8("\xF0\x9F\x91\xA7")};
}

void TestTextChunker::chunks()
{
    QFETCH(QString, text);
    QFETCH(int, budget);
    QTEST(chunkUtf8(text, budget), "expected");
}

void TestTextChunker::randomTextsStayWhole()
{
    // Mixed scripts, emoji and combining marks: every chunk fits (or is one
    // code point), nothing is lost, and no chunk starts inside a character.
    const QStringList pieces = {"a", "Z", " ", "ñ", "€", "🙂", "👍🏽", QString::fromUtf8("e\xCC\x81"), "中", "🇪🇸", "\\", ":"};
    // The global generator is seeded anew in each run, so a failure may not come back on the next
    // one. The upper bounds are exclusive: up to 199 pieces and a budget of at most 59.
    auto *rng = QRandomGenerator::global();
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int n = int(rng->bounded(1, 200));
        for (int i = 0; i < n; ++i)
            text += pieces.at(int(rng->bounded(pieces.size())));
        const int budget = int(rng->bounded(1, 60));
        const QStringList parts = chunkUtf8(text, budget);
        QCOMPARE(parts.join(QString()), text);
        for (const QString &part : parts) {
            QVERIFY(!part.isEmpty());
            // A chunk may exceed the budget only when it is a single code point, which cannot be
            // made smaller.
            QVERIFY2(bytes(part) <= budget || isSingleCodePoint(part), qPrintable(part));
            QVERIFY(!part.at(0).isLowSurrogate());
            // A replacement character would mean that bytes were cut in mid-sequence and then
            // decoded; none of the pieces contains one.
            QVERIFY(!part.contains(QChar(QChar::ReplacementCharacter)));
            if (budget >= 8) // wider than any grapheme here
                QVERIFY2(part.at(0).category() != QChar::Mark_NonSpacing, qPrintable(part));
        }
    }
}

void TestTextChunker::relayedLinesFit_data()
{
    QTest::addColumn<QString>("ownPrefix");
    QTest::addColumn<QString>("relayedPrefix"); // what the server really puts in front
    QTest::newRow("own prefix known") << "yo!~yo@cloak-1234.parlavox.net" << "yo!~yo@cloak-1234.parlavox.net";
    // The longest prefix allowed for: 30 + 1 + 1 + 11 + 1 + 64 = 108 bytes. With the leading colon
    // and the space after it, that is the 110 found in the budget rows.
    QTest::newRow("unknown, longest user and host")
        << "" << QString(30, u'n') + u'!' + u'~' + QString(11, u'u') + u'@' + QString(64, u'h');
    QTest::newRow("nick only, long host")
        << "yo" << QStringLiteral("yo!~usuario@") + QString(64, u'h');
}

void TestTextChunker::relayedLinesFit()
{
    QFETCH(QString, ownPrefix);
    QFETCH(QString, relayedPrefix);
    QString text;
    // Each round adds 2 + 2 + 4 + 1 = 9 bytes, 2700 in total, so the text needs several lines and
    // mixes character widths at the cuts.
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("ñá🙂x");
    const QString target = QStringLiteral("#tertulia");
    const int budget = privmsgTextBudget(u"PRIVMSG", target, ownPrefix);
    const QStringList parts = chunkUtf8(text, budget);
    // Guards the loop below: with a single chunk the limit would hardly be tested.
    QVERIFY(parts.size() > 1);
    for (const QString &part : parts) {
        const QString relayed = u':' + relayedPrefix + QStringLiteral(" PRIVMSG ") + target + QStringLiteral(" :") + part + QStringLiteral("\r\n");
        QVERIFY2(bytes(relayed) <= 512, qPrintable(QString::number(bytes(relayed))));
    }
}

void TestTextChunker::budget_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("ownPrefix");
    QTest::addColumn<int>("tagBytes");
    QTest::addColumn<int>("expected");
    // 512 - CR LF - ":prefix " - "VERB target :"
    QTest::newRow("known prefix") << "PRIVMSG" << "#x" << "nick!user@host.example" << 0 << 512 - 2 - 24 - 12;
    QTest::newRow("unknown prefix") << "PRIVMSG" << "#x" << "" << 0 << 512 - 2 - 110 - 12;
    QTest::newRow("nick only") << "NOTICE" << "bob" << "yo" << 0 << 512 - 2 - 110 - 12;
    // A known nick longer than the 30 assumed raises the reserve by the difference: 110 + 10 =
    // 120.
    QTest::newRow("long nick only") << "PRIVMSG" << "#x" << QString(40, u'n') << 0 << 512 - 2 - 120 - 12;
    QTest::newRow("target trimmed") << "PRIVMSG" << " #x " << "nick!user@host.example" << 0 << 512 - 2 - 24 - 12;
    QTest::newRow("tags counted when given") << "PRIVMSG" << "#x" << "nick!user@host.example" << 40 << 512 - 2 - 24 - 12 - 40;
    // The target alone is longer than a line, so the sum is negative; the result is held at 1.
    QTest::newRow("never below one") << "PRIVMSG" << QString(600, u'c') << "" << 0 << 1;
}

void TestTextChunker::budget()
{
    QFETCH(QString, verb);
    QFETCH(QString, target);
    QFETCH(QString, ownPrefix);
    QFETCH(int, tagBytes);
    QTEST(privmsgTextBudget(verb, target, ownPrefix, tagBytes), "expected");
}

void TestTextChunker::lineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    // The separator is a private-use character, which ordinary text is not expected to contain.
    const QChar sep(0xE000);
    QTest::newRow("crlf") << "uno\r\ndos" << QStringLiteral("uno") + sep + QStringLiteral("dos");
    QTest::newRow("lf and lone cr") << "a\nb\rc" << QStringLiteral("a") + sep + u'b' + sep + u'c';
    // CR LF counts as one break, so two of them give two separators and the blank line survives.
    // Counting CR and LF apart would give four.
    QTest::newRow("blank line kept") << "a\r\n\r\nb" << QStringLiteral("a") + sep + sep + u'b';
    QTest::newRow("none") << "hola" << "hola";
}

void TestTextChunker::lineBreaks()
{
    QFETCH(QString, text);
    QTEST(encodeLineBreaks(text), "encoded");
}

QTEST_GUILESS_MAIN(TestTextChunker)
#include "test_text_chunker.moc"
