/*
 * Runs table-driven Qt tests over the functions that read, remove and write IRC formatting codes.
 * A slot ending in _data fills rows, and the slot with the same base name fetches each row, calls
 * the function and compares the outcome. Parsed lines are compared as lists of StyledRun that
 * small helpers put together, with one default colour shared by the call and the expectation. The
 * last test joins writing and reading: a line given sticky formats has to parse back to the same
 * text and style.
 */
#include "rendering/IrcFormatting.h"

#include <QtTest>

// Lets QVariant carry the type, which the table columns need. Qt then handles QList<StyledRun> by
// itself, because the element type is declared.
Q_DECLARE_METATYPE(StyledRun)

namespace {

// Handed to the parser and also the default of run(), so text without a colour code must come back
// with exactly this value, alpha included.
const QColor kDefault = QColor::fromRgba(0xFF123456);

QColor pal(int i)
{
    return ircPaletteColour(i);
}

// A run with the given text colour and optional extras.
StyledRun run(const QString &text, const QColor &colour = kDefault, std::optional<QColor> background = {})
{
    // Fields not set here keep the defaults of IrcTextStyle, so an expected run also asserts that
    // weight and flags were left alone.
    StyledRun r;
    r.text = text;
    r.style.colour = colour;
    r.style.background = background;
    return r;
}

// Works on its own copy and returns it, so calls can sit inside an initialiser list. The plain
// function pointer accepts a lambda only if it captures nothing.
StyledRun with(StyledRun r, void (*change)(IrcTextStyle &))
{
    change(r.style);
    return r;
}

// Callers split their literals, as in "\x03" "04red", because a hex escape swallows all hex digits
// that follow it. Control bytes are below 0x80, so UTF-8 decoding keeps them as the same code
// points.
QString ctl(const char *escaped)
{
    return QString::fromUtf8(escaped);
}

// Gives a failed comparison a readable message with text, colours, weight and flags, instead of
// only the news that two lists differ.
QString describe(const QList<StyledRun> &runs)
{
    QStringList parts;
    for (const StyledRun &r : runs) {
        QString text = r.text;
        for (QChar &c : text) {
            // Moves control characters to the visible Unicode control pictures: 0x02 becomes
            // U+2402. DEL is above this range and is printed as it is.
            if (c.unicode() < 32)
                c = QChar(0x2400 + c.unicode());
        }
        // A missing background prints as a dash, which keeps it apart from a background that is
        // set but transparent. Flags that are off print nothing.
        parts << QStringLiteral("[%1|%2|bg=%3|w%4%5%6%7%8]")
                     .arg(text, r.style.colour.name(QColor::HexArgb),
                          r.style.background ? r.style.background->name(QColor::HexArgb) : QStringLiteral("-"))
                     .arg(r.style.weight)
                     .arg(r.style.italic ? "i" : "", r.style.underline ? "u" : "", r.style.lineThrough ? "s" : "",
                          r.style.monospace ? "m" : "");
    }
    return parts.join(u' ');
}

} // namespace

class TestIrcFormatting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void palette()
    {
        QCOMPARE(kIrcPalette.size(), std::size_t(16));
        QCOMPARE(pal(4), QColor::fromRgba(0xFFFC0000));
        QCOMPARE(pal(8), QColor::fromRgba(0xFFFFFC00));
        QCOMPARE(pal(15), QColor::fromRgba(0xFFD2D2D2));
        // 16 is the first index past the table and has to give an invalid colour.
        QVERIFY(!pal(16).isValid());
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<StyledRun>>("expected");

        const auto bold = [](IrcTextStyle &s) { s.weight = 700; };
        QTest::newRow("bold toggles") << ctl("\x02" "bold" "\x02" " plain")
                                      << QList<StyledRun>{with(run("bold"), bold), run(" plain")};
        QTest::newRow("bare colour code clears")
            << ctl("\x03" "04red" "\x03" " plain") << QList<StyledRun>{run("red", pal(4)), run(" plain")};
        QTest::newRow("foreground and background")
            << ctl("\x03" "04,02x") << QList<StyledRun>{run("x", pal(4), pal(2))};
        // The second code names no background, so background 2 ends with the first run.
        QTest::newRow("code without background clears it")
            << ctl("\x03" "04,02a" "\x03" "05b") << QList<StyledRun>{run("a", pal(4), pal(2)), run("b", pal(5))};
        QTest::newRow("comma then digit sets background")
            << ctl("\x03" "04,05x") << QList<StyledRun>{run("x", pal(4), pal(5))};
        // A comma belongs to the colour code only when a digit follows it.
        QTest::newRow("comma without colour is text")
            << ctl("\x03" "04,hola") << QList<StyledRun>{run(",hola", pal(4))};
        // Differs from a plain 05: the comma after it is text, yet background 2 carries on into
        // the second run.
        QTest::newRow("comma text keeps background")
            << ctl("\x03" "04,02a" "\x03" "05,b")
            << QList<StyledRun>{run("a", pal(4), pal(2)), run(",b", pal(5), pal(2))};
        QTest::newRow("comma at the end is text") << ctl("\x03" "04,") << QList<StyledRun>{run(",", pal(4))};
        QTest::newRow("single digit background")
            << ctl("\x03" "4,0x") << QList<StyledRun>{run("x", pal(4), pal(0))};
        // The closing code has no text after it, and no empty run is expected for it.
        QTest::newRow("bare code at the end")
            << ctl("\x03" "04a" "\x03") << QList<StyledRun>{run("a", pal(4))};
        QTest::newRow("bare code then digits later are text")
            << ctl("\x03" " 04") << QList<StyledRun>{run(" 04")};
        // The background takes at most two digits, so 1,123 reads as text 1 on background 12, and
        // the 3 is shown.
        QTest::newRow("two-digit background, digit after it is text")
            << ctl("\x03" "1,123") << QList<StyledRun>{run("3", pal(1), pal(12))};
        // With no colours set, reverse means black on white; the default colour is not swapped in.
        // The second code restores the plain style.
        QTest::newRow("reverse twice is plain") << ctl("\x16" "a" "\x16" "b")
            << QList<StyledRun>{run("a", QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFFFFFFFF)), run("b")};
        // 99 leaves the text colour unset while 02 sets the background. Reversed, colour 2 moves
        // to the text and white fills the background.
        QTest::newRow("reverse with background only")
            << ctl("\x03" "99,02" "\x16" "x") << QList<StyledRun>{run("x", pal(2), QColor::fromRgba(0xFFFFFFFF))};
        // A line without visible characters comes back unchanged, codes included, as one run in
        // the default style.
        QTest::newRow("codes only with a colour") << ctl("\x03" "04,02" "\x0F")
                                                  << QList<StyledRun>{run(ctl("\x03" "04,02" "\x0F"))};
        QTest::newRow("line feed and tab under formats")
            << ctl("\x02" "a\n\tb") << QList<StyledRun>{with(run("a\n\tb"), bold)};
        // The digits are used up even though they name no colour, so they don't appear in the
        // text.
        QTest::newRow("99 is no colour") << ctl("\x03" "99text") << QList<StyledRun>{run("text")};
        QTest::newRow("16 is no colour") << ctl("\x03" "16text") << QList<StyledRun>{run("text")};
        // 55 is read as a background but means none, so it removes background 2 instead of keeping
        // it.
        QTest::newRow("background 16..99 is none")
            << ctl("\x03" "04,02a" "\x03" "04,55b") << QList<StyledRun>{run("a", pal(4), pal(2)), run("b", pal(4))};
        QTest::newRow("at most two digits") << ctl("\x03" "123") << QList<StyledRun>{run("3", pal(12))};
        QTest::newRow("colour code then comma without digit first")
            << ctl("\x03" ",05x") << QList<StyledRun>{run(",05x")};
        QTest::newRow("reverse without colours")
            << ctl("\x16" "x") << QList<StyledRun>{run("x", QColor::fromRgba(0xFF000000), QColor::fromRgba(0xFFFFFFFF))};
        // Colour 4 moves to the background. There is no background to move to the text, so the
        // text turns black.
        QTest::newRow("reverse over red")
            << ctl("\x03" "04" "\x16" "x") << QList<StyledRun>{run("x", QColor::fromRgba(0xFF000000), pal(4))};
        QTest::newRow("reverse swaps both")
            << ctl("\x03" "04,02" "\x16" "x") << QList<StyledRun>{run("x", pal(2), pal(4))};
        QTest::newRow("underline and strike")
            << ctl("\x1F\x1E" "x")
            << QList<StyledRun>{with(run("x"), [](IrcTextStyle &s) { s.underline = s.lineThrough = true; })};
        QTest::newRow("italic")
            << ctl("\x1D" "x") << QList<StyledRun>{with(run("x"), [](IrcTextStyle &s) { s.italic = true; })};
        QTest::newRow("monospace")
            << ctl("\x11" "code") << QList<StyledRun>{with(run("code"), [](IrcTextStyle &s) { s.monospace = true; })};
        QTest::newRow("reset clears everything")
            << ctl("\x02\x1D\x03" "04,02a" "\x0F" "b")
            << QList<StyledRun>{with(run("a", pal(4), pal(2)), [](IrcTextStyle &s) { s.weight = 700; s.italic = true; }),
                                run("b")};
        QTest::newRow("carriage return dropped") << ctl("a\rb") << QList<StyledRun>{run("ab")};
        QTest::newRow("line feed stays") << ctl("a\nb") << QList<StyledRun>{run("a\nb")};
        QTest::newRow("tab stays") << ctl("a\tb") << QList<StyledRun>{run("a\tb")};
        // Stripping treats these two characters differently: there both stay in the text.
        QTest::newRow("DEL and ESC dropped") << ctl("a\x7F" "b\x1B" "c") << QList<StyledRun>{run("abc")};
        QTest::newRow("codes only keep the text")
            << ctl("\x02\x02") << QList<StyledRun>{run(ctl("\x02\x02"))};
        // Empty input gives one run with empty text, not an empty list.
        QTest::newRow("empty text") << QString() << QList<StyledRun>{run(QString())};
        // The emoji takes two UTF-16 units, and splitting them between runs would leave two broken
        // halves.
        QTest::newRow("astral character whole")
            << QString(QChar(0x02)) + QStringLiteral("😀") << QList<StyledRun>{with(run(QStringLiteral("😀")), bold)};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QList<StyledRun>, expected);
        const QList<StyledRun> runs = parseIrcFormatting(text, kDefault);
        // The readable form goes first because QCOMPARE leaves the slot at the first mismatch. The
        // comparison after it relies on the operator of StyledRun itself.
        QCOMPARE(describe(runs), describe(expected));
        QCOMPARE(runs, expected);
    }

    void decorationUsesTextColour()
    {
        // Underline is switched on after colour 4, and its line must take that colour, not the
        // default.
        const auto runs = parseIrcFormatting(ctl("\x03" "04\x1F" "x"), kDefault);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().style.decorationColour(), pal(4));
    }

    void strip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("robot");
        QTest::addColumn<QString>("expected");

        QTest::newRow("codes and trim") << ctl("  \x02Hola\x0F  ") << false << "Hola";
        QTest::newRow("triple bar") << QStringLiteral("a≡b") << false << "ab";
        QTest::newRow("comma without digit stays") << ctl("\x03" "04,x") << false << ",x";
        QTest::newRow("colours with background") << ctl("\x03" "04,02hola") << false << "hola";
        QTest::newRow("two digits at most") << ctl("\x03" "123") << false << "3";
        // The first code is bare because another code follows it; the second one takes the 12.
        QTest::newRow("bare code before a colour") << ctl("\x03\x03" "12x") << false << "x";
        QTest::newRow("every code") << ctl("\x02\x1D\x1F\x1E\x16\x11\x0F" "x\x03") << false << "x";
        // Only 0x01 and 0x1C go. ESC, DEL and carriage return stay, although the parser drops
        // them.
        QTest::newRow("controls: ESC, DEL, tab, LF, CR stay")
            << ctl("a\x01" "b\x1B" "c\x7F" "d\te\nf\rg\x1C" "h") << false << ctl("ab\x1B" "c\x7F" "d\te\nf\rgh");
        QTest::newRow("colour with background removed whole") << ctl("a\x03" "04,05b") << false << "ab";
        QTest::newRow("bare code before a comma") << ctl("\x03" ",05x") << false << ",05x";
        // Stripping leaves nothing here, while parsing the same text gives the codes back.
        QTest::newRow("codes only") << ctl("\x02\x02") << false << "";
        QTest::newRow("robot folds tabs and line feeds") << ctl("a\tb\n\nc") << true << "a b c";
        QTest::newRow("robot digit after punctuation") << "(3Hola)" << true << "(Hola)";
        QTest::newRow("robot digit before a non-letter") << "5 gatos" << true << "5 gatos";
        // The double space and the line feed each fold to one space, and the single digits 5 and 2
        // go because a letter follows directly.
        QTest::newRow("robot folds and drops glued digits")
            << QStringLiteral("5Hola  mundo\n2días") << true << QStringLiteral("Hola mundo días");
        QTest::newRow("not robot keeps them")
            << QStringLiteral("5Hola  mundo\n2días") << false << QStringLiteral("5Hola  mundo\n2días");
        // A letter in front protects the digit, and in the next row so does a second digit.
        QTest::newRow("robot digit inside word") << "a1b" << true << "a1b";
        QTest::newRow("robot two digits") << "12Hola" << true << "12Hola";
        QTest::newRow("robot accented capital") << QStringLiteral("(5Ñu)") << true << QStringLiteral("(Ñu)");
        // The colour code takes 04 and stops at two digits. The 3 is then a single digit glued to
        // a word, so robot mode drops it too.
        QTest::newRow("robot after colour code") << ctl("\x03" "04" "3Hola") << true << "Hola";
    }

    void strip()
    {
        QFETCH(QString, text);
        QFETCH(bool, robot);
        QFETCH(QString, expected);
        QCOMPARE(stripIrcFormatting(text, robot), expected);
    }

    void stripDefaultsToPersonMode()
    {
        // The double space survives, which shows that the second argument defaults to false.
        QCOMPARE(stripIrcFormatting(QStringLiteral("a  b")), QStringLiteral("a  b"));
    }

    void sticky_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("formats"); // codes in the order they were switched on
        QTest::addColumn<QString>("colour");  // empty: none
        QTest::addColumn<QByteArray>("wire");

        // Italic was switched on first, yet bold is written first. The colour comes after the
        // formats, and one 0x0F closes the line.
        QTest::newRow("italic then bold, red") << "hola" << ctl("\x1D\x02") << "04"
                                               << QByteArray("\x02\x1D\x03" "04hola\x0F");
        QTest::newRow("nothing active") << "hola" << QString() << QString() << QByteArray("hola");
        QTest::newRow("fixed order") << "x" << ctl("\x11\x16\x1E\x1F\x1D\x02") << QString()
                                     << QByteArray("\x02\x1D\x1F\x1E\x16\x11x\x0F");
        // The code has both its digits, so the 1 of the text cannot be read as part of colour 15.
        QTest::newRow("colour only before a digit") << "1 punto" << QString() << "15"
                                                    << QByteArray("\x03" "151 punto\x0F");
        // A single digit is refused here, though the parser would accept it. With nothing left to
        // apply, no reset is added either.
        QTest::newRow("invalid colour left out") << "hola" << QString() << "4" << QByteArray("hola");
        QTest::newRow("colour 16 left out") << "hola" << ctl("\x02") << "16" << QByteArray("\x02hola\x0F");
    }

    void sticky()
    {
        QFETCH(QString, line);
        QFETCH(QString, formats);
        QFETCH(QString, colour);
        QFETCH(QByteArray, wire);
        // A set forgets the order of the column, so the order on the wire has to come from the
        // function.
        QSet<QChar> set;
        for (const QChar c : formats)
            set.insert(c);
        const std::optional<QString> sticky = colour.isEmpty() ? std::nullopt : std::optional<QString>(colour);
        QCOMPARE(applyStickyFormatting(line, set, sticky).toUtf8(), wire);
    }

    // The text starts with a digit right behind colour 04, so the round trip works only if the
    // parser stops after two digits. The closing reset must not add a second run.
    void stickyLineParsesBack()
    {
        const QString line = applyStickyFormatting(QStringLiteral("3 gatos"), {QChar(IrcCode::Bold)},
                                                   QStringLiteral("04"));
        const auto runs = parseIrcFormatting(line, kDefault);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().text, QStringLiteral("3 gatos"));
        QCOMPARE(runs.first().style.colour, pal(4));
        QCOMPARE(runs.first().style.weight, 700);
    }
};

QTEST_GUILESS_MAIN(TestIrcFormatting)
#include "test_irc_formatting.moc"
